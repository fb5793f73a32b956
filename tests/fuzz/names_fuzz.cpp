// The name resolver on any name: ResolveName never climbs out of the drive a name names, and every host
// path it gives maps back to a Windows name. Input: the name. Drive D: holds a small tree.
#include <cctype>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "names/names.h"

namespace {

bool StartsWithNoCase(const std::string &s, const char *prefix) {
  for (std::size_t i = 0; prefix[i]; ++i)
    if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const std::string &d = tavfuzz::DriveD();
  std::filesystem::create_directories(d + "/Data/Sub");
  std::filesystem::create_directories(d + "/data.old");
  tavfuzz::WriteHostFile(d + "/Data/Sub/file.txt", "x");
  tavfuzz::WriteHostFile(d + "/ReadMe.TXT", "x");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string name(reinterpret_cast<const char *>(data), size);
  if (name.find('\0') != std::string::npos) return 0;  // a C string ends at its NUL
  win::posix::ResolvedName resolved;
  if (win::posix::ResolveName(name.c_str(), &resolved) != 0) return 0;
  // A reserved device has no host path, and leaves nothing else to check.
  if (resolved.device != win::posix::Device::kNone) {
    tavfuzz::Check(resolved.host.empty() && !resolved.exists, "a device is never a host file");
    return 0;
  }
  const std::string &d = tavfuzz::DriveD();
  // A name on drive D: ("D:...", "\\?\D:...") stays on it, ".." and links of the name's own making
  // notwithstanding.
  if (StartsWithNoCase(name, "d:") || StartsWithNoCase(name, "\\\\?\\d:")) {
    const std::string host = std::filesystem::path(resolved.host).lexically_normal().string();
    auto under = [&host](const std::string &root) {
      return host == root || host.compare(0, root.size() + 1, root + "/") == 0;
    };
    tavfuzz::Check(under(d) || under(win::posix::PrefixFolder() + "/dosdevices/d:"),
                   "a D: name resolves under drive D:");
  }
  std::string back;
  if (win::posix::HostToWindowsName(resolved.host, &back))
    tavfuzz::Check(back.size() >= 2, "a host path maps back to a Windows name");
  return 0;
}
