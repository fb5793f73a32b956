// The default printer: cmdSetDefaultPrinter.
#include <cstring>

#include "printer/description.h"
#include "tavutils.h"

namespace {

// The work buffer of the device value; the value holds at most 255 characters and its NUL.
constexpr std::size_t kDeviceSize = TAVUTILS_PATH_SIZE;
// The driver field of the value: the spooler itself.
constexpr char kDriverField[] = ",WINSPOOL,";
// How long each window may take to answer the settings-change broadcast.
constexpr win::UINT kBroadcastTimeoutMs = 1000;

// Joins the printer name, ",WINSPOOL," and the port, whole, into device[kDeviceSize]. False, with
// device holding the empty string, when the value would not fit or would name another printer: a cut
// value ends in another port or another name, and a comma in the name ends the printer field early
// for everyone who reads the entry.
bool BuildDeviceValue(const char *name, const char *port, char (&device)[kDeviceSize]) {
  device[0] = '\0';
  // A description without a printer name names no printer; a missing port is an empty one.
  if (!name || !*name || std::strchr(name, ',')) return false;
  if (!port) port = "";
  const std::size_t nameLength = std::strlen(name);
  const std::size_t driverLength = sizeof kDriverField - 1;
  const std::size_t portLength = std::strlen(port);
  if (nameLength >= kDeviceSize || portLength >= kDeviceSize ||
      nameLength + driverLength + portLength >= kDeviceSize)
    return false;
  char *at = device;
  std::memcpy(at, name, nameLength);
  at += nameLength;
  std::memcpy(at, kDriverField, driverLength);
  at += driverLength;
  std::memcpy(at, port, portLength);
  at[portLength] = '\0';
  return true;
}

}  // namespace

extern "C" bool cmdSetDefaultPrinter(const char *printer, bool showErrors) {
  tav::DescriptionBuffer buffer;
  const win::DWORD code = tav::DescriptionRead(printer, buffer);
  if (code != win::ERROR_SUCCESS) {
    if (showErrors) DisplayError(code);
    return false;
  }

  char device[kDeviceSize];
  if (!BuildDeviceValue(buffer.Info()->pPrinterName, buffer.Info()->pPortName, device)) return false;

  // Neither the connection, nor the write, nor the broadcast is judged: the entry is what a program
  // reads to find the default printer, and it is written whether or not the user could be connected.
  // The spooler takes the name as a writable string but does not change it.
  win::AddPrinterConnectionA(const_cast<char *>(printer));
  win::WriteProfileStringA("windows", "device", device);
  win::SendMessageTimeoutA(win::HWND_BROADCAST, win::WM_WININICHANGE, 0, 0, win::SMTO_NORMAL,
                           kBroadcastTimeoutMs, nullptr);
  return true;
}
