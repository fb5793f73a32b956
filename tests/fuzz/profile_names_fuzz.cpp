// The profile functions' choice of file, on any profile file name: the name buffer is edited within its
// 256 bytes only, and a write that reports success can be read back through the same name, so it went
// to the file the name (as completed in the buffer) names and nowhere else; a name of the NUL device
// takes the write and keeps nothing, so a read there gives the default.
// Input: the profile file name.
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "names/names.h"
#include "tavutils.h"

namespace {

constexpr std::size_t kPath = TAVUTILS_PATH_SIZE;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  std::filesystem::create_directories(tavfuzz::DriveD() + "/cfg");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string name(reinterpret_cast<const char *>(data), size);
  if (name.size() >= kPath || name.find('\0') != std::string::npos) return 0;
  auto file = tavfuzz::ExactBuffer(kPath, name);
  const std::string value = "v" + std::to_string(size);
  const int written = WriteUserProfile("s", "k", value.c_str(), file.get());
  tavfuzz::Check(written == 0 || written == -1, "WriteUserProfile gives 0 or -1");
  tavfuzz::Check(std::memchr(file.get(), '\0', kPath) != nullptr, "the name stays a string within 256 bytes");
  if (written != 0) return 0;
  char back[kPath];
  std::memset(back, 0, sizeof back);
  win::posix::ResolvedName resolved;
  const bool device =
      win::posix::ResolveName(file.get(), &resolved) == 0 && resolved.device != win::posix::Device::kNone;
  tavfuzz::Check(GetUserProfile("s", "k", back, "missing", file.get()) == 0 &&
                     (device ? std::string(back) == "missing" : value == back),
                 "a key written through a name reads back through it (a device keeps nothing)");
  tavfuzz::Check(GetIntFromProfile("s", "n", 7, file.get()) == 7, "a missing key gives the default");
  return 0;
}
