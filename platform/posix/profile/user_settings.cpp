// The handler called after a write of the user's settings file (profile/user_settings.h).
#include "profile/user_settings.h"

#include <atomic>

#include "platform/posix/errors.h"

namespace win::posix {
namespace {

// Constant-initialized, so it is in place before any registration made while the layer is loaded.
std::atomic<UserSettingHandler> handler{nullptr};

}  // namespace

void SetUserSettingHandler(UserSettingHandler h) {
  handler.store(h);
}

DWORD UserSettingHandled(std::string_view section, std::string_view key, std::string_view value) {
  const UserSettingHandler h = handler.load();
  return h ? h(section, key, value) : ERROR_SUCCESS;
}

}  // namespace win::posix
