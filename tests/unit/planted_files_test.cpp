// What others can leave in a folder the library works in proves nothing and leads nowhere: a working
// copy's record left in the Windows directory finishes only the write it names, and a link swapped in
// among DeleteFiles' matches is never emptied through. POSIX-only: records and links are planted from
// the host side.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "support/drive_fixture.h"
#include "support/process.h"
#include "support/sandbox.h"
#include "support/sentinel.h"
#include "tavutils.h"

namespace {

namespace fs = std::filesystem;

using tavtest::PathBuffer;

class Planted : public tavtest::DriveDTest {
 protected:
  std::string InWindows(const std::string &name) const {
    return sandbox_.Prefix() + "/drive_c/WINDOWS/" + name;
  }
  // The record a call writing `origin` through the working copy of bare name app.ini leaves when it is
  // killed once the copy is whole, planted with `copy` as the copy's bytes. The origin is described as it
  // stands now, as the search reports it.
  void PlantRecord(const std::string &what, const std::string &origin, const std::string &copy) {
    win::WIN32_FIND_DATAA found;
    const win::HANDLE search = win::FindFirstFileA(origin.c_str(), &found);
    ASSERT_NE(search, win::INVALID_HANDLE_VALUE);
    win::FindClose(search);
    const std::uint64_t size = (std::uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
    const std::uint64_t written =
        (std::uint64_t{found.ftLastWriteTime.dwHighDateTime} << 32) | found.ftLastWriteTime.dwLowDateTime;
    char stand[64];
    std::snprintf(stand, sizeof stand, "%" PRIu64 " %" PRIu64, size, written);
    sandbox_.WriteFile(InWindows("app.ini"), copy);
    sandbox_.WriteFile(InWindows("app.ini.tavutils-working"),
                       what + "\n" + origin + "\n" + stand + "\nwhole\n");
  }
  std::vector<std::string> WindowsFiles() const {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(InWindows("")))
      if (entry.path().filename() != "system32") names.push_back(entry.path().filename().string());
    return names;
  }
};

TEST_F(Planted, ARecordFinishesOnlyAWriteOfTheFileItNames) {
  // A record naming D:\victim\app.ini is planted beside a copy that someone else wrote. A read of that
  // very file, and a write of another file of the same bare name, copy nothing over it; each removes the
  // leftover. Only a write of D:\victim\app.ini itself carries the copy back, as it finishes the write
  // a killed call of its own left (concurrent_files_test.cpp kills such calls).
  Write("victim/app.ini", "[S]\r\nk=precious\r\n");
  Write("other/app.ini", "[S]\r\nk=other\r\n");
  struct Case {
    const char *what;    // the call the record says was killed
    bool write;          // the call made now writes (else it reads)
    const char *file;    // and acts on this file
    const char *victim;  // what D:\victim\app.ini then holds
  };
  const Case cases[] = {
      {"write", false, "D:\\victim\\app.ini", "[S]\r\nk=precious\r\n"},
      {"write", true, "D:\\other\\app.ini", "[S]\r\nk=precious\r\n"},
      {"read", true, "D:\\victim\\app.ini", "[S]\r\nk=precious\r\nn=1\r\n"},
      {"write", true, "D:\\victim\\app.ini", "[S]\r\nk=planted\r\nn=1\r\n"},
  };
  for (const Case &c : cases) {
    Write("victim/app.ini", "[S]\r\nk=precious\r\n");
    PlantRecord(c.what, "D:\\victim\\app.ini", "[S]\r\nk=planted\r\n");
    PathBuffer file(c.file);
    char value[TAVUTILS_PATH_SIZE] = "";
    if (c.write)
      EXPECT_EQ(WriteUserProfile("S", "n", "1", file.bytes), 0) << c.file;
    else
      EXPECT_EQ(GetUserProfile("S", "k", value, "?", file.bytes), 0) << c.file;
    EXPECT_EQ(Read("victim/app.ini"), c.victim)
        << c.what << " then " << (c.write ? "write " : "read ") << c.file;
    EXPECT_EQ(WindowsFiles(), std::vector<std::string>{}) << c.file;
  }
  EXPECT_EQ(Read("other/app.ini"), "[S]\r\nk=other\r\nn=1\r\n");
}

TEST_F(Planted, ALeftOverCopyThatIsALinkIsRemovedAsALink) {
  // The copy's name left as a link to a read-only file elsewhere: the leftover goes, and the file keeps
  // its permissions.
  const std::string target = sandbox_.WriteFile(sandbox_.Root() + "/kept.ini", "[S]\r\nk=kept\r\n");
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  Write("cfg/app.ini", "[S]\r\nk=1\r\n");
  PlantRecord("read", "D:\\cfg\\app.ini", "");
  fs::remove(InWindows("app.ini"));
  fs::create_symlink(target, InWindows("app.ini"));
  PathBuffer file("D:\\cfg\\app.ini");
  char value[TAVUTILS_PATH_SIZE] = "";
  EXPECT_EQ(GetUserProfile("S", "k", value, "?", file.bytes), 0);
  EXPECT_STREQ(value, "1");
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(WindowsFiles(), std::vector<std::string>{});
}

TEST_F(Planted, DeleteFilesNeverEmptiesThroughALinkSwappedInAmongItsMatches) {
  // Another process keeps turning two matches into links to a file outside the folder and back into
  // plain files, while DeleteFiles runs round after round. The search sees plain files; whatever the
  // names lead to when they are emptied, the file outside keeps its bytes.
  const std::string victim = sandbox_.WriteFile(sandbox_.Root() + "/victim", "precious");
  const std::string folder = sandbox_.MakeDir("d/drop");
  tavtest::ChildResult swapper;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    for (unsigned n = 0;; ++n) {
      for (const char *name : {"a", "b"}) {
        const std::string path = folder + "/" + name;
        const std::string plain = path + ".plain", link = path + ".link";
        if (FILE *f = std::fopen(plain.c_str(), "w")) {
          std::fputs("bytes", f);
          std::fclose(f);
        }
        (void)symlink(victim.c_str(), link.c_str());
        (void)rename(plain.c_str(), path.c_str());
        usleep(n % 97);
        (void)rename(link.c_str(), path.c_str());
        usleep(n % 89);
      }
    }
  }
  constexpr int kRounds = 2000;
  int round = 0, searched = 0;
  for (; round < kRounds && tavtest::Sandbox::ReadFile(victim) == "precious"; ++round) {
    // Once both names stand again, at whatever moment of the swapping.
    struct stat st;
    while (lstat((folder + "/a").c_str(), &st) != 0 || lstat((folder + "/b").c_str(), &st) != 0) usleep(10);
    PathBuffer directory("D:\\drop");
    searched += DeleteFiles(directory.bytes, "?") == 0;
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(tavtest::Sandbox::ReadFile(victim), "precious") << "emptied in round " << round;
  EXPECT_GT(searched, round / 2) << "rounds that found a match, of " << round;
}

}  // namespace
