// Printer control: CmdPrinterPause, CmdPrinterResume, CmdPrinterPurge and GetPrinterJobsNum.
//
// Each is meant for an interactive administration tool: it returns only when every step it judges
// succeeded. The first failing step shows the system's text for its error and ends the process.
#include <cstdlib>

#include "printer/description.h"
#include "tavutils.h"

namespace {

// The exit code of a process ended by a failed command (255 as the POSIX host reports it).
constexpr int kFailedCommandExitCode = -1;

// Shows the system's text for `code` in a message box and, once it is closed, ends the process through
// the normal exit, so that exit handlers run and standard output is flushed. The printer handles the
// caller holds are left to the end of the process.
[[noreturn]] void EndWithError(win::DWORD code) {
  DisplayError(code);
  std::exit(kFailedCommandExitCode);
}

// What a command reports once it went through.
enum class Outcome { kPaused, kNotPaused, kAlwaysTrue };

// Runs one control command on `printer`: the description read with the spooler's default access,
// a second open asking for full access with the description's data type and device mode, the command,
// and for pause and resume the description read back on the same handle. Every spooler call but the
// closes is judged by the last-error code read right after it.
bool RunCommand(const char *printer, win::DWORD command, Outcome outcome) {
  tav::DescriptionBuffer buffer;
  win::DWORD code = tav::DescriptionRead(printer, buffer);
  if (code != win::ERROR_SUCCESS) EndWithError(code);

  // The pointers lead into `buffer`; the open below is their only use, before the buffer is read into
  // again.
  win::PRINTER_DEFAULTSA access{};
  access.pDatatype = buffer.Info()->pDatatype;
  access.pDevMode = buffer.Info()->pDevMode;
  access.DesiredAccess = win::PRINTER_ALL_ACCESS;

  win::HANDLE handle = nullptr;
  tav::ClearLastError();
  // The spooler takes the name as a writable string but does not change it.
  win::OpenPrinterA(const_cast<char *>(printer), &handle, &access);
  code = win::GetLastError();
  if (code != win::ERROR_SUCCESS) EndWithError(code);

  tav::ClearLastError();
  win::SetPrinterA(handle, 0, nullptr, command);
  code = win::GetLastError();
  if (code != win::ERROR_SUCCESS) EndWithError(code);

  if (outcome != Outcome::kAlwaysTrue) {
    code = tav::ReadDescription(handle, buffer);
    if (code != win::ERROR_SUCCESS) EndWithError(code);
  }
  // Not judged: the command has been carried out and its result read.
  win::ClosePrinter(handle);

  // Whole-word comparisons, as the status query makes them.
  switch (outcome) {
    case Outcome::kPaused:
      return buffer.Info()->Status == win::PRINTER_STATUS_PAUSED;
    case Outcome::kNotPaused:
      return buffer.Info()->Status != win::PRINTER_STATUS_PAUSED;
    case Outcome::kAlwaysTrue:
      break;
  }
  return true;
}

}  // namespace

extern "C" bool CmdPrinterPause(const char *printer) {
  return RunCommand(printer, win::PRINTER_CONTROL_PAUSE, Outcome::kPaused);
}

extern "C" bool CmdPrinterResume(const char *printer) {
  return RunCommand(printer, win::PRINTER_CONTROL_RESUME, Outcome::kNotPaused);
}

extern "C" bool CmdPrinterPurge(const char *printer) {
  return RunCommand(printer, win::PRINTER_CONTROL_PURGE, Outcome::kAlwaysTrue);
}

extern "C" int GetPrinterJobsNum(const char *printer) {
  tav::DescriptionBuffer buffer;
  const win::DWORD code = tav::DescriptionRead(printer, buffer);
  if (code != win::ERROR_SUCCESS) EndWithError(code);
  return static_cast<int>(buffer.Info()->cJobs);
}
