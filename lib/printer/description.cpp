#include "printer/description.h"

namespace tav {

win::DWORD ReadDescription(win::HANDLE printer, DescriptionBuffer &buffer) {
  // The needed-bytes count is required by the call and not looked at afterwards.
  win::DWORD needed = 0;
  ClearLastError();
  win::GetPrinterA(printer, 2, buffer.bytes, kDescriptionSize, &needed);
  return win::GetLastError();
}

win::DWORD DescriptionRead(const char *printer, DescriptionBuffer &buffer) {
  win::HANDLE handle = nullptr;
  ClearLastError();
  // The spooler takes the name as a writable string but does not change it.
  win::OpenPrinterA(const_cast<char *>(printer), &handle, nullptr);
  win::DWORD code = win::GetLastError();
  if (code != win::ERROR_SUCCESS) {
    // An open judged failed may still have handed out a handle; it is released like any other.
    if (handle) win::ClosePrinter(handle);
    return code;
  }
  code = ReadDescription(handle, buffer);
  // Closed whether or not the read succeeded; its result is not judged.
  win::ClosePrinter(handle);
  return code;
}

}  // namespace tav
