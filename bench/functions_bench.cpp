// In-process costs of the library and its platform layer, with Google Benchmark: path-string editing,
// name resolution with an exact and a case-differing name, opening a file by its Windows name against
// open(2) of the host path, the profile engine on files of 100 and 1,000 keys, and the printer status
// query (description read, packing and classification) against the in-memory spooler. Each family has a
// row per size, so the way a cost grows shows next to the cost itself.
//
// Run: build/bench/tavutils_bench [--benchmark_filter=REGEX] [--benchmark_min_time=SECONDS]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "names/names.h"
#include "platform/win32.h"
#include "support/memory_spooler.h"
#include "support/sandbox.h"
#include "tavutils.h"

namespace {

// One sandbox for the whole run: drive D holds Data\Sub\report.txt, and for the name benchmarks a folder
// Data\SubN per size N that holds report.txt beside N other files.
struct Tree {
  tavtest::Sandbox sandbox;
  std::string data;
  Tree() {
    data = sandbox.MakeDir("d");
    sandbox.MapDrive('d', data);
    sandbox.WriteFile(data + "/Data/Sub/report.txt", "report\n");
  }
  // Makes Data\SubN (once) and returns the Windows name of its report.txt.
  std::string Folder(int count) {
    const std::string folder = data + "/Data/Sub" + std::to_string(count);
    if (access((folder + "/report.txt").c_str(), F_OK) != 0) {
      sandbox.WriteFile(folder + "/report.txt", "report\n");
      for (int i = 0; i < count; ++i) sandbox.WriteFile(folder + "/other" + std::to_string(i), "");
    }
    return "D:\\Data\\Sub" + std::to_string(count) + "\\report.txt";
  }
};

Tree &SharedTree() {
  static Tree *tree = new Tree;  // kept to the end: the benchmarks run after main's set-up
  return *tree;
}

// A path of `length` bytes made of components of 9 letters, ending in a file name with an extension.
std::string LongPath(std::size_t length) {
  std::string path = "D:";
  while (path.size() + 20 < length) path += "\\component";
  path += "\\report.final.exe";
  return path;
}

// ---- path strings

void BM_ChangeExtension(benchmark::State &state) {
  const std::string path = LongPath(static_cast<std::size_t>(state.range(0)));
  char buffer[256];
  for (auto _ : state) {
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    ChangeExtension(buffer, "log");
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_ChangeExtension)->Arg(24)->Arg(240);

void BM_ClearExtension(benchmark::State &state) {
  const std::string path = LongPath(static_cast<std::size_t>(state.range(0)));
  char buffer[256];
  for (auto _ : state) {
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    ClearExtension(buffer);
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_ClearExtension)->Arg(24)->Arg(240);

void BM_CutFileName(benchmark::State &state) {
  const std::string path = LongPath(static_cast<std::size_t>(state.range(0)));
  char name[256];
  for (auto _ : state) {
    CutFileName(path.c_str(), name);
    benchmark::DoNotOptimize(name);
  }
}
BENCHMARK(BM_CutFileName)->Arg(24)->Arg(240);

void BM_ClearFileName(benchmark::State &state) {
  const std::string path = LongPath(static_cast<std::size_t>(state.range(0)));
  char buffer[256];
  for (auto _ : state) {
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    ClearFileName(buffer);
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_ClearFileName)->Arg(24)->Arg(240);

// ---- names: the argument is the number of other files in the folder that holds the file

void BM_ResolveExactName(benchmark::State &state) {
  const std::string name = SharedTree().Folder(static_cast<int>(state.range(0)));
  std::string host;
  for (auto _ : state) {
    if (win::posix::ResolveName(name.c_str(), &host) != 0) state.SkipWithError("not resolved");
    benchmark::DoNotOptimize(host);
  }
}
BENCHMARK(BM_ResolveExactName)->Arg(100)->Arg(1000);

// The same name in another case: each component is looked for among the entries of its folder.
void BM_ResolveCaseDifferingName(benchmark::State &state) {
  std::string name = SharedTree().Folder(static_cast<int>(state.range(0)));
  for (char &c : name) c = static_cast<char>(c == 'r' ? 'R' : c == 'D' ? 'd' : c == 'S' ? 's' : c);
  std::string host;
  for (auto _ : state) {
    if (win::posix::ResolveName(name.c_str(), &host) != 0) state.SkipWithError("not resolved");
    benchmark::DoNotOptimize(host);
  }
}
BENCHMARK(BM_ResolveCaseDifferingName)->Arg(100)->Arg(1000);

// Opening by the exact-case Windows name, as the library opens a file, against the host's own open of the
// path it resolves to.
void BM_OpenWindowsName(benchmark::State &state) {
  SharedTree();
  for (auto _ : state) {
    win::HANDLE file = win::CreateFileA("D:\\Data\\Sub\\report.txt", win::GENERIC_READ, win::FILE_SHARE_READ,
                                        nullptr, win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == win::INVALID_HANDLE_VALUE) state.SkipWithError("not opened");
    win::CloseHandle(file);
  }
}
BENCHMARK(BM_OpenWindowsName);

void BM_OpenHostPath(benchmark::State &state) {
  const std::string host = SharedTree().data + "/Data/Sub/report.txt";
  for (auto _ : state) {
    const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) state.SkipWithError("not opened");
    close(fd);
  }
}
BENCHMARK(BM_OpenHostPath);

// The same open through the drive's link in the prefix: what the layer's open costs at the least.
void BM_OpenThroughDriveLink(benchmark::State &state) {
  const std::string host = SharedTree().sandbox.Prefix() + "/dosdevices/d:/Data/Sub/report.txt";
  for (auto _ : state) {
    const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) state.SkipWithError("not opened");
    close(fd);
  }
}
BENCHMARK(BM_OpenThroughDriveLink);

// The same open and the one further step the layer's open takes before it admits a file: the question
// whether it is a folder (a copy of nothing from the descriptor to itself, which the host refuses for a
// folder as such). What the layer's open costs at the least.
void BM_OpenThroughDriveLinkAndFolderCheck(benchmark::State &state) {
  const std::string host = SharedTree().sandbox.Prefix() + "/dosdevices/d:/Data/Sub/report.txt";
  for (auto _ : state) {
    const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) state.SkipWithError("not opened");
    benchmark::DoNotOptimize(copy_file_range(fd, nullptr, fd, nullptr, 0, 0));
    close(fd);
  }
}
BENCHMARK(BM_OpenThroughDriveLinkAndFolderCheck);

// The same open, its status, and the share record every open keeps between processes: a read lock on
// one byte of the open's access and sharing, and a test of the range where other opens' records lie,
// both open-file-description locks near the end of the offsets (the close drops them). What the
// layer's open with share modes that hold between processes costs at the least.
void BM_OpenThroughDriveLinkWithShareRecord(benchmark::State &state) {
  const std::string host = SharedTree().sandbox.Prefix() + "/dosdevices/d:/Data/Sub/report.txt";
  constexpr off_t kRecords = INT64_MAX - 255;
  for (auto _ : state) {
    const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) state.SkipWithError("not opened");
    struct stat st;
    benchmark::DoNotOptimize(fstat(fd, &st));
    struct flock record = {};
    record.l_type = F_RDLCK;
    record.l_whence = SEEK_SET;
    record.l_start = kRecords + 9;
    record.l_len = 1;
    benchmark::DoNotOptimize(fcntl(fd, F_OFD_SETLK, &record));
    struct flock others = {};
    others.l_type = F_WRLCK;
    others.l_whence = SEEK_SET;
    others.l_start = kRecords;
    others.l_len = 64;
    benchmark::DoNotOptimize(fcntl(fd, F_OFD_GETLK, &others));
    close(fd);
  }
}
BENCHMARK(BM_OpenThroughDriveLinkWithShareRecord);

