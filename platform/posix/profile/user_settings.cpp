// What follows a write of the user's settings file (profile/user_settings.h).
#include "profile/user_settings.h"

#include "spooler/backend.h"

namespace win::posix {

DWORD UserSettingHandled(std::string_view section, std::string_view key, std::string_view value) {
  return SpoolerSettingWritten(section, key, value);
}

}  // namespace win::posix
