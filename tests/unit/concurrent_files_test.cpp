// The file functions with several processes at work on one file at the same time: nothing that a call
// reported written is lost. Real processes, started together.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "support/drive_fixture.h"
#include "support/process.h"
#include "support/sandbox.h"
#include "tavutils.h"

namespace {

// Drive D: of the test's own (tavtest::DriveDTest), and the Windows directory on the host.
class Concurrent : public tavtest::DriveDTest {
 protected:
  std::string InWindows(const std::string &name) const {
    return sandbox_.Prefix() + "/drive_c/WINDOWS/" + name;
  }
  // The names in the Windows directory, the settings file win.ini aside.
  std::vector<std::string> WindowsFiles() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(InWindows("")))
      if (entry.path().filename() != "system32" && entry.path().filename() != "win.ini")
        names.push_back(entry.path().filename().string());
    return names;
  }
};

constexpr int kProcesses = 8;

TEST_F(Concurrent, AppendsFromEightProcessesKeepEveryByte) {
  // Each process appends its own source, whose bytes all hold the process's number, several times; a
  // source of two and a half blocks makes every call write three times.
  constexpr std::size_t kSourceSize = 150000;
  constexpr int kRounds = 5;
  for (int p = 0; p < kProcesses; ++p)
    sandbox_.WriteFile(Host("src" + std::to_string(p)), std::string(kSourceSize, static_cast<char>('a' + p)));
  sandbox_.WriteFile(Host("all.bin"), "");
  const auto results = tavtest::RunTogether(kProcesses, [](int p) {
    const std::string source = "D:\\src" + std::to_string(p);
    for (int round = 0; round < kRounds; ++round)
      if (AddFileToFile(source.c_str(), "D:\\all.bin") != 0) return 1;
    return 0;
  });
  for (int p = 0; p < kProcesses; ++p) EXPECT_EQ(results[p].exitCode, 0) << "process " << p;
  const std::string all = tavtest::Sandbox::ReadFile(Host("all.bin"));
  ASSERT_EQ(all.size(), kProcesses * kRounds * kSourceSize);
  std::array<std::size_t, 256> counts{};
  for (unsigned char c : all) ++counts[c];
  for (int p = 0; p < kProcesses; ++p) EXPECT_EQ(counts['a' + p], kRounds * kSourceSize) << "process " << p;
}

// A writable path buffer holding a profile file's name.
struct FileName {
  char bytes[TAVUTILS_PATH_SIZE];
  explicit FileName(const char *name) { std::strcpy(bytes, name); }
};

std::string Key(int process, int n) {
  return "p" + std::to_string(process) + "k" + std::to_string(n);
}

// The value of `key` in section S of `file`, read through the library ("?" when missing).
std::string Value(const char *file, const std::string &key) {
  FileName name(file);
  char value[TAVUTILS_PATH_SIZE] = "";
  return GetUserProfile("S", key.c_str(), value, "?", name.bytes) == 0 ? value : "failed";
}

TEST_F(Concurrent, EightProcessesWritingOneProfileFileInPlaceLoseNoKey) {
  // Half the processes write through the library, half call the platform's profile function itself,
  // which takes only the engine's own lock.
  constexpr int kKeys = 200;
  const auto results = tavtest::RunTogether(kProcesses, [](int p) {
    int failed = 0;
    for (int n = 0; n < kKeys; ++n) {
      FileName file("app.ini");
      const bool written = p % 2
                               ? WriteUserProfile("S", Key(p, n).c_str(), "v", file.bytes) == 0
                               : win::WritePrivateProfileStringA("S", Key(p, n).c_str(), "v", "app.ini") != 0;
      failed += !written;
    }
    return failed == 0 ? 0 : 1;
  });
  for (int p = 0; p < kProcesses; ++p) EXPECT_EQ(results[p].exitCode, 0) << "process " << p;
  int missing = 0;
  for (int p = 0; p < kProcesses; ++p)
    for (int n = 0; n < kKeys; ++n) missing += Value("app.ini", Key(p, n)) != "v";
  EXPECT_EQ(missing, 0) << "of " << kProcesses * kKeys;
}

