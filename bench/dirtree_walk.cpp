// Lists a tree with GetDirTree, as a user's program would: dirtree_walk ROOT LISTDIR PATTERN (Windows names).
#include <cstdio>
#include <cstring>

#include "tavutils.h"

int main(int argc, char **argv) {
  if (argc != 4 || std::strlen(argv[1]) >= TAVUTILS_PATH_SIZE) {
    std::fprintf(stderr, "usage: dirtree_walk ROOT LISTDIR PATTERN\n");
    return 2;
  }
  char root[TAVUTILS_PATH_SIZE];
  std::strcpy(root, argv[1]);
  return GetDirTree(root, argv[2], argv[3]);
}
