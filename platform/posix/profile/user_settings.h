// The user's settings file, and what follows a write of it. The profile engine writes the file and knows
// nothing of what its entries mean; a service that keeps its own copy of a setting (the spooler, of the
// user's default printer) is told of each write here, by a direct call: nothing is registered when the
// layer is loaded, so every process that writes the file tells it.
// Only the layer includes this header.
#ifndef PLATFORM_POSIX_USER_SETTINGS_H
#define PLATFORM_POSIX_USER_SETTINGS_H

#include <string_view>

#include "platform/posix/types.h"

namespace win::posix {

// The user's settings file in the Windows directory: the file of WriteProfileStringA.
inline constexpr const char kUserSettingsFile[] = "win.ini";

// Tells the services that keep a copy of a setting that a write of the user's settings file set key
// `key` of section `section` (both without their surrounding blanks; compare them without regard to
// case, as the file does) to `value`, as a read gives it back. Returns 0, or the last-error code with
// which WriteProfileStringA then fails; the file keeps the new value either way. A deletion tells none.
DWORD UserSettingHandled(std::string_view section, std::string_view key, std::string_view value);

}  // namespace win::posix

#endif  // PLATFORM_POSIX_USER_SETTINGS_H
