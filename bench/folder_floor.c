/* The least the folder jobs can cost, in plain C on host paths with nothing of the library or its layer:
 * bench/files_vs_tools.sh and bench/dirtree_vs_find.sh set it beside the library's jobs and the tools a
 * user runs instead, with the same result on disk.
 *
 *   folder_floor delete FOLDER PATTERN     deletes the files of FOLDER whose names match PATTERN (case
 *                                          ignored), each one emptied first when it holds bytes and may
 *                                          be written, except the last one (DeleteFiles's job)
 *   folder_floor delete-checked FOLDER PATTERN
 *                                          the same, with the checks the platform makes at each open
 *                                          and deletion: the opened file's status before it is emptied,
 *                                          the file's status before it is deleted, and at both the share
 *                                          record every open keeps between processes (a read lock on one
 *                                          byte, taken on a read-only open of a file opened to write
 *                                          only, and a test of the range of the others' records)
 *   folder_floor delete-named FOLDER PATTERN
 *                                          the same checks, with each emptying and deletion naming its
 *                                          file by its whole path from FOLDER (the host path through the
 *                                          drive's link, as the platform resolves a Windows name), as calls
 *                                          that each take a file's name must: only the listing works in
 *                                          the folder it holds open
 *   folder_floor tree HOSTROOT ROOT LISTS PATTERN
 *                                          lists the tree below the host folder HOSTROOT, whose Windows
 *                                          name is ROOT, into LISTS/dirs.inf and LISTS/files.inf byte for
 *                                          byte as GetDirTree does: two searches per folder (its folders
 *                                          breadth-first, its matching files), the queue of folders kept
 *                                          in the directory list and read back from it, each folder's
 *                                          entries in the order names sort with case ignored, lines
 *                                          ending in CR LF; links are neither listed nor walked
 *   folder_floor tree-described HOSTROOT ROOT LISTS PATTERN
 *                                          the same, with the status of every entry each search
 *                                          delivers taken as the platform's search reports it (its
 *                                          attributes, size and times): every entry of a folder's first
 *                                          search, ".." among them ("." is the folder the search
 *                                          opened), and each matching file
 * Exits 0 when the job was done. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kPath = 4096 };

/* The names of one folder: one block of text and an index into it. */
struct Names {
  char *text;
  size_t used, capacity;
  size_t *at;
  size_t count, slots;
};

static int Add(struct Names *n, const char *name) {
  size_t length = strlen(name) + 1;
  if (n->used + length > n->capacity) {
    n->capacity = (n->used + length) * 2;
    if (!(n->text = realloc(n->text, n->capacity))) return 0;
  }
  if (n->count == n->slots) {
    n->slots = n->slots ? n->slots * 2 : 64;
    if (!(n->at = realloc(n->at, n->slots * sizeof *n->at))) return 0;
  }
  memcpy(n->text + n->used, name, length);
  n->at[n->count++] = n->used;
  n->used += length;
  return 1;
}

static const char *sorted_text;

/* Case ignored (ASCII letters to lower case), then bytes: the order the platform's search delivers. */
static int ByFoldedName(const void *a, const void *b) {
  const unsigned char *x = (const unsigned char *)sorted_text + *(const size_t *)a;
  const unsigned char *y = (const unsigned char *)sorted_text + *(const size_t *)b;
  for (size_t i = 0;; ++i) {
    unsigned fx = x[i] >= 'A' && x[i] <= 'Z' ? x[i] + 32u : x[i];
    unsigned fy = y[i] >= 'A' && y[i] <= 'Z' ? y[i] + 32u : y[i];
    if (fx != fy) return fx < fy ? -1 : 1;
    if (!x[i]) break;
  }
  return strcmp((const char *)x, (const char *)y);
}

static void Sort(struct Names *n) {
  sorted_text = n->text;
  qsort(n->at, n->count, sizeof *n->at, ByFoldedName);
}

