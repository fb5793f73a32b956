/* The least a copy done the library's way (its block sizes, its buffers) can cost, in plain C on host
 * descriptors with nothing of the library or its layer: bench/files_vs_tools.sh measures it against the same tools as the library's
 * functions, so a ratio that misses its goal can be told apart from a cost that the way itself carries.
 *
 *   copy_floor blocks SOURCE DESTINATION [BLOCK]
 *                                          appends SOURCE, both opened for reading and writing, to
 *                                          DESTINATION opened to append, in blocks of 60000 bytes (or
 *                                          BLOCK): the source's length once, the destination's end once,
 *                                          then one read and one write per block (AddFileToFile's job)
 *   copy_floor scramble SOURCE DESTINATION creates or empties DESTINATION and writes SOURCE into it with
 *                                          every byte combined with the scramble key, in pieces of
 *                                          256 KiB (CryptFile's job)
 *   copy_floor whole SOURCE DESTINATION    creates or empties DESTINATION, reads all of SOURCE into one
 *                                          new heap buffer of its size, writes it (NetworkCopyFile's)
 * Exits 0 when every byte was moved. */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kBlockSize = 60000, kPiece = 1 << 20, kScramblePiece = 256 * 1024, kScrambleKey = 0xA5 };

static int blocks(const char *source, const char *destination, size_t blockSize) {
  int from = open(source, O_RDWR), to = open(destination, O_RDWR | O_APPEND);
  struct stat st;
  if (from < 0 || to < 0 || fstat(from, &st) != 0 || lseek(to, 0, SEEK_END) < 0) return 1;
  char *block = malloc(blockSize);
  if (!block) return 1;
  for (off_t at = 0; at < st.st_size; at += (off_t)blockSize) {
    size_t count = st.st_size - at < (off_t)blockSize ? (size_t)(st.st_size - at) : blockSize;
    if (read(from, block, count) != (ssize_t)count || write(to, block, count) != (ssize_t)count) return 1;
  }
  free(block);
  close(to);
  close(from);
  return 0;
}

static int scramble(const char *source, const char *destination) {
  int from = open(source, O_RDONLY), to = open(destination, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (from < 0 || to < 0) return 1;
  unsigned char *piece = malloc(kScramblePiece);
  if (!piece) return 1;
  for (;;) {
    ssize_t got = read(from, piece, kScramblePiece);
    if (got < 0) return 1;
    if (got == 0) break;
    /* Eight bytes at a time where it can, as the library does. */
    const uint64_t wide = 0x0101010101010101ull * kScrambleKey;
    ssize_t i = 0;
    for (; i + 8 <= got; i += 8) {
      uint64_t word;
      memcpy(&word, piece + i, 8);
      word ^= wide;
      memcpy(piece + i, &word, 8);
    }
    for (; i < got; ++i) piece[i] ^= kScrambleKey;
    if (write(to, piece, (size_t)got) != got) return 1;
  }
  free(piece);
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
  if (argc == 4 && strcmp(argv[1], "scramble") == 0) return scramble(argv[2], argv[3]);
  fprintf(stderr, "usage: copy_floor blocks SOURCE DESTINATION [BLOCK] | whole|scramble SOURCE DESTINATION\n");
  return 2;
}
