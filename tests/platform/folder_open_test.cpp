// A folder never opens as a file, whatever the host answers to calls that are not about folders: in a
// sandbox whose system call filter refuses copy_file_range (as container profiles refuse calls they do
// not know), CreateFileA and fopen of a folder's name still fail with the platform's access denied.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

#include "platform/win32.h"
#include "support/drive_fixture.h"
#include "support/process.h"

namespace {

// Makes every later copy_file_range of this process fail with `error`, before the kernel looks at its
// arguments. False when the host refuses the filter.
bool RefuseCopyFileRange(int error) {
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_copy_file_range, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

class FolderOpen : public tavtest::DriveDTest {};

TEST_F(FolderOpen, AFolderIsRefusedWhateverCopyFileRangeAnswers) {
  sandbox_.MakeDir("d/folder");
  for (const int error : {EINVAL, EBADF, ENOSYS, EPERM}) {
    const tavtest::ChildResult r = tavtest::RunInChild([error] {
      if (!RefuseCopyFileRange(error)) return 20;
      win::SetLastError(0);
      const win::HANDLE handle = win::CreateFileA("D:\\folder", win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                                                  win::OPEN_EXISTING, 0, nullptr);
      if (handle != win::INVALID_HANDLE_VALUE) return 1;
      if (win::GetLastError() != win::ERROR_ACCESS_DENIED) return 2;
      if (std::FILE *stream = win::fopen("D:\\folder", "r")) {
        std::fclose(stream);
        return 3;
      }
      return 0;
    });
    EXPECT_EQ(r.exitCode, 0) << "copy_file_range failing with " << error
                             << " (1: CreateFileA opened the folder, 2: another last error, 3: fopen opened it)";
  }
}

}  // namespace