enum Kind { kFile, kFolder, kOther };

static enum Kind KindOf(int folder, const struct dirent *e) {
  if (e->d_type == DT_REG) return kFile;
  if (e->d_type == DT_DIR) return kFolder;
  if (e->d_type != DT_UNKNOWN) return kOther;
  struct stat st;
  if (fstatat(folder, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return kOther;
  return S_ISDIR(st.st_mode) ? kFolder : S_ISLNK(st.st_mode) ? kOther : kFile;
}

/* Whether each delivered entry's status is taken, as the platform's search reports it. */
static int described;

/* One search of a folder: its folders (folders != 0) or its files that match pattern, sorted. */
static int Search(const char *host, int folders, const char *pattern, struct Names *n) {
  n->used = n->count = 0;
  DIR *d = opendir(host);
  if (!d) return 0;
  for (const struct dirent *e; (e = readdir(d));) {
    struct stat st;
    const int dot = !strcmp(e->d_name, ".") || !strcmp(e->d_name, "..");
    /* "." is the folder itself, whose status the open of the folder has taken already. */
    if (described && folders && strcmp(e->d_name, ".") != 0) fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW);
    if (dot) continue;
    enum Kind kind = KindOf(dirfd(d), e);
    if (folders ? kind != kFolder : kind != kFile || fnmatch(pattern, e->d_name, FNM_CASEFOLD) != 0) continue;
    if (described && !folders) fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW);
    if (!Add(n, e->d_name)) return closedir(d), 0;
  }
  closedir(d);
  Sort(n);
  return 1;
}

/* The host path of a Windows name below root: hostRoot and the rest, backslashes as slashes. */
static void HostOf(const char *name, size_t rootLength, const char *hostRoot, char *host) {
  snprintf(host, kPath, "%s/%s", hostRoot, name + rootLength);
  for (char *c = host; *c; ++c)
    if (*c == '\\') *c = '/';
}

static void WriteEntries(FILE *list, const char *folder, const struct Names *n) {
  for (size_t i = 0; i < n->count; ++i) fprintf(list, "%s\\%s\r\n", folder, n->text + n->at[i]);
}

static int Tree(const char *hostRoot, const char *root, const char *lists, const char *pattern) {
  char dirsPath[kPath], filesPath[kPath], host[kPath], line[kPath];
  snprintf(dirsPath, sizeof dirsPath, "%s/dirs.inf", lists);
  snprintf(filesPath, sizeof filesPath, "%s/files.inf", lists);
  FILE *files = fopen(filesPath, "wb"), *dirs = fopen(dirsPath, "wb");
  if (!files || !dirs) return 1;
  const size_t rootLength = strlen(root);
  struct Names n = {0};
  if (Search(hostRoot, 0, pattern, &n)) WriteEntries(files, root, &n);
  /* Discovery: each folder's folders are appended to the list, which is read back line by line. */
  FILE *queue = NULL;
  size_t written = 0, visited = 0;
  if (Search(hostRoot, 1, NULL, &n)) WriteEntries(dirs, root, &n);
  written += n.count;
  fflush(dirs);
  if (!(queue = fopen(dirsPath, "rb"))) return 1;
  while (visited < written && fgets(line, sizeof line, queue)) {
    ++visited;
    line[strcspn(line, "\r\n")] = '\0';
    HostOf(line, rootLength, hostRoot, host);
    if (Search(host, 1, NULL, &n)) WriteEntries(dirs, line, &n);
    written += n.count;
    fflush(dirs);
  }
  /* Listing: the files of each folder, in the order of the list. */
  rewind(queue);
  for (size_t i = 0; i < written && fgets(line, sizeof line, queue); ++i) {
    line[strcspn(line, "\r\n")] = '\0';
    HostOf(line, rootLength, hostRoot, host);
    if (Search(host, 0, pattern, &n)) WriteEntries(files, line, &n);
  }
  fclose(queue);
  free(n.text);
  free(n.at);
  return fclose(dirs) != 0 || fclose(files) != 0;
}

