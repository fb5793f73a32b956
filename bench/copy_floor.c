/* The least a copy done the described way can cost, in plain C on host descriptors with nothing of the
 * library or its layer: bench/files_vs_tools.sh measures it against the same tools as the library's
 * functions, so a ratio that misses its goal can be told apart from a cost that the way itself carries.
 *
 *   copy_floor blocks SOURCE DESTINATION [BLOCK]
 *                                          appends SOURCE to DESTINATION in blocks of 60000 bytes (or
 *                                          BLOCK): for each block, position the source, read, position
 *                                          the destination at its end, write (AddFileToFile's steps)
 *   copy_floor whole SOURCE DESTINATION    creates or empties DESTINATION, reads all of SOURCE into one
 *                                          new heap buffer of its size, writes it (NetworkCopyFile's)
 * Exits 0 when every byte was moved. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kBlockSize = 60000, kPiece = 1 << 20 };

static int blocks(const char *source, const char *destination, size_t blockSize) {
  int from = open(source, O_RDWR), to = open(destination, O_RDWR);
  struct stat st;
  if (from < 0 || to < 0 || fstat(from, &st) != 0) return 1;
  char *block = malloc(blockSize);
  if (!block) return 1;
  for (off_t at = 0; at < st.st_size; at += (off_t)blockSize) {
    size_t count = st.st_size - at < (off_t)blockSize ? (size_t)(st.st_size - at) : blockSize;
    if (lseek(from, at, SEEK_SET) != at || read(from, block, count) != (ssize_t)count) return 1;
    if (lseek(to, 0, SEEK_END) < 0 || write(to, block, count) != (ssize_t)count) return 1;
  }
  free(block);
  close(to);
  close(from);
  return 0;
}

/* Big counts go in pieces of a megabyte, as the layer moves them. */
static int whole(const char *source, const char *destination) {
  int from = open(source, O_RDONLY), to = open(destination, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  struct stat st;
  if (from < 0 || to < 0 || fstat(from, &st) != 0) return 1;
  size_t size = (size_t)st.st_size;
  char *copy = malloc(size ? size : 1);
  if (!copy) return 1;
  for (size_t done = 0; done < size;) {
    ssize_t got = read(from, copy + done, size - done < kPiece ? size - done : kPiece);
    if (got <= 0) return 1;
    done += (size_t)got;
  }
  for (size_t done = 0; done < size;) {
    ssize_t put = write(to, copy + done, size - done < kPiece ? size - done : kPiece);
    if (put <= 0) return 1;
    done += (size_t)put;
  }
  free(copy);
  close(to);
  close(from);
  return 0;
}

int main(int argc, char **argv) {
  if ((argc == 4 || argc == 5) && strcmp(argv[1], "blocks") == 0) {
    long size = argc == 5 ? strtol(argv[4], NULL, 10) : kBlockSize;
    return size > 0 ? blocks(argv[2], argv[3], (size_t)size) : 2;
  }
  if (argc == 4 && strcmp(argv[1], "whole") == 0) return whole(argv[2], argv[3]);
  fprintf(stderr, "usage: copy_floor blocks SOURCE DESTINATION [BLOCK] | whole SOURCE DESTINATION\n");
  return 2;
}
