// The print spooler's handle side: OpenPrinterA, GetPrinterA (level 2), SetPrinterA (level 0),
// ClosePrinter, AddPrinterConnectionA. Printers themselves are answered by the installed backend.
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/posix/errors.h"
#include "core/handle_table.h"
#include "core/layer.h"
#include "platform/posix/spooler.h"
#include "spooler/backend.h"
#include "system/hooks.h"

namespace win {
namespace posix {
namespace {

struct PrinterHandle {
  std::shared_ptr<SpoolerBackend> backend;  // keeps a test backend alive while its printers are open
  std::unique_ptr<BackendPrinter> printer;
  ACCESS_MASK access;
};

// Printer handles' keys start here, apart from every other family's.
constexpr std::uintptr_t kFirstPrinterHandle = 0x70000000;

// Live printer handles, and (in the suites' build) the backend installed for later opens, under the
// table's lock. A call on a
// handle holds its record while it runs, so a ClosePrinter meanwhile ends the handle at once and frees
// the record once that call is done.
struct Spooler {
  std::mutex lock;
  HandleTable<std::shared_ptr<PrinterHandle>> handles{kFirstPrinterHandle, &lock};
#ifdef TAVUTILS_TEST_HOOKS
  std::shared_ptr<SpoolerBackend> installed;
#endif
};

Spooler &State() {
  static Spooler *state = new Spooler;  // never destroyed: handles may outlive static teardown
  return *state;
}

std::shared_ptr<SpoolerBackend> CurrentBackend() {
#ifdef TAVUTILS_TEST_HOOKS
  Spooler &state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.installed) return state.installed;
#endif
  return std::shared_ptr<SpoolerBackend>(&DefaultSpoolerBackend(), [](SpoolerBackend *) {});
}

// The record of a live handle; null for a closed or made-up one.
std::shared_ptr<PrinterHandle> FindPrinter(HANDLE handle) {
  std::shared_ptr<PrinterHandle> record;
  State().handles.Find(reinterpret_cast<std::uintptr_t>(handle), &record);
  return record;
}

constexpr std::size_t kPointerAlign = alignof(PRINTER_INFO_2A);

std::size_t AlignUp(std::size_t n, std::size_t align) { return (n + align - 1) / align * align; }

// Bytes the packed description takes: the record, the device mode with its driver data, then each
// string with its NUL.
std::size_t PackedSize(const PrinterDescription &d) {
  std::size_t size = sizeof(PRINTER_INFO_2A);
  if (d.devMode) size = AlignUp(size, kPointerAlign) + sizeof(DEVMODEA) + d.driverExtra.size();
  const std::optional<std::string> *strings[] = {&d.serverName, &d.printerName,    &d.shareName,
                                                 &d.portName,   &d.driverName,     &d.comment,
                                                 &d.location,   &d.sepFile,        &d.printProcessor,
                                                 &d.datatype,   &d.parameters};
  for (const auto *s : strings)
    if (*s) size += (*s)->size() + 1;
  return size;
}

// Packs `d` into `buffer`, which holds at least PackedSize(d) bytes: the record at the start, every
// pointer of it into the buffer.
void Pack(const PrinterDescription &d, BYTE *buffer) {
  PRINTER_INFO_2A info{};
  std::size_t offset = sizeof(PRINTER_INFO_2A);
  if (d.devMode) {
    offset = AlignUp(offset, kPointerAlign);
    DEVMODEA mode = *d.devMode;
    mode.dmSize = sizeof(DEVMODEA);
    mode.dmDriverExtra = static_cast<WORD>(d.driverExtra.size());
    std::memcpy(buffer + offset, &mode, sizeof mode);
    info.pDevMode = reinterpret_cast<DEVMODEA *>(buffer + offset);
    offset += sizeof mode;
    if (!d.driverExtra.empty()) std::memcpy(buffer + offset, d.driverExtra.data(), d.driverExtra.size());
    offset += d.driverExtra.size();
  }
  auto put = [&](const std::optional<std::string> &s) -> LPSTR {
    if (!s) return nullptr;
    char *at = reinterpret_cast<char *>(buffer + offset);
    std::memcpy(at, s->data(), s->size());
    at[s->size()] = '\0';
    offset += s->size() + 1;
    return at;
  };
  info.pServerName = put(d.serverName);
  info.pPrinterName = put(d.printerName);
  info.pShareName = put(d.shareName);
  info.pPortName = put(d.portName);
  info.pDriverName = put(d.driverName);
  info.pComment = put(d.comment);
  info.pLocation = put(d.location);
  info.pSepFile = put(d.sepFile);
  info.pPrintProcessor = put(d.printProcessor);
  info.pDatatype = put(d.datatype);
  info.pParameters = put(d.parameters);
  info.pSecurityDescriptor = nullptr;
  info.Attributes = d.attributes;
  info.Priority = d.priority;
  info.DefaultPriority = d.defaultPriority;
  info.StartTime = d.startTime;
  info.UntilTime = d.untilTime;
  info.Status = d.status;
  info.cJobs = d.cJobs;
  info.AveragePPM = d.averagePPM;
  std::memcpy(buffer, &info, sizeof info);
}

}  // namespace

#ifdef TAVUTILS_TEST_HOOKS
void SetSpoolerBackend(std::shared_ptr<SpoolerBackend> backend) {
  Spooler &state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.installed = std::move(backend);
}
#endif

DWORD SetUserDefaultPrinter(const std::string &name) {
  return CurrentBackend()->SetUserDefault(name);
}

}  // namespace posix

