// The spooler backend used when the host offers no print scheduler: every printer is unreachable.
#include "platform/posix/errors.h"
#include "platform/posix/spooler_backend.h"

namespace win::posix {
namespace {

class NoSpooler final : public SpoolerBackend {
 public:
  DWORD Open(const std::string &, ACCESS_MASK, std::unique_ptr<BackendPrinter> *) override {
    return RPC_S_SERVER_UNAVAILABLE;
  }
  DWORD AddConnection(const std::string &) override { return RPC_S_SERVER_UNAVAILABLE; }
};

}  // namespace

SpoolerBackend &DefaultSpoolerBackend() {
  static NoSpooler spooler;
  return spooler;
}

}  // namespace win::posix
