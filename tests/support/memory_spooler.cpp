/*
 * Keeps printers in a map and serves them through the spooler backend interface, failing wherever
 * a test has set an error code. Open checks the printer and hands out a Handle, which holds just
 * the spooler's address and the printer's name and looks the printer up again for every read or
 * command. Counters and lists in the spooler record what was asked of it. ScopedMemorySpooler
 * installs one as the backend and takes it out again.
 */
#include "support/memory_spooler.h"

#include <cstring>

namespace tavtest {

class MemorySpooler::Handle : public win::posix::BackendPrinter {
 public:
  // The spooler is held by plain pointer and must outlive the handle, whose destructor still
  // lowers live_.
  Handle(MemorySpooler *spooler, std::string name) : spooler_(spooler), name_(std::move(name)) {
    ++spooler_->live_;
  }
  ~Handle() override { --spooler_->live_; }

  win::DWORD Describe(win::posix::PrinterDescription *out) override {
    // The printer is looked up afresh, so a change (or a removal) after the open shows here.
    Printer *printer = spooler_->Find(name_);
    if (!printer) return win::ERROR_INVALID_PRINTER_NAME;
    if (printer->describeError) return printer->describeError;
    *out = printer->description;
    ++spooler_->describes_;
    // Runs after the copy to *out, so a hook that changes or removes the printer affects the next
    // read and not this one.
    if (spooler_->afterDescribe_) spooler_->afterDescribe_(name_);
    return win::ERROR_SUCCESS;
  }

  win::DWORD Control(win::DWORD command) override {
    Printer *printer = spooler_->Find(name_);
    if (!printer) return win::ERROR_INVALID_PRINTER_NAME;
    if (printer->controlError) return printer->controlError;
    // Only accepted commands are recorded; the failures above return first.
    spooler_->commands_.push_back(name_ + ":" + std::to_string(command));
    win::DWORD &status = printer->description.status;
    if (command == win::PRINTER_CONTROL_PAUSE) status |= win::PRINTER_STATUS_PAUSED;
    if (command == win::PRINTER_CONTROL_RESUME) status &= ~win::PRINTER_STATUS_PAUSED;
    if (command == win::PRINTER_CONTROL_PURGE) printer->description.cJobs = 0;
    // Replaces the whole word: after a pause, a set value of 0 clears the paused bit again.
    if (printer->statusAfterCommand) status = *printer->statusAfterCommand;
    return win::ERROR_SUCCESS;
  }

 private:
  MemorySpooler *spooler_;
  std::string name_;
};

MemorySpooler::Printer &MemorySpooler::Add(const std::string &name, win::DWORD status) {
  Printer printer;
  win::posix::PrinterDescription &d = printer.description;
  d.printerName = name;
  d.shareName = "";
  d.portName = "file:///dev/null";
  d.driverName = "Generic Text";
  d.comment = "";
  d.location = "";
  d.printProcessor = "winprint";
  d.datatype = "RAW";
  d.parameters = "";
  win::DEVMODEA mode{};
  // mode starts zeroed and the last byte is left alone, so a name too long for the field is cut
  // but still terminated.
  std::strncpy(reinterpret_cast<char *>(mode.dmDeviceName), name.c_str(), sizeof mode.dmDeviceName - 1);
  mode.dmSpecVersion = win::DM_SPECVERSION;
  mode.dmFields = win::DM_ORIENTATION | win::DM_COPIES;
  mode.u.printer.dmOrientation = win::DMORIENT_PORTRAIT;
  mode.u.printer.dmCopies = 1;
  d.devMode = mode;
  d.attributes = win::PRINTER_ATTRIBUTE_LOCAL;
  d.status = status;
  // The reference points into the map and stays valid until the printer is removed; adding others
  // does not move it.
  return printers_[name] = printer;
}

MemorySpooler::Printer *MemorySpooler::Find(const std::string &name) {
  auto it = printers_.find(name);
  return it == printers_.end() ? nullptr : &it->second;
}

void MemorySpooler::Remove(const std::string &name) {
  printers_.erase(name);
}

win::DWORD MemorySpooler::Open(const std::string &name, win::ACCESS_MASK access,
                               std::unique_ptr<win::posix::BackendPrinter> *out) {
  Printer *printer = Find(name);
  if (!printer) return win::ERROR_INVALID_PRINTER_NAME;
  if (printer->openError) return printer->openError;
  // Any requested bit outside the granted ones refuses the open: asking for 0xC where 0x8 is
  // granted leaves 0x4.
  if ((access & ~printer->grantedAccess) != 0) return win::ERROR_ACCESS_DENIED;
  ++opens_;
  *out = std::make_unique<Handle>(this, name);
  // Set last, so that nothing done during the open can overwrite it.
  if (printer->openLeavesError) win::SetLastError(printer->openLeavesError);
  return win::ERROR_SUCCESS;
}

win::DWORD MemorySpooler::AddConnection(const std::string &name) {
  // Recorded before the lookup, so names that fail are listed too.
  connections_.push_back(name);
  Printer *printer = Find(name);
  if (!printer) return win::ERROR_INVALID_PRINTER_NAME;
  return printer->openError;
}

win::DWORD MemorySpooler::SetUserDefault(const std::string &name) {
  userDefaults_.push_back(name);
  return userDefaultError;
}

ScopedMemorySpooler::ScopedMemorySpooler() : spooler_(std::make_shared<MemorySpooler>()) {
  win::posix::SetSpoolerBackend(spooler_);
}

ScopedMemorySpooler::~ScopedMemorySpooler() {
  win::posix::SetSpoolerBackend(nullptr);
}

}  // namespace tavtest
