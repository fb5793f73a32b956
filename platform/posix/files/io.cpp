// The layer's one I/O loop (files/io.h). Written for Linux with glibc: copy_file_range moves bytes inside the
// kernel, and MADV_POPULATE_WRITE (with MADV_HUGEPAGE) prepares the pages of a large read's buffer.
#include "files/io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace win::posix {
namespace {

// A read at least this large into memory the process may never have touched has its pages made ready
// first (see PrepareForRead).
constexpr std::size_t kLargeRead = 8u << 20;

// Makes the part of `buffer` that a read from the regular file `fd` will fill ready to be written, all at
// once: a read of hundreds of megabytes into a new heap block would otherwise stop at every page for the
// kernel to hand it out, which costs more than the copy itself. The whole 2 MiB pieces inside the range
// are marked as worth large pages, then the range is faulted in writable. The contents of the buffer are
// not changed, only its pages are put in place, and nothing beyond what the file can deliver from its
// position is touched. Each step is a hint: where the kernel declines one (an older kernel, a mapping
// that takes no such hint), the read goes on as it would have.
void PrepareForRead(int fd, char *buffer, std::size_t count) {
  struct stat st;
  if (count < kLargeRead || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  const off_t position = lseek(fd, 0, SEEK_CUR);
  if (position < 0 || position >= st.st_size) return;
  count = std::min(count, static_cast<std::size_t>(st.st_size - position));
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(buffer);
  const std::uintptr_t end = begin + count;
  // The whole units of `unit` bytes (a power of two) inside the range.
  auto inside = [begin, end](std::uintptr_t unit, std::uintptr_t *from, std::uintptr_t *to) {
    *from = (begin + unit - 1) & ~(unit - 1);
    *to = end & ~(unit - 1);
    return *to > *from;
  };
  std::uintptr_t from = 0, to = 0;
#ifdef MADV_HUGEPAGE
  if (inside(std::uintptr_t{2} << 20, &from, &to))
    (void)madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  const long page = sysconf(_SC_PAGESIZE);
  if (page > 0 && inside(static_cast<std::uintptr_t>(page), &from, &to))
    (void)madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
#endif
}

}  // namespace

bool ReadAll(int fd, char *buffer, std::size_t count, std::size_t *done) {
  *done = 0;
  PrepareForRead(fd, buffer, count);
  while (*done < count) {
    const ssize_t got = read(fd, buffer + *done, std::min(count - *done, kIoChunk));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    *done += static_cast<std::size_t>(got);
  }
  return true;
}

bool WriteAll(int fd, const char *buffer, std::size_t count, std::size_t *done) {
  *done = 0;
  while (*done < count) {
    const ssize_t put = write(fd, buffer + *done, std::min(count - *done, kIoChunk));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    *done += static_cast<std::size_t>(put);
  }
  return true;
}

bool WriteAll(int fd, const char *buffer, std::size_t count) {
  std::size_t done = 0;
  return WriteAll(fd, buffer, count, &done);
}

long ReadSome(int fd, void *buffer, std::size_t count) {
  for (;;) {
    const ssize_t got = read(fd, buffer, count);
    if (got < 0 && errno == EINTR) continue;
    return static_cast<long>(got);
  }
}

bool ReadToEnd(int fd, std::string *text, std::int64_t size) {
  struct stat st;
  if (size < 0) size = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
  const std::size_t expected = size > 0 ? static_cast<std::size_t>(size) : 0;
  text->clear();
  // Room for the whole file and one byte more. When the first read gives exactly the whole size, it
  // asked for more than the file held: the end is reached (a file that grew since would have given the
  // byte more), and no read of the end follows. A read that gives anything else goes on to the end.
  if (expected > 0 && expected < kIoChunk) {
    text->resize(expected + 1);
    const long got = ReadSome(fd, text->data(), expected + 1);
    if (got < 0) {
      text->clear();
      return false;
    }
    text->resize(static_cast<std::size_t>(got));
    if (static_cast<std::size_t>(got) == expected) return true;
  }
  std::size_t room = text->empty() ? expected + 1 : kIoChunk;
  for (;;) {
    const std::size_t have = text->size();
    text->resize(have + room);
    std::size_t got = 0;
    const bool ok = ReadAll(fd, text->data() + have, room, &got);
    text->resize(have + got);
    if (!ok) return false;
    if (got < room) return true;
    room = kIoChunk;
  }
}

bool CopyAll(int from, int to) {
  for (;;) {
    const ssize_t moved = copy_file_range(from, nullptr, to, nullptr, kIoChunk, 0);
    if (moved > 0) continue;
    if (moved == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF) break;
    return false;
  }
  // The kernel would not copy between these files: go through a buffer from where it stopped.
  std::vector<char> buffer(kIoChunk);
  for (;;) {
    std::size_t got = 0;
    if (!ReadAll(from, buffer.data(), buffer.size(), &got)) return false;
    if (got == 0) return true;
    if (!WriteAll(to, buffer.data(), got)) return false;
  }
}

std::string FolderOf(const std::string &path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string &path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace win::posix
