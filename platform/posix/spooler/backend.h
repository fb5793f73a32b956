// The spooler behind OpenPrinterA and its family on POSIX hosts.
//
// spooler/spooler.cpp keeps the platform's side (handles, access rights, last-error codes, packing the level-2
// description into the caller's buffer); a backend answers for the printers themselves. The product's
// backend talks to a CUPS scheduler; tests install an in-memory one through SetSpoolerBackend
// (system/hooks.h).
// Not part of the library's view of the platform: only the layer and its tests include this header.
// The user's settings file entries of the spooler (the "Devices" list, the default printer) are kept
// by spooler/settings.cpp.
#ifndef PLATFORM_POSIX_SPOOLER_BACKEND_H
#define PLATFORM_POSIX_SPOOLER_BACKEND_H

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/errors.h"
#include "platform/posix/spooler.h"

namespace win::posix {

// A printer's level-2 description as plain values; spooler/spooler.cpp packs it into a PRINTER_INFO_2A.
// A string left empty (std::nullopt) becomes a null pointer in the record.
struct PrinterDescription {
  std::optional<std::string> serverName;
  std::optional<std::string> printerName;
  std::optional<std::string> shareName;
  std::optional<std::string> portName;
  std::optional<std::string> driverName;
  std::optional<std::string> comment;
  std::optional<std::string> location;
  std::optional<std::string> sepFile;
  std::optional<std::string> printProcessor;
  std::optional<std::string> datatype;
  std::optional<std::string> parameters;
  // The device mode, when the printer has one; dmSize and dmDriverExtra are set from it and from
  // driverExtra when packed.
  std::optional<DEVMODEA> devMode;
  std::vector<BYTE> driverExtra;
  DWORD attributes = 0;
  DWORD priority = 0;
  DWORD defaultPriority = 0;
  DWORD startTime = 0;
  DWORD untilTime = 0;
  DWORD status = 0;
  DWORD cJobs = 0;
  DWORD averagePPM = 0;
};

// One opened printer. Every call asks the backend; the layer keeps no answer. (A backend may serve the
// first read of a handle right after its open from the open's own answer; every other read and every
// command asks the printer afresh.)
class BackendPrinter {
 public:
  virtual ~BackendPrinter() = default;
  // Fills `out` with the printer's current description. Returns 0 or a last-error code.
  virtual DWORD Describe(PrinterDescription *out) = 0;
  // Carries out PRINTER_CONTROL_PAUSE, _RESUME or _PURGE. Returns 0 or a last-error code
  // (ERROR_ACCESS_DENIED when the spooler refuses it for lack of rights).
  virtual DWORD Control(DWORD command) = 0;
};

class SpoolerBackend {
 public:
  virtual ~SpoolerBackend() = default;
  // Opens the printer named exactly `name` (a local name or \\SERVER\PRINTER) for `access`.
  // Returns 0 and the printer, or a last-error code: 1801 no such printer, 1722 server unreachable,
  // 5 access refused.
  virtual DWORD Open(const std::string &name, ACCESS_MASK access, std::unique_ptr<BackendPrinter> *out) = 0;
  // Checks that a network printer answers and records a per-user connection to it. Returns 0 or a code.
  virtual DWORD AddConnection(const std::string &name) = 0;
  // Makes the printer named `name` the user's default in the spooler's own settings too, where it keeps
  // one (the user's default destination of a scheduler). Called after the user's Windows settings
  // received a new default printer. Returns 0 when it now is the default there, or when the spooler
  // keeps no default for that printer (no such setting, a printer it does not know or cannot reach);
  // a code only when a default it keeps could not be stored.
  virtual DWORD SetUserDefault(const std::string &name) {
    (void)name;
    return ERROR_SUCCESS;
  }
};

// The product's backend, used whenever no other one is installed.
SpoolerBackend &DefaultSpoolerBackend();

// Passes a new default printer of the user's Windows settings (the printer field of the "device" entry
// of section "windows") to the installed backend's SetUserDefault. Returns its code.
DWORD SetUserDefaultPrinter(const std::string &name);
// Carries a write of the user's settings that set key `key` of section `section` to `value` over to the
// spooler: a new default printer (the printer field of key "device" of section "windows") goes to
// SetUserDefaultPrinter, every other key changes nothing. A printer the backend does not know is no
// failure (the platform does not check the entry either), only a default it knows and could not store
// is. Returns 0 or that code.
DWORD SpoolerSettingWritten(std::string_view section, std::string_view key, std::string_view value);

// Records a per-user connection to the network printer `name` as the platform lists one among the
// user's printers: the entry `name` of section "Devices" of the user's settings, "winspool," and a
// network port of its own (Ne00:, Ne01:, ...). A printer already listed keeps its entry. A name that the
// file cannot hold as a key (one with '=' or a line break, or beginning with '[' or ';') is not
// recorded. Returns 0, the last-error code of a failed write, or ERROR_NOT_ENOUGH_MEMORY when every
// port is taken; the caller's last-error code is left as it was on success.
DWORD RecordPrinterConnection(const std::string &name);

}  // namespace win::posix

#endif  // PLATFORM_POSIX_SPOOLER_BACKEND_H
