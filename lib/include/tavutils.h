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

/* The three commands read the printer's description, open it again with full access and send the
 * command. They return only on success: a failed step shows the system's text for its error in a message
 * box and ends the process with exit code -1 (255 on POSIX) through the normal exit. */
/* Pauses the printer; true when the status word read back is the paused value alone, false for any other
 * (paused with a further bit, for example). */
TAVUTILS_API bool CmdPrinterPause(const char *printer);
/* Resumes the printer; true when the status word read back is anything but the paused value alone. */
TAVUTILS_API bool CmdPrinterResume(const char *printer);
/* Deletes every job of the printer's queue; true. */
TAVUTILS_API bool CmdPrinterPurge(const char *printer);
/* The number of jobs in the printer's queue; needs no administrative rights. A failed read shows its
 * error and ends the process with exit code -1, as the commands do. */
TAVUTILS_API int GetPrinterJobsNum(const char *printer);

/* ---- default printer --------------------------------------------------------------------------- */

/* Makes the printer the user's default: connects the user to it, writes "name,WINSPOOL,port" from its
 * description as the entry "device" of section "windows" of the user's settings and announces the change.
 * False, with nothing written, when the description cannot be read (showing its error first when
 * showErrors is true), when it names no printer, or when the entry would need 256 bytes or more or the
 * name holds a comma (either would name another printer). The connection and the write are not judged. */
TAVUTILS_API bool cmdSetDefaultPrinter(const char *printer, bool showErrors);

/* ---- error texts ------------------------------------------------------------------------------- */

/* Size of the process-wide error text buffer, terminating NUL included. */
#define TAVUTILS_ERROR_TEXT_SIZE 1000

/* The system's text for a Windows error code, line end included, in one process-wide buffer that the next
 * call overwrites; a text of 1000 bytes or more is cut at 999 characters. Null for 0 and for a code the
 * system has no text for; the buffer then keeps what it held. */
TAVUTILS_API const char *GetErrorText(uint32_t code);
/* Shows the system's text for `code` in an error box captioned with the program's full path. Code 0, or a
 * code without a text, shows nothing. Returns 0 always. */
TAVUTILS_API int DisplayError(uint32_t code);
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

/* Appends "[DD.MM.YYYY hh:mm:ss] [message]" and a line end to the program's log of this month beside the
 * program (SpoolPeek-07.2001.log for D:\Tools\SpoolPeek.exe); a null message is written as an empty one.
 * 0 when written; -1 when the log cannot be opened, the program's location cannot be had, the path would
 * not fit 256 bytes, or the line did not reach the file whole (a full disk). */
TAVUTILS_API int WriteLog(const char *message);
/* The same line in the error log `name`-MM.YYYY.errors beside the program; the name is used unchanged. */
TAVUTILS_API int WriteErrorLogByName(const char *message, const char *name);
/* Writes into `path` the error log path WriteErrorLogByName would use this month; nothing is opened. An
 * empty path when it cannot be built within 256 bytes. Returns 0 always. */
TAVUTILS_API int GetPathErrorLogByName(const char *name, char *path);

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
/* Opens the program's help page, Help\index.html under the program directory, with the shell's default
 * action; nothing when the program directory is unknown. The text is not used. */
TAVUTILS_API void ShowHtmlHelp(const char *text);

/* ---- block copying ----------------------------------------------------------------------------- */

/* Appends the whole source to the end of the destination in blocks of 60000 bytes, at descriptor level
 * (both files must exist and be writable). 0 appended; -1 source or -2 destination cannot be opened; -3 a
 * read failed (or the source is 2 GiB or more); -4 a write failed (or the destination reached 2 GiB); -5
 * no block buffer. A failure can leave whole blocks appended. */
