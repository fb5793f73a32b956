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
 * Both expect lines that end in CR LF and a key that is present, which is the benchmark's file. */
#include <fcntl.h>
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

int ProfileFloorRead(const char *path, const char *section, const char *key, char *value, size_t valueSize) {
  size_t size = 0, begin, end;
  char *text = ReadWhole(path, &size);
  if (!text) return 0;
  const int found = FindValue(text, size, section, key, &begin, &end);
  if (found) {
    size_t length = end - begin < valueSize - 1 ? end - begin : valueSize - 1;
    memcpy(value, text + begin, length);
    value[length] = '\0';
  }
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
  int done = 0;
  if (FindValue(text, size, section, key, &begin, &end)) {
    const size_t length = strlen(value), total = begin + length + (size - end);
    char *out = malloc(total);
    int fd = out ? open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644) : -1;
    if (fd >= 0) {
      memcpy(out, text, begin);
      memcpy(out + begin, value, length);
      memcpy(out + begin + length, text + end, size - end);
      done = write(fd, out, total) == (ssize_t)total && fsync(fd) == 0;
      done = close(fd) == 0 && done && rename(temporary, path) == 0;
      if (!done) unlink(temporary);
    }
    int dir = done ? open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    done = dir >= 0 && fsync(dir) == 0;
    if (dir >= 0) close(dir);
    free(out);
  }
  free(text);
  return done;
}
