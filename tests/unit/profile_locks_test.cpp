// The locks that keep the library's profile calls of one file apart: one lock per file, whatever case
// its name is spelled in, and none left behind once nobody holds it. Real processes, started together.
// POSIX-only: the names are UTF-8 and the lock folder is looked at from the host side.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/drive_fixture.h"
#include "support/process.h"
#include "support/sentinel.h"
#include "tavutils.h"

namespace {

namespace fs = std::filesystem;

using tavtest::PathBuffer;

using ProfileLocks = tavtest::DriveDTest;

TEST_F(ProfileLocks, NamesThatDifferInTheCaseOfAnyLetterShareOneLock) {
  // D:\Ä.ini and D:\ä.ini are one file, as every name lookup folds every letter; two processes write
  // keys of their own through the two spellings, each through the working copy both spellings share.
  // Every key reported written is there.
  Write("\xC3\x84.ini", "[S]\r\n");
  constexpr int kKeys = 60;
  const auto results = tavtest::RunTogether(2, [](int p) {
    int failed = 0;
    for (int n = 0; n < kKeys; ++n) {
      PathBuffer file(p == 0 ? "D:\\\xC3\x84.ini" : "D:\\\xC3\xA4.ini");
      const std::string key = "p" + std::to_string(p) + "k" + std::to_string(n);
      failed += WriteUserProfile("S", key.c_str(), "v", file.bytes) != 0;
    }
    return failed == 0 ? 0 : 1;
  });
  for (int p = 0; p < 2; ++p) EXPECT_EQ(results[p].exitCode, 0) << "process " << p;
  int missing = 0;
  for (int p = 0; p < 2; ++p)
    for (int n = 0; n < kKeys; ++n) {
      PathBuffer file("D:\\\xC3\x84.ini");
      char value[TAVUTILS_PATH_SIZE] = "";
      GetUserProfile("S", ("p" + std::to_string(p) + "k" + std::to_string(n)).c_str(), value, "?",
                     file.bytes);
      missing += std::strcmp(value, "v") != 0;
    }
  EXPECT_EQ(missing, 0) << "of " << 2 * kKeys;
}

TEST_F(ProfileLocks, NoLockFileStaysOnceItsCallHasEnded) {
  // Twenty profile files, each written and read once: the prefix's lock folder is empty again.
  for (int n = 0; n < 20; ++n) {
    Write("f" + std::to_string(n) + ".ini", "");
    PathBuffer write("D:\\f" + std::to_string(n) + ".ini"), read("D:\\f" + std::to_string(n) + ".ini");
    ASSERT_EQ(WriteIntToProfile("S", "k", n, write.bytes), 0);
    ASSERT_EQ(GetIntFromProfile("S", "k", -1, read.bytes), n);
  }
  std::vector<std::string> left;
  for (const auto &entry : fs::directory_iterator(sandbox_.Prefix() + "/locks"))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{});
}

}  // namespace
