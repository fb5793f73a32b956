// DisplayError and DisplayLastError: a system error text in a message box.
#include "diag/systemtext.h"
#include "tavutils.h"

namespace {

constexpr win::DWORD kPathSize = TAVUTILS_PATH_SIZE;
constexpr win::UINT kErrorBoxStyle = win::MB_OK | win::MB_ICONERROR;
// The library module's own name, whichever program has loaded it.
constexpr const char kLibraryCaption[] = "Tavutils.dll";

}  // namespace

extern "C" int DisplayError(uint32_t code) {
  if (code == 0) return 0;
  char *text = tav::RequestSystemText(code);
  if (!text) return 0;
  char caption[kPathSize] = "";
  win::GetModuleFileNameA(nullptr, caption, kPathSize);
  // Some versions of the platform leave a path cut short at the buffer's size without its NUL.
  caption[kPathSize - 1] = '\0';
  win::MessageBoxA(nullptr, text, caption, kErrorBoxStyle);
  win::LocalFree(text);
  return 0;
}

extern "C" int DisplayLastError(void) {
  const win::DWORD code = win::GetLastError();
  if (code == 0) return 0;
  char *text = tav::RequestSystemText(code);
  if (!text) return 0;
  win::MessageBoxA(nullptr, text, kLibraryCaption, kErrorBoxStyle);
  win::LocalFree(text);
  return 0;
}