BOOL OpenPrinterA(LPSTR pPrinterName, LPHANDLE phPrinter, PRINTER_DEFAULTSA *pDefault) {
  if (!phPrinter) return posix::Fail(ERROR_INVALID_PARAMETER);
  *phPrinter = nullptr;
  // A null name means the local print server itself, which this layer does not offer as a printer.
  if (!pPrinterName || !*pPrinterName) return posix::Fail(ERROR_INVALID_PRINTER_NAME);
  ACCESS_MASK access = pDefault ? pDefault->DesiredAccess : PRINTER_ACCESS_USE;
  if (access == 0) access = PRINTER_ACCESS_USE;

  auto record = std::make_shared<posix::PrinterHandle>();
  record->backend = posix::CurrentBackend();
  record->access = access;
  DWORD code = record->backend->Open(pPrinterName, access, &record->printer);
  if (code != ERROR_SUCCESS || !record->printer)
    return posix::Fail(code != ERROR_SUCCESS ? code : ERROR_INVALID_PRINTER_NAME);

  *phPrinter = reinterpret_cast<HANDLE>(posix::State().handles.Add(std::move(record)));
  return 1;
}

BOOL GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  const std::shared_ptr<posix::PrinterHandle> record = posix::FindPrinter(hPrinter);
  if (!record) return posix::Fail(ERROR_INVALID_HANDLE);
  if (Level != 2) return posix::Fail(ERROR_INVALID_LEVEL);
  if (!pcbNeeded) return posix::Fail(ERROR_INVALID_PARAMETER);

  posix::PrinterDescription description;
  DWORD code = record->printer->Describe(&description);
  if (code != ERROR_SUCCESS) return posix::Fail(code);

  const std::size_t needed = posix::PackedSize(description);
  if (needed > UINT32_MAX) return posix::Fail(ERROR_NOT_ENOUGH_MEMORY);
  *pcbNeeded = static_cast<DWORD>(needed);
  if (!pPrinter || cbBuf < needed) return posix::Fail(ERROR_INSUFFICIENT_BUFFER);
  posix::Pack(description, pPrinter);
  return 1;
}

BOOL SetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  const std::shared_ptr<posix::PrinterHandle> record = posix::FindPrinter(hPrinter);
  if (!record) return posix::Fail(ERROR_INVALID_HANDLE);
  if (Level != 0) return posix::Fail(ERROR_INVALID_LEVEL);
  if (pPrinter) return posix::Fail(ERROR_INVALID_PARAMETER);
  if (Command != PRINTER_CONTROL_PAUSE && Command != PRINTER_CONTROL_RESUME && Command != PRINTER_CONTROL_PURGE)
    return posix::Fail(ERROR_INVALID_PARAMETER);
  if ((record->access & PRINTER_ACCESS_ADMINISTER) == 0) return posix::Fail(ERROR_ACCESS_DENIED);
  DWORD code = record->printer->Control(Command);
  if (code != ERROR_SUCCESS) return posix::Fail(code);
  return 1;
}

BOOL ClosePrinter(HANDLE hPrinter) {
  std::shared_ptr<posix::PrinterHandle> record;
  if (!posix::State().handles.Take(reinterpret_cast<std::uintptr_t>(hPrinter), &record))
    return posix::Fail(ERROR_INVALID_HANDLE);
  return 1;  // the backend's printer is released outside the table's lock
}

BOOL AddPrinterConnectionA(LPSTR pName) {
  if (!pName || !*pName) return posix::Fail(ERROR_INVALID_PRINTER_NAME);
  DWORD code = posix::CurrentBackend()->AddConnection(pName);
  if (code != ERROR_SUCCESS) return posix::Fail(code);
  return 1;
}

}  // namespace win
