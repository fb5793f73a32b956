// The controlling terminal, which the console's one-key read and a message box's wait both use, whatever
// standard input and output were redirected to. Only the layer includes this header.
#ifndef PLATFORM_POSIX_SYSTEM_TERMINAL_H
#define PLATFORM_POSIX_SYSTEM_TERMINAL_H

namespace win::posix {

// A new descriptor of the controlling terminal, open for reading and writing (close-on-exec, never made
// the controlling terminal of a process without one); -1 when the process has none.
int OpenTerminal();

}  // namespace win::posix

#endif  // PLATFORM_POSIX_SYSTEM_TERMINAL_H
