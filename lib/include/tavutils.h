/*
 * tavutils: the utility library of the SpoolPeek printer status checker.
 *
 * Every function has C linkage and is exported under its exact name. Strings are NUL-terminated 8-bit
 * ANSI text; a "path" argument is a caller-supplied buffer of 256 bytes (TAVUTILS_PATH_SIZE). `char *`
 * marks a buffer the function writes or edits, `const char *` one it only reads. Every function runs
 * synchronously on the calling thread; the library is meant to be used from one thread.
 */
#ifndef TAVUTILS_H
#define TAVUTILS_H

#ifdef __cplusplus
#include <cstdint>
#include <cstdio>
#else
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#endif

#if defined(_WIN32)
#if defined(TAVUTILS_BUILDING)
#define TAVUTILS_API __declspec(dllexport)
#else
#define TAVUTILS_API __declspec(dllimport)
#endif
#else
#define TAVUTILS_API __attribute__((visibility("default")))
#endif

/* Size of every path buffer the library reads or writes, terminating NUL included. */
#define TAVUTILS_PATH_SIZE 256

#ifdef __cplusplus
extern "C" {
#endif

/* ---- printer status ---------------------------------------------------------------------------- */

/* Opens the printer (local name or \\SERVER\PRINTER), reads its description and classifies its status
 * word: 0 it cannot be opened or described, 1 paused exactly, 4 pending deletion exactly, 5 anything else. */
TAVUTILS_API int GetPrinterStatus(const char *printer);
/* Runs GetPrinterStatus afresh; true exactly when it gives 1 (the status word is the paused value alone). */
TAVUTILS_API bool IfPrinterPaused(const char *printer);

/* ---- printer control --------------------------------------------------------------------------- */

/* ---- default printer --------------------------------------------------------------------------- */

/* ---- error texts ------------------------------------------------------------------------------- */

/* Size of the process-wide error text buffer, terminating NUL included. */
#define TAVUTILS_ERROR_TEXT_SIZE 1000

/* The system's text for a Windows error code, line end included, in one process-wide buffer that the next
 * call overwrites; a text of 1000 bytes or more is cut at 999 characters. Null for 0 and for a code the
 * system has no text for; the buffer then keeps what it held. */
TAVUTILS_API const char *GetErrorText(uint32_t code);
/* Shows the text of the thread's last-error code in an error box captioned "Tavutils.dll"; nothing when
 * the code is 0 or has no text. Returns 0 always. */
TAVUTILS_API int DisplayLastError(void);

/* ---- date stamps ------------------------------------------------------------------------------- */

/* Writes today's local date into `stamp` (at least 11 bytes) in the form the format name chooses, case
 * ignored: "dmy" DD.MM.YYYY, "dm" DD.MM, "my" MM.YYYY, "y" YYYY. Any other name leaves `stamp` as it
 * was; a year that does not have four digits gives the empty string. */
TAVUTILS_API void GetTimeStamp(char *stamp, const char *format);
/* Writes 1970 plus the whole 365-day years elapsed since 1970 (UTC, 64-bit clock) into `year` (at least
 * 5 bytes); it runs ahead of the calendar in late December. Beyond 9999 it writes the empty string. */
TAVUTILS_API void GetYear(char *year);
/* (part / total) * 100 in double precision, truncated toward zero: 100 and 29 give 28. A total of 0 gives
 * 0; results beyond the range of int saturate at INT_MAX or INT_MIN. */
TAVUTILS_API int CalcPercent(int total, int part);

/* ---- log files --------------------------------------------------------------------------------- */

/* ---- platform checks --------------------------------------------------------------------------- */

/* True when the system belongs to the Windows NT family; asks the platform at every call. False when the
 * platform cannot say. */
TAVUTILS_API bool IfSystemIsNT(void);
/* True on an NT-family system of major version 5 (Windows 2000) or later; asks at every call. False when
 * the platform cannot say, as on a system that does not know the extended version record. */
TAVUTILS_API bool IfSystemIsNT5(void);
/* The answer of IfSystemIsNT, asked of the platform once per process and remembered. */
TAVUTILS_API bool Win32IsNT(void);
/* Returns on an NT-family system. Otherwise shows the box "Sorry, but this software works under Microsoft
 * Windows NT only" and ends the process with exit code 1 through the normal exit (streams are flushed). */
TAVUTILS_API void StopAppIfNotNT(void);

/* ---- path strings ------------------------------------------------------------------------------ */

/* Only "." and "\" count in these four; "/" and ":" are ordinary characters. Each edits within the
 * 256-byte buffer it is given; a buffer that holds no NUL in its first 256 bytes is no path. */
/* Cuts path after its last dot at position 1 or later (the dot stays) and appends extension, given
 * without its dot; with no such dot the extension is appended to the whole path. A result that would
 * not fit 256 bytes leaves path unchanged. */
TAVUTILS_API void ChangeExtension(char *path, const char *extension);
/* Ends path at its first dot: every "." becomes NUL. */
TAVUTILS_API void ClearExtension(char *path);
/* Writes into name the text after the last backslash at position 1 or later (a backslash at position 0
 * does not count); with none, the whole path. */
TAVUTILS_API void CutFileName(const char *path, char *name);
/* Ends path at its last backslash (position 0 included), removing it and what follows: D:\Tools\a.exe
 * gives D:\Tools, D:\a.exe gives D:. A path with no backslash is left unchanged. */
TAVUTILS_API void ClearFileName(char *path);

/* ---- locations --------------------------------------------------------------------------------- */

/* Writes the system directory (C:\WINDOWS\system32 under the POSIX layer) and returns its length; 0 on
 * failure, the buffer's content then undefined. */
TAVUTILS_API uint32_t GetWinSysPath(char *buffer);
/* Writes the Windows directory (the system directory without its last component) and returns the
 * length of the system directory, not of what is left in the buffer; 0 on failure. */
TAVUTILS_API uint32_t GetWinPath(char *buffer);
/* Writes the program directory without a trailing backslash (D:\Tools; D: in a drive's root) and
 * returns 0; -1, the buffer untouched, when the program's path cannot be had whole. */
TAVUTILS_API int GetAppPath(char *buffer);
/* Writes the program's file name with its extension and returns true; false, the buffer untouched,
 * when the program's path cannot be had whole. */
TAVUTILS_API bool GetModuleName(char *buffer);
/* Writes the current directory of the current drive (D:\WINNT; D:\ at a root; \\server\share\... on a
 * share); the empty string when it cannot be reported (254 characters or more). */
TAVUTILS_API void GetCurrentPath(char *buffer);
/* Selects the drive of an upper-case first letter (a failure ignored), then makes path the current
 * directory (a failure ignored, the drive selected staying current). */
TAVUTILS_API void SetPath(const char *path);
/* 0 when the file or directory exists, 255 when it does not. */
TAVUTILS_API int CheckFileExist(const char *path);
/* 0 when the directory part of the file path contains the Windows directory (byte by byte, case
 * counts), -1 otherwise. */
TAVUTILS_API int IsWinPath(const char *path);
/* 0 when the directory part of the file path contains the Windows directory followed by \system
 * (so system and system32 both count), -1 otherwise. */
TAVUTILS_API int IsSysPath(const char *path);
/* 0 when the directory path equals the program directory, case ignored; -1 otherwise, also when the
 * program directory is unknown. */
TAVUTILS_API int IsAppPath(const char *path);

/* ---- block copying ----------------------------------------------------------------------------- */

/* ---- text files -------------------------------------------------------------------------------- */

/* ---- file maintenance -------------------------------------------------------------------------- */

/* ---- long-path copy ---------------------------------------------------------------------------- */

/* ---- directory tree ---------------------------------------------------------------------------- */

/* ---- profile files ----------------------------------------------------------------------------- */

#ifdef __cplusplus
}
#endif

#endif /* TAVUTILS_H */
