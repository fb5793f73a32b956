// File work that meets a full disk: AddFileToFile, NetworkCopyFile, WriteLog and the profile writes must
// report the failure, never success for a partial result, and a profile file must be either its old or
// its new self, never cut short.
//
// Every case runs on two kinds of full disk. tmpfs: run as root (as CI runs), a small tmpfs that the
// suite mounts and fills up to a given room. limit: every write that would make a file larger than the
// room fails, through a file-size limit with SIGXFSZ ignored, which makes write() fail with EFBIG the way
// a full disk fails it with ENOSPC. Where tmpfs cannot be mounted (not root), the limit stands in for it
// and the suite says so: every case always meets a real failing write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include "system/hooks.h"
#include "platform/win32.h"
#include "support/process.h"
#include "support/program_copy.h"
#include "support/sandbox.h"
#include "tavutils.h"

namespace {

namespace fs = std::filesystem;

constexpr long long kJuly5 = 994323847;  // 5 July 2001, 09:04:07 UTC

// As a copy of this suite, writes one log line at 5 July 2001 and ends with WriteLog's result.
const int kRole = [] {
  if (const char *role = tavtest::ProgramCopyRole()) {
    win::posix::SetFixedClock(kJuly5);
    std::exit(std::strcmp(role, "log") == 0 ? WriteLog("a line that does not fit on the disk") : 100);
  }
  return 0;
}();

class FullDisk : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    full_ = sandbox_.MakeDir("full");
    // Each case runs twice, once for each kind of full disk; TAVTEST_FULL_DISK=limit chooses the
    // file-size limit for both runs.
    const char *choice = std::getenv("TAVTEST_FULL_DISK");
    const bool limitChosen = GetParam() == "limit" || (choice && std::strcmp(choice, "limit") == 0);
    if (geteuid() == 0 && !limitChosen && mount("tavtest", full_.c_str(), "tmpfs", 0, "size=1m") == 0) {
      mounted_ = true;
    } else if (GetParam() == "tmpfs") {
      std::cerr << "tmpfs not mounted ("
                << (limitChosen      ? "TAVTEST_FULL_DISK=limit"
                    : geteuid() == 0 ? std::strerror(errno)
                                     : "not root")
                << "): a file-size limit stands in for the full disk\n";
    }
    RecordProperty("full_disk", mounted_ ? "tmpfs" : "file-size limit");
    sandbox_.MapDrive('d', full_);
    sandbox_.MapDrive('e', sandbox_.MakeDir("e"));
  }
  void TearDown() override {
    if (mounted_) umount2(full_.c_str(), MNT_DETACH);
  }

  // Runs `body` in a child on a disk that has `room` bytes left: the tmpfs filled up to that room, or a
  // limit of `room` bytes on the size of every file the child writes.
  int WithRoom(std::size_t room, const std::function<int()> &body) {
    if (mounted_) Fill(room);
    const tavtest::ChildResult r = tavtest::RunInChild([&] {
      if (!mounted_) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{room, room};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 200;
      }
      return body();
    });
    if (mounted_) fs::remove(full_ + "/filler");
    EXPECT_EQ(r.signal, 0) << r.err;
    return r.exitCode;
  }

  // Takes all of the tmpfs but `room` bytes.
  void Fill(std::size_t room) {
    const std::string filler = full_ + "/filler";
    {
      std::ofstream out(filler, std::ios::binary);
      const std::string block(4096, 'f');
      while (out.write(block.data(), block.size())) {
      }
    }
    const std::uintmax_t size = fs::file_size(filler);
    fs::resize_file(filler, size > room ? size - room : 0);
  }

  std::string Host(const std::string &relative) const { return full_ + "/" + relative; }

  // A profile file of whole 4 KiB pages, so that the room left beside it is exactly what is asked for.
  static std::string OldProfile() {
    const std::string head = "[s]\r\nk=old\r\n";
    return head + std::string(8192 - head.size() - 2, ';') + "\r\n";
  }

  tavtest::Sandbox sandbox_;
  std::string full_;
  bool mounted_ = false;
};

