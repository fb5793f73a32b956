// The long-path copy: NetworkCopyFile, through the platform's handles and extended-length names.
#include <cstdint>
#include <cstdlib>

#include "common/bounded.h"
#include "platform/win32.h"
#include "tavutils.h"

namespace {

using tav::kPathSize;

// Builds the extended-length form of a full path: "\\?\UNC\" in place of the two backslashes of a network
// path, "\\?\" before any other. Only the first two characters are looked at. False when the result
// would not fit a path buffer.
bool ExtendedName(const char *name, char (&out)[kPathSize]) {
  const bool network = name[0] == '\\' && name[1] == '\\';
  return tav::BoundedCopy(out, network ? "\\\\?\\UNC\\" : "\\\\?\\") &&
         tav::BoundedAppend(out, network ? name + 2 : name);
}

}  // namespace

extern "C" bool NetworkCopyFile(const char *source, const char *destination,
                                std::uint32_t creationDisposition, std::uint32_t moveMethod) {
  char from[kPathSize];
  char to[kPathSize];
  if (!ExtendedName(source, from) || !ExtendedName(destination, to)) return false;

  const std::uint32_t size = ::GetFileSize(from);
  win::HANDLE in = win::CreateFileA(from, win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                                    win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in == win::INVALID_HANDLE_VALUE) return false;
  // The library's size keeps 32 bits and was taken through another open: the open source must agree with
  // it, high part included, or a copy of part of the file could be reported as whole. A source of 4 GiB or
  // more, or one whose size cannot be had, is refused before the destination is touched.
  win::DWORD high = 0;
  win::SetLastError(win::ERROR_SUCCESS);
  const win::DWORD low = win::GetFileSize(in, &high);
  if ((low == win::INVALID_FILE_SIZE && win::GetLastError() != win::ERROR_SUCCESS) || high != 0 ||
      low != size) {
    win::CloseHandle(in);
    return false;
  }
  win::HANDLE out = win::CreateFileA(to, win::GENERIC_WRITE, win::FILE_SHARE_READ, nullptr,
                                     creationDisposition, win::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == win::INVALID_HANDLE_VALUE) {
    win::CloseHandle(in);
    return false;
  }
  char none = 0;
  char *copy = size == 0 ? &none : static_cast<char *>(std::malloc(size));
  bool ok = copy != nullptr;
  if (ok) {
    win::DWORD read = 0;
    ok = win::ReadFile(in, copy, size, &read, nullptr) && read == size;
  }
  if (ok) {
    // A position that cannot be taken (an unknown move method, an end beyond 32 bits) would put the copy
    // at the start of the file instead: it fails the copy.
    win::SetLastError(win::ERROR_SUCCESS);
    ok = !(win::SetFilePointer(out, 0, nullptr, moveMethod) == win::INVALID_SET_FILE_POINTER &&
           win::GetLastError() != win::ERROR_SUCCESS);
  }
  if (ok) {
    win::DWORD written = 0;
    ok = win::WriteFile(out, copy, size, &written, nullptr) && written == size;
  }
  if (copy != &none) std::free(copy);
  win::CloseHandle(in);
  win::CloseHandle(out);
  return ok;
}