/* The share record of an open: a read lock on one byte near the end of the offsets, and a test of the
 * range where other opens' records lie. */
static void ShareRecord(int fd) {
  const off_t records = INT64_MAX - 255;
  struct flock record = {.l_type = F_RDLCK, .l_whence = SEEK_SET, .l_start = records + 9, .l_len = 1};
  fcntl(fd, F_OFD_SETLK, &record);
  struct flock others = {.l_type = F_WRLCK, .l_whence = SEEK_SET, .l_start = records, .l_len = 64};
  fcntl(fd, F_OFD_GETLK, &others);
}

static void EmptyChecked(int at, const char *name) {
  int fd = openat(at, name, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  char self[64];
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  int reader = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) &&
      (reader = open(self, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) >= 0) {
    ShareRecord(reader);
    if (ftruncate(fd, 0) != 0) perror("ftruncate");
  }
  if (reader >= 0) close(reader);
  close(fd);
}

static void DeleteChecked(int at, const char *name) {
  struct stat st;
  if (fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) return;
  int fd = openat(at, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (fstat(fd, &st) == 0) ShareRecord(fd);
  unlinkat(at, name, 0);
  close(fd);
}

/* What the checked steps name a match by: its name in the folder held open, or its whole path. */
static int named;
static char whole[4096];
static const char *Named(const char *folder, const char *name, int *at) {
  if (!named) return name;
  snprintf(whole, sizeof whole, "%s/%s", folder, name);
  *at = AT_FDCWD;
  return whole;
}

static void EmptyAndDelete(int at, const char *folder, const char *name, int empties) {
  const char *step = Named(folder, name, &at);
  if (empties) EmptyChecked(at, step);
  DeleteChecked(at, step);
}

/* Each match is emptied and deleted one step behind the search, the last only deleted. */
static int Delete(const char *folder, const char *pattern, int checked) {
  DIR *d = opendir(folder);
  if (!d) return 1;
  const int at = dirfd(d);
  char current[256] = "";
  int currentEmpties = 0;
  for (const struct dirent *e; (e = readdir(d));) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    if (fnmatch(pattern, e->d_name, FNM_CASEFOLD) != 0) continue;
    struct stat st;
    if (fstatat(at, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (current[0] && checked) {
      EmptyAndDelete(at, folder, current, currentEmpties);
    } else if (current[0]) {
      if (currentEmpties) {
        int fd = openat(at, current, O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd >= 0) close(fd);
      }
      unlinkat(at, current, 0);
    }
    snprintf(current, sizeof current, "%s", e->d_name);
    currentEmpties = S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) && st.st_size > 0;
  }
  if (current[0] && checked)
    EmptyAndDelete(at, folder, current, 0);
  else if (current[0])
    unlinkat(at, current, 0);
  closedir(d);
  return 0;
}

int main(int argc, char **argv) {
  if (argc == 4 && strcmp(argv[1], "delete") == 0) return Delete(argv[2], argv[3], 0);
  if (argc == 4 && strcmp(argv[1], "delete-checked") == 0) return Delete(argv[2], argv[3], 1);
  if (argc == 4 && strcmp(argv[1], "delete-named") == 0) {
    named = 1;
    return Delete(argv[2], argv[3], 1);
  }
  if (argc == 6 && strcmp(argv[1], "tree") == 0) return Tree(argv[2], argv[3], argv[4], argv[5]);
  if (argc == 6 && strcmp(argv[1], "tree-described") == 0) {
    described = 1;
    return Tree(argv[2], argv[3], argv[4], argv[5]);
  }
  fprintf(stderr, "usage: folder_floor delete|delete-checked|delete-named FOLDER PATTERN | tree|tree-described HOSTROOT ROOT "
                  "LISTS PATTERN\n");
  return 2;
}