// ---- profile engine: a file of range(0) keys in sections of 10, read at its last key and written there

std::string ProfileFile(int keys) {
  const std::string name = "D:\\profile" + std::to_string(keys) + ".ini";
  std::string content;
  for (int i = 0; i < keys; ++i) {
    if (i % 10 == 0) content += "[section" + std::to_string(i / 10) + "]\r\n";
    content += "key" + std::to_string(i) + "=value number " + std::to_string(i) + "\r\n";
  }
  SharedTree().sandbox.WriteFile(SharedTree().data + "/profile" + std::to_string(keys) + ".ini", content);
  return name;
}

void BM_ProfileReadLastKey(benchmark::State &state) {
  const int keys = static_cast<int>(state.range(0));
  const std::string file = ProfileFile(keys);
  const std::string section = "section" + std::to_string((keys - 1) / 10);
  const std::string key = "key" + std::to_string(keys - 1);
  char value[255];
  for (auto _ : state) {
    win::GetPrivateProfileStringA(section.c_str(), key.c_str(), "", value, sizeof value, file.c_str());
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ProfileReadLastKey)->Arg(100)->Arg(1000);

void BM_ProfileWriteLastKey(benchmark::State &state) {
  const int keys = static_cast<int>(state.range(0));
  const std::string file = ProfileFile(keys);
  const std::string section = "section" + std::to_string((keys - 1) / 10);
  const std::string key = "key" + std::to_string(keys - 1);
  int round = 0;
  for (auto _ : state) {
    const std::string value = std::to_string(++round % 2);
    win::WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str());
  }
}
BENCHMARK(BM_ProfileWriteLastKey)->Arg(100)->Arg(1000);

