#include "support/portable.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tavtest {

bool UnderWine() {
#if defined(_WIN32)
  // Wine's ntdll exports its version query; Windows' does not.
  static const bool wine = [] {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
  }();
  return wine;
#else
  return false;
#endif
}

bool WineDiverges(const char *reason) {
  if (!UnderWine()) return false;
  ::testing::Test::RecordProperty("wine_divergence", reason);
  std::printf("[ WINE     ] known divergence, check skipped: %s\n", reason);
  return true;
}

bool PosixHost() {
#if defined(_WIN32)
  return false;
#else
  return true;
#endif
}

}  // namespace tavtest
