// Runs one library job in a process of its own, for the whole-job comparisons of bench/run.sh against the
// tools a user would run instead. Names are Windows names (Z:\tmp\a.bin for /tmp/a.bin). Prints the
// job's result and the process's peak resident size, and exits 0 when the job reported success.
//
//   tavjob append SOURCE DESTINATION        AddFileToFile
//   tavjob netcopy SOURCE DESTINATION       NetworkCopyFile, CREATE_ALWAYS, FILE_BEGIN
//   tavjob crypt SOURCE DESTINATION         CryptFile
//   tavjob delete DIRECTORY PATTERN         DeleteFiles
//   tavjob mkfiles HOSTDIR COUNT            makes COUNT files of 100 bytes, f00000.dat on (set-up only)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32.h"
#include "tavutils.h"

namespace {

int Report(const char *job, long result, bool ok) {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%s result=%ld maxrss_kb=%ld\n", job, result, usage.ru_maxrss);
  return ok ? 0 : 1;
}

// A writable path buffer holding `text`, as the functions that edit their argument need.
struct PathBuffer {
  char text[256] = {};
  explicit PathBuffer(const char *from) { std::snprintf(text, sizeof text, "%s", from); }
};

int MakeFiles(const char *folder, int count) {
  char content[100];
  std::memset(content, 'x', sizeof content);
  for (int i = 0; i < count; ++i) {
    char name[4096];
    std::snprintf(name, sizeof name, "%s/f%05d.dat", folder, i);
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, content, sizeof content) != static_cast<ssize_t>(sizeof content)) return 1;
    close(fd);
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: tavjob append|netcopy|crypt|delete|mkfiles ARG1 ARG2\n");
    return 2;
  }
  const std::string job = argv[1];
  if (job == "append") {
    const int result = AddFileToFile(argv[2], argv[3]);
    return Report("append", result, result == 0);
  }
  if (job == "netcopy") {
    const bool result = NetworkCopyFile(argv[2], argv[3], win::CREATE_ALWAYS, win::FILE_BEGIN);
    return Report("netcopy", result, result);
  }
  if (job == "crypt") {
    PathBuffer source(argv[2]);
    const int result = CryptFile(source.text, argv[3]);
    return Report("crypt", result, result == 0);
  }
  if (job == "delete") {
    PathBuffer directory(argv[2]);
    const int result = DeleteFiles(directory.text, argv[3]);
    return Report("delete", result, result == 0);
  }
  if (job == "mkfiles") return MakeFiles(argv[2], std::atoi(argv[3]));
  std::fprintf(stderr, "tavjob: unknown job %s\n", job.c_str());
  return 2;
}
