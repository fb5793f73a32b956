/* The least a profile call on a file in the Windows directory can cost, in plain C on the host path with
 * nothing of the library or its layer: bench/functions_bench.cpp times these beside GetUserProfile and
 * WriteUserProfile on the same file, and checks first that they give the same value and the same bytes.
 *
 *   ProfileFloorRead   opens the file, reads it whole into one buffer, closes it, and finds the key's
 *                      value in its section as the platform does: names compared with ASCII case
 *                      ignored, spaces around names and values trimmed, the first match taken
 *   ProfileFloorWrite  reads the file the same way, writes it in one write with the key's value replaced into a new
 *                      temporary beside it, fsyncs the temporary, renames it over the file, and fsyncs
 *                      the folder: the least a durable replace takes
 *   ProfileFloorCheckedRead, ProfileFloorCheckedWrite
 *                      the same, with the steps the library and the platform take for every call and
 *                      nothing more: the bare name's lock between processes (a byte-range lock of one
 *                      byte of a lock file that stays), the look for a working copy's record (a missing
 *                      file opened), the share record of every open (a read lock on one byte of the
 *                      share block, a test of the block), and for the write the writers' lock on the file
 *                      (its first byte, on a descriptor open for writing) and the temporary's own lock
 * All expect lines that end in CR LF and a key that is present, which is the benchmark's file. */
#define _GNU_SOURCE /* open-file-description locks */
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

static int Lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

/* Whether text[0, length) is name, ASCII case ignored. */
static int SameName(const char *text, size_t length, const char *name) {
  if (strlen(name) != length) return 0;
  for (size_t i = 0; i < length; ++i)
    if (Lower((unsigned char)text[i]) != Lower((unsigned char)name[i])) return 0;
  return 1;
}

/* Reads path whole into a new buffer; *size is its length. */
static char *ReadWhole(const char *path, size_t *size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return NULL;
  struct stat st;
  char *text = NULL;
  if (fstat(fd, &st) == 0 && (text = malloc((size_t)st.st_size + 1)) &&
      read(fd, text, (size_t)st.st_size) == st.st_size) {
    *size = (size_t)st.st_size;
  } else {
    free(text);
    text = NULL;
  }
  close(fd);
  return text;
}

/* Finds key in section: [*begin, *end) is its value, trimmed. Returns 0 when it is absent. */
static int FindValue(const char *text, size_t size, const char *section, const char *key, size_t *begin,
                     size_t *end) {
  int inSection = 0;
  for (size_t line = 0; line < size;) {
    const char *newline = memchr(text + line, '\n', size - line);
    const size_t stop = newline ? (size_t)(newline - text) : size;
    size_t b = line, e = stop;
    while (b < e && Blank(text[b])) ++b;
    while (e > b && Blank(text[e - 1])) --e;
    if (b < e && text[b] == '[') {
      const char *close = memchr(text + b, ']', e - b);
      if (close) {
        size_t nb = b + 1, ne = (size_t)(close - text);
        while (nb < ne && Blank(text[nb])) ++nb;
        while (ne > nb && Blank(text[ne - 1])) --ne;
        inSection = SameName(text + nb, ne - nb, section);
      }
    } else if (inSection) {
      const char *equals = memchr(text + b, '=', e - b);
      if (equals) {
        size_t ke = (size_t)(equals - text), vb = ke + 1;
        while (ke > b && Blank(text[ke - 1])) --ke;
        while (vb < e && Blank(text[vb])) ++vb;
        if (SameName(text + b, ke - b, key)) {
          *begin = vb;
          *end = e;
          return 1;
        }
      }
    }
    line = stop + 1;
  }
  return 0;
}

/* Stores text[begin, end) in value[valueSize], cut to fit, NUL-terminated. */
static void CopyValue(const char *text, size_t begin, size_t end, char *value, size_t valueSize) {
  const size_t length = end - begin < valueSize - 1 ? end - begin : valueSize - 1;
  memcpy(value, text + begin, length);
  value[length] = '\0';
}

static int RangeLock(int fd, int command, short type, off_t start, off_t length);

/* Writes text with [begin, end) replaced by value into a new temporary beside path (locked first when
 * lockIt is set, as a temporary's writer holds it), fsyncs it, renames it over path and fsyncs the
 * folder: the least a durable replace takes. Returns whether all of it was done. */
static int Replace(const char *folder, const char *path, const char *temporary, const char *text, size_t size,
                   size_t begin, size_t end, const char *value, int lockIt) {
  const size_t length = strlen(value), total = begin + length + (size - end);
  char *out = malloc(total);
  const int fd = out ? open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644) : -1;
  int done = 0;
  if (fd >= 0) {
    memcpy(out, text, begin);
    memcpy(out + begin, value, length);
    memcpy(out + begin + length, text + end, size - end);
    done = (!lockIt || RangeLock(fd, F_OFD_SETLK, F_WRLCK, 0, 1) == 0) && write(fd, out, total) == (ssize_t)total &&
           fsync(fd) == 0;
    done = close(fd) == 0 && done && rename(temporary, path) == 0;
    if (!done) unlink(temporary);
  }
  free(out);
  const int dir = done ? open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  done = dir >= 0 && fsync(dir) == 0;
  if (dir >= 0) close(dir);
  return done;
}

