// fopen with the runtime's text mode, over glibc's custom streams: the stream is a real FILE*, and the
// translation between the program's line feeds and the file's CR LF pairs happens where glibc fills
// and drains its buffer.
#include "platform/posix/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "layer.h"
#include "platform/posix/errors.h"
#include "platform/posix/files.h"
#include "platform/posix/names.h"

namespace win {
namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kCtrlZ = 0x1A;

// Input bytes translated per write call; their CR LF form takes at most twice as many.
constexpr std::size_t kWriteChunk = 8192;

struct OpenMode {
  int flags = 0;
  bool text = true;
  bool readPlus = false;  // "a+": read and append
  char base = 0;          // 'r', 'w' or 'a'
  bool plus = false;
};

// Parses the letter, then at most one "+" and one of "t" or "b", in either order.
bool ParseMode(const char *mode, OpenMode *out) {
  if (!mode) return false;
  OpenMode m;
  m.base = mode[0];
  if (m.base != 'r' && m.base != 'w' && m.base != 'a') return false;
  bool sawTextOrBinary = false;
  for (const char *p = mode + 1; *p; ++p) {
    if (*p == '+' && !m.plus) {
      m.plus = true;
    } else if ((*p == 't' || *p == 'b') && !sawTextOrBinary) {
      sawTextOrBinary = true;
      m.text = *p == 't';
    } else {
      return false;
    }
  }
  const int access = m.plus ? O_RDWR : (m.base == 'r' ? O_RDONLY : O_WRONLY);
  m.flags = access | O_CLOEXEC;
  if (m.base == 'w') m.flags |= O_CREAT | O_TRUNC;
  if (m.base == 'a') m.flags |= O_CREAT | O_APPEND;
  m.readPlus = m.base == 'a' && m.plus;
  *out = m;
  return true;
}

// The mode string glibc is given for a descriptor already opened with the right flags.
std::string HostMode(const OpenMode &m) {
  std::string s(1, m.base);
  if (m.plus) s += '+';
  return s;
}

// State of one stream. A text stream translates; a binary one passes the bytes as they are.
struct StreamFile {
  int fd = -1;
  bool text = true;
  // A byte read ahead past a CR to see whether a LF follows, when the descriptor cannot seek back.
  int carry = -1;
  // Set when the data ended at a 0x1A; every read reports the end until the stream is repositioned.
  bool atCtrlZ = false;
  // The open's entry in the layer's share table, released when the stream is closed.
  std::uint64_t ticket = 0;
};

bool WriteAll(int fd, const char *data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads up to `size` raw bytes, the carried byte first.
ssize_t ReadRaw(StreamFile *f, char *buf, std::size_t size) {
  std::size_t have = 0;
  if (f->carry >= 0) {
    buf[have++] = static_cast<char>(f->carry);
    f->carry = -1;
  }
  for (;;) {
    ssize_t n = ::read(f->fd, buf + have, size - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return have > 0 ? static_cast<ssize_t>(have) : -1;
    return static_cast<ssize_t>(have + static_cast<std::size_t>(n));
  }
}

// Gives back the raw bytes read past the point where the data ends or pauses, so that the descriptor
// stays at the first byte not yet delivered.
void GiveBack(StreamFile *f, std::size_t count, char lastByte) {
  if (count == 0) return;
  if (::lseek(f->fd, -static_cast<off_t>(count), SEEK_CUR) == -1 && count == 1) f->carry = lastByte;
}

ssize_t StreamRead(void *cookie, char *buf, std::size_t size) {
  auto *f = static_cast<StreamFile *>(cookie);
  if (f->atCtrlZ || size == 0) return 0;
  const ssize_t got = ReadRaw(f, buf, size);
  if (got <= 0 || !f->text) return got;
  std::size_t n = static_cast<std::size_t>(got);
  // The data ends at a 0x1A; the descriptor is put back on it, so that every later read meets it too.
  if (const void *z = std::memchr(buf, kCtrlZ, n)) {
    const std::size_t end = static_cast<std::size_t>(static_cast<const char *>(z) - buf);
    f->atCtrlZ = true;
    ::lseek(f->fd, -static_cast<off_t>(n - end), SEEK_CUR);
    n = end;
  }
  // Translation in place, run by run between CRs: the output never runs ahead of the input.
  std::size_t out = 0;
  std::size_t i = 0;
  while (i < n) {
    const void *cr = std::memchr(buf + i, kCR, n - i);
    const std::size_t run = (cr ? static_cast<std::size_t>(static_cast<const char *>(cr) - buf) : n) - i;
    if (out != i) std::memmove(buf + out, buf + i, run);
    out += run;
    i += run;
    if (i == n) break;
    // buf[i] is a CR: with a LF behind it, the pair is one line feed; alone it stays.
    if (i + 1 < n) {
      if (buf[i + 1] == kLF) {
        buf[out++] = kLF;
        i += 2;
      } else {
        buf[out++] = kCR;
        i += 1;
      }
      continue;
    }
    // A CR that ends the raw chunk: one byte more tells whether it starts a line end. A 0x1A there is
    // given back too, and ends the data at the next read.
    ++i;
    char next;
    ssize_t more;
    do {
      more = f->atCtrlZ ? 0 : ::read(f->fd, &next, 1);
    } while (more < 0 && errno == EINTR);
    if (more == 1 && next == kLF) {
      buf[out++] = kLF;
    } else {
      buf[out++] = kCR;
      if (more == 1) GiveBack(f, 1, next);
    }
  }
  return static_cast<ssize_t>(out);
}

ssize_t StreamWrite(void *cookie, const char *buf, std::size_t size) {
  auto *f = static_cast<StreamFile *>(cookie);
  if (!f->text) return WriteAll(f->fd, buf, size) ? static_cast<ssize_t>(size) : 0;
  char translated[2 * kWriteChunk];
  std::size_t done = 0;
  while (done < size) {
    const std::size_t take = size - done < kWriteChunk ? size - done : kWriteChunk;
    const char *in = buf + done;
    std::size_t out = 0;
    for (std::size_t i = 0; i < take;) {
      const void *lf = std::memchr(in + i, kLF, take - i);
      const std::size_t run = (lf ? static_cast<std::size_t>(static_cast<const char *>(lf) - in) : take) - i;
      std::memcpy(translated + out, in + i, run);
      out += run;
      i += run;
      if (i < take) {
        translated[out++] = kCR;
        translated[out++] = kLF;
        ++i;
      }
    }
    if (!WriteAll(f->fd, translated, out)) return static_cast<ssize_t>(done);
    done += take;
  }
  return static_cast<ssize_t>(done);
}

int StreamSeek(void *cookie, off64_t *position, int whence) {
  auto *f = static_cast<StreamFile *>(cookie);
  off64_t offset = *position;
  if (whence == SEEK_CUR && f->carry >= 0) offset -= 1;
  const off64_t result = ::lseek64(f->fd, offset, whence);
  if (result == -1) return -1;
  f->carry = -1;
  f->atCtrlZ = false;
  *position = result;
  return 0;
}

int StreamClose(void *cookie) {
  auto *f = static_cast<StreamFile *>(cookie);
  posix::ShareRelease(f->ticket);
  const int result = ::close(f->fd);
  delete f;
  return result;
}

// "a+" in text mode: a 0x1A that ends the file is removed, so that appended lines are not hidden
// behind the end-of-data byte from every later text-mode reader.
void DropTrailingCtrlZ(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return;
  char last = 0;
  if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last == kCtrlZ) {
    if (::ftruncate(fd, st.st_size - 1) != 0) posix::SetLastErrorFromErrno(errno);
  }
}

// Fails an open with `code` as the last error and the runtime's errno for it.
std::FILE *Fail(DWORD code, int error) {
  SetLastError(code);
  errno = error;
  return nullptr;
}

int ErrnoOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    default:
      return EACCES;
  }
}

}  // namespace

