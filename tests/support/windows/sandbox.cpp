// The sandbox on Windows: a fresh temporary folder, and drives mapped to folders of the test's own.
//
// Windows maps a drive letter for the session with DefineDosDeviceA. Wine accepts that call but resolves
// drive letters only through the links in $WINEPREFIX/dosdevices, so under Wine the letter's link is
// pointed at the folder instead (with the host's ln, which Wine starts like any program). Either way the
// mapping is removed again when the sandbox ends.
#include "support/sandbox.h"

#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/portable.h"

namespace fs = std::filesystem;

namespace tavtest {
namespace {

std::string DriveName(char letter) {
  return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))) + ":";
}

// The host (Unix) path Wine gives a Windows name.
std::string WineUnixName(const std::string &windowsName) {
  using UnixNameFunction = char *(CDECL *)(LPCWSTR);
  auto unixName = reinterpret_cast<UnixNameFunction>(
      reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!unixName) throw std::runtime_error("not running under Wine");
  std::wstring wide(fs::path(windowsName).wstring());
  char *name = unixName(wide.c_str());
  if (!name) throw std::runtime_error("Wine gives no host path for " + windowsName);
  std::string result(name);
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

// Starts a host program under Wine. Wine neither waits for a host program nor reports its exit code,
// so callers watch for its effect instead (WaitFor).
bool StartHostProgram(std::string commandLine) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// Polls `done` for up to ten seconds.
template <typename Condition>
bool WaitFor(Condition done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    Sleep(10);
  }
  return false;
}

// Counts the mappings made by this process, for marker names of their own.
unsigned mappings = 0;

std::string Quoted(const std::string &s) {
  return "\"" + s + "\"";
}

// The host path of Wine's link for drive `letter`, in the prefix's dosdevices folder (next to c:).
// Host paths are handled as plain strings: std::filesystem would read them as Windows names.
std::string WineDriveLink(char letter) {
  std::string drive_c = WineUnixName("C:\\");
  while (!drive_c.empty() && drive_c.back() == '/') drive_c.pop_back();
  const std::size_t slash = drive_c.rfind('/');
  if (slash == std::string::npos) throw std::runtime_error("unexpected host path of C: " + drive_c);
  return drive_c.substr(0, slash + 1) + static_cast<char>(std::tolower(static_cast<unsigned char>(letter))) +
         ":";
}

}  // namespace

Sandbox::Sandbox() {
  char temp[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof temp, temp);
  if (n == 0 || n > MAX_PATH) throw std::runtime_error("no temporary folder");
  for (unsigned attempt = 0;; ++attempt) {
    std::string candidate = std::string(temp) + "tavtest." + std::to_string(GetCurrentProcessId()) + "." +
                            std::to_string(GetTickCount()) + "." + std::to_string(attempt);
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      root_ = candidate;
      break;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS || attempt > 1000)
      throw std::runtime_error("cannot create a sandbox folder");
  }
  // Under Wine the prefix is Wine's own, whose layout the POSIX layer shares (dosdevices/unc/SERVER/SHARE
  // for network names, drive_c/windows): its Windows name through drive Z:, which is the host's root.
  // On Windows there is no prefix: it is the sandbox folder itself.
  const char *winePrefix = UnderWine() ? std::getenv("WINEPREFIX") : nullptr;
  if (winePrefix && winePrefix[0] == '/') {
    prefix_ = std::string("Z:") + winePrefix;
    for (char &c : prefix_)
      if (c == '/') c = '\\';
  } else {
    prefix_ = root_;
  }
  // The current directory is put back at the end, so that a test that moved it into the sandbox does
  // not keep the folder from being removed.
  char current[MAX_PATH + 1];
  if (GetCurrentDirectoryA(sizeof current, current)) savedDirectory_ = current;
}

Sandbox::~Sandbox() {
  if (!savedDirectory_.empty()) SetCurrentDirectoryA(savedDirectory_.c_str());
  RemoveShares();
  for (char letter : mappedDrives_) {
    if (UnderWine()) {
      const std::string root = DriveName(letter) + "\\";
      if (StartHostProgram("/bin/rm -f " + Quoted(WineDriveLink(letter))))
        WaitFor([&] { return GetFileAttributesA(root.c_str()) == INVALID_FILE_ATTRIBUTES; });
    } else
      DefineDosDeviceA(DDD_REMOVE_DEFINITION, DriveName(letter).c_str(), nullptr);
  }
  std::error_code ignored;
  // Through the folder's extended-length name, which reaches every entry as named on disk: an entry the
  // platform's normalisation cannot name (one ending in a period or a blank, which a test may make through
  // \\?\) would otherwise keep the removal from ever finishing.
  const fs::path root = "\\\\?\\" + root_;
  // Read-only entries a test left behind must not keep the folder alive.
  for (auto it = fs::recursive_directory_iterator(root, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(root, ignored);
}

void Sandbox::MapDrive(char letter, const std::string &hostDir) {
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  if (lower == 'c' || lower == 'z') throw std::runtime_error("drives C: and Z: are the system's own");
  fs::create_directories(hostDir);
  bool mapped;
  if (UnderWine()) {
    // A marker file of this mapping's own shows when the drive has reached the folder.
    const std::string marker =
        "tavtest-drive." + std::to_string(GetTickCount64()) + "." + std::to_string(++mappings);
    WriteFile((fs::path(hostDir) / marker).string(), "");
    const std::string onDrive = DriveName(letter) + "\\" + marker;
    mapped = StartHostProgram("/bin/ln -sfn " + Quoted(WineUnixName(fs::absolute(hostDir).string())) + " " +
                              Quoted(WineDriveLink(lower))) &&
             WaitFor([&] { return GetFileAttributesA(onDrive.c_str()) != INVALID_FILE_ATTRIBUTES; });
    fs::remove(fs::path(hostDir) / marker);
  } else
    mapped = DefineDosDeviceA(0, DriveName(letter).c_str(), fs::absolute(hostDir).string().c_str());
  if (!mapped) throw std::runtime_error("cannot map drive " + DriveName(letter) + " to " + hostDir);
  mappedDrives_ += lower;
}

}  // namespace tavtest
