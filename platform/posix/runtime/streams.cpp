// fopen with the runtime's text mode, over glibc's custom streams (fopencookie): the stream is a real
// FILE*, and the translation between the program's line feeds and the file's CR LF pairs happens where
// glibc fills and drains its buffer. Written for Linux with glibc. The file is opened through the layer's
// one open (files/host_open.h).
#include "platform/posix/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "files/host_open.h"
#include "files/io.h"
#include "files/range_lock.h"
#include "core/layer.h"
#include "platform/posix/errors.h"
#include "platform/posix/files.h"
#include "files/share_table.h"

namespace win {
namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kCtrlZ = 0x1A;

struct OpenMode {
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
  m.readPlus = m.base == 'a' && m.plus;
  *out = m;
  return true;
}

// The mode string glibc is given for a descriptor already opened as the mode asks.
std::string HostMode(const OpenMode &m) {
  std::string s(1, m.base);
  if (m.plus) s += '+';
  return s;
}

// State of one stream. A text stream translates; a binary one passes the bytes as they are.
struct StreamFile {
  int fd = -1;
  bool text = true;
  bool append = false;  // every write goes to the end of the file ("a", "a+")
  // A byte read ahead past a CR to see whether a LF follows, when the descriptor cannot seek back.
  int carry = -1;
  // Set when the data ended at a 0x1A; every read reports the end until the stream is repositioned.
  bool atCtrlZ = false;
  // The open's entry in the layer's share table, released when the stream is closed.
  std::uint64_t ticket = 0;
};

// Reads up to `size` raw bytes, the carried byte first.
ssize_t ReadRaw(StreamFile *f, char *buf, std::size_t size) {
  std::size_t have = 0;
  if (f->carry >= 0) {
    buf[have++] = static_cast<char>(f->carry);
    f->carry = -1;
  }
  const long n = posix::ReadSome(f->fd, buf + have, size - have);
  if (n < 0) return have > 0 ? static_cast<ssize_t>(have) : -1;
  return static_cast<ssize_t>(have + static_cast<std::size_t>(n));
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
    const long more = f->atCtrlZ ? 0 : posix::ReadSome(f->fd, &next, 1);
    if (more == 1 && next == kLF) {
      buf[out++] = kLF;
    } else {
      buf[out++] = kCR;
      if (more == 1) GiveBack(f, 1, next);
    }
  }
  return static_cast<ssize_t>(out);
}

// Every append of an append-mode stream and the removal of a trailing 0x1A hold the stream's exclusive
// lock on its file (posix::ExclusiveLock), so that the removal never cuts what another writer appended
// between the look at the last byte and the cut. A lock held elsewhere for longer than the layer waits
// fails the write (ERROR_LOCK_VIOLATION), never hangs it.

// The failure of a write or seek that found the file's lock held elsewhere: nothing written or moved,
// the last error ERROR_LOCK_VIOLATION and errno EACCES, and the operation's failure value returned.
template <typename Result>
Result LockedOut(Result result) {
  return posix::FailWithErrno(ERROR_LOCK_VIOLATION, EACCES, result);
}

// Bytes of CR LF form a text write translates on the stack; a larger one takes a heap block.
constexpr std::size_t kTranslateOnStack = 16384;

