// The locks that keep the library's profile calls of one file apart: one lock per file, whatever case
// its name is spelled in, the named mutexes they are made of, and no more than one lock file for all of
// them. Real processes, started together or killed. POSIX-only: the names are UTF-8 and the lock folder
// is looked at from the host side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"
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

TEST_F(ProfileLocks, TheLockFolderHoldsOneLockFileItsOwnerCanOpenHoweverManyNamesAreUsed) {
  // The first mutex is taken under a umask that grants nothing, then twenty profile files are each written
  // and read once: the prefix's lock folder holds one file at most, a plain file of this user's that
  // only its owner may read and write.
  const tavtest::ChildResult first = tavtest::RunInChild([] {
    umask(0777);
    const win::HANDLE mutex = win::CreateMutexA(nullptr, true, "tavtest first");
    return mutex && win::ReleaseMutex(mutex) && win::CloseHandle(mutex) ? 0 : 1;
  });
  ASSERT_EQ(first.exitCode, 0);
  for (int n = 0; n < 20; ++n) {
    Write("f" + std::to_string(n) + ".ini", "");
    PathBuffer write("D:\\f" + std::to_string(n) + ".ini"), read("D:\\f" + std::to_string(n) + ".ini");
    ASSERT_EQ(WriteIntToProfile("S", "k", n, write.bytes), 0);
    ASSERT_EQ(GetIntFromProfile("S", "k", -1, read.bytes), n);
  }
  int files = 0;
  for (const auto &entry : fs::directory_iterator(sandbox_.Prefix() + "/locks")) {
    ++files;
    struct stat st;
    ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << entry.path();
    EXPECT_EQ(st.st_mode & 07777, 0600u) << entry.path();
    EXPECT_EQ(st.st_uid, geteuid()) << entry.path();
  }
  EXPECT_LE(files, 1);
}

// Waits until the file at `path` is there, for at most half a minute.
bool AwaitFile(const std::string &path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (access(path.c_str(), F_OK) != 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void MakeFile(const std::string &path) {
  close(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
}

TEST_F(ProfileLocks, AMutexHeldInOneProcessKeepsOnlyItsOwnNameFromAnother) {
  // Process 0 holds "tavtest A"; meanwhile process 1 waits for A in vain and takes each of forty other
  // names at once.
  const std::string held = Host("held"), done = Host("done");
  const auto results = tavtest::RunTogether(2, [&](int p) {
    if (p == 0) {
      const win::HANDLE a = win::CreateMutexA(nullptr, true, "tavtest A");
      if (!a) return 1;
      MakeFile(held);
      const bool waited = AwaitFile(done);
      win::ReleaseMutex(a);
      return waited ? 0 : 2;
    }
    if (!AwaitFile(held)) return 3;
    int failed = 0;
    const win::HANDLE a = win::CreateMutexA(nullptr, false, "tavtest A");
    failed += win::WaitForSingleObject(a, 20) != win::WAIT_TIMEOUT;
    for (int n = 0; n < 40; ++n) {
      const win::HANDLE b = win::CreateMutexA(nullptr, false, ("tavtest B" + std::to_string(n)).c_str());
      failed += win::WaitForSingleObject(b, 0) != win::WAIT_OBJECT_0;
      win::ReleaseMutex(b);
      win::CloseHandle(b);
    }
    MakeFile(done);
    return failed == 0 ? 0 : 10 + failed;
  });
  EXPECT_EQ(results[0].exitCode, 0);
  EXPECT_EQ(results[1].exitCode, 0) << "10 + the takes that went wrong";
}

TEST_F(ProfileLocks, AHolderKilledMidHoldFreesItsNameAtOnce) {
  // A process takes "tavtest K" and is killed while it holds it: the name is free as soon as it is gone.
  const std::string held = Host("held");
  const tavtest::ChildResult killed = tavtest::RunAndKill(
      [&] {
        const win::HANDLE k = win::CreateMutexA(nullptr, true, "tavtest K");
        if (!k) return 1;
        MakeFile(held);
        for (;;) pause();
      },
      500000);
  ASSERT_NE(killed.signal, 0);
  ASSERT_EQ(access(held.c_str(), F_OK), 0) << "the process never held the mutex";
  const win::HANDLE k = win::CreateMutexA(nullptr, false, "tavtest K");
  EXPECT_EQ(win::WaitForSingleObject(k, 0), win::WAIT_OBJECT_0);
  win::ReleaseMutex(k);
  win::CloseHandle(k);
}

}  // namespace
