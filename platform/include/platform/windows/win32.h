// The host system on Windows: the real system API, brought into namespace win.
//
// Library code calls every service qualified (win::OpenPrinterA, win::_sopen, win::fopen), with the
// platform's structures, fields and constants, exactly as it does over the POSIX layer. Here those names
// are the system's own: functions and types are using-declarations of the real declarations from the
// system headers; constants, which the headers give as macros and so cannot be qualified, are taken over
// into namespace win under the same names and the macros removed. Nothing is declared twice by hand,
// except where a forward keeps two names apart (GetFileSize).
#ifndef PLATFORM_WINDOWS_WIN32_H
#define PLATFORM_WINDOWS_WIN32_H

#ifndef NOMINMAX
#define NOMINMAX
#endif

// The library exports its own GetFileSize(const char *path) with C linkage. The platform's
// GetFileSize(HANDLE, LPDWORD) must not be declared beside it in the global namespace (two C functions
// of one name), so the system header declares it under a name nothing refers to, and win::GetFileSize
// below reaches the same service through GetFileSizeEx.
#define GetFileSize tavutils_platform_GetFileSize_unused
#include <windows.h>
// windows.h comes first: the headers below build on it.
#include <shellapi.h>
#include <winspool.h>
#undef GetFileSize

#include <conio.h>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace win {

// ---- basic types
using ::ACCESS_MASK;
using ::BOOL;
using ::BYTE;
using ::CHAR;
using ::DWORD;
using ::DWORD_PTR;
using ::HANDLE;
using ::HINSTANCE;
using ::HLOCAL;
using ::HMODULE;
using ::HWND;
using ::LARGE_INTEGER;
using ::LONG;
using ::LPARAM;
using ::LPBYTE;
using ::LPCSTR;
using ::LPDWORD;
using ::LPHANDLE;
using ::LPSTR;
using ::LPVOID;
using ::LRESULT;
using ::PDWORD_PTR;
using ::PLONG;
using ::PSECURITY_DESCRIPTOR;
using ::UINT;
using ::WORD;
using ::WPARAM;

// ---- last-error code
using ::GetLastError;
using ::SetLastError;

// ---- console
using ::_getch;

// ---- print spooler
using ::DEVMODEA;
using ::LPDEVMODEA;
using ::POINTL;
using ::PRINTER_DEFAULTSA;
using ::PRINTER_INFO_2A;

using ::AddPrinterConnectionA;
using ::ClosePrinter;
using ::GetPrinterA;
using ::OpenPrinterA;
using ::SetPrinterA;

// ---- file handles
using ::CloseHandle;
using ::CopyFileA;
using ::CreateFileA;
using ::DeleteFileA;
using ::GetFileAttributesA;
using ::GetFileSizeEx;
using ::ReadFile;
using ::SetFileAttributesA;
using ::SetFilePointer;
using ::WriteFile;

// ---- named mutexes (closed with CloseHandle)
using ::CreateMutexA;
using ::ReleaseMutex;
using ::WaitForSingleObject;

// ---- file search
using ::FindClose;
using ::FindFirstFileA;
using ::FindNextFileA;
using ::WIN32_FIND_DATAA;

// ---- the C runtime: descriptors, file status, drives and directories, time
using ::_access;
using ::_chdir;
using ::_chdrive;
using ::_chmod;
using ::_close;
using ::_filelength;
using ::_findclose;
using ::_finddata_t;
using ::_findfirst;
using ::_findnext;
using ::_getcwd;
using ::_getdcwd;
using ::_getdrive;
using ::_lseek;
using ::_open;
using ::_read;
using ::_sopen;
using ::_stat;
using ::_strtime;
using ::_write;
using ::localtime;
using ::strftime;
using ::time;
using ::time_t;
using ::tm;

// ---- buffered streams: the runtime's own, text mode included
using std::clearerr;
using std::fclose;
using std::feof;
using std::ferror;
using std::fflush;
using std::fgetc;
using std::fgets;
using std::fopen;
using std::fprintf;
using std::fputc;
using std::fputs;
using std::fread;
using std::fscanf;
using std::fseek;
using std::ftell;
using std::fwrite;
using std::getc;
using std::putc;
using std::rewind;
using std::setvbuf;
using std::ungetc;
using std::vfprintf;

// ---- profile files
using ::GetPrivateProfileStringA;
using ::WritePrivateProfileStringA;
using ::WriteProfileStringA;

// ---- system messages
using ::FormatMessageA;
using ::LocalFree;

// ---- user interface and shell
using ::MessageBoxA;
using ::SendMessageTimeoutA;
using ::ShellExecuteA;

