// The platform's basic types, with the sizes the platform gives them (LONG and DWORD are 32 bits).
#ifndef PLATFORM_POSIX_TYPES_H
#define PLATFORM_POSIX_TYPES_H

#include <cstddef>
#include <cstdint>

namespace win {

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = unsigned int;
using CHAR = char;
using LPSTR = char *;
using LPCSTR = const char *;
using LPBYTE = BYTE *;
using LPDWORD = DWORD *;
using LPVOID = void *;
using HANDLE = void *;
using LPHANDLE = HANDLE *;
using HWND = struct HWND__ *;
using HINSTANCE = struct HINSTANCE__ *;
using HMODULE = HINSTANCE;
using HLOCAL = void *;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using PDWORD_PTR = DWORD_PTR *;
using ACCESS_MASK = DWORD;
using PSECURITY_DESCRIPTOR = void *;

constexpr DWORD MAX_PATH = 260;

}  // namespace win

#endif  // PLATFORM_POSIX_TYPES_H
