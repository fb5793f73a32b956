// The system's message table for the error codes the layer produces, and FormatMessageA over it.
#include "platform/posix/messages.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "core/layer.h"
#include "platform/posix/errors.h"
#include "system/hooks.h"

namespace win {
namespace {

// Answers requests for system error texts from a fixed English table. A request passes the flag
// and language checks, then the lookup by code, then insert expansion into a local string, and
// only a finished message reaches the caller's buffer or a new heap block. Failures after entry go
// through one helper, which also clears the caller's pointer in allocate mode. In builds with test
// hooks, a map shared through TestTexts is searched before the table. A block handed out in
// allocate mode is given back through LocalFree.
struct SystemText {
  DWORD code;
  // May hold inserts such as %1, as the row for ERROR_MR_MID_NOT_FOUND does; such a text needs
  // arguments unless the caller ignores inserts.
  const char *text;
};

// The platform's English texts, without the line end that every system text closes with. Every code
// errors.h names has its row here, so that any code the layer reports can be shown to a person.
constexpr SystemText kSystemTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {1, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {ERROR_INVALID_DRIVE, "The system cannot find the drive specified."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {21, "The device is not ready."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_HANDLE_DISK_FULL, "The disk is full."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {53, "The network path was not found."},
    {67, "The network name cannot be found."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {82, "The directory or file cannot be created."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_INVALID_LEVEL, "The system call level is not correct."},
    {ERROR_NEGATIVE_SEEK, "An attempt was made to move the file pointer before the beginning of the file."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {161, "The specified path is invalid."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller."},
    {ERROR_MR_MID_NOT_FOUND,
     "The system cannot find message text for message number 0x%1 in the message file for %2."},
    {ERROR_NOT_FOUND, "Element not found."},
    {ERROR_CANCELLED, "The operation was canceled by the user."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {RPC_S_UNKNOWN_IF, "The interface is unknown."},
    {RPC_S_SERVER_UNAVAILABLE, "The RPC server is unavailable."},
    {ERROR_INVALID_PRINTER_NAME, "The printer name is invalid."},
    {ERROR_INVALID_DATATYPE, "The specified datatype is invalid."},
    {ERROR_RESOURCE_LANG_NOT_FOUND, "The specified resource language ID cannot be found in the image file."},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system."},
};

#ifdef TAVUTILS_TEST_HOOKS
// Texts a test has put in; they come before the table's own.
std::map<DWORD, std::string> &TestTexts() {
  // Built on first use, so a text can be set however early the first call comes.
  static std::map<DWORD, std::string> texts;
  return texts;
}
#endif

// Returns null for an unknown code. A test's text is owned by the map, so the pointer holds only
// until that code is set again or erased; FormatMessageA copies it into its own string.
const char *FindSystemText(DWORD code) {
#ifdef TAVUTILS_TEST_HOOKS
  if (auto it = TestTexts().find(code); it != TestTexts().end()) return it->second.c_str();
#endif
  for (const SystemText &row : kSystemTexts)
    if (row.code == code) return row.text;
  return nullptr;
}

// A language identifier's primary language: its low ten bits (MAKELANGID puts the sublanguage above).
constexpr DWORD kPrimaryLanguageMask = 0x3FF;

// Any English sublanguage passes: 0x0809 masked with 0x3FF leaves 0x009. A neutral primary
// language passes only with the sublanguages listed, compared on the whole value.
bool LanguageOffered(DWORD language) {
  const DWORD primary = language & kPrimaryLanguageMask;
  if (primary == LANG_ENGLISH) return true;
  return primary == LANG_NEUTRAL && (language == 0 || language == MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT) ||
                                     language == MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT) ||
                                     language == MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

// The highest insert number a text may hold: %1 to %99.
constexpr int kLastInsert = 99;

// Replaces %1 to %99 by the strings of `arguments`, in the order the numbers give; "%%" is a percent sign.
bool ExpandInserts(const char *text, DWORD flags, va_list *arguments, std::string *out) {
  // Indexed by insert number, so slot 0 stays unused; at most two digits are read, which keeps
  // every index within 99.
  const char *inserts[kLastInsert + 1] = {};
  int highest = 0;
  // The first pass finds only the highest number, because the arguments must be fetched in order
  // from the first, even when the text uses just a later one.
  for (const char *p = text; (p = std::strchr(p, '%')); ++p)
    if (p[1] >= '1' && p[1] <= '9') {
      int n = p[1] - '0';
      if (p[2] >= '0' && p[2] <= '9') n = n * 10 + (p[2] - '0');
      if (n > highest) highest = n;
    }
  if (highest > 0) {
    // A text with inserts but no arguments fails here; a text without any never touches
    // `arguments`.
    if (!arguments) return false;
    if (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) {
      // With this flag the pointer really leads to an array of pointer-sized values, where %1 is
      // element 0.
      const auto *array = reinterpret_cast<const DWORD_PTR *>(arguments);
      for (int i = 1; i <= highest; ++i) inserts[i] = reinterpret_cast<const char *>(array[i - 1]);
    } else {
      va_list copy;
      // Reading from a copy leaves the caller's own list where it was.
      va_copy(copy, *arguments);
      for (int i = 1; i <= highest; ++i) inserts[i] = va_arg(copy, const char *);
      va_end(copy);
    }
  }
  for (const char *p = text; *p; ++p) {
    // A percent sign that ends the text is copied as it is; treating it as an escape would step
    // onto the terminator and carry the loop past it.
    if (*p != '%' || !p[1]) {
      *out += *p;
      continue;
    }
    if (p[1] >= '1' && p[1] <= '9') {
      // Each step leaves p on the last digit used, and the loop moves on from there: "%123" takes
      // insert 12 and then copies the 3.
      int n = *++p - '0';
      if (p[1] >= '0' && p[1] <= '9') n = n * 10 + (*++p - '0');
      // A null argument adds nothing.
      if (inserts[n]) *out += inserts[n];
    } else {
      *out += *++p;
    }
  }
  return true;
}

DWORD Fail(DWORD code, DWORD flags, LPSTR lpBuffer) {
  // In allocate mode lpBuffer is the address of the caller's pointer; clearing it keeps a caller
  // from using or freeing a stale value after a failure.
  if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) && lpBuffer) *reinterpret_cast<char **>(lpBuffer) = nullptr;
  return posix::FailWith(code, DWORD{0});
}

}  // namespace

DWORD FormatMessageA(DWORD dwFlags, const void * /*lpSource*/, DWORD dwMessageId, DWORD dwLanguageId,
                     LPSTR lpBuffer, DWORD nSize, va_list *Arguments) {
  // lpBuffer is needed in both modes, and the system table is the only source accepted, even in
  // combination with others.
  if (!lpBuffer || !(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) ||
      (dwFlags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)))
    return Fail(ERROR_INVALID_PARAMETER, dwFlags, lpBuffer);
  if (!LanguageOffered(dwLanguageId)) return Fail(ERROR_RESOURCE_LANG_NOT_FOUND, dwFlags, lpBuffer);
  const char *text = FindSystemText(dwMessageId);
  if (!text) return Fail(ERROR_MR_MID_NOT_FOUND, dwFlags, lpBuffer);

  std::string message;
  if (dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS)
    message = text;
  else if (!ExpandInserts(text, dwFlags, Arguments, &message))
    return Fail(ERROR_INVALID_PARAMETER, dwFlags, lpBuffer);
  // Any nonzero width value in the mask leaves the line end off.
  if ((dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK) == 0) message += "\r\n";

  // Counts the terminator: "Access is denied." has 17 characters, 19 with its line end, so 20
  // bytes are needed and 19 is returned.
  const std::size_t needed = message.size() + 1;
  if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // Here nSize is a minimum size, not a limit, so a small or zero value cannot make the call
    // fail.
    const std::size_t size = needed > nSize ? needed : nSize;
    // Must come from the C allocator, since LocalFree hands the block to std::free.
    auto *copy = static_cast<char *>(std::calloc(size, 1));
    if (!copy) return Fail(ERROR_NOT_ENOUGH_MEMORY, dwFlags, lpBuffer);
    std::memcpy(copy, message.c_str(), needed);
    *reinterpret_cast<char **>(lpBuffer) = copy;
  } else {
    // Checked before copying, so a buffer that is too small is left untouched rather than given a
    // cut text.
    if (needed > nSize) return Fail(ERROR_INSUFFICIENT_BUFFER, dwFlags, lpBuffer);
    std::memcpy(lpBuffer, message.c_str(), needed);
  }
  return static_cast<DWORD>(message.size());
}

namespace posix {

#ifdef TAVUTILS_TEST_HOOKS
// The text is copied into the map, so the caller's string need not outlive the call; erasing a
// code that was never set does nothing.
void SetSystemText(DWORD code, const char *text) {
  if (text)
    TestTexts()[code] = text;
  else
    TestTexts().erase(code);
}
#endif

}  // namespace posix

// Fits only blocks of the C allocator, such as those FormatMessageA hands out. Null is accepted,
// and the null result means success.
HLOCAL LocalFree(HLOCAL hMem) {
  std::free(hMem);
  return nullptr;
}

}  // namespace win
