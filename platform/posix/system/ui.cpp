// Message boxes on a console host: standard error shows the box, the controlling terminal closes it.
// Messages to windows: a console host has none.
#include "platform/posix/ui.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "files/io.h"
#include "platform/posix/errors.h"
#include "system/terminal.h"

namespace win {
namespace {

constexpr char kPrompt[] = "Press Enter to close this message.";

// Blocks like the box does until the user closes it: here until a line is entered on the terminal.
void WaitForEnter() {
  const int tty = posix::OpenTerminal();
  if (tty < 0) return;
  posix::WriteAll(tty, kPrompt, sizeof kPrompt - 1);
  for (;;) {
    char c;
    if (posix::ReadSome(tty, &c, 1) <= 0 || c == '\n' || c == '\r') break;
  }
  posix::WriteAll(tty, "\n", 1);
  ::close(tty);
}

}  // namespace

int MessageBoxA(HWND /*hWnd*/, LPCSTR lpText, LPCSTR lpCaption, UINT /*uType*/) {
  const char *caption = lpCaption ? lpCaption : "Error";
  const char *text = lpText ? lpText : "";
  // Whatever the program printed before the box comes before it on the console too.
  std::fflush(stdout);
  std::fflush(stderr);
  const int err = STDERR_FILENO;
  posix::WriteAll(err, "\n", 1);
  posix::WriteAll(err, caption, std::strlen(caption));
  posix::WriteAll(err, "\n", 1);
  const std::size_t length = std::strlen(text);
  posix::WriteAll(err, text, length);
  if (length == 0 || text[length - 1] != '\n') posix::WriteAll(err, "\n", 1);
  WaitForEnter();
  return IDOK;
}

LRESULT SendMessageTimeoutA(HWND hWnd, UINT /*Msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/, UINT /*fuFlags*/,
                            UINT /*uTimeout*/, PDWORD_PTR lpdwResult) {
  if (hWnd != HWND_BROADCAST) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (lpdwResult) *lpdwResult = 0;
  return 1;
}

}  // namespace win