// ---- system information
using ::GetLocalTime;
using ::GetModuleFileNameA;
using ::GetModuleHandleA;
using ::GetSystemDirectoryA;
using ::GetVersionExA;
using ::GetWindowsDirectoryA;
using ::lstrcmpiA;
using ::LCMapStringA;
using ::LPOSVERSIONINFOA;
using ::OSVERSIONINFOA;
using ::OSVERSIONINFOEXA;
using ::SYSTEMTIME;

}  // namespace win

// ---- constants
//
// Every constant the library names, with its type. Each X(type, NAME) becomes win::NAME holding the
// system header's value; the #undef list after it must name each of them too (a name left out fails
// to compile, so the two cannot drift apart unnoticed).
#define TAVUTILS_WINDOWS_CONSTANTS(X)                                   \
  /* last-error codes */                                                \
  X(DWORD, ERROR_SUCCESS)                                               \
  X(DWORD, ERROR_FILE_NOT_FOUND)                                        \
  X(DWORD, ERROR_PATH_NOT_FOUND)                                        \
  X(DWORD, ERROR_TOO_MANY_OPEN_FILES)                                   \
  X(DWORD, ERROR_ACCESS_DENIED)                                         \
  X(DWORD, ERROR_INVALID_HANDLE)                                        \
  X(DWORD, ERROR_NOT_ENOUGH_MEMORY)                                     \
  X(DWORD, ERROR_INVALID_DATA)                                          \
  X(DWORD, ERROR_OUTOFMEMORY)                                           \
  X(DWORD, ERROR_INVALID_DRIVE)                                         \
  X(DWORD, ERROR_NO_MORE_FILES)                                         \
  X(DWORD, ERROR_WRITE_FAULT)                                           \
  X(DWORD, ERROR_READ_FAULT)                                            \
  X(DWORD, ERROR_SHARING_VIOLATION)                                     \
  X(DWORD, ERROR_LOCK_VIOLATION)                                        \
  X(DWORD, ERROR_HANDLE_EOF)                                            \
  X(DWORD, ERROR_HANDLE_DISK_FULL)                                      \
  X(DWORD, ERROR_NOT_SUPPORTED)                                         \
  X(DWORD, ERROR_FILE_EXISTS)                                           \
  X(DWORD, ERROR_INVALID_PARAMETER)                                     \
  X(DWORD, ERROR_INVALID_FLAGS)                                         \
  X(DWORD, LCMAP_LOWERCASE)                                             \
  X(DWORD, LOCALE_INVARIANT)                                            \
  X(DWORD, ERROR_DISK_FULL)                                             \
  X(DWORD, ERROR_INSUFFICIENT_BUFFER)                                   \
  X(DWORD, ERROR_INVALID_NAME)                                          \
  X(DWORD, ERROR_INVALID_LEVEL)                                         \
  X(DWORD, ERROR_NEGATIVE_SEEK)                                         \
  X(DWORD, ERROR_DIR_NOT_EMPTY)                                         \
  X(DWORD, ERROR_ALREADY_EXISTS)                                        \
  X(DWORD, ERROR_FILENAME_EXCED_RANGE)                                  \
  X(DWORD, ERROR_MORE_DATA)                                             \
  X(DWORD, ERROR_DIRECTORY)                                             \
  X(DWORD, ERROR_MR_MID_NOT_FOUND)                                      \
  X(DWORD, ERROR_CANT_RESOLVE_FILENAME)                                 \
  X(DWORD, ERROR_NOT_FOUND)                                             \
  X(DWORD, ERROR_CANCELLED)                                             \
  X(DWORD, ERROR_TIMEOUT)                                               \
  X(DWORD, RPC_S_UNKNOWN_IF)                                            \
  X(DWORD, RPC_S_SERVER_UNAVAILABLE)                                    \
  X(DWORD, ERROR_INVALID_PRINTER_NAME)                                  \
  X(DWORD, ERROR_INVALID_DATATYPE)                                      \
  X(DWORD, ERROR_RESOURCE_LANG_NOT_FOUND)                               \
  /* sizes */                                                           \
  X(DWORD, MAX_PATH)                                                    \
  X(std::size_t, CCHDEVICENAME)                                         \
  X(std::size_t, CCHFORMNAME)                                           \
  /* print spooler: access rights, commands, attributes, status bits */ \
  X(ACCESS_MASK, STANDARD_RIGHTS_REQUIRED)                              \
  X(ACCESS_MASK, PRINTER_ACCESS_ADMINISTER)                             \
  X(ACCESS_MASK, PRINTER_ACCESS_USE)                                    \
  X(ACCESS_MASK, PRINTER_ALL_ACCESS)                                    \
  X(DWORD, PRINTER_CONTROL_PAUSE)                                       \
  X(DWORD, PRINTER_CONTROL_RESUME)                                      \
  X(DWORD, PRINTER_CONTROL_PURGE)                                       \
  X(DWORD, PRINTER_CONTROL_SET_STATUS)                                  \
  X(DWORD, PRINTER_ATTRIBUTE_QUEUED)                                    \
  X(DWORD, PRINTER_ATTRIBUTE_DIRECT)                                    \
  X(DWORD, PRINTER_ATTRIBUTE_DEFAULT)                                   \
  X(DWORD, PRINTER_ATTRIBUTE_SHARED)                                    \
  X(DWORD, PRINTER_ATTRIBUTE_NETWORK)                                   \
  X(DWORD, PRINTER_ATTRIBUTE_HIDDEN)                                    \
  X(DWORD, PRINTER_ATTRIBUTE_LOCAL)                                     \
  X(DWORD, PRINTER_ATTRIBUTE_WORK_OFFLINE)                              \
  X(DWORD, PRINTER_ATTRIBUTE_RAW_ONLY)                                  \
  X(DWORD, PRINTER_STATUS_PAUSED)                                       \
  X(DWORD, PRINTER_STATUS_ERROR)                                        \
  X(DWORD, PRINTER_STATUS_PENDING_DELETION)                             \
  X(DWORD, PRINTER_STATUS_PAPER_JAM)                                    \
  X(DWORD, PRINTER_STATUS_PAPER_OUT)                                    \
  X(DWORD, PRINTER_STATUS_MANUAL_FEED)                                  \
  X(DWORD, PRINTER_STATUS_PAPER_PROBLEM)                                \
  X(DWORD, PRINTER_STATUS_OFFLINE)                                      \
  X(DWORD, PRINTER_STATUS_IO_ACTIVE)                                    \
  X(DWORD, PRINTER_STATUS_BUSY)                                         \
  X(DWORD, PRINTER_STATUS_PRINTING)                                     \
  X(DWORD, PRINTER_STATUS_OUTPUT_BIN_FULL)                              \
  X(DWORD, PRINTER_STATUS_NOT_AVAILABLE)                                \
  X(DWORD, PRINTER_STATUS_WAITING)                                      \
  X(DWORD, PRINTER_STATUS_PROCESSING)                                   \
  X(DWORD, PRINTER_STATUS_INITIALIZING)                                 \
  X(DWORD, PRINTER_STATUS_WARMING_UP)                                   \
  X(DWORD, PRINTER_STATUS_TONER_LOW)                                    \
  X(DWORD, PRINTER_STATUS_NO_TONER)                                     \
  X(DWORD, PRINTER_STATUS_PAGE_PUNT)                                    \
  X(DWORD, PRINTER_STATUS_USER_INTERVENTION)                            \
  X(DWORD, PRINTER_STATUS_OUT_OF_MEMORY)                                \
  X(DWORD, PRINTER_STATUS_DOOR_OPEN)                                    \
  X(DWORD, PRINTER_STATUS_SERVER_UNKNOWN)                               \
  X(DWORD, PRINTER_STATUS_POWER_SAVE)                                   \
  /* device mode */                                                     \
  X(WORD, DM_SPECVERSION)                                               \
  X(DWORD, DM_ORIENTATION)                                              \
  X(DWORD, DM_PAPERSIZE)                                                \
  X(DWORD, DM_COPIES)                                                   \
  X(DWORD, DM_PRINTQUALITY)                                             \
  X(DWORD, DM_COLOR)                                                    \
  X(DWORD, DM_DUPLEX)                                                   \
  X(DWORD, DM_YRESOLUTION)                                              \
  X(DWORD, DM_FORMNAME)                                                 \
  X(DWORD, DM_MEDIATYPE)                                                \
  X(short, DMORIENT_PORTRAIT)                                           \
  X(short, DMORIENT_LANDSCAPE)                                          \
  X(short, DMCOLOR_MONOCHROME)                                          \
  X(short, DMCOLOR_COLOR)                                               \
  X(short, DMDUP_SIMPLEX)                                               \
  X(short, DMDUP_VERTICAL)                                              \
  X(short, DMDUP_HORIZONTAL)                                            \
  X(short, DMPAPER_LETTER)                                              \
  X(short, DMPAPER_LEGAL)                                               \
  X(short, DMPAPER_A3)                                                  \
  X(short, DMPAPER_A4)                                                  \
  X(short, DMPAPER_A5)                                                  \
  /* file handles */                                                    \
  X(DWORD, GENERIC_READ)                                                \
  X(DWORD, GENERIC_WRITE)                                               \
  X(DWORD, DELETE)                                                      \
  X(DWORD, FILE_SHARE_READ)                                             \
  X(DWORD, FILE_SHARE_WRITE)                                            \
  X(DWORD, FILE_SHARE_DELETE)                                           \
  X(DWORD, CREATE_NEW)                                                  \
  X(DWORD, CREATE_ALWAYS)                                               \
  X(DWORD, OPEN_EXISTING)                                               \
  X(DWORD, OPEN_ALWAYS)                                                 \
  X(DWORD, TRUNCATE_EXISTING)                                           \
  X(DWORD, FILE_ATTRIBUTE_READONLY)                                     \
  X(DWORD, FILE_ATTRIBUTE_HIDDEN)                                       \
  X(DWORD, FILE_ATTRIBUTE_SYSTEM)                                       \
  X(DWORD, FILE_ATTRIBUTE_DIRECTORY)                                    \
  X(DWORD, FILE_ATTRIBUTE_ARCHIVE)                                      \
  X(DWORD, FILE_ATTRIBUTE_NORMAL)                                       \
  X(DWORD, FILE_ATTRIBUTE_REPARSE_POINT)                                \
  X(DWORD, FILE_FLAG_OPEN_REPARSE_POINT)                                \
  X(DWORD, FILE_FLAG_POSIX_SEMANTICS)                                   \
  X(DWORD, FILE_FLAG_SEQUENTIAL_SCAN)                                   \
  X(DWORD, FILE_FLAG_WRITE_THROUGH)                                     \
  X(DWORD, FILE_BEGIN)                                                  \
  X(DWORD, FILE_CURRENT)                                                \
  X(DWORD, FILE_END)                                                    \
  X(DWORD, INVALID_FILE_SIZE)                                           \
  X(DWORD, INVALID_SET_FILE_POINTER)                                    \
  X(DWORD, INVALID_FILE_ATTRIBUTES)                                     \
  /* the C runtime */                                                   \
  X(int, _O_RDONLY)                                                     \
  X(int, _O_WRONLY)                                                     \
  X(int, _O_RDWR)                                                       \
  X(int, _O_APPEND)                                                     \
  X(int, _O_CREAT)                                                      \
  X(int, _O_TRUNC)                                                      \
  X(int, _O_EXCL)                                                       \
  X(int, _O_TEXT)                                                       \
  X(int, _O_BINARY)                                                     \
  X(int, _SH_DENYRW)                                                    \
  X(int, _SH_DENYWR)                                                    \
  X(int, _SH_DENYRD)                                                    \
  X(int, _SH_DENYNO)                                                    \
  X(int, _S_IREAD)                                                      \
  X(int, _S_IWRITE)                                                     \
  X(int, _S_IFMT)                                                       \
  X(int, _S_IFDIR)                                                      \
  X(int, _S_IFREG)                                                      \
  X(unsigned, _A_NORMAL)                                                \
  X(unsigned, _A_RDONLY)                                                \
  X(unsigned, _A_HIDDEN)                                                \
  X(unsigned, _A_SYSTEM)                                                \
  X(unsigned, _A_SUBDIR)                                                \
  X(unsigned, _A_ARCH)                                                  \
  /* system messages */                                                 \
  X(DWORD, FORMAT_MESSAGE_ALLOCATE_BUFFER)                              \
  X(DWORD, FORMAT_MESSAGE_IGNORE_INSERTS)                               \
  X(DWORD, FORMAT_MESSAGE_FROM_STRING)                                  \
  X(DWORD, FORMAT_MESSAGE_FROM_HMODULE)                                 \
  X(DWORD, FORMAT_MESSAGE_FROM_SYSTEM)                                  \
  X(DWORD, FORMAT_MESSAGE_ARGUMENT_ARRAY)                               \
  X(DWORD, FORMAT_MESSAGE_MAX_WIDTH_MASK)                               \
  X(WORD, LANG_NEUTRAL)                                                 \
  X(WORD, LANG_ENGLISH)                                                 \
  X(WORD, SUBLANG_NEUTRAL)                                              \
  X(WORD, SUBLANG_DEFAULT)                                              \
  X(WORD, SUBLANG_SYS_DEFAULT)                                          \
  X(WORD, SUBLANG_ENGLISH_US)                                           \
  /* user interface and shell */                                        \
  X(UINT, MB_OK)                                                        \
  X(UINT, MB_ICONHAND)                                                  \
  X(UINT, MB_ICONERROR)                                                 \
  X(UINT, MB_ICONSTOP)                                                  \
  X(UINT, MB_ICONWARNING)                                               \
  X(UINT, MB_ICONEXCLAMATION)                                           \
  X(UINT, MB_ICONINFORMATION)                                           \
  X(UINT, MB_SETFOREGROUND)                                             \
  X(UINT, MB_TASKMODAL)                                                 \
  X(UINT, MB_SYSTEMMODAL)                                               \
  X(int, IDOK)                                                          \
  X(UINT, WM_SETTINGCHANGE)                                             \
  X(UINT, WM_WININICHANGE)                                              \
  X(UINT, SMTO_NORMAL)                                                  \
  X(UINT, SMTO_BLOCK)                                                   \
  X(UINT, SMTO_ABORTIFHUNG)                                             \
  X(int, SW_HIDE)                                                       \
  X(int, SW_SHOW)                                                       \
  X(int, SW_SHOWNORMAL)                                                 \
  X(int, SE_ERR_NOASSOC)                                                \
  /* waits */                                                           \
  X(DWORD, INFINITE)                                                    \
  X(DWORD, WAIT_OBJECT_0)                                               \
  X(DWORD, WAIT_ABANDONED)                                              \
  X(DWORD, WAIT_TIMEOUT)                                                \
  X(DWORD, WAIT_FAILED)                                                 \
  /* system information */                                              \
  X(DWORD, VER_PLATFORM_WIN32s)                                         \
  X(DWORD, VER_PLATFORM_WIN32_WINDOWS)                                  \
  X(DWORD, VER_PLATFORM_WIN32_NT)