TEST_F(Concurrent, WritersMeetingAMissingFileAmongWritesThatChangeNothingLoseNoKey) {
  // Eight processes meet each of many missing files at once through the platform's profile function
  // alone (the engine's own lock, no named mutex): half write a key, half delete a key that is not
  // there, which makes the file for its lock and removes it again. Each file ends with every key written.
  constexpr int kFiles = 40;
  const auto results = tavtest::RunTogether(kProcesses, [](int p) {
    int failed = 0;
    for (int n = 0; n < kFiles; ++n) {
      const std::string file = "D:\\new" + std::to_string(n) + ".ini", key = Key(p, n);
      failed += !win::WritePrivateProfileStringA("S", p % 2 ? "none" : key.c_str(), p % 2 ? nullptr : "v",
                                                 file.c_str());
    }
    return failed == 0 ? 0 : 1;
  });
  for (int p = 0; p < kProcesses; ++p) EXPECT_EQ(results[p].exitCode, 0) << "process " << p;
  int missing = 0;
  for (int n = 0; n < kFiles; ++n) {
    const std::string file = "D:\\new" + std::to_string(n) + ".ini";
    for (int p = 0; p < kProcesses; p += 2) {
      char value[16] = "";
      win::GetPrivateProfileStringA("S", Key(p, n).c_str(), "?", value, sizeof value, file.c_str());
      missing += std::strcmp(value, "v") != 0;
    }
  }
  EXPECT_EQ(missing, 0) << "of " << kFiles * kProcesses / 2;
}

TEST_F(Concurrent, AFileInPlaceAndAWorkingCopyOfTheSameNameNeverMix) {
  // Half the processes write C:\WINDOWS\mix.ini in place, half D:\mix.ini, whose working copy has the
  // same name. Once the file in place exists it refuses the working copy, and the writes to D:\mix.ini
  // fail; every write that returned 0 ends in its own file and in no other.
  constexpr int kKeys = 40;
  sandbox_.WriteFile(Host("mix.ini"), "[S]\r\n");
  const std::string done = sandbox_.Root() + "/done";
  const auto results = tavtest::RunTogether(kProcesses, [&](int p) {
    std::string succeeded;
    for (int n = 0; n < kKeys; ++n) {
      FileName file(p % 2 ? "D:\\mix.ini" : "mix.ini");
      if (WriteUserProfile("S", Key(p, n).c_str(), "v", file.bytes) == 0) succeeded += Key(p, n) + "\n";
    }
    sandbox_.WriteFile(done + std::to_string(p), succeeded);
    return 0;
  });
  int inPlace = 0;
  for (int p = 0; p < kProcesses; ++p) {
    ASSERT_EQ(results[p].exitCode, 0) << "process " << p;
    const std::string succeeded = tavtest::Sandbox::ReadFile(done + std::to_string(p));
    // Read on the host: a read of D:\\mix.ini through the library meets the file in place too.
    const std::string own = tavtest::Sandbox::ReadFile(p % 2 ? Host("mix.ini") : InWindows("mix.ini"));
    const std::string other = tavtest::Sandbox::ReadFile(p % 2 ? InWindows("mix.ini") : Host("mix.ini"));
    for (int n = 0; n < kKeys; ++n) {
      const std::string line = "\n" + Key(p, n) + "=v\r\n";
      const bool reported = succeeded.find(Key(p, n) + "\n") != std::string::npos;
      if (reported) {
        EXPECT_NE(own.find(line), std::string::npos) << Key(p, n);
      }
      EXPECT_EQ(other.find(line), std::string::npos) << Key(p, n);
      if (p % 2 == 0) inPlace += reported;
    }
  }
  EXPECT_EQ(inPlace, kProcesses / 2 * kKeys);
}