std::FILE *fopen(const char *name, const char *mode) {
  OpenMode m;
  // The runtime refuses these itself, before any system call: the last-error code stays as it was.
  if (!name || !ParseMode(mode, &m)) {
    errno = EINVAL;
    return nullptr;
  }
  const bool writes = m.base != 'r' || m.plus;
  // An existing file named as it stands on disk (the common case) needs no lookup: opened for reading
  // only, it takes one open; for "r+", one look at it. Either succeeds exactly when resolution would
  // find every component by its exact name, and leads to the same file and the same checks; any other
  // case is resolved in full.
  int fd = -1;
  struct stat st;
  std::string host;
  bool existed = false;
  char exact[PATH_MAX];
  if (m.base == 'r' && posix::ExactHostPath(name, exact, sizeof exact) == ERROR_SUCCESS) {
    host = exact;
    if (!writes)
      fd = ::open(host.c_str(), m.flags & ~O_TRUNC);
    else
      existed = ::stat(host.c_str(), &st) == 0;
  }
  if (fd < 0) {
    if (!existed) {
      if (const DWORD code = posix::ResolveName(name, &host); code != ERROR_SUCCESS)
        return Fail(code, ErrnoOf(code));
      existed = ::stat(host.c_str(), &st) == 0;
    }
    if (existed) {
      if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED, EACCES);
      if (writes && posix::IsReadOnlyMode(st.st_mode)) return Fail(ERROR_ACCESS_DENIED, EACCES);
    } else if (m.base == 'r') {
      const int error = errno;
      return Fail(posix::OpenErrorFromErrno(error, host), error);
    }
    // Not emptied yet: a "w" open that the share table refuses must leave the file as it was.
    fd = ::open(host.c_str(), m.flags & ~O_TRUNC, 0666);
    if (fd < 0) {
      const int error = errno == EISDIR ? EACCES : errno;
      return Fail(posix::OpenErrorFromErrno(error, host), error);
    }
  }
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Fail(ERROR_ACCESS_DENIED, EACCES);
  }
  // The runtime's streams share everything (_SH_DENYNO), but an open that excludes them still counts.
  const bool reads = m.base == 'r' || m.plus;
  posix::ShareRequest request{0, FILE_SHARE_READ | FILE_SHARE_WRITE};
  if (reads) request.access |= FILE_SHARE_READ;
  if (writes) request.access |= FILE_SHARE_WRITE;
  std::uint64_t ticket = 0;
  if (const DWORD code = posix::ShareAcquire(st.st_dev, st.st_ino, request, &ticket); code != ERROR_SUCCESS) {
    ::close(fd);
    return Fail(code, EACCES);
  }
  if ((m.flags & O_TRUNC) && ::ftruncate(fd, 0) != 0) {
    const int error = errno;
    posix::ShareRelease(ticket);
    ::close(fd);
    return Fail(posix::ErrorFromErrno(error), error);
  }
  if (m.text && m.readPlus) DropTrailingCtrlZ(fd);

  auto *file = new StreamFile;
  file->fd = fd;
  file->text = m.text;
  file->ticket = ticket;
  const cookie_io_functions_t functions = {StreamRead, StreamWrite, StreamSeek, StreamClose};
  std::FILE *stream = ::fopencookie(file, HostMode(m).c_str(), functions);
  if (!stream) {
    const int error = errno;
    posix::ShareRelease(ticket);
    ::close(fd);
    delete file;
    return Fail(posix::ErrorFromErrno(error), error);
  }
  return stream;
}

}  // namespace win
