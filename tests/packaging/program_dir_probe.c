/* Prints what the library reports for the running program, its directory and its file name, opens its
 * help page and writes one line to its log. */
#include <stdio.h>
#include <tavutils.h>

int main(void) {
  char directory[TAVUTILS_PATH_SIZE];
  char name[TAVUTILS_PATH_SIZE];
  if (GetAppPath(directory) != 0 || !GetModuleName(name)) return 1;
  printf("%s\n%s\n", directory, name);
  fflush(stdout);
  ShowHtmlHelp("");
  return WriteLog("probe ran") == 0 ? 0 : 2;
}
