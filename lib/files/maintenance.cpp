// File maintenance: DeleteFiles, ResetFileAttr, GetFileLenght, GetFileSize and CryptFile.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/bounded.h"
#include "common/search_folder.h"
#include "platform/win32.h"
#include "tavutils.h"

namespace {

using tav::kPathSize;

// The built-in scramble key: one byte, the same in every build, so a file scrambled by one build is read
// back by another. The setting TAVUTILS_SCRAMBLE_KEY ("0x5A" form) replaces it.
constexpr unsigned char kScrambleKey = 0xA5;

// Bytes moved per read and write while scrambling, through one heap buffer.
constexpr std::size_t kScrambleChunk = 256 * 1024;

// Combines count bytes with the key, eight at a time where it can.
void Scramble(unsigned char *bytes, std::size_t count, unsigned char key) {
  const std::uint64_t wide = 0x0101010101010101ull * key;
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    word ^= wide;
    std::memcpy(bytes + i, &word, 8);
  }
  for (; i < count; ++i) bytes[i] ^= key;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The key in use: the setting when it is exactly "0x" and two hex digits, else the built-in key.
unsigned char ScrambleKey() {
  const char *setting = std::getenv("TAVUTILS_SCRAMBLE_KEY");
  if (!setting || std::strlen(setting) != 4 || setting[0] != '0' || (setting[1] != 'x' && setting[1] != 'X'))
    return kScrambleKey;
  const int high = HexDigit(setting[2]);
  const int low = HexDigit(setting[3]);
  return high < 0 || low < 0 ? kScrambleKey : static_cast<unsigned char>(high * 16 + low);
}

// Builds folder (with its backslash) followed by name in match; false when the match path would not fit
// a path buffer.
bool MatchPath(char (&match)[kPathSize], const char *folder, const char *name) {
  return tav::BoundedCopy(match, folder) && tav::BoundedAppend(match, name);
}

// Only a plain file that may be written and holds bytes is emptied: a directory, a read-only file and a
// link (whose target may lie outside the folder asked for) are left as they are and only their deletion
// is tried, and an empty file has nothing to empty.
bool MayEmpty(const win::WIN32_FIND_DATAA &match) {
  return (match.dwFileAttributes & (win::FILE_ATTRIBUTE_DIRECTORY | win::FILE_ATTRIBUTE_READONLY |
                                    win::FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
         (match.nFileSizeLow != 0 || match.nFileSizeHigh != 0);
}

// The search judged the match a plain file, but its name may lead elsewhere by the time it is opened (a
// link swapped in meanwhile): the emptying open acts on the name itself, never on a link's target.
void EmptyAndDelete(const char *match, bool mayEmpty) {
  if (mayEmpty) {
    const win::HANDLE file = win::CreateFileA(
        match, win::GENERIC_WRITE, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE, nullptr, win::CREATE_ALWAYS,
        win::FILE_ATTRIBUTE_NORMAL | win::FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != win::INVALID_HANDLE_VALUE) win::CloseHandle(file);
  }
  win::DeleteFileA(match);
}

}  // namespace

extern "C" int DeleteFiles(char *directory, const char *pattern) {
  std::size_t length = tav::BoundedLength(directory, kPathSize);
  if (length == kPathSize) return -1;
  if (length > 0 && directory[length - 1] == '\\') --length;
  // The whole search path must fit a path buffer; otherwise nothing is searched and the caller's buffer
  // stays as it was.
  char searchPath[kPathSize];
  if (!tav::BoundedCopy(searchPath, std::string_view(directory, length)) ||
      !tav::BoundedAppend(searchPath, "\\") || !tav::BoundedAppend(searchPath, pattern))
    return -1;
  tav::BoundedCopy(directory, kPathSize, searchPath);
  // The matches lie in the folder the whole search name names: the directory and its backslash, and
  // the folder part of a pattern that has one, so that no file outside it is emptied or deleted.
  char folder[kPathSize];
  tav::BoundedCopy(folder, std::string_view(searchPath, tav::SearchFolderLength(searchPath)));

  win::WIN32_FIND_DATAA found;
  win::HANDLE search = win::FindFirstFileA(directory, &found);
  if (search == win::INVALID_HANDLE_VALUE) return -1;
  // Each match is handled one step behind the search: emptied and deleted once the next one is known.
  char current[kPathSize];
  bool haveCurrent = MatchPath(current, folder, found.cFileName);
  bool currentMayEmpty = MayEmpty(found);
  while (win::FindNextFileA(search, &found)) {
    if (haveCurrent) EmptyAndDelete(current, currentMayEmpty);
    haveCurrent = MatchPath(current, folder, found.cFileName);
    currentMayEmpty = MayEmpty(found);
  }
  win::FindClose(search);
  // The last match is deleted without being emptied first.
  if (haveCurrent) win::DeleteFileA(current);
  return 0;
}

extern "C" int ResetFileAttr(const char *path) {
  char work[kPathSize];
  if (!tav::BoundedCopy(work, path)) return 1;
  // The existence query, which answers for a file of any size (the status query cannot report a size of
  // 2 GiB or more and would refuse such a file).
  if (win::_access(work, 0) != 0) return 1;
  return win::_chmod(work, win::_S_IREAD | win::_S_IWRITE) == 0 ? 0 : 1;
}

extern "C" int GetFileLenght(char *path, std::uint32_t *length) {
  const std::size_t n = tav::BoundedLength(path, kPathSize);
  if (n > 0 && n < kPathSize && path[n - 1] == '\n') path[n - 1] = '\0';
  const int fd = win::_open(path, win::_O_RDONLY);
  if (fd < 0) return -1;
  // The length as stored: a CR LF pair counts 2. A file of 2 GiB or more has no position to report.
  const win::LONG end = win::_lseek(fd, 0, SEEK_END);
  win::_close(fd);
  if (end < 0) return -1;
  *length = static_cast<std::uint32_t>(end);
  return 0;
}

extern "C" std::uint32_t GetFileSize(const char *path) {
  win::HANDLE file = win::CreateFileA(path, win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                                      win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == win::INVALID_HANDLE_VALUE) return 0;
  const win::DWORD size = win::GetFileSize(file, nullptr);
  win::CloseHandle(file);
  return size;
}

extern "C" int CryptFile(char *source, const char *destination) {
  std::uint32_t length = 0;
  if (GetFileLenght(source, &length) != 0) return 0;
  // The source is held, sharing only reading, for the whole call: a destination that is the source
  // itself (the same name, another spelling, a link to it) then cannot be opened for writing, and the
  // file keeps its bytes instead of being emptied before it is read.
  win::HANDLE guard = win::CreateFileA(source, win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                                       win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (guard == win::INVALID_HANDLE_VALUE) return 0;
  // One heap block: the chunk, and a buffer of the same size for each stream.
  unsigned char *chunk = static_cast<unsigned char *>(std::malloc(3 * kScrambleChunk));
  if (!chunk) {
    win::CloseHandle(guard);
    return 0;
  }
  // Untranslated streams: every byte of the length is one step, and scrambling the result again gives the
  // source back byte for byte.
  std::FILE *in = win::fopen(source, "rb");
  std::FILE *out = in ? win::fopen(destination, "wb") : nullptr;
  // Each stream buffers one chunk, so that a chunk is one read and one write of the file instead of many
  // reads and writes of the streams' smaller default buffers. A stream that keeps its default buffer
  // moves the same bytes.
  if (out) {
    win::setvbuf(in, reinterpret_cast<char *>(chunk + kScrambleChunk), _IOFBF, kScrambleChunk);
    win::setvbuf(out, reinterpret_cast<char *>(chunk + 2 * kScrambleChunk), _IOFBF, kScrambleChunk);
    const unsigned char key = ScrambleKey();
    std::uint32_t left = length;
    while (left > 0) {
      const std::size_t want = left < kScrambleChunk ? left : kScrambleChunk;
      const std::size_t got = win::fread(chunk, 1, want, in);
      Scramble(chunk, got, key);
      if (win::fwrite(chunk, 1, got, out) != got) break;
      // A source that shrank meanwhile: the steps that find no byte write nothing.
      if (got < want) break;
      left -= static_cast<std::uint32_t>(got);
    }
    win::fclose(out);
  }
  if (in) win::fclose(in);
  std::free(chunk);
  win::CloseHandle(guard);
  return 0;
}
