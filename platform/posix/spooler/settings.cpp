// The spooler's entries in the user's settings file: the connections to network printers listed in
// section "Devices", and the user's default printer of section "windows", key "device", which the
// spooler's backend keeps a copy of.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "text/case_fold.h"
#include "platform/posix/errors.h"
#include "platform/posix/profile.h"
#include "spooler/backend.h"
#include "profile/lines.h"
#include "profile/user_settings.h"

namespace win::posix {
namespace {

constexpr const char *kDevicesSection = "Devices";
constexpr const char *kConnectionDriver = "winspool,";
// The size of one entry's value as read back ("winspool,Ne00:" and the like, or another program's).
constexpr DWORD kSettingSize = 256;
// The size of the list of the section's key names, each with its NUL and one NUL after the last.
constexpr DWORD kDeviceListSize = 65536;
// The network ports a connection may be given: Ne00: to Ne999:.
constexpr unsigned kNetworkPorts = 1000;
// The size of one "winspool,NeNN:" value, with its NUL.
constexpr std::size_t kPortEntrySize = 32;

}  // namespace

DWORD SpoolerSettingWritten(std::string_view section, std::string_view key, std::string_view value) {
  if (!SameIgnoringCase(section, "windows") || !SameIgnoringCase(key, "device")) return ERROR_SUCCESS;
  // The printer field, without the blanks around it, as the file's reads trim a value.
  const std::string_view printer = profile::Trim(value.substr(0, value.find(',')));
  if (printer.empty()) return ERROR_SUCCESS;
  return SetUserDefaultPrinter(std::string(printer));
}

DWORD RecordPrinterConnection(const std::string &name) {
  if (name.find_first_of("=\r\n") != std::string::npos || name[0] == '[' || name[0] == ';')
    return ERROR_SUCCESS;
  // A connection made leaves the caller's last-error code as it was, whatever the reads below set.
  const DWORD before = GetLastError();
  char value[kSettingSize];
  GetPrivateProfileStringA(kDevicesSection, name.c_str(), "", value, kSettingSize, kUserSettingsFile);
  if (value[0]) {
    SetLastError(before);
    return ERROR_SUCCESS;
  }

  // The ports the user's other connections hold.
  std::vector<char> keys(kDeviceListSize);
  const DWORD length =
      GetPrivateProfileStringA(kDevicesSection, nullptr, "", keys.data(), kDeviceListSize, kUserSettingsFile);
  std::vector<std::string> used;
  for (DWORD at = 0; at < length && keys[at];) {
    const char *key = keys.data() + at;
    GetPrivateProfileStringA(kDevicesSection, key, "", value, kSettingSize, kUserSettingsFile);
    used.emplace_back(value);
    at += static_cast<DWORD>(std::strlen(key)) + 1;
  }
  for (unsigned port = 0; port < kNetworkPorts; ++port) {
    char entry[kPortEntrySize];
    std::snprintf(entry, sizeof entry, "%sNe%02u:", kConnectionDriver, port);
    if (std::find(used.begin(), used.end(), entry) != used.end()) continue;
    if (!WritePrivateProfileStringA(kDevicesSection, name.c_str(), entry, kUserSettingsFile))
      return GetLastError();
    SetLastError(before);
    return ERROR_SUCCESS;
  }
  return ERROR_NOT_ENOUGH_MEMORY;
}

}  // namespace win::posix
