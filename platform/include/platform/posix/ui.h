// User interface: MessageBoxA and SendMessageTimeoutA.
#ifndef PLATFORM_POSIX_UI_H
#define PLATFORM_POSIX_UI_H

#include "platform/posix/types.h"

namespace win {

// ---- MessageBoxA
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Shows a message box: the caption (null gives "Error") and the text, each as it stands, on standard
// error; then, when the process has a controlling terminal, waits there until Enter is pressed. Without
// one it returns at once. The owner window and the style do not change what is shown. Returns IDOK.
int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

// ---- SendMessageTimeoutA
inline const HWND HWND_BROADCAST = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0xFFFF));
constexpr UINT WM_WININICHANGE = 0x001A;
constexpr UINT WM_SETTINGCHANGE = WM_WININICHANGE;
constexpr UINT SMTO_NORMAL = 0x0000;
constexpr UINT SMTO_BLOCK = 0x0001;
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;

// Sends a message and waits at most uTimeout milliseconds for each window's answer. A console host has
// no top-level windows: a broadcast to HWND_BROADCAST reaches none and succeeds at once (nonzero, and 0
// in *lpdwResult when given); any other window does not exist, which fails with
// ERROR_INVALID_WINDOW_HANDLE.
LRESULT SendMessageTimeoutA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                            PDWORD_PTR lpdwResult);

}  // namespace win

#endif  // PLATFORM_POSIX_UI_H
