// Share modes between two users on one machine: an open of root's is met by nobody's opens and the other
// way round, as between two processes of one user. Two real users, in a private mount namespace.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/win32.h"
#include "support/program_copy.h"
#include "support/two_users.h"

namespace fs = std::filesystem;

namespace {

// A file both users may read and write, in a folder both may enter, by its Windows name on drive Z:.
constexpr char kHost[] = "/tmp/shared/file.txt";
constexpr char kName[] = "Z:\\tmp\\shared\\file.txt";
constexpr char kReady[] = "/tmp/shared/ready";
constexpr char kRelease[] = "/tmp/shared/release";
constexpr win::DWORD kAll = win::FILE_SHARE_READ | win::FILE_SHARE_WRITE | win::FILE_SHARE_DELETE;

win::HANDLE Open(win::DWORD access, win::DWORD share) {
  return win::CreateFileA(kName, access, share, nullptr, win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL,
                          nullptr);
}

void Write(const char *path, const char *content) {
  if (FILE *file = std::fopen(path, "w")) {
    std::fputs(content, file);
    std::fclose(file);
  }
}

// nobody's jobs. "write": an open for writing that shares everything; 0 when it is refused as a sharing
// violation, 10 when it is admitted. "hold": holds the file sharing reading alone until root says.
int ActAsNobody(const char *role) {
  if (std::strcmp(role, "write") == 0) {
    const win::HANDLE file = Open(win::GENERIC_WRITE, kAll);
    if (file == win::INVALID_HANDLE_VALUE)
      return win::GetLastError() == win::ERROR_SHARING_VIOLATION ? 0 : 11;
    win::CloseHandle(file);
    return 10;
  }
  if (std::strcmp(role, "hold") == 0) {
    const win::HANDLE file = Open(win::GENERIC_READ, win::FILE_SHARE_READ);
    if (file == win::INVALID_HANDLE_VALUE) return 20;
    Write(kReady, "");
    while (!fs::exists(kRelease)) usleep(1000);
    win::CloseHandle(file);
    return 0;
  }
  return 100;
}

const int kRole = [] {
  if (const char *role = tavtest::ProgramCopyRole()) std::exit(ActAsNobody(role));
  return 0;
}();

TEST(ShareBetweenUsers, EachUsersOpenIsMetByTheOthers) {
  TAVTEST_NEED_TWO_USERS();
  const tavtest::ChildResult run = tavtest::InPrivateMounts([] {
    fs::create_directories("/tmp/shared");
    chmod("/tmp/shared", 0777);
    fs::create_directories("/tmp/nobody");
    chown("/tmp/nobody", tavtest::kNobody, tavtest::kNobody);
    const std::string nobodysPrefix = "TAVUTILS_PREFIX=/tmp/nobody/prefix";
    Write(kHost, "shared\n");
    chmod(kHost, 0666);
    setenv("TAVUTILS_PREFIX", "/tmp/root-prefix", 1);

    // root holds the file sharing reading alone: nobody's write is refused, and admitted once root lets go.
    win::HANDLE held = Open(win::GENERIC_READ, win::FILE_SHARE_READ);
    TAVTEST_CHECK_IN_CHILD(held != win::INVALID_HANDLE_VALUE);
    TAVTEST_CHECK_IN_CHILD(tavtest::RunAsNobody("write", {nobodysPrefix}).exitCode == 0);
    win::CloseHandle(held);
    TAVTEST_CHECK_IN_CHILD(tavtest::RunAsNobody("write", {nobodysPrefix}).exitCode == 10);

    // nobody holds it so: root's write and root's deletion are refused.
    tavtest::ChildResult holder;
    std::thread hold([&] { holder = tavtest::RunAsNobody("hold", {nobodysPrefix}); });
    for (int i = 0; i < 60000 && !fs::exists(kReady); ++i) usleep(1000);
    const bool ready = fs::exists(kReady);
    const win::HANDLE writing = ready ? Open(win::GENERIC_WRITE, kAll) : win::INVALID_HANDLE_VALUE;
    const win::DWORD writeError = win::GetLastError();
    const bool deleted = ready && win::DeleteFileA(kName);
    const win::DWORD deleteError = win::GetLastError();
    Write(kRelease, "");
    hold.join();
    TAVTEST_CHECK_IN_CHILD(ready && holder.exitCode == 0);
    TAVTEST_CHECK_IN_CHILD(writing == win::INVALID_HANDLE_VALUE && writeError == win::ERROR_SHARING_VIOLATION);
    TAVTEST_CHECK_IN_CHILD(!deleted && deleteError == win::ERROR_SHARING_VIOLATION);
    TAVTEST_CHECK_IN_CHILD(win::DeleteFileA(kName));
    return 0;
  });
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

}  // namespace