// Round after round, a process writing and reading key `key` of the profile file `name` through its working
// copy is killed at a random moment, between minMicros and minMicros + spread microseconds after its start
// (the generator started at `randomStart`), and check(round) follows each round; a fatal failure ends
// the rounds. A few dozen rounds here; bench/kill_soak.sh runs many more through TAVTEST_KILL_ROUNDS. More
// than half the rounds must end the process while it runs.
template <typename Check>
void KillRounds(unsigned randomStart, const char *name, const char *key, long minMicros, long spread,
                Check &&check) {
  std::mt19937 random(randomStart);
  const char *rounds = std::getenv("TAVTEST_KILL_ROUNDS");
  const int kRounds = rounds && std::atoi(rounds) > 0 ? std::atoi(rounds) : 40;
  int killed = 0;
  for (int round = 0; round < kRounds; ++round) {
    const auto child = tavtest::RunAndKill(
        [name, key] {
          for (int n = 0;; ++n) {
            FileName file(name);
            WriteIntToProfile("S", key, n, file.bytes);
            GetIntFromProfile("S", key, 0, file.bytes);
          }
          return 0;
        },
        minMicros + static_cast<long>(random() % static_cast<unsigned long>(spread)));
    killed += child.signal != 0;
    check(round);
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(killed, kRounds / 2);
}

TEST_F(Concurrent, ACallKilledAtAnyMomentLocksNothingOut) {
  // A process writing D:\cfg\app.ini through its working copy is killed at a random moment, round after
  // round. The next call for that name always works, the file is always whole (its old or its new
  // self), and nothing of the killed call stays in the Windows directory.
  sandbox_.MakeDir("d/cfg");
  sandbox_.WriteFile(Host("cfg/app.ini"), "[S]\r\nfirst=1\r\nlast=1\r\n");
  KillRounds(20261220, "D:\\cfg\\app.ini", "middle", 1000, 20000, [&](int round) {
    FileName file("D:\\cfg\\app.ini");
    ASSERT_EQ(WriteIntToProfile("S", "parent", round, file.bytes), 0) << "round " << round;
    ASSERT_EQ(GetIntFromProfile("S", "parent", -1, file.bytes), round) << "round " << round;
    ASSERT_EQ(Value("D:\\cfg\\app.ini", "first"), "1") << "round " << round;
    ASSERT_EQ(Value("D:\\cfg\\app.ini", "last"), "1") << "round " << round;
    ASSERT_EQ(WindowsFiles(), std::vector<std::string>{}) << "round " << round;
    std::vector<std::string> inFolder;
    for (const auto &entry : std::filesystem::directory_iterator(Host("cfg")))
      inFolder.push_back(entry.path().filename().string());
    ASSERT_EQ(inFolder, std::vector<std::string>{"app.ini"}) << "round " << round;
  });
}

TEST_F(Concurrent, AKilledCallNeverTakesTheWindowsDirectorysOwnFileForItsCopy) {
  // C:\WINDOWS\own.ini is a file of the Windows directory in its own right, so every call for D:\cfg\own.ini
  // is refused its working copy. A process making such calls is killed at a random moment, round after
  // round; the next call finds nothing of it to finish, and the Windows directory's file stays.
  sandbox_.MakeDir("d/cfg");
  sandbox_.WriteFile(Host("cfg/own.ini"), "[S]\r\nk=cfg\r\n");
  sandbox_.WriteFile(InWindows("own.ini"), "[S]\r\nk=windows\r\n");
  KillRounds(20261221, "D:\\cfg\\own.ini", "k", 200, 3000, [&](int round) {
    FileName file("D:\\cfg\\own.ini");
    ASSERT_EQ(WriteIntToProfile("S", "k", round, file.bytes), -1) << "round " << round;
    ASSERT_EQ(tavtest::Sandbox::ReadFile(InWindows("own.ini")), "[S]\r\nk=windows\r\n") << "round " << round;
    ASSERT_EQ(WindowsFiles(), std::vector<std::string>{"own.ini"}) << "round " << round;
    ASSERT_EQ(tavtest::Sandbox::ReadFile(Host("cfg/own.ini")), "[S]\r\nk=cfg\r\n") << "round " << round;
  });
}

TEST_F(Concurrent, ProcessesOpeningANewFileTogetherAllGetIt) {
  // Eight processes open each of many new names with OPEN_ALWAYS at about the same moment: one creates
  // the file, and every other opens the file it finds, none is refused.
  constexpr int kNames = 300;
  const auto results = tavtest::RunTogether(kProcesses, [](int) {
    int refused = 0;
    for (int n = 0; n < kNames; ++n) {
      const std::string name = "D:\\new" + std::to_string(n);
      const win::HANDLE file =
          win::CreateFileA(name.c_str(), win::GENERIC_WRITE, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE,
                           nullptr, win::OPEN_ALWAYS, win::FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == win::INVALID_HANDLE_VALUE)
        ++refused;
      else
        win::CloseHandle(file);
    }
    return refused == 0 ? 0 : 1;
  });
  for (int p = 0; p < kProcesses; ++p) EXPECT_EQ(results[p].exitCode, 0) << "process " << p;
}

// ---- Share modes between processes: each pair of jobs on one file ends with one call failing, nothing lost.

// Waits (up to a minute) until the host file `path` holds more than `size` bytes; false on time out.
bool GrowsBeyond(const std::string &path, std::uintmax_t size) {
  for (int i = 0; i < 60000; ++i) {
    std::error_code error;
    const std::uintmax_t now = std::filesystem::file_size(path, error);
    if (!error && now > size) return true;
    usleep(1000);
  }
  return false;
}

TEST_F(Concurrent, CryptFileKeepsItsSourceWhileAnotherProcessEmptiesAndDeletesItsFolder) {
  // CryptFile holds its source sharing only reading; DeleteFiles in another process, started once the
  // scrambled copy is under way, can neither empty nor delete it, and the copy comes out whole.
  constexpr std::size_t kSize = 48u << 20;
  std::string source(kSize, '\0');
  for (std::size_t i = 0; i < kSize; ++i) source[i] = static_cast<char>(i * 7 + (i >> 12));
  sandbox_.WriteFile(Host("in/big.bin"), source);
  sandbox_.WriteFile(Host("in/small.txt"), "small");
  sandbox_.MakeDir("d/out");
  const std::string copy = Host("out/big.enc");
  const auto results = tavtest::RunTogether(2, [&](int p) {
    if (p == 0) {
      char name[TAVUTILS_PATH_SIZE] = "D:\\in\\big.bin";
      return CryptFile(name, "D:\\out\\big.enc");
    }
    if (!GrowsBeyond(copy, 0)) return 2;
    char folder[TAVUTILS_PATH_SIZE] = "D:\\in";
    return DeleteFiles(folder, "*");
  });
  EXPECT_EQ(results[0].exitCode, 0);
  EXPECT_EQ(results[1].exitCode, 0) << "2: the copy never began";
  const std::string scrambled = tavtest::Sandbox::ReadFile(copy);
  ASSERT_EQ(scrambled.size(), kSize) << "the scrambled copy is cut short";
  // The key, whatever it is set to, is read off the first byte: each byte is combined with it alone.
  const char key = static_cast<char>(scrambled[0] ^ source[0]);
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < kSize; ++i) wrong += static_cast<char>(scrambled[i] ^ key) != source[i];
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(tavtest::Sandbox::ReadFile(Host("in/big.bin")), source) << "the source was emptied or deleted";
  EXPECT_FALSE(std::filesystem::exists(Host("in/small.txt"))) << "the other match is deleted as before";
}

