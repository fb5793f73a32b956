// An in-memory spooler for the tests: printers with any status word, job count and strings of any
// length, and failures on demand, for the states a real scheduler does not produce.
#ifndef TESTS_SUPPORT_MEMORY_SPOOLER_H
#define TESTS_SUPPORT_MEMORY_SPOOLER_H

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "spooler/backend.h"
#include "system/hooks.h"

namespace tavtest {

class MemorySpooler : public win::posix::SpoolerBackend {
 public:
  struct Printer {
    win::posix::PrinterDescription description;
    // Non-zero: every open (or every read, or every command) of this printer fails with that code.
    win::DWORD openError = 0;
    // Non-zero: an open succeeds but leaves this last-error code behind, as a platform call may.
    win::DWORD openLeavesError = 0;
    win::DWORD describeError = 0;
    win::DWORD controlError = 0;
    // Access the printer grants; an open asking for more fails with ERROR_ACCESS_DENIED.
    win::ACCESS_MASK grantedAccess = win::PRINTER_ALL_ACCESS;
    // When set, an accepted command leaves the printer with this status word instead of the one the
    // command asks for (a printer that stays paused, or reports a further bit).
    std::optional<win::DWORD> statusAfterCommand;
  };

  // Adds (or replaces) a printer named `name`: ready, no jobs, datatype RAW, a device mode.
  Printer &Add(const std::string &name, win::DWORD status = 0);
  Printer *Find(const std::string &name);
  void Remove(const std::string &name);

  // Runs `hook` after every successful read, with the printer's name: a test changes the printer there
  // (or removes it) to see what a second query makes of it.
  void AfterDescribe(std::function<void(const std::string &)> hook) { afterDescribe_ = std::move(hook); }

  // Commands received, in order, as "name:command".
  const std::vector<std::string> &Commands() const { return commands_; }
  // Names given to AddConnection and to SetUserDefault, in order.
  const std::vector<std::string> &Connections() const { return connections_; }
  const std::vector<std::string> &UserDefaults() const { return userDefaults_; }
  // Non-zero: SetUserDefault fails with this code (a default the spooler keeps that cannot be stored).
  win::DWORD userDefaultError = 0;
  int Opens() const { return opens_; }
  int Describes() const { return describes_; }
  // Printers opened and not yet closed.
  int LiveHandles() const { return live_; }

  win::DWORD Open(const std::string &name, win::ACCESS_MASK access,
                  std::unique_ptr<win::posix::BackendPrinter> *out) override;
  win::DWORD AddConnection(const std::string &name) override;
  win::DWORD SetUserDefault(const std::string &name) override;

 private:
  class Handle;
  std::map<std::string, Printer> printers_;
  std::function<void(const std::string &)> afterDescribe_;
  std::vector<std::string> commands_;
  std::vector<std::string> connections_;
  std::vector<std::string> userDefaults_;
  int opens_ = 0;
  int describes_ = 0;
  int live_ = 0;
};

// Installs a fresh MemorySpooler for the lifetime of the object, and the product's backend again after.
class ScopedMemorySpooler {
 public:
  ScopedMemorySpooler();
  ~ScopedMemorySpooler();
  MemorySpooler &operator*() { return *spooler_; }
  MemorySpooler *operator->() { return spooler_.get(); }

 private:
  std::shared_ptr<MemorySpooler> spooler_;
};

}  // namespace tavtest

#endif  // TESTS_SUPPORT_MEMORY_SPOOLER_H
