// GetErrorText: the system's text for an error code, in the process-wide error text buffer.
#include <string_view>

#include "common/bounded.h"
#include "diag/systemtext.h"
#include "tavutils.h"

namespace {

constexpr std::size_t kErrorTextSize = TAVUTILS_ERROR_TEXT_SIZE;

// Only GetErrorText writes it; a pointer handed out earlier sees every later text.
char errorText[kErrorTextSize];

}  // namespace

extern "C" const char *GetErrorText(uint32_t code) {
  if (code == 0) return nullptr;
  char *text = tav::RequestSystemText(code);
  // A code without a text leaves the buffer's earlier text in place for whoever still holds it.
  if (!text) return nullptr;
  // A text too long for the buffer is cut to its first 999 characters: a shortened message still tells
  // a person what went wrong, unlike a name.
  std::string_view whole(text);
  tav::BoundedCopy(errorText, whole.substr(0, kErrorTextSize - 1));
  win::LocalFree(text);
  return errorText;
}