TEST_P(FullDisk, AddFileToFileReportsTheFailedWrite) {
  sandbox_.WriteFile(sandbox_.Root() + "/e/source.bin", std::string(200000, 's'));
  sandbox_.WriteFile(Host("destination.bin"), "dest");
  EXPECT_EQ(WithRoom(100000, [] { return -AddFileToFile("E:\\source.bin", "D:\\destination.bin"); }), 4);
  // Blocks written before the failure may stay; the destination never holds the whole source.
  EXPECT_LT(fs::file_size(Host("destination.bin")), 200004u);
}

TEST_P(FullDisk, NetworkCopyFileIsFalseForAPartialCopy) {
  sandbox_.WriteFile(sandbox_.Root() + "/e/source.bin", std::string(200000, 's'));
  EXPECT_EQ(WithRoom(100000,
                     [] {
                       return NetworkCopyFile("E:\\source.bin", "D:\\copy.bin", win::CREATE_ALWAYS,
                                              win::FILE_BEGIN)
                                  ? 1
                                  : 0;
                     }),
            0);
}

TEST_P(FullDisk, WriteLogReportsALineThatWasNotWritten) {
  // The program lies elsewhere; its log of July 2001 is a link to a file on the full disk that already
  // holds all the room there is.
  const std::string program = sandbox_.Root() + "/e/Tools/SpoolPeek.exe";
  tavtest::CopySuiteTo(program);
  sandbox_.WriteFile(Host("log"), std::string(4096, 'l'));
  fs::create_symlink(Host("log"), sandbox_.Root() + "/e/Tools/SpoolPeek-07.2001.log");
  const int result = WithRoom(0, [&] { return tavtest::RunCopy(program, "log", {"TZ=UTC0"}).exitCode; });
  EXPECT_EQ(result, 255) << "WriteLog gave " << result;
}

// The platform's copy over an existing file on a full disk fails and leaves the old file as it was.
TEST_P(FullDisk, CopyFileOverAFileThatDoesNotFitLeavesItAsItWas) {
  sandbox_.WriteFile(sandbox_.Root() + "/e/new.bin", std::string(20000, 'n'));
  sandbox_.WriteFile(Host("old.bin"), std::string(8192, 'o'));
  EXPECT_EQ(WithRoom(0, [] { return win::CopyFileA("E:\\new.bin", "D:\\old.bin", 0) ? 1 : 0; }), 0);
  EXPECT_TRUE(tavtest::Sandbox::ReadFile(Host("old.bin")) == std::string(8192, 'o'))
      << "the old file changed";
}

// A profile file outside the Windows directory is written through a working copy that is copied back:
// a copy back that meets the full disk fails the call and leaves the caller's file as it was.
TEST_P(FullDisk, AProfileWriteThatDoesNotFitLeavesTheOldFile) {
  const std::string old = OldProfile();
  sandbox_.WriteFile(Host("app.ini"), old);
  EXPECT_EQ(WithRoom(0,
                     [] {
                       char file[TAVUTILS_PATH_SIZE] = "D:\\app.ini";
                       return -WriteUserProfile("s", "k", std::string(250, 'n').c_str(), file);
                     }),
            1);
  EXPECT_TRUE(tavtest::Sandbox::ReadFile(Host("app.ini")) == old) << "the profile file changed";
}

// A file in the Windows directory is written in place: on a full disk the write fails, the call says
// so, and the file keeps its old content.
TEST_P(FullDisk, AProfileWriteInPlaceThatDoesNotFitLeavesTheOldFile) {
  fs::create_directories(Host("WINDOWS/system32"));
  sandbox_.MapDrive('c', full_);
  const std::string old = OldProfile();
  sandbox_.WriteFile(Host("WINDOWS/app.ini"), old);
  EXPECT_EQ(WithRoom(0,
                     [] {
                       char file[TAVUTILS_PATH_SIZE] = "app.ini";
                       return -WriteUserProfile("s", "k", std::string(250, 'n').c_str(), file);
                     }),
            1);
  EXPECT_TRUE(tavtest::Sandbox::ReadFile(Host("WINDOWS/app.ini")) == old) << "the profile file changed";
}

INSTANTIATE_TEST_SUITE_P(Disks, FullDisk, ::testing::Values("tmpfs", "limit"),
                         [](const ::testing::TestParamInfo<std::string> &info) { return info.param; });

}  // namespace