// ---- the library's profile calls on a file of 1,000 keys in the Windows directory, used in place, with
// the argument's count of other files beside it: what a call costs should not grow with them.

// Puts `others` files beside app.ini in the Windows directory (never fewer than a run before left) and
// returns the bare name the library takes for app.ini there.
const char *ProfileInWindowsDirectory(int others) {
  static bool written = false;
  const std::string windows = SharedTree().sandbox.Prefix() + "/drive_c/WINDOWS/";
  if (!written) {
    std::string content;
    for (int i = 0; i < 1000; ++i) {
      if (i % 10 == 0) content += "[section" + std::to_string(i / 10) + "]\r\n";
      content += "key" + std::to_string(i) + "=value number " + std::to_string(i) + "\r\n";
    }
    SharedTree().sandbox.WriteFile(windows + "app.ini", content);
    written = true;
  }
  for (int i = 0; i < others; ++i) {
    const std::string other = windows + "other" + std::to_string(i) + ".ini";
    if (access(other.c_str(), F_OK) != 0) close(open(other.c_str(), O_WRONLY | O_CREAT, 0644));
  }
  return "app.ini";
}

void BM_LibraryProfileReadInPlace(benchmark::State &state) {
  const char *bare = ProfileInWindowsDirectory(static_cast<int>(state.range(0)));
  char file[TAVUTILS_PATH_SIZE], value[TAVUTILS_PATH_SIZE];
  for (auto _ : state) {
    std::strcpy(file, bare);
    GetUserProfile("section99", "key999", value, "", file);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_LibraryProfileReadInPlace)->Arg(3)->Arg(10003);

void BM_LibraryProfileWriteInPlace(benchmark::State &state) {
  const char *bare = ProfileInWindowsDirectory(static_cast<int>(state.range(0)));
  char file[TAVUTILS_PATH_SIZE];
  int round = 0;
  for (auto _ : state) {
    std::strcpy(file, bare);
    WriteUserProfile("section99", "key999", ++round % 2 ? "a" : "b", file);
  }
}
BENCHMARK(BM_LibraryProfileWriteInPlace)->Arg(3)->Arg(10003);

// ---- the floors of the two calls above (bench/profile_floor.c): the same file through the drive link,
// read and replaced in plain C. Each checks first that it gives what the library gives.

extern "C" int ProfileFloorRead(const char *path, const char *section, const char *key, char *value,
                                std::size_t valueSize);
extern "C" int ProfileFloorWrite(const char *folder, const char *name, const char *section, const char *key,
                                 const char *value);

std::string WindowsFolderThroughDriveLink() { return SharedTree().sandbox.Prefix() + "/dosdevices/c:/WINDOWS"; }

std::string Bytes(const std::string &path) {
  std::string bytes;
  if (FILE *f = std::fopen(path.c_str(), "rb")) {
    char block[65536];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) bytes.append(block, n);
    std::fclose(f);
  }
  return bytes;
}