TAVUTILS_API int AddFileToFile(const char *source, const char *destination);
/* Copies the 60000 bytes at sourceOffset of the source over the destination at destinationOffset
 * (extending it when needed); the fifth argument is ignored. 0 copied; -1 no block buffer; -2 the block
 * cannot be read whole (or sourceOffset is 2 GiB or more); -3 it cannot be written whole (or
 * destinationOffset is 2 GiB or more); -4 the source, -5 the destination cannot be opened. */
TAVUTILS_API int CutBlockFromFileToFile(const char *source, uint32_t sourceOffset, const char *destination,
                                        uint32_t destinationOffset, uint32_t unused);

/* ---- text files -------------------------------------------------------------------------------- */

/* Skips n - 1 white-space separated entries of the stream (an entry of any length counts as one), so that
 * the next read of an entry with "%s\n" delivers entry n. Returns n, 1 when n is 1 or less (nothing read),
 * -1 when the input ended first. */
TAVUTILS_API int StrSeek(FILE *stream, int n);
/* Reads one line of at most 254 characters into line (a path buffer) and removes its line feed; a longer
 * line comes in pieces. 0 read; -1 end of input or read error before any character. */
TAVUTILS_API int GetStringFromFile(FILE *stream, char *line);
/* Reads the text file (text mode: CR LF becomes LF, 0x1A ends the data) into buffer, without a NUL and
 * never beyond capacity bytes: no further piece is started once more than capacity - 5 bytes are stored,
 * and the last piece is cut to fit. Returns the bytes stored; 0 when the file cannot be opened, is empty,
 * or capacity is below 5. */
TAVUTILS_API uint32_t ReadTextFileInBuffer(const char *fileName, char *buffer, uint32_t capacity);

/* ---- file maintenance -------------------------------------------------------------------------- */

/* Empties and deletes the files of directory that match pattern (the platform's wildcards), in search
 * order; a match that cannot be deleted (read-only, a directory, in use) stays. Edits directory: on return
 * it holds the search path (directory, one backslash, pattern). 0 something matched; -1 nothing
 * matched, or the search path would not fit 256 bytes (the buffer is then unchanged). */
TAVUTILS_API int DeleteFiles(char *directory, const char *pattern);
/* Clears the file's read-only attribute, keeping the others. 0 now writable; 1 missing or refused. */
TAVUTILS_API int ResetFileAttr(const char *path);
/* Removes a trailing line feed from path, then stores the file's length in bytes as stored in *length.
 * 0 stored; -1 the file cannot be opened (missing, a directory, held exclusively) or is 2 GiB or more. */
TAVUTILS_API int GetFileLenght(char *path, uint32_t *length);
/* The low 32 bits of the file's size; 0 when it cannot be opened for reading beside other readers only
 * (missing, a directory, open for writing elsewhere), 0xFFFFFFFF when the size query fails.
 * On Windows this name is also the system's GetFileSize(handle, high), exported by kernel32: link the
 * library's import library before kernel32 (as the default libraries come last, naming it on the link
 * line is enough), or the linker binds calls to the system's function, which takes a handle. */
TAVUTILS_API uint32_t GetFileSize(const char *path);
/* Writes a scrambled copy of source to destination: every byte combined by exclusive or with one key byte
 * (TAVUTILS_SCRAMBLE_KEY, "0x5A" form, else the built-in key), untranslated, so scrambling the copy gives
 * the source back byte for byte. This is obfuscation, not protection: anyone can undo it. Removes a
 * trailing line feed from source. Returns 0; when source cannot be measured or opened, or destination
 * cannot be opened, nothing is written. */
TAVUTILS_API int CryptFile(char *source, const char *destination);

/* ---- long-path copy ---------------------------------------------------------------------------- */

/* Copies the whole source into the destination through the platform's handles and extended-length names
 * (\\?\ for a drive path, \\?\UNC\ for \\server\share), opening the destination with
 * creationDisposition and writing at distance 0 from moveMethod. True only when the whole source was read
 * and written; false for a source of 4 GiB or more and for names whose prefixed form would not fit 256
 * bytes. */
