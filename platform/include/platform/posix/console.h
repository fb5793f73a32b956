// The runtime's console input.
#ifndef PLATFORM_POSIX_CONSOLE_H
#define PLATFORM_POSIX_CONSOLE_H

namespace win {

// Waits for one key on the controlling terminal and returns its first byte, without echo. A key that
// sends an escape sequence (cursor and function keys) is consumed whole. With no controlling terminal
// it returns at once with -1 (EOF).
int _getch();

}  // namespace win

#endif  // PLATFORM_POSIX_CONSOLE_H