void BM_ProfileFloorRead(benchmark::State &state) {
  const char *bare = ProfileInWindowsDirectory(3);
  const std::string path = WindowsFolderThroughDriveLink() + "/" + bare;
  char file[TAVUTILS_PATH_SIZE], ours[TAVUTILS_PATH_SIZE] = "", value[TAVUTILS_PATH_SIZE] = "";
  std::strcpy(file, bare);
  GetUserProfile("section99", "key999", ours, "", file);
  if (!ProfileFloorRead(path.c_str(), "section99", "key999", value, sizeof value) || std::strcmp(ours, value) != 0)
    state.SkipWithError("the floor reads another value");
  for (auto _ : state) {
    ProfileFloorRead(path.c_str(), "section99", "key999", value, sizeof value);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ProfileFloorRead);

void BM_ProfileFloorWrite(benchmark::State &state) {
  const char *bare = ProfileInWindowsDirectory(3);
  const std::string folder = WindowsFolderThroughDriveLink(), path = folder + "/" + bare;
  char file[TAVUTILS_PATH_SIZE];
  for (const char *value : {"a", "b"}) {
    std::strcpy(file, bare);
    WriteUserProfile("section99", "key999", value == std::string("a") ? "b" : "a", file);
    std::strcpy(file, bare);
    WriteUserProfile("section99", "key999", value, file);
    const std::string ours = Bytes(path);
    std::strcpy(file, bare);
    WriteUserProfile("section99", "key999", value == std::string("a") ? "b" : "a", file);
    if (!ProfileFloorWrite(folder.c_str(), bare, "section99", "key999", value) || Bytes(path) != ours) {
      state.SkipWithError("the floor writes other bytes");
      return;
    }
  }
  int round = 0;
  for (auto _ : state) ProfileFloorWrite(folder.c_str(), bare, "section99", "key999", ++round % 2 ? "a" : "b");
}
BENCHMARK(BM_ProfileFloorWrite);

// The same two calls with the steps every call of the library takes and nothing more (bench/profile_floor.c):
// the bare name's lock in a lock file of the prefix, the look for a working copy's record, the share record
// of each open, and for a write the writers' lock and the temporary's.
extern "C" int ProfileFloorCheckedRead(const char *lockFile, long long byte, const char *record, const char *path,
                                       const char *section, const char *key, char *value, std::size_t valueSize);
extern "C" int ProfileFloorCheckedWrite(const char *lockFile, long long byte, const char *record,
                                        const char *folder, const char *name, const char *section,
                                        const char *key, const char *value);

// A lock file of the floors' own beside the layer's, in the prefix's lock folder.
std::string FloorLockFile() {
  const std::string folder = SharedTree().sandbox.Prefix() + "/locks", file = folder + "/floor";
  mkdir(folder.c_str(), 0700);
  close(open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  return file;
}
constexpr long long kFloorLockByte = 0x123456789abcLL;

void BM_ProfileFloorCheckedRead(benchmark::State &state) {
  const char *bare = ProfileInWindowsDirectory(3);
  const std::string folder = WindowsFolderThroughDriveLink(), path = folder + "/" + bare,
                    record = path + ".tavutils-working", lock = FloorLockFile();
  char file[TAVUTILS_PATH_SIZE], ours[TAVUTILS_PATH_SIZE] = "", value[TAVUTILS_PATH_SIZE] = "";
  std::strcpy(file, bare);
  GetUserProfile("section99", "key999", ours, "", file);
  if (!ProfileFloorCheckedRead(lock.c_str(), kFloorLockByte, record.c_str(), path.c_str(), "section99", "key999",
                               value, sizeof value) ||
      std::strcmp(ours, value) != 0)
    state.SkipWithError("the floor reads another value");
  for (auto _ : state) {
    ProfileFloorCheckedRead(lock.c_str(), kFloorLockByte, record.c_str(), path.c_str(), "section99", "key999",
                            value, sizeof value);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ProfileFloorCheckedRead);

void BM_ProfileFloorCheckedWrite(benchmark::State &state) {
  const char *bare = ProfileInWindowsDirectory(3);
  const std::string folder = WindowsFolderThroughDriveLink(), path = folder + "/" + bare,
                    record = path + ".tavutils-working", lock = FloorLockFile();
  char file[TAVUTILS_PATH_SIZE];
  for (const char *value : {"a", "b"}) {
    const char *other = value == std::string("a") ? "b" : "a";
    std::strcpy(file, bare);
    WriteUserProfile("section99", "key999", other, file);
    std::strcpy(file, bare);
    WriteUserProfile("section99", "key999", value, file);
    const std::string ours = Bytes(path);
    std::strcpy(file, bare);
    WriteUserProfile("section99", "key999", other, file);
    if (!ProfileFloorCheckedWrite(lock.c_str(), kFloorLockByte, record.c_str(), folder.c_str(), bare, "section99",
                                  "key999", value) ||
        Bytes(path) != ours) {
      state.SkipWithError("the floor writes other bytes");
      return;
    }
  }
  int round = 0;
  for (auto _ : state)
    ProfileFloorCheckedWrite(lock.c_str(), kFloorLockByte, record.c_str(), folder.c_str(), bare, "section99",
                             "key999", ++round % 2 ? "a" : "b");
}
BENCHMARK(BM_ProfileFloorCheckedWrite);

// ---- printer status: open, level-2 read packed into the 10000-byte buffer, close, classification. The
// argument is the length of the printer's comment, which the packing copies.

void BM_PrinterStatus(benchmark::State &state) {
  tavtest::ScopedMemorySpooler spooler;
  spooler->Add("bench", win::PRINTER_STATUS_PAUSED).description.comment =
      std::string(static_cast<std::size_t>(state.range(0)), 'c');
  for (auto _ : state) {
    if (GetPrinterStatus("bench") != 1) state.SkipWithError("not paused");
  }
}
BENCHMARK(BM_PrinterStatus)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