TAVUTILS_API bool NetworkCopyFile(const char *source, const char *destination, uint32_t creationDisposition,
                                  uint32_t moveMethod);

/* ---- directory tree ---------------------------------------------------------------------------- */

/* The lists are text files of full paths, one a line (CR LF on disk), in the order of the platform's
 * search; an entry path is the directory as given, "\", the name. Links (reparse points) are neither
 * listed nor walked; a path that would not fit 256 bytes, or that holds a line feed or 0x1A, is skipped.
 * Process-wide counters decide the open mode: a list is created or emptied while its counter is 0 and
 * appended to otherwise; GetDirTree sets both back to 0 when it ends. Not for concurrent use. */
/* Appends the files of directory that match pattern (the platform's wildcards) to listFile. 0 the search
 * found something; -1 it found nothing (the list is still opened, created when new); 255 the list cannot
 * be opened. */
TAVUTILS_API int AddFilesToList(const char *directory, const char *listFile, const char *pattern);
/* Appends the subdirectories of directory ("." and ".." left out) to listFile. Always 0; when the list
 * cannot be opened nothing is searched or counted. A directory that cannot be searched adds nothing. */
TAVUTILS_API int AddDirsToList(const char *directory, const char *listFile);
/* Lists every subdirectory below root, breadth-first, in listDirectory\dirs.inf, then the matching files
 * of root and of each of those in listDirectory\files.inf. Edits root: on return it holds the last
 * directory listed, or is unchanged when there is none. Returns 0, also when nothing could be listed. */
TAVUTILS_API int GetDirTree(char *root, const char *listDirectory, const char *pattern);

/* ---- profile files ----------------------------------------------------------------------------- */

/* Profile (INI) files. `file` is a path buffer: a name whose second character is not ':' is replaced in
 * it by the Windows directory, "\" and the name's last component, and stays replaced. A file directly in
 * the Windows directory is used in place; any other is worked on through a copy of it in the Windows
 * directory under its bare name, copied back and removed (the copy fails while that name is taken there).
 * An empty, drive-relative (D:app.ini) or too long name fails, its buffer untouched. */

/* Copies the key's value (at most 254 characters and the NUL; the default when the key, its section or
 * the file in the Windows directory is missing) into value, a buffer of at least 255 bytes. Returns 0, or
 * -1 when a copy fails (value then untouched when the copy into the Windows directory failed). */
TAVUTILS_API int GetUserProfile(const char *section, const char *key, char *value, const char *defaultValue,
                                char *file);
/* Sets the key to value (null deletes the key; a null key deletes the section). Returns 0, or -1 when a
 * copy fails or the file cannot be written (a full disk; a line break in a name or the value), the file
 * then keeping its old content; a read-only or hidden file outside the Windows directory fails with
 * nothing copied (a name beginning with a dot makes no file hidden: it is written like any other). */
TAVUTILS_API int WriteUserProfile(const char *section, const char *key, const char *value, char *file);
/* Stores value as decimal text (-5, 0, 2147483647) as WriteUserProfile does. Returns 0, or -1. */
TAVUTILS_API int WriteIntToProfile(const char *section, const char *key, int value, char *file);
/* The same as WriteIntToProfile. */
TAVUTILS_API int WriteLongToProfile(const char *section, const char *key, int32_t value, char *file);
/* Reads the key's text as a number: white space, a sign, the leading digits (none gives 0; beyond 32
 * bits the nearest 32-bit value). A missing key gives defaultValue; a failed copy gives -999. */
TAVUTILS_API int GetIntFromProfile(const char *section, const char *key, int defaultValue, char *file);
/* The same as GetIntFromProfile. */
TAVUTILS_API int32_t GetLongFromProfile(const char *section, const char *key, int32_t defaultValue,
                                        char *file);

#ifdef __cplusplus
}
#endif

#endif /* TAVUTILS_H */
