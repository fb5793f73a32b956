// The locks that keep the library's profile calls of one file apart: none left behind once nobody holds
// it. POSIX-only: the lock folder is looked at from the host side.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/drive_fixture.h"
#include "tavutils.h"

namespace {

namespace fs = std::filesystem;

// A writable path buffer holding a file's name.
struct FileName {
  char bytes[TAVUTILS_PATH_SIZE];
  explicit FileName(const std::string &name) { std::strcpy(bytes, name.c_str()); }
};

using ProfileLocks = tavtest::DriveDTest;

TEST_F(ProfileLocks, NoLockFileStaysOnceItsCallHasEnded) {
  // Twenty profile files, each written and read once: the prefix's lock folder is empty again.
  for (int n = 0; n < 20; ++n) {
    Write("f" + std::to_string(n) + ".ini", "");
    FileName write("D:\\f" + std::to_string(n) + ".ini"), read("D:\\f" + std::to_string(n) + ".ini");
    ASSERT_EQ(WriteIntToProfile("S", "k", n, write.bytes), 0);
    ASSERT_EQ(GetIntFromProfile("S", "k", -1, read.bytes), n);
  }
  std::vector<std::string> left;
  for (const auto &entry : fs::directory_iterator(sandbox_.Prefix() + "/locks"))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{});
}

}  // namespace
