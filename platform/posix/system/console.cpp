// The runtime's one-key console read, over the controlling terminal.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "files/io.h"
#include "platform/posix/console.h"
#include "system/terminal.h"

namespace win {
namespace {

// How long the rest of an escape sequence may take to arrive after its ESC. Terminals send a cursor or
// function key's sequence in one write, so a short wait tells such a key from a lone Escape press.
constexpr int kSequenceWaitMs = 50;

bool ReadByte(int fd, int timeoutMs, unsigned char *byte) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    return posix::ReadSome(fd, byte, 1) == 1;
  }
}

// Consumes what follows an ESC: a CSI sequence up to its final byte, an SS3 sequence's one byte, or the
// one key an Alt chord sent with it.
void ConsumeEscapeSequence(int fd) {
  unsigned char next;
  if (!ReadByte(fd, kSequenceWaitMs, &next)) return;
  if (next == 'O') {
    ReadByte(fd, kSequenceWaitMs, &next);
  } else if (next == '[') {
    while (ReadByte(fd, kSequenceWaitMs, &next))
      if (next >= 0x40 && next <= 0x7E) break;
  }
}

}  // namespace

namespace posix {

int OpenTerminal() {
  return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

}  // namespace posix

int _getch() {
  // The console is the controlling terminal, whatever standard input was redirected to; a process
  // without one has nothing to wait on.
  int fd = posix::OpenTerminal();
  if (fd < 0) return EOF;
  termios saved;
  if (tcgetattr(fd, &saved) != 0) {
    close(fd);
    return EOF;
  }
  termios raw = saved;
  // No echo, no line editing, and Ctrl+C delivered as a key (as the platform's console does), so the
  // terminal's settings are always restored below.
  raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~(IXON | ICRNL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &raw);

  int key = EOF;
  unsigned char byte;
  if (ReadByte(fd, -1, &byte)) {
    key = byte;
    if (byte == 0x1B) ConsumeEscapeSequence(fd);
  }
  tcsetattr(fd, TCSANOW, &saved);
  close(fd);
  return key;
}

}  // namespace win
