#include <csignal>

#include "spoolpeek.h"

namespace {

#ifdef SIGPIPE
extern "C" void WriteFails(int) {}
#endif

}  // namespace

int main(int argc, char **argv) {
  // SpoolPeek's exit code is its answer even when nobody reads what it prints (SpoolPeek PRINTER | true):
  // where the host ends a program that writes to a pipe whose reader has gone, the write fails instead,
  // as on Windows. A handler that does nothing rather than an ignored signal, so that a program started
  // from this one has the host's default again. The decision is the program's own: the library leaves
  // every signal as its host program set it.
#ifdef SIGPIPE
  std::signal(SIGPIPE, WriteFails);
#endif
  return SpoolPeekMain(argc, argv);
}