namespace win::system_values {
// Records one header constant while its macro still exists. The parameter is used in two ways:
// beside ## it is not macro-expanded, so it keeps its spelling, while the bare use after the
// equals sign expands to the header's value. With MAX_PATH this gives constexpr DWORD
// MAX_PATH_value = 260. The _value suffix is needed because MAX_PATH itself would still be
// replaced by its number here. Initialising with = rather than braces lets the headers' signed
// long literals convert to DWORD without a narrowing error. The closing semicolon belongs to the
// macro, since the list puts no separator between its entries.
#define TAVUTILS_WINDOWS_CAPTURE(type, name) constexpr type name##_value = name;
// Expands the whole list into definitions in one go, after the system headers and before the first
// #undef, because both ends of that order matter. Some header constants are built from others:
// PRINTER_ALL_ACCESS combines STANDARD_RIGHTS_REQUIRED, PRINTER_ACCESS_ADMINISTER and
// PRINTER_ACCESS_USE, and LOCALE_INVARIANT goes through the MAKELANGID macro. If any of these were
// removed first, the dependent value could no longer be computed. A listed name the headers do not
// define stops the build at this point. Types such as DWORD are found through the enclosing
// namespace win, so the using-declarations above must come earlier too.
TAVUTILS_WINDOWS_CONSTANTS(TAVUTILS_WINDOWS_CAPTURE)
#undef TAVUTILS_WINDOWS_CAPTURE
// Handle values are pointers, not constant expressions.
inline const HANDLE INVALID_HANDLE_VALUE_value = INVALID_HANDLE_VALUE;
// The platform's value is the integer 0xFFFF cast to a window handle, so it cannot go through the
// constant list, whose entries all become constexpr. Like INVALID_HANDLE_VALUE, it is therefore
// carried by hand through the same three steps: captured here under a suffixed name, removed by
// its own #undef, and declared again in namespace win. A further handle constant would need all
// three as well. The inline keyword gives the program a single shared object however many source
// files include the header, and const applies to the handle variable, not to what it points at.
inline const HWND HWND_BROADCAST_value = HWND_BROADCAST;
}  // namespace win::system_values