TEST_F(Concurrent, AddFileToFileAndAProfileWriteOfTheSameFileInAnotherProcessLoseNothing) {
  // While AddFileToFile appends to D:\cfg\app.ini, another process writes a key of it through the
  // working copy: the copy cannot be taken (the append writes the file, the copy shares no writing), the
  // write fails, and every appended byte stays. A write that succeeds (before or after) keeps them too.
  constexpr std::size_t kSize = 48u << 20;
  const std::string start = "[S]\r\nold=1\r\n";
  sandbox_.WriteFile(Host("cfg/app.ini"), start);
  sandbox_.WriteFile(Host("src.bin"), std::string(kSize, 'x'));
  const std::string written = sandbox_.Root() + "/written";
  const auto results = tavtest::RunTogether(2, [&](int p) {
    if (p == 0) return AddFileToFile("D:\\src.bin", "D:\\cfg\\app.ini") == 0 ? 0 : 1;
    if (!GrowsBeyond(Host("cfg/app.ini"), start.size())) return 2;
    FileName file("D:\\cfg\\app.ini");
    sandbox_.WriteFile(written, WriteUserProfile("S", "new", "2", file.bytes) == 0 ? "yes" : "no");
    return 0;
  });
  EXPECT_EQ(results[0].exitCode, 0) << "AddFileToFile failed";
  EXPECT_EQ(results[1].exitCode, 0) << "2: the append never began";
  const std::string file = tavtest::Sandbox::ReadFile(Host("cfg/app.ini"));
  EXPECT_EQ(static_cast<std::size_t>(std::count(file.begin(), file.end(), 'x')), kSize)
      << "appended bytes were lost";
  if (tavtest::Sandbox::ReadFile(written) == "yes") {
    EXPECT_EQ(Value("D:\\cfg\\app.ini", "new"), "2") << "a write reported done was lost";
  }
}

