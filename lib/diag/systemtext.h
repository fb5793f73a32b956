// The one request for a system message text, shared by the error-text functions.
#ifndef LIB_DIAG_SYSTEMTEXT_H
#define LIB_DIAG_SYSTEMTEXT_H

#include "platform/win32.h"

namespace tav {

// Asks the platform for its text of `code` in the user's default language, in a buffer the system
// allocates: FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, no source, language
// MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), no inserts. The text is as the system delivers it, its
// closing line end included. Returns it, to be released with win::LocalFree, or null when the system
// has no text for the code.
char *RequestSystemText(win::DWORD code);

}  // namespace tav

#endif  // LIB_DIAG_SYSTEMTEXT_H