#undef INFINITE
#undef WAIT_OBJECT_0
#undef WAIT_ABANDONED
#undef WAIT_TIMEOUT
#undef WAIT_FAILED
#undef ERROR_SUCCESS
#undef ERROR_FILE_NOT_FOUND
#undef ERROR_PATH_NOT_FOUND
#undef ERROR_TOO_MANY_OPEN_FILES
#undef ERROR_ACCESS_DENIED
#undef ERROR_INVALID_HANDLE
#undef ERROR_NOT_ENOUGH_MEMORY
#undef ERROR_INVALID_DATA
#undef ERROR_OUTOFMEMORY
#undef ERROR_INVALID_DRIVE
#undef ERROR_NO_MORE_FILES
#undef ERROR_WRITE_FAULT
#undef ERROR_READ_FAULT
#undef ERROR_SHARING_VIOLATION
#undef ERROR_LOCK_VIOLATION
#undef ERROR_HANDLE_EOF
#undef ERROR_HANDLE_DISK_FULL
#undef ERROR_NOT_SUPPORTED
#undef ERROR_FILE_EXISTS
#undef ERROR_INVALID_PARAMETER
#undef ERROR_INVALID_FLAGS
#undef LCMAP_LOWERCASE
#undef LOCALE_INVARIANT
#undef ERROR_DISK_FULL
#undef ERROR_INSUFFICIENT_BUFFER
#undef ERROR_INVALID_NAME
#undef ERROR_INVALID_LEVEL
#undef ERROR_NEGATIVE_SEEK
#undef ERROR_DIR_NOT_EMPTY
#undef ERROR_ALREADY_EXISTS
#undef ERROR_FILENAME_EXCED_RANGE
#undef ERROR_MORE_DATA
#undef ERROR_DIRECTORY
#undef ERROR_MR_MID_NOT_FOUND
#undef ERROR_CANT_RESOLVE_FILENAME
#undef ERROR_NOT_FOUND
#undef ERROR_CANCELLED
#undef ERROR_TIMEOUT
#undef RPC_S_UNKNOWN_IF
#undef RPC_S_SERVER_UNAVAILABLE
#undef ERROR_INVALID_PRINTER_NAME
#undef ERROR_INVALID_DATATYPE
#undef ERROR_RESOURCE_LANG_NOT_FOUND
#undef MAX_PATH
#undef CCHDEVICENAME
#undef CCHFORMNAME
#undef STANDARD_RIGHTS_REQUIRED
#undef PRINTER_ACCESS_ADMINISTER
#undef PRINTER_ACCESS_USE
#undef PRINTER_ALL_ACCESS
#undef PRINTER_CONTROL_PAUSE
#undef PRINTER_CONTROL_RESUME
#undef PRINTER_CONTROL_PURGE
#undef PRINTER_CONTROL_SET_STATUS
#undef PRINTER_ATTRIBUTE_QUEUED
#undef PRINTER_ATTRIBUTE_DIRECT
#undef PRINTER_ATTRIBUTE_DEFAULT
#undef PRINTER_ATTRIBUTE_SHARED
#undef PRINTER_ATTRIBUTE_NETWORK
#undef PRINTER_ATTRIBUTE_HIDDEN
#undef PRINTER_ATTRIBUTE_LOCAL
#undef PRINTER_ATTRIBUTE_WORK_OFFLINE
#undef PRINTER_ATTRIBUTE_RAW_ONLY
#undef PRINTER_STATUS_PAUSED
#undef PRINTER_STATUS_ERROR
#undef PRINTER_STATUS_PENDING_DELETION
#undef PRINTER_STATUS_PAPER_JAM
#undef PRINTER_STATUS_PAPER_OUT
#undef PRINTER_STATUS_MANUAL_FEED
#undef PRINTER_STATUS_PAPER_PROBLEM
#undef PRINTER_STATUS_OFFLINE
#undef PRINTER_STATUS_IO_ACTIVE
#undef PRINTER_STATUS_BUSY
#undef PRINTER_STATUS_PRINTING
#undef PRINTER_STATUS_OUTPUT_BIN_FULL
#undef PRINTER_STATUS_NOT_AVAILABLE
#undef PRINTER_STATUS_WAITING
#undef PRINTER_STATUS_PROCESSING
#undef PRINTER_STATUS_INITIALIZING
#undef PRINTER_STATUS_WARMING_UP
#undef PRINTER_STATUS_TONER_LOW
#undef PRINTER_STATUS_NO_TONER
#undef PRINTER_STATUS_PAGE_PUNT
#undef PRINTER_STATUS_USER_INTERVENTION
#undef PRINTER_STATUS_OUT_OF_MEMORY
#undef PRINTER_STATUS_DOOR_OPEN
#undef PRINTER_STATUS_SERVER_UNKNOWN
#undef PRINTER_STATUS_POWER_SAVE
#undef DM_SPECVERSION
#undef DM_ORIENTATION
#undef DM_PAPERSIZE
#undef DM_COPIES
#undef DM_PRINTQUALITY
#undef DM_COLOR
#undef DM_DUPLEX
#undef DM_YRESOLUTION
#undef DM_FORMNAME
#undef DM_MEDIATYPE
#undef DMORIENT_PORTRAIT
#undef DMORIENT_LANDSCAPE
#undef DMCOLOR_MONOCHROME
#undef DMCOLOR_COLOR
#undef DMDUP_SIMPLEX
#undef DMDUP_VERTICAL
#undef DMDUP_HORIZONTAL
#undef DMPAPER_LETTER
#undef DMPAPER_LEGAL
#undef DMPAPER_A3
#undef DMPAPER_A4
#undef DMPAPER_A5
#undef GENERIC_READ
#undef GENERIC_WRITE
#undef DELETE
#undef FILE_SHARE_READ
#undef FILE_SHARE_WRITE
#undef FILE_SHARE_DELETE
#undef CREATE_NEW
#undef CREATE_ALWAYS
#undef OPEN_EXISTING
#undef OPEN_ALWAYS
#undef TRUNCATE_EXISTING
#undef FILE_ATTRIBUTE_READONLY
#undef FILE_ATTRIBUTE_HIDDEN
#undef FILE_ATTRIBUTE_SYSTEM
#undef FILE_ATTRIBUTE_DIRECTORY
#undef FILE_ATTRIBUTE_ARCHIVE
#undef FILE_ATTRIBUTE_NORMAL
#undef FILE_ATTRIBUTE_REPARSE_POINT
#undef FILE_FLAG_OPEN_REPARSE_POINT
#undef FILE_FLAG_POSIX_SEMANTICS
#undef FILE_FLAG_SEQUENTIAL_SCAN
#undef FILE_FLAG_WRITE_THROUGH
#undef FILE_BEGIN
#undef FILE_CURRENT
#undef FILE_END
#undef INVALID_FILE_SIZE
#undef INVALID_SET_FILE_POINTER
#undef INVALID_FILE_ATTRIBUTES
#undef _O_RDONLY
#undef _O_WRONLY
#undef _O_RDWR
#undef _O_APPEND
#undef _O_CREAT
#undef _O_TRUNC
#undef _O_EXCL
#undef _O_TEXT
#undef _O_BINARY
#undef _SH_DENYRW
#undef _SH_DENYWR
#undef _SH_DENYRD
#undef _SH_DENYNO
#undef _S_IREAD
#undef _S_IWRITE
#undef _S_IFMT
#undef _S_IFDIR
#undef _S_IFREG
#undef _A_NORMAL
#undef _A_RDONLY
#undef _A_HIDDEN
#undef _A_SYSTEM
#undef _A_SUBDIR
#undef _A_ARCH
#undef FORMAT_MESSAGE_ALLOCATE_BUFFER
#undef FORMAT_MESSAGE_IGNORE_INSERTS
#undef FORMAT_MESSAGE_FROM_STRING
#undef FORMAT_MESSAGE_FROM_HMODULE
#undef FORMAT_MESSAGE_FROM_SYSTEM
#undef FORMAT_MESSAGE_ARGUMENT_ARRAY
#undef FORMAT_MESSAGE_MAX_WIDTH_MASK
#undef LANG_NEUTRAL
#undef LANG_ENGLISH
#undef SUBLANG_NEUTRAL
#undef SUBLANG_DEFAULT
#undef SUBLANG_SYS_DEFAULT
#undef SUBLANG_ENGLISH_US
#undef MB_OK
#undef MB_ICONHAND
#undef MB_ICONERROR
#undef MB_ICONSTOP
#undef MB_ICONWARNING
#undef MB_ICONEXCLAMATION
#undef MB_ICONINFORMATION
#undef MB_SETFOREGROUND
#undef MB_TASKMODAL
#undef MB_SYSTEMMODAL
#undef IDOK
#undef WM_SETTINGCHANGE
#undef WM_WININICHANGE
#undef SMTO_NORMAL
#undef SMTO_BLOCK
#undef SMTO_ABORTIFHUNG
#undef SW_HIDE
#undef SW_SHOW
#undef SW_SHOWNORMAL
#undef SE_ERR_NOASSOC
#undef VER_PLATFORM_WIN32s
#undef VER_PLATFORM_WIN32_WINDOWS
#undef VER_PLATFORM_WIN32_NT
#undef INVALID_HANDLE_VALUE
#undef HWND_BROADCAST
#undef MAKELANGID