int ProfileFloorRead(const char *path, const char *section, const char *key, char *value, size_t valueSize) {
  size_t size = 0, begin, end;
  char *text = ReadWhole(path, &size);
  if (!text) return 0;
  const int found = FindValue(text, size, section, key, &begin, &end);
  if (found) CopyValue(text, begin, end, value, valueSize);
  free(text);
  return found;
}

int ProfileFloorWrite(const char *folder, const char *name, const char *section, const char *key,
                      const char *value) {
  char path[4096], temporary[4096];
  if (snprintf(path, sizeof path, "%s/%s", folder, name) >= (int)sizeof path ||
      snprintf(temporary, sizeof temporary, "%s/.~floor.tmp", folder) >= (int)sizeof temporary)
    return 0;
  size_t size = 0, begin, end;
  char *text = ReadWhole(path, &size);
  if (!text) return 0;
  const int done = FindValue(text, size, section, key, &begin, &end) &&
                   Replace(folder, path, temporary, text, size, begin, end, value, 0);
  free(text);
  return done;
}

/* The share table's block of records, far beyond any file's data, and the byte a read that shares
 * everything takes in it. */
static const off_t kShareBlock = INT64_MAX - 255;
static const off_t kShareBlockLength = 64;

static int RangeLock(int fd, int command, short type, off_t start, off_t length) {
  struct flock range = {0};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = start;
  range.l_len = length;
  return fcntl(fd, command, &range);
}

/* Takes the lock of the bare name: one byte of the lock file, waited for. Returns its descriptor. */
static int NameLock(const char *lockFile, off_t byte) {
  const int fd = open(lockFile, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0 && RangeLock(fd, F_OFD_SETLKW, F_WRLCK, byte, 1) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

/* Opens path with its share record and reads it whole into a new buffer. */
static char *ReadShared(const char *path, int flags, size_t *size) {
  const int fd = open(path, flags | O_CLOEXEC);
  if (fd < 0) return NULL;
  struct stat st;
  char *text = NULL;
  if (fstat(fd, &st) == 0 && RangeLock(fd, F_OFD_SETLK, F_RDLCK, kShareBlock + 9, 1) == 0) {
    struct flock others = {0};
    others.l_type = F_WRLCK;
    others.l_whence = SEEK_SET;
    others.l_start = kShareBlock;
    others.l_len = kShareBlockLength;
    if (fcntl(fd, F_OFD_GETLK, &others) == 0 && others.l_type == F_UNLCK &&
        (text = malloc((size_t)st.st_size + 1)) && read(fd, text, (size_t)st.st_size) == st.st_size) {
      *size = (size_t)st.st_size;
    } else {
      free(text);
      text = NULL;
    }
  }
  close(fd);
  return text;
}

int ProfileFloorCheckedRead(const char *lockFile, long long byte, const char *record, const char *path,
                            const char *section, const char *key, char *value, size_t valueSize) {
  const int lock = NameLock(lockFile, (off_t)byte);
  if (lock < 0) return 0;
  int found = 0;
  const int left = open(record, O_RDONLY | O_CLOEXEC);
  if (left >= 0) close(left);
  size_t size = 0, begin, end;
  char *text = left < 0 && errno == ENOENT ? ReadShared(path, O_RDONLY, &size) : NULL;
  if (text && (found = FindValue(text, size, section, key, &begin, &end)))
    CopyValue(text, begin, end, value, valueSize);
  free(text);
  close(lock);
  return found;
}

int ProfileFloorCheckedWrite(const char *lockFile, long long byte, const char *record, const char *folder,
                             const char *name, const char *section, const char *key, const char *value) {
  char path[4096], temporary[4096];
  if (snprintf(path, sizeof path, "%s/%s", folder, name) >= (int)sizeof path ||
      snprintf(temporary, sizeof temporary, "%s/.~floor.tmp", folder) >= (int)sizeof temporary)
    return 0;
  const int lock = NameLock(lockFile, (off_t)byte);
  if (lock < 0) return 0;
  int done = 0;
  const int left = open(record, O_RDONLY | O_CLOEXEC);
  if (left >= 0) close(left);
  const int writers = left < 0 && errno == ENOENT ? open(path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
  size_t size = 0, begin, end;
  char *text = writers >= 0 && RangeLock(writers, F_OFD_SETLK, F_WRLCK, 0, 1) == 0
                   ? ReadShared(path, O_RDWR | O_NOFOLLOW, &size)
                   : NULL;
  if (text && FindValue(text, size, section, key, &begin, &end))
    done = Replace(folder, path, temporary, text, size, begin, end, value, 1);
  free(text);
  if (writers >= 0) close(writers);
  close(lock);
  return done;
}
