#include "support/portable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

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

void SetEnvironment(const char *name, const char *value) {
#if defined(_WIN32)
  _putenv_s(name, value ? value : "");
#else
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
#endif
}

}  // namespace tavtest
