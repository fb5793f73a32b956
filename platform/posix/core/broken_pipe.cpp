// A write to a pipe or socket whose reader has gone fails, as on the platform, instead of ending the
// process: a program's exit code stays its answer when nobody reads its output (SpoolPeek paused | true).
// The host's default for SIGPIPE is to end the process; when the layer is loaded and the signal still
// has that default, it gets a handler that does nothing, so the write returns EPIPE. A handler (unlike
// an ignored signal) is not passed on to programs the process starts, which keep the host's default; a
// program's own choice (its own handler, or ignoring the signal) is left as it is.
#include <signal.h>

namespace win::posix {
namespace {

void WriteFails(int) {}

struct BrokenPipeFails {
  BrokenPipeFails() {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction fail {};
    fail.sa_handler = WriteFails;
    sigemptyset(&fail.sa_mask);
    fail.sa_flags = SA_RESTART;
    (void)sigaction(SIGPIPE, &fail, nullptr);
  }
} brokenPipeFails;

}  // namespace
}  // namespace win::posix
