// The shell: ShellExecuteA.
#ifndef PLATFORM_POSIX_SHELL_H
#define PLATFORM_POSIX_SHELL_H

#include "platform/posix/types.h"

namespace win {

// ---- ShellExecuteA
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
// Results at or below 32 are errors.
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_PNF = 3;
constexpr int SE_ERR_NOASSOC = 31;

// Opens the file lpFile (resolved like every name of the layer; a relative one against lpDirectory)
// with its default application, through xdg-open started directly with the file as its one
// argument: no shell ever sees the name. The verb must be null or "open"; the show command and the
// owner window have no meaning here, and lpParameters, which the platform hands only to programs, is
// not passed on. xdg-open runs in lpDirectory (null or "": the current directory). Returns a value over
// 32 once xdg-open has taken the file (it is given a few seconds to report a failure):
// SE_ERR_FNF (2) for a missing document, SE_ERR_PNF (3) for a missing folder or working directory,
// SE_ERR_NOASSOC (31) for another verb, no xdg-open or no application for the file, 0 when no
// process can be started.
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                        int nShowCmd);

}  // namespace win

#endif  // PLATFORM_POSIX_SHELL_H