namespace win {

// Publishes one captured value under its plain name. It works only once the macro of that name is
// gone: for MAX_PATH it then yields constexpr DWORD MAX_PATH = system_values::MAX_PATH_value. Were
// MAX_PATH still a macro, the bare name would turn into its number and the line would read
// constexpr DWORD 260 = ..., which is a syntax error. That is how an entry missing from the #undef
// list shows itself. The name beside ## is again left unexpanded, so the reference reaches the
// constant that the capture step defined.
#define TAVUTILS_WINDOWS_DECLARE(type, name) constexpr type name = system_values::name##_value;
// Runs the same list a second time, so each captured value gets exactly one public name with the
// same type as its capture. Adding a constant therefore takes one list entry and one #undef, with
// no edit here. The results are constexpr and can serve as case labels, array bounds and template
// arguments, as the macros could. They must precede GetFileSize below, which uses
// INVALID_FILE_SIZE and ERROR_SUCCESS. From here on the plain macros no longer exist, so code
// outside the namespace has to write win::MAX_PATH, and a system header that relies on one of the
// removed macros has to be included before this one.
TAVUTILS_WINDOWS_CONSTANTS(TAVUTILS_WINDOWS_DECLARE)
#undef TAVUTILS_WINDOWS_DECLARE
inline const HANDLE INVALID_HANDLE_VALUE = system_values::INVALID_HANDLE_VALUE_value;
// The plain name is free for a variable because its macro was removed above; otherwise the
// declarator would expand into a cast expression. The value is copied from the captured handle, so
// comparing it with the system's own broadcast handle gives equality, and it can be passed
// straight to SendMessageTimeoutA. It is the same 0xFFFF that the POSIX layer declares. The
// captured variable is defined earlier in this header, which keeps the order of initialisation
// right should the compiler set these handles at start-up instead of at compile time. As it is not
// constexpr, it cannot be used where a constant expression is required.
inline const HWND HWND_BROADCAST = system_values::HWND_BROADCAST_value;

// A language identifier from a primary language and a sublanguage, as the platform composes it.
constexpr DWORD MAKELANGID(WORD primary, WORD sublanguage) {
  // The primary language fills the low 10 bits and the sublanguage the bits above them.
  // LANG_ENGLISH (0x09) with SUBLANG_ENGLISH_US (0x01) gives 1 << 10 = 0x400, then 0x400 | 0x09 =
  // 0x409, which is 1033. Two neutral parts give 0. The parts stay separate only while primary is
  // at most 0x3FF; a larger one would run into the sublanguage bits. The result fits a 16-bit
  // language identifier while sublanguage is at most 63, since 63 << 10 is 0xFC00. The WORD
  // operands are promoted to int before the shift, so no high bits are lost on the way, and the
  // largest possible shift still fits an int.
  return static_cast<DWORD>((static_cast<WORD>(sublanguage) << 10) | primary);
}

// The platform's GetFileSize: the low 32 bits of the size of an open file, the high ones in
// *lpFileSizeHigh when it is given. Fails with INVALID_FILE_SIZE and the last-error code set; a size whose
// low part happens to be 0xFFFFFFFF leaves the last-error code 0, so that a caller passing lpFileSizeHigh
// can tell the two apart, as the platform documents.
inline DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  // Receives the size as one signed 64-bit number in QuadPart, from which both 32-bit halves are
  // taken below. It is deliberately read only after the call has succeeded, because it has no
  // initial value and a failed call gives no size to use. Being a local, it also keeps the
  // caller's lpFileSizeHigh out of the system call, so that pointer may be null and is written
  // only once a real size is known.
  LARGE_INTEGER size;
  // A zero result means failure, for instance for a handle that is not valid. The function leaves
  // at once, so the error code set by GetFileSizeEx is still the current one when the caller asks
  // for it; any system call added between the two could overwrite it. *lpFileSizeHigh is not
  // touched on this path, so a caller must not read it after a failure. The returned
  // INVALID_FILE_SIZE is the constant declared above, 0xFFFFFFFF, which a successful call can
  // return too; the check on the low part below deals with that case.
  if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
  // Keeps bits 0 to 31 of the size. For a file of 5 GiB, 5368709120 bytes or 0x140000000, the mask
  // leaves 0x40000000, which is 1073741824. The mask is an unsigned literal, so it widens to
  // 0x00000000FFFFFFFF and clears the upper half; a signed -1 would widen to all ones and clear
  // nothing. For a file smaller than 4 GiB this value is already the complete size, and an empty
  // file gives 0, which is a success and not an error.
  const DWORD low = static_cast<DWORD>(size.QuadPart & 0xFFFFFFFFu);
  // Bits 32 to 63 go to the caller. In the 5 GiB example 0x140000000 >> 32 is 1. The cast to an
  // unsigned type comes before the shift so that zeros are moved in from the left, whatever the
  // top bit holds. The value is stored on every success where the pointer is given, 0 included, so
  // the caller need not clear its variable first. With a null pointer the upper half is simply
  // dropped: a file of exactly 4 GiB then returns 0, just as an empty one does, so only callers
  // whose files stay below that size can do without it.
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(static_cast<std::uint64_t>(size.QuadPart) >> 32);
  // Happens for sizes such as 4294967295 (high part 0) and 8589934591 (high part 1), whose low
  // halves are all ones. A successful call need not reset the last-error code, so a code left by
  // some earlier failure could still be there and make this good result look like an error.
  // Clearing it makes the test reliable: INVALID_FILE_SIZE together with a nonzero GetLastError is
  // a failure, together with 0 it is a size. For other sizes the code is left alone here, so a
  // caller should look at it only after receiving INVALID_FILE_SIZE.
  if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
  // The caller rebuilds the full size as high part times 4294967296 plus this value; in the
  // example 1 * 4294967296 + 1073741824 = 5368709120. The high part has to be widened to 64 bits
  // before it is shifted or multiplied, or the result is lost in 32-bit arithmetic. The value is
  // unsigned: kept in a signed 32-bit variable, a size from 2147483648 bytes upwards would appear
  // negative. The test for INVALID_FILE_SIZE has to come before the two halves are joined.
  return low;
}

}  // namespace win

#undef TAVUTILS_WINDOWS_CONSTANTS

#endif  // PLATFORM_WINDOWS_WIN32_H
