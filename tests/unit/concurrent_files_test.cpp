// The file functions with several processes at work on one file at the same time: nothing that a call
// reported written is lost. Real processes, started together.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/win32.h"

#include "support/process.h"
#include "support/sandbox.h"
#include "tavutils.h"

namespace {

class Concurrent : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = sandbox_.MakeDir("d");
    sandbox_.MapDrive('d', dir_);
  }
  std::string Host(const std::string &name) const { return dir_ + "/" + name; }
  std::string InWindows(const std::string &name) const { return sandbox_.Prefix() + "/drive_c/WINDOWS/" + name; }
  // The names in the Windows directory, the settings file win.ini aside.
  std::vector<std::string> WindowsFiles() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(InWindows("")))
      if (entry.path().filename() != "system32" && entry.path().filename() != "win.ini")
        names.push_back(entry.path().filename().string());
    return names;
  }

  tavtest::Sandbox sandbox_;
  std::string dir_;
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
      const bool written = p % 2 ? WriteUserProfile("S", Key(p, n).c_str(), "v", file.bytes) == 0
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

TEST_F(Concurrent, ACallKilledAtAnyMomentLocksNothingOut) {
  // A process writing D:\cfg\app.ini through its working copy is killed at a random moment, round after
  // round. The next call for that name always works, the file is always whole (its old or its new
  // self), and nothing of the killed call stays in the Windows directory.
  sandbox_.MakeDir("d/cfg");
  sandbox_.WriteFile(Host("cfg/app.ini"), "[S]\r\nfirst=1\r\nlast=1\r\n");
  std::mt19937 random(20261220);
  // A few dozen rounds here; bench/kill_soak.sh runs many more through TAVTEST_KILL_ROUNDS.
  const char *rounds = std::getenv("TAVTEST_KILL_ROUNDS");
  const int kRounds = rounds && std::atoi(rounds) > 0 ? std::atoi(rounds) : 40;
  int killed = 0;
  for (int round = 0; round < kRounds; ++round) {
    const auto child = tavtest::RunAndKill(
        [] {
          for (int n = 0;; ++n) {
            FileName file("D:\\cfg\\app.ini");
            WriteIntToProfile("S", "middle", n, file.bytes);
            GetIntFromProfile("S", "middle", 0, file.bytes);
          }
          return 0;
        },
        static_cast<long>(1000 + random() % 20000));
    killed += child.signal != 0;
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
  }
  EXPECT_GT(killed, kRounds / 2);
}

}  // namespace