// While another process holds a file for writing (sharing everything else), the calls that open it
// sharing only reading are refused, as on the platform: GetFileSize gives 0, NetworkCopyFile false. So
// is a deletion and a profile write while it holds the file without sharing deletion. Once it has let
// go, each succeeds.
TEST_F(Concurrent, OpensOfAnotherProcessAreMetAsTheirShareModesSay) {
  Write("held.ini", "[S]\r\nk=1\r\n");
  const std::string ready = sandbox_.Root() + "/ready", done = sandbox_.Root() + "/done";
  const auto check = [] {
    int failures = 0;
    failures += GetFileSize("D:\\held.ini") != 0;
    failures += NetworkCopyFile("D:\\held.ini", "D:\\copy.ini", win::CREATE_ALWAYS, win::FILE_BEGIN) ? 2 : 0;
    const bool deleted = win::DeleteFileA("D:\\held.ini");
    failures += deleted || win::GetLastError() != win::ERROR_SHARING_VIOLATION ? 4 : 0;
    failures += win::WritePrivateProfileStringA("S", "k", "2", "D:\\held.ini") ||
                        win::GetLastError() != win::ERROR_SHARING_VIOLATION
                    ? 8
                    : 0;
    return failures;
  };
  const auto results = tavtest::RunTogether(2, [&](int p) {
    if (p == 0) {
      const win::HANDLE file =
          win::CreateFileA("D:\\held.ini", win::GENERIC_WRITE, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE,
                           nullptr, win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == win::INVALID_HANDLE_VALUE) return 1;
      sandbox_.WriteFile(ready, "");
      while (!std::filesystem::exists(done)) usleep(1000);
      return 0;
    }
    while (!std::filesystem::exists(ready)) usleep(1000);
    const int failures = check();
    sandbox_.WriteFile(done, "");
    return failures;
  });
  EXPECT_EQ(results[0].exitCode, 0);
  EXPECT_EQ(results[1].exitCode, 0)
      << "bits: 1 GetFileSize, 2 NetworkCopyFile, 4 DeleteFileA, 8 the profile write";
  EXPECT_EQ(GetFileSize("D:\\held.ini"), 10u);
  EXPECT_TRUE(NetworkCopyFile("D:\\held.ini", "D:\\copy.ini", win::CREATE_ALWAYS, win::FILE_BEGIN));
  EXPECT_TRUE(win::WritePrivateProfileStringA("S", "k", "2", "D:\\held.ini"));
  EXPECT_TRUE(win::DeleteFileA("D:\\held.ini"));
}

// Error logs of this suite's own, beside its program file, and their lines as they stand on disk.
class ConcurrentLogs : public Concurrent {
 protected:
  void SetUp() override {
    Concurrent::SetUp();
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    folder_ = std::filesystem::path(std::string(self, static_cast<std::size_t>(length))).parent_path();
    name_ = "tavtest-concurrent-" + std::to_string(getpid());
    RemoveLogs();
  }
  void TearDown() override { RemoveLogs(); }

  // The error logs of `name` (of name_ and every name that begins with it, when none is given),
  // whatever their month.
  std::vector<std::filesystem::path> Logs(const std::string &name = "") const {
    std::vector<std::filesystem::path> logs;
    const std::string prefix = (name.empty() ? name_ : name) + "-";
    for (const auto &entry : std::filesystem::directory_iterator(folder_))
      if (entry.path().filename().string().rfind(prefix, 0) == 0) logs.push_back(entry.path());
    return logs;
  }
  void RemoveLogs() const {
    for (const auto &log : Logs()) std::filesystem::remove(log);
  }
  // Everything the logs of `name` hold, one month after another.
  std::string Content(const std::string &name) const {
    std::string all;
    for (const auto &log : Logs(name)) all += tavtest::Sandbox::ReadFile(log.string());
    return all;
  }
  // The host path of this month's log of `name`.
  std::string ThisMonthsLog(const std::string &name) const {
    char path[TAVUTILS_PATH_SIZE];
    GetPathErrorLogByName(name.c_str(), path);
    const std::string windows = path;
    return (folder_ / windows.substr(windows.rfind('\\') + 1)).string();
  }

