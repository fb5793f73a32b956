// The system message text request.
#include "diag/systemtext.h"

namespace tav {

char *RequestSystemText(win::DWORD code) {
  // Null beforehand, so the zero-length branch can tell whether a buffer needs freeing.
  char *text = nullptr;
  // The allocate flag makes the call store a pointer through its buffer argument, hence the cast
  // of `&text`.
  const win::DWORD length = win::FormatMessageA(
      win::FORMAT_MESSAGE_ALLOCATE_BUFFER | win::FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code,
      win::MAKELANGID(win::LANG_NEUTRAL, win::SUBLANG_DEFAULT), reinterpret_cast<char *>(&text), 0, nullptr);
  if (length == 0) {
    if (text) win::LocalFree(text);
    return nullptr;
  }
  return text;
}

}  // namespace tav
