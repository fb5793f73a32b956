// System message texts: FormatMessageA and LocalFree.
#ifndef PLATFORM_POSIX_MESSAGES_H
#define PLATFORM_POSIX_MESSAGES_H

#include <cstdarg>

#include "platform/posix/types.h"

namespace win {

// ---- FormatMessageA, LocalFree
constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

constexpr WORD LANG_NEUTRAL = 0x00;
constexpr WORD LANG_ENGLISH = 0x09;
constexpr WORD SUBLANG_NEUTRAL = 0x00;
constexpr WORD SUBLANG_DEFAULT = 0x01;
constexpr WORD SUBLANG_SYS_DEFAULT = 0x02;
constexpr WORD MAKELANGID(WORD primary, WORD sub) {
  return static_cast<WORD>((sub << 10) | primary);
}

// The system's English text for an error code the layer produces, from the system table
// (FORMAT_MESSAGE_FROM_SYSTEM; no other source is offered). A width of 0 in the low byte of the flags
// keeps the text's closing CR LF; any other width drops it. Languages: neutral or user, system default,
// or English; any other gives ERROR_RESOURCE_LANG_NOT_FOUND. With FORMAT_MESSAGE_ALLOCATE_BUFFER,
// lpBuffer is really a char ** that receives a heap copy of at least nSize bytes, to be released with
// LocalFree; without it the text goes into lpBuffer's nSize bytes (ERROR_INSUFFICIENT_BUFFER when it
// does not fit). Inserts (%1 ...) are kept as written under FORMAT_MESSAGE_IGNORE_INSERTS, taken from
// Arguments as strings otherwise, and fail the call with ERROR_INVALID_PARAMETER when Arguments is null.
// Returns the number of characters stored, NUL excluded; 0 on failure with the last-error code set
// (ERROR_MR_MID_NOT_FOUND for a code without a text) and, when allocating, *lpBuffer null.
DWORD FormatMessageA(DWORD dwFlags, const void *lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                     LPSTR lpBuffer, DWORD nSize, va_list *Arguments);

// Releases a buffer FormatMessageA allocated. Returns null (also for a null hMem).
HLOCAL LocalFree(HLOCAL hMem);

}  // namespace win

#endif  // PLATFORM_POSIX_MESSAGES_H
