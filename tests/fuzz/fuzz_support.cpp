/*
 * Builds one temporary folder tree per process and offers the targets small helpers for files,
 * buffers, checks and input splitting. The first call of DriveD creates the tree, sets the prefix
 * variable and registers RemoveRoot, which finds the tree at exit through g_root. A target has to
 * call DriveD before it uses a name on D:, while the other helpers keep no state.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "names/names.h"

namespace fs = std::filesystem;

namespace tavfuzz {
namespace {

std::string g_root;

void RemoveRoot() {
  std::error_code ignored;
  // Each entry gets owner rights before increment descends into it, because a folder without them
  // could not be listed or emptied.
  for (auto it = fs::recursive_directory_iterator(g_root, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow,
                    ignored);
  fs::remove_all(g_root, ignored);
}

}  // namespace

const std::string &DriveD() {
  static const std::string drive = [] {
    std::string pattern = (fs::temp_directory_path() / "tavfuzz.XXXXXX").string();
    // mkdtemp replaces the six X in place, so pattern then holds the real folder name.
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    g_root = pattern;
    std::atexit(RemoveRoot);
    const std::string prefix = g_root + "/prefix";
    fs::create_directories(prefix + "/dosdevices");
    setenv("TAVUTILS_PREFIX", prefix.c_str(), 1);
    const std::string d = g_root + "/d";
    fs::create_directories(d);
    fs::create_directory_symlink(d, prefix + "/dosdevices/d:");
    // Drive Z: would be the host's root: with its link gone (and kept gone by the layer) no name a
    // target makes up can reach a file outside the run's own folder. Relative names start on D:.
    win::posix::PrefixFolder();
    fs::remove(prefix + "/dosdevices/z:");
    win::posix::ChangeDirectory("D:\\");
    return d;
  }();
  return drive;
}

void WriteHostFile(const std::string &hostPath, const std::string &content) {
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::unique_ptr<char[]> ExactBuffer(std::size_t size, const std::string &text) {
  std::unique_ptr<char[]> buffer(new char[size]);
  std::memset(buffer.get(), 0xA5, size);
  // size must be at least 1, as the NUL takes one byte: size 4 with "abcdef" keeps "abc".
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer.get(), text.data(), n);
  buffer[n] = '\0';
  return buffer;
}

void Check(bool condition, const char *what) {
  if (condition) return;
  std::fprintf(stderr, "broken promise: %s\n", what);
  // abort runs no atexit handler, so the temporary folder stays on disk after a failed check.
  std::abort();
}

std::string Field(const std::uint8_t *data, std::size_t size, int index) {
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) {
    const void *nul = start < size ? std::memchr(data + start, 0, size - start) : nullptr;
    if (!nul) return std::string();
    start = static_cast<std::size_t>(static_cast<const std::uint8_t *>(nul) - data) + 1;
  }
  if (start >= size) return std::string();
  const void *nul = std::memchr(data + start, 0, size - start);
  // The last field needs no closing NUL: in "ab\0c", index 1 starts at 3 and runs to size 4,
  // giving "c".
  const std::size_t end =
      nul ? static_cast<std::size_t>(static_cast<const std::uint8_t *>(nul) - data) : size;
  return std::string(reinterpret_cast<const char *>(data) + start, end - start);
}

}  // namespace tavfuzz
