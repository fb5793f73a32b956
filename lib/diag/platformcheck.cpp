// Platform version checks: IfSystemIsNT, IfSystemIsNT5, Win32IsNT and StopAppIfNotNT.
#include <cstdint>
#include <cstdlib>

#include "platform/win32.h"
#include "tavutils.h"

namespace {

// The NT answer cache: 1 NT family, 0 not, any value above 1 not yet known.
constexpr std::uint32_t kNotKnown = 2;
std::uint32_t ntAnswer = kNotKnown;

constexpr win::UINT kNoticeStyle = win::MB_OK | win::MB_ICONERROR | win::MB_SYSTEMMODAL;
constexpr const char kNoticeText[] = "Sorry, but this software works under Microsoft Windows NT only";
constexpr const char kNoticeCaption[] = "Wrong Operation System !";
constexpr int kNotNTExitCode = 1;

// One query with the 148-byte record. A failed query leaves the zeroed record, whose platform 0 is
// not the NT family: false is the answer when the platform cannot say.
bool QueryNT() {
  win::OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  win::GetVersionExA(&info);
  return info.dwPlatformId == win::VER_PLATFORM_WIN32_NT;
}

}  // namespace

extern "C" bool IfSystemIsNT(void) {
  return QueryNT();
}

extern "C" bool IfSystemIsNT5(void) {
  win::OSVERSIONINFOEXA info{};
  info.dwOSVersionInfoSize = sizeof info;
  win::GetVersionExA(reinterpret_cast<win::LPOSVERSIONINFOA>(&info));
  if (info.dwPlatformId != win::VER_PLATFORM_WIN32_NT) return false;
  return info.dwMajorVersion >= 5;
}

extern "C" bool Win32IsNT(void) {
  if (ntAnswer > 1) ntAnswer = QueryNT() ? 1 : 0;
  return ntAnswer == 1;
}

extern "C" void StopAppIfNotNT(void) {
  if (Win32IsNT()) return;
  win::MessageBoxA(nullptr, kNoticeText, kNoticeCaption, kNoticeStyle);
  // The normal exit: exit handlers run and every open stream is flushed and closed.
  std::exit(kNotNTExitCode);
}
