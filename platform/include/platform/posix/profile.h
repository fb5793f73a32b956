// Profile (INI) files: GetPrivateProfileStringA, WritePrivateProfileStringA, WriteProfileStringA.
#ifndef PLATFORM_POSIX_PROFILE_H
#define PLATFORM_POSIX_PROFILE_H

#include "platform/posix/types.h"

namespace win {

// Private-profile files
//
// A file name without a drive or folder part (app.ini) means that file in the Windows directory; any
// other name goes through the name resolver. Section and key names are compared without regard to case;
// blanks around names and values are ignored. A section's header runs to the last ']' of its line, so a
// section name may hold ']'. A key line beginning with ';' is a comment: no list of key names shows it,
// but it is the key of that name to a read or a write. A file that begins with a UTF-16 byte-order mark
// (either byte order) is read as UTF-16 and written in UTF-16 of the same order, every line the write
// does not change keeping its bytes; names and values cross as UTF-8, a surrogate without its partner
// reading as U+FFFD. Any other file is bytes, written as such; a new file is one of bytes.

// Copies the value of `lpKeyName` in section `lpAppName` into lpReturnedString (nSize bytes), without
// the blanks around it and without one pair of surrounding quotes. A missing file, section or key gives
// lpDefault (null: "") without its trailing blanks; a missing file sets ERROR_FILE_NOT_FOUND. A null key
// lists the section's key names, a null section the file's section names, each ending in a NUL, with a
// second NUL after the last. Returns the characters stored without the final NUL; a value cut to fit
// returns nSize - 1, a cut list nSize - 2.
DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName);

// Sets `lpKeyName` of section `lpAppName` to lpString, creating the file (its folder must exist), the
// section and the key as needed; a null lpString deletes the key, a null key the whole section. Every
// other line keeps its bytes; the lines written end in CR LF. The file is replaced through a temporary
// file in its folder, so it is never seen half written. A read-only file is refused with
// ERROR_ACCESS_DENIED. A key that could not be read back as written (one holding '=', or beginning with
// '[' on a line that would hold ']') is refused with ERROR_INVALID_PARAMETER, and so is, for a UTF-16
// file, a name or value that is not UTF-8. Returns nonzero on success; all arguments null (a cache
// flush) returns 0.
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);

// WritePrivateProfileStringA on the user's settings file, win.ini in the Windows directory.
BOOL WriteProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString);

}  // namespace win

#endif  // PLATFORM_POSIX_PROFILE_H
