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

}  // namespace win

#endif  // PLATFORM_POSIX_UI_H