  // Checks that `content` is the lines of `messages` (keyed by their first field, up to ":"), each
  // exactly once, whole, with its date, its time and its line ends as text mode writes them, and no
  // other byte. Returns how many lines were found.
  static std::size_t ExpectEachLineOnceAndWhole(const std::string &content,
                                                const std::vector<std::string> &messages) {
    std::vector<std::string> onDisk;
    for (const std::string &message : messages) {
      std::string text;
      for (char c : message) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
      onDisk.push_back(text + "]\r\n");
    }
    std::vector<int> seen(messages.size(), 0);
    std::size_t at = 0, lines = 0;
    // "[DD.MM.YYYY hh:mm:ss] [" before every message.
    constexpr std::size_t kStamp = 23;
    while (at < content.size()) {
      const std::string stamp = content.substr(at, kStamp);
      if (stamp.size() < kStamp || stamp[0] != '[' || stamp.substr(20) != "] [") {
        ADD_FAILURE() << "no line starts at byte " << at << ": " << content.substr(at, 60);
        return lines;
      }
      at += kStamp;
      const std::size_t colon = content.find(':', at);
      std::size_t index = messages.size();
      for (std::size_t i = 0; i < messages.size() && colon != std::string::npos; ++i)
        if (messages[i].compare(0, messages[i].find(':'), content, at, colon - at) == 0) index = i;
      if (index == messages.size() || content.compare(at, onDisk[index].size(), onDisk[index]) != 0) {
        ADD_FAILURE() << "a torn or foreign line at byte " << at << ": " << content.substr(at, 60);
        return lines;
      }
      ++seen[index];
      ++lines;
      at += onDisk[index].size();
    }
    for (std::size_t i = 0; i < messages.size(); ++i)
      EXPECT_EQ(seen[i], 1) << messages[i].substr(0, messages[i].find(':'));
    return lines;
  }

  std::filesystem::path folder_;
  std::string name_;
};

// The message of line n of process p: its key, then `length` bytes of the process's own letter with a
// line feed now and then, which text mode writes as two bytes.
std::string LogMessage(int p, int n, std::size_t length) {
  std::string message = "p" + std::to_string(p) + "n" + std::to_string(n) + ":";
  for (std::size_t i = 0; i < length; ++i) message += i % 1000 == 999 ? '\n' : static_cast<char>('a' + p);
  return message;
}

TEST_F(ConcurrentLogs, LinesOfEveryLengthFromEightProcessesArriveWhole) {
  // Short lines, lines about the size of a stream buffer, and lines far beyond it.
  const std::size_t lengths[] = {0, 100, 4000, 8191, 8193, 20000, 70000};
  constexpr int kRounds = 12;
  const int perProcess = kRounds * static_cast<int>(std::size(lengths));
  const std::string name = name_;
  // Made beforehand: the test is about the lines, not about eight processes creating one file.
  sandbox_.WriteFile(ThisMonthsLog(name), "");
  const auto results = tavtest::RunTogether(kProcesses, [&](int p) {
    int failed = 0;
    for (int n = 0; n < perProcess; ++n)
      failed +=
          WriteErrorLogByName(LogMessage(p, n, lengths[n % std::size(lengths)]).c_str(), name.c_str()) != 0;
    return failed;
  });
  std::vector<std::string> messages;
  for (int p = 0; p < kProcesses; ++p) {
    EXPECT_EQ(results[p].exitCode, 0) << "process " << p << " had calls that failed";
    for (int n = 0; n < perProcess; ++n)
      messages.push_back(LogMessage(p, n, lengths[n % std::size(lengths)]));
  }
  EXPECT_EQ(ExpectEachLineOnceAndWhole(Content(name), messages), messages.size());
}

TEST_F(ConcurrentLogs, EightProcessesOpeningALogThatEndsIn1ALoseNoLine) {
  // Many logs that end in 0x1A, and eight processes writing one line to each in turn, so that they meet
  // at every log: the first open of a log removes the byte, and no open cuts a line another process has
  // written meanwhile.
  constexpr int kLogs = 200;
  std::vector<std::string> names;
  for (int n = 0; n < kLogs; ++n) {
    names.push_back(name_ + "-r" + std::to_string(n));
    sandbox_.WriteFile(ThisMonthsLog(names.back()), "\x1a");
  }
  // A count in memory the processes share: each one waits at every log until all have come to it.
  void *shared =
      mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto *arrived = new (shared) std::atomic<int>(0);
  const auto results = tavtest::RunTogether(kProcesses, [&](int p) {
    int failed = 0;
    for (int n = 0; n < kLogs; ++n) {
      arrived->fetch_add(1);
      while (arrived->load() < kProcesses * (n + 1)) sched_yield();
      failed += WriteErrorLogByName(LogMessage(p, n, 10).c_str(), names[n].c_str()) != 0;
    }
    return failed;
  });
  munmap(shared, sizeof(std::atomic<int>));
  for (int p = 0; p < kProcesses; ++p) EXPECT_EQ(results[p].exitCode, 0) << "process " << p;
  for (int n = 0; n < kLogs; ++n) {
    std::vector<std::string> messages;
    for (int p = 0; p < kProcesses; ++p) messages.push_back(LogMessage(p, n, 10));
    ASSERT_EQ(ExpectEachLineOnceAndWhole(Content(names[n]), messages), messages.size()) << names[n];
  }
}

}  // namespace
