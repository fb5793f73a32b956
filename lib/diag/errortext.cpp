// GetErrorText: the system's text for an error code, in the process-wide error text buffer.
#include <cstring>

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
  std::size_t length = std::strlen(text);
  if (length >= kErrorTextSize) length = kErrorTextSize - 1;
  std::memcpy(errorText, text, length);
  errorText[length] = '\0';
  win::LocalFree(text);
  return errorText;
}