// One flush is one write call of the I/O module, in text mode once the whole buffer has been translated:
// on a file opened to append, each write lands at the end whole, never interleaved with another
// writer's. A failed write reports nothing written, so the stream keeps its error.
ssize_t StreamWrite(void *cookie, const char *buf, std::size_t size) {
  auto *f = static_cast<StreamFile *>(cookie);
  if (!f->text) {
    const posix::ExclusiveLock lock(f->append ? f->fd : -1);
    if (!lock.held()) return LockedOut<ssize_t>(0);
    return posix::WriteAll(f->fd, buf, size) ? static_cast<ssize_t>(size) : 0;
  }
  std::size_t lineFeeds = 0;
  for (const char *p = buf, *end = buf + size;
       (p = static_cast<const char *>(std::memchr(p, kLF, static_cast<std::size_t>(end - p)))); ++p)
    ++lineFeeds;
  const std::size_t length = size + lineFeeds;
  char onStack[kTranslateOnStack];
  std::unique_ptr<char[]> onHeap;
  char *translated = onStack;
  if (length > sizeof onStack) {
    onHeap.reset(new (std::nothrow) char[length]);
    if (!onHeap) {
      errno = ENOMEM;
      return 0;
    }
    translated = onHeap.get();
  }
  std::size_t out = 0;
  for (std::size_t i = 0; i < size;) {
    const void *lf = std::memchr(buf + i, kLF, size - i);
    const std::size_t run = (lf ? static_cast<std::size_t>(static_cast<const char *>(lf) - buf) : size) - i;
    std::memcpy(translated + out, buf + i, run);
    out += run;
    i += run;
    if (i < size) {
      translated[out++] = kCR;
      translated[out++] = kLF;
      ++i;
    }
  }
  const posix::ExclusiveLock lock(f->append ? f->fd : -1);
  if (!lock.held()) return LockedOut<ssize_t>(0);
  return posix::WriteAll(f->fd, translated, out) ? static_cast<ssize_t>(size) : 0;
}

int StreamSeek(void *cookie, off64_t *position, int whence) {
  auto *f = static_cast<StreamFile *>(cookie);
  off64_t offset = *position;
  if (whence == SEEK_CUR && f->carry >= 0) offset -= 1;
  // The end an append-mode stream seeks to is taken under the lock its writes hold: never a point inside
  // another stream's append while that append is still being written.
  const posix::ExclusiveLock lock(f->append && whence == SEEK_END ? f->fd : -1);
  if (!lock.held()) return LockedOut(-1);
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
// behind the end-of-data byte from every later text-mode reader. The look and the cut are made under
// the file's lock, which every appending stream holds for its writes: the byte cut is the one seen.
// False when that lock stays held elsewhere: the open then fails as its writes would.
bool DropTrailingCtrlZ(int fd) {
  const posix::ExclusiveLock lock(fd);
  if (!lock.held()) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return true;
  char last = 0;
  if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last == kCtrlZ) {
    if (::ftruncate(fd, st.st_size - 1) != 0) posix::SetLastErrorFromErrno(errno);
  }
  return true;
}

// Fails an open with `code` as the last error and the runtime's errno for it.
std::FILE *FailOpen(DWORD code) {
  return posix::FailWithErrno(code, posix::ErrnoFromError(code), static_cast<std::FILE *>(nullptr));
}

}  // namespace

std::FILE *fopen(const char *name, const char *mode) {
  OpenMode m;
  // The runtime refuses these itself, before any system call: the last-error code stays as it was.
  if (!name || !ParseMode(mode, &m)) {
    errno = EINVAL;
    return nullptr;
  }
  // The runtime's streams share everything (_SH_DENYNO), but an open that excludes them still counts.
  posix::HostOpenRequest request;
  request.reads = m.base == 'r' || m.plus;
  request.writes = m.base != 'r' || m.plus;
  request.share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  request.disposition = m.base == 'r' ? OPEN_EXISTING : m.base == 'w' ? CREATE_ALWAYS : OPEN_ALWAYS;
  request.append = m.base == 'a';
  posix::HostOpened opened;
  if (!posix::OpenHostFile(name, request, &opened)) return FailOpen(opened.code);
  const int fd = opened.fd;
  const std::uint64_t ticket = opened.ticket;
  if (m.text && m.readPlus && !DropTrailingCtrlZ(fd)) {
    posix::ShareRelease(ticket);
    ::close(fd);
    return FailOpen(ERROR_LOCK_VIOLATION);
  }

  auto *file = new StreamFile;
  file->fd = fd;
  file->text = m.text;
  file->append = m.base == 'a';
  file->ticket = ticket;
  const cookie_io_functions_t functions = {StreamRead, StreamWrite, StreamSeek, StreamClose};
  std::FILE *stream = ::fopencookie(file, HostMode(m).c_str(), functions);
  if (!stream) {
    const int error = errno;
    posix::ShareRelease(ticket);
    ::close(fd);
    delete file;
    return FailOpen(posix::ErrorFromErrno(error));
  }
  return stream;
}

}  // namespace win
