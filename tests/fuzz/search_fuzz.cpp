// The wildcard matcher behind FindFirstFileA and _findfirst on any pattern: every name it delivers is
// an entry of the folder (or the reserved device a plain name is), a pattern without wildcards finds at most that one name, and case never
// matters (the pattern in upper case finds the same names). Input: the pattern.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>

#include "fuzz_support.h"
#include "names/parse.h"
#include "platform/win32.h"

namespace {

const char *const kNames[] = {"a.txt",   "b.log",          "noext",
                              ".hidden", "archive.tar.gz", "x",
                              "Readme",  "a.b.c",          "long name with blanks.doc"};

std::set<std::string> Search(const std::string &pattern) {
  std::set<std::string> found;
  win::WIN32_FIND_DATAA data;
  const std::string searchPath = "D:\\w\\" + pattern;
  win::HANDLE search = win::FindFirstFileA(searchPath.c_str(), &data);
  if (search == win::INVALID_HANDLE_VALUE) return found;
  do {
    tavfuzz::Check(
        std::find(std::begin(data.cFileName), std::end(data.cFileName), '\0') != std::end(data.cFileName),
        "a found name ends within cFileName");
    // A reserved device is delivered as its name was written; any entry as it stands in the folder.
    std::string name = data.cFileName;
    if (win::posix::ReservedDevice(name) != win::posix::Device::kNone)
      for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    found.insert(name);
  } while (win::FindNextFileA(search, &data));
  win::FindClose(search);
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const std::string dir = tavfuzz::DriveD() + "/w";
  std::filesystem::create_directories(dir);
  for (const char *name : kNames) tavfuzz::WriteHostFile(dir + "/" + name, "");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string pattern(reinterpret_cast<const char *>(data), size);
  if (pattern.find_first_of(std::string("\0\\/", 3)) != std::string::npos) return 0;  // one component
  const std::set<std::string> found = Search(pattern);
  for (const std::string &name : found)
    tavfuzz::Check(name == "." || name == ".." || win::posix::ReservedDevice(name) != win::posix::Device::kNone ||
                       std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames),
                   "every name found is an entry of the folder, or a reserved device");
  if (pattern.find_first_of("*?") == std::string::npos)
    tavfuzz::Check(found.size() <= 1, "a plain name finds one");
  std::string upper = pattern;
  for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  tavfuzz::Check(Search(upper) == found, "case does not matter");
  // The runtime's search agrees with the platform's.
  std::set<std::string> runtime;
  win::_finddata_t info;
  const std::string searchPath = "D:\\w\\" + pattern;
  const std::intptr_t handle = win::_findfirst(searchPath.c_str(), &info);
  if (handle != -1) {
    do {
      std::string name = info.name;
      if (win::posix::ReservedDevice(name) != win::posix::Device::kNone)
        for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      runtime.insert(name);
    } while (win::_findnext(handle, &info) == 0);
    win::_findclose(handle);
  }
  tavfuzz::Check(runtime == found, "_findfirst finds what FindFirstFileA finds");
  return 0;
}
