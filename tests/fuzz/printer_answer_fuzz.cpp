// A scheduler's Get-Printer-Attributes answer, as any bytes, through the CUPS backend's mapping and the
// spooler's packing: GetPrinterA packs whatever description results inside the 10000-byte buffer (every
// pointer of the record into it, every string ending within it) or refuses it as too large, and
// GetPrinterStatus classifies it without touching a byte beyond its buffer.
// Input: a flag byte (odd: the answer came from \\SERVER), then the IPP message.
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "spooler/cups/answer.h"
#include "spooler/backend.h"
#include "system/hooks.h"
#include "platform/win32.h"
#include "tavutils.h"

namespace {

// The status check at the end also rests on this size: it expects GetPrinterStatus to give 0
// exactly when GetPrinterA refuses a buffer this large.
constexpr win::DWORD kDescriptionSize = 10000;

// A spooler with one printer, described by the last answer decoded.
struct AnswerSpooler final : win::posix::SpoolerBackend {
  // Holds its own copy of the description, so an open printer does not depend on the spooler that
  // made it.
  struct Printer final : win::posix::BackendPrinter {
    explicit Printer(const win::posix::PrinterDescription &d) : description(d) {}
    win::DWORD Describe(win::posix::PrinterDescription *out) override {
      *out = description;
      return 0;
    }
    win::DWORD Control(win::DWORD) override { return 0; }
    win::posix::PrinterDescription description;
  };
  // Accepts any name and access, so both the direct OpenPrinterA call and GetPrinterStatus reach
  // the same description.
  win::DWORD Open(const std::string &, win::ACCESS_MASK,
                  std::unique_ptr<win::posix::BackendPrinter> *out) override {
    *out = std::make_unique<Printer>(description);
    return 0;
  }
  win::DWORD AddConnection(const std::string &) override { return 0; }
  // Filled before the spooler is installed; each Open copies it.
  win::posix::PrinterDescription description;
};

// Tells an absent string from an empty one: absent must be a null pointer, while empty must point
// at a NUL inside the buffer.
void CheckString(const char *s, const win::BYTE *buffer, const std::optional<std::string> &expected) {
  if (!expected) {
    tavfuzz::Check(s == nullptr, "an absent string is a null pointer");
    return;
  }
  const auto *at = reinterpret_cast<const win::BYTE *>(s);
  tavfuzz::Check(at >= buffer && at < buffer + kDescriptionSize, "a string lies in the buffer");
  // Counts the bytes from the string's start to the buffer's end. The comparison is strict to
  // leave a place for the NUL: a string at offset 9990 has room 10 and may hold 9 characters. The
  // size test comes first, so memcmp and the NUL test never read past the end.
  const std::size_t room = static_cast<std::size_t>(buffer + kDescriptionSize - at);
  tavfuzz::Check(room > expected->size() && std::memcmp(s, expected->data(), expected->size()) == 0 &&
                     s[expected->size()] == '\0',
                 "a string is packed whole, its NUL within the buffer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  const std::string server = data[0] & 1 ? "printhost:631" : "";
  const std::string answer(reinterpret_cast<const char *>(data) + 1, size - 1);
  auto spooler = std::make_shared<AnswerSpooler>();
  // An answer that cannot be mapped ends the run here, before a spooler is installed, so there is
  // nothing to undo.
  if (win::posix::DescriptionFromCupsAnswer(answer, server, &spooler->description) != 0) return 0;
  const win::posix::PrinterDescription &d = spooler->description;
  win::posix::SetSpoolerBackend(spooler);

  win::HANDLE printer = nullptr;
  char name[] = "fuzzed";
  tavfuzz::Check(win::OpenPrinterA(name, &printer, nullptr) != 0, "the printer opens");
  std::unique_ptr<win::BYTE[]> buffer(new win::BYTE[kDescriptionSize]);
  // The non-zero fill keeps bytes that were never written from passing for a NUL or a null
  // pointer.
  std::memset(buffer.get(), 0xA5, kDescriptionSize);
  win::DWORD needed = 0;
  // Cleared so that an error left by an earlier call cannot pass for the refusal checked below.
  // ClosePrinter runs before that check, so it has to leave the error code alone.
  win::SetLastError(0);
  const bool packed = win::GetPrinterA(printer, 2, buffer.get(), kDescriptionSize, &needed) != 0;
  win::ClosePrinter(printer);
  if (packed) {
    tavfuzz::Check(needed <= kDescriptionSize, "what is packed fits");
    const auto *info = reinterpret_cast<const win::PRINTER_INFO_2A *>(buffer.get());
    CheckString(info->pServerName, buffer.get(), d.serverName);
    CheckString(info->pPrinterName, buffer.get(), d.printerName);
    CheckString(info->pShareName, buffer.get(), d.shareName);
    CheckString(info->pPortName, buffer.get(), d.portName);
    CheckString(info->pDriverName, buffer.get(), d.driverName);
    CheckString(info->pComment, buffer.get(), d.comment);
    CheckString(info->pLocation, buffer.get(), d.location);
    CheckString(info->pDatatype, buffer.get(), d.datatype);
    if (info->pDevMode) {
      const auto *mode = reinterpret_cast<const win::BYTE *>(info->pDevMode);
      // The driver's extra bytes follow the structure, so the record ends at its size plus
      // dmDriverExtra.
      tavfuzz::Check(mode >= buffer.get() && mode + sizeof(win::DEVMODEA) + info->pDevMode->dmDriverExtra <=
                                                 buffer.get() + kDescriptionSize,
                     "the device mode lies in the buffer");
      // The search is limited to the field, since a name that fills it completely would have no
      // NUL of its own.
      tavfuzz::Check(
          std::memchr(info->pDevMode->dmDeviceName, '\0', sizeof info->pDevMode->dmDeviceName) != nullptr,
          "the device name ends within its field");
    }
    tavfuzz::Check(info->Status == d.status && info->cJobs == d.cJobs, "the numbers are packed");
  } else {
    tavfuzz::Check(win::GetLastError() == win::ERROR_INSUFFICIENT_BUFFER && needed > kDescriptionSize,
                   "a description is refused only for its size");
  }
  const int status = GetPrinterStatus(name);
  // The status is compared as a whole number, not bit by bit: 1 gives 1 and 4 gives 4, but 0, or 5
  // with both bits set, gives 5. A refused description gives 0 whatever its status.
  const int expected = !packed ? 0 : d.status == 1 ? 1 : d.status == 4 ? 4 : 5;
  tavfuzz::Check(status == expected, "GetPrinterStatus classifies the description");
  // Takes this run's spooler out again, so the next input starts without it.
  win::posix::SetSpoolerBackend(nullptr);
  return 0;
}
