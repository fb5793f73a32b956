// Share modes between two processes as within one: every access (reading, writing, deletion) against
// every sharing, for an open that another open of the file already holds, in this process or in a second
// one; a deletion against every sharing; and a holder killed while it holds a file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"
#include "support/portable.h"
#include "support/sandbox.h"

namespace {

// One open: its access and its sharing.
struct Mode {
  win::DWORD access;
  win::DWORD share;
};

// The access of each kind alone, and every sharing.
std::vector<Mode> Modes() {
  std::vector<Mode> modes;
  for (win::DWORD access : {win::GENERIC_READ, win::GENERIC_WRITE, win::DELETE})
    for (win::DWORD share = 0; share < 8; ++share) modes.push_back(Mode{access, share});
  return modes;
}

// The platform's rule: each open's access is shared by the other.
bool Compatible(Mode held, Mode asked) {
  const auto kinds = [](win::DWORD access) {
    return (access & win::GENERIC_READ ? win::FILE_SHARE_READ : 0u) |
           (access & win::GENERIC_WRITE ? win::FILE_SHARE_WRITE : 0u) |
           (access & win::DELETE ? win::FILE_SHARE_DELETE : 0u);
  };
  return (kinds(asked.access) & ~held.share) == 0 && (kinds(held.access) & ~asked.share) == 0;
}

win::HANDLE Open(const std::string &name, Mode mode) {
  return win::CreateFileA(name.c_str(), mode.access, mode.share, nullptr, win::OPEN_EXISTING,
                          win::FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool Exists(const std::string &name) {
  return win::_access(name.c_str(), 0) == 0;
}

// Polls for `name` for up to a minute (a second process under Wine takes a while to start).
bool AppearsWithin(const std::string &name) {
  for (int i = 0; i < 6000; ++i) {
    if (Exists(name)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The files of a table: "h<i>" held with mode i for the opens, "d<i>" held with mode i for a deletion.
std::string Held(const std::string &folder, std::size_t i) {
  return folder + "\\h" + std::to_string(i);
}
std::string Deleted(const std::string &folder, std::size_t i) {
  return folder + "\\d" + std::to_string(i);
}

void Touch(const std::string &name) {
  const win::HANDLE file = win::CreateFileA(name.c_str(), win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS,
                                            win::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != win::INVALID_HANDLE_VALUE) win::CloseHandle(file);
}

// The holder's work, in this process or a second one: opens every file of the table with its mode, says
// so with the file "ready" (which lists each open that failed), and keeps them until "release" appears.
// "exclusive": holds the one file "x" without sharing, until it is killed.
int Hold(const std::string &folder) {
  std::vector<win::HANDLE> handles;
  std::string failed;
  const std::vector<Mode> modes = Modes();
  for (std::size_t i = 0; i < modes.size(); ++i)
    for (const std::string &name : {Held(folder, i), Deleted(folder, i)}) {
      handles.push_back(Open(name, modes[i]));
      if (handles.back() == win::INVALID_HANDLE_VALUE) failed += name + "\n";
    }
  Touch(folder + "\\ready");
  while (!Exists(folder + "\\release")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (win::HANDLE handle : handles)
    if (handle != win::INVALID_HANDLE_VALUE) win::CloseHandle(handle);
  return failed.empty() ? 0 : 1;
}

int HoldExclusive(const std::string &folder) {
  if (Open(folder + "\\x", Mode{win::GENERIC_READ, 0}) == win::INVALID_HANDLE_VALUE) return 1;
  Touch(folder + "\\ready");
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// A second process of this program does a holder's work and ends.
[[maybe_unused]] const int kSecondProcess = [] {
  const char *role = tavtest::ProgramCopyRole();
  if (!role) return 0;
  const std::string what(role);
  const std::string folder = what.substr(what.find(' ') + 1);
  std::exit(what.rfind("hold ", 0) == 0 ? Hold(folder) : HoldExclusive(folder));
}();

class ShareModes : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.MapDrive('d', sandbox_.MakeDir("d"));
    for (std::size_t i = 0; i < Modes().size(); ++i) {
      Touch(Held(kFolder, i));
      Touch(Deleted(kFolder, i));
    }
  }

  // Checks every open against every held mode, and a deletion against every held mode.
  void CheckTable() {
    const std::vector<Mode> modes = Modes();
    for (std::size_t i = 0; i < modes.size(); ++i) {
      for (const Mode &asked : modes) {
        const win::HANDLE file = Open(Held(kFolder, i), asked);
        const bool opened = file != win::INVALID_HANDLE_VALUE;
        const win::DWORD error = opened ? 0 : win::GetLastError();
        if (opened) win::CloseHandle(file);
        const bool expected = Compatible(modes[i], asked);
        EXPECT_EQ(opened, expected) << "held " << modes[i].access << "/" << modes[i].share << ", asked "
                                    << asked.access << "/" << asked.share;
        if (!opened && !expected) {
          EXPECT_EQ(error, win::ERROR_SHARING_VIOLATION);
        }
      }
      // A deletion takes delete access and shares everything.
      const bool deleted = win::DeleteFileA(Deleted(kFolder, i).c_str());
      EXPECT_EQ(deleted, (modes[i].share & win::FILE_SHARE_DELETE) != 0)
          << "deletion, held " << modes[i].access << "/" << modes[i].share;
      if (!deleted) {
        EXPECT_EQ(win::GetLastError(), win::ERROR_SHARING_VIOLATION);
      }
    }
  }

  const std::string kFolder = "D:";
  tavtest::Sandbox sandbox_;
};

TEST_F(ShareModes, HoldWithinOneProcess) {
  std::vector<win::HANDLE> handles;
  const std::vector<Mode> modes = Modes();
  for (std::size_t i = 0; i < modes.size(); ++i)
    for (const std::string &name : {Held(kFolder, i), Deleted(kFolder, i)}) {
      handles.push_back(Open(name, modes[i]));
      ASSERT_NE(handles.back(), win::INVALID_HANDLE_VALUE) << name;
    }
  CheckTable();
  for (win::HANDLE handle : handles) win::CloseHandle(handle);
}

TEST_F(ShareModes, HoldBetweenTwoProcesses) {
  tavtest::SecondProcess holder("hold " + kFolder);
  ASSERT_TRUE(holder.started());
  ASSERT_TRUE(AppearsWithin(kFolder + "\\ready"));
  CheckTable();
  Touch(kFolder + "\\release");
  EXPECT_EQ(holder.Wait(), 0) << "some holder's open failed";
  // Once the holder has ended, nothing of its opens remains.
  const Mode exclusive{win::GENERIC_READ | win::GENERIC_WRITE, 0};
  const win::HANDLE file = Open(Held(kFolder, 0), exclusive);
  EXPECT_NE(file, win::INVALID_HANDLE_VALUE);
  win::CloseHandle(file);
}

// A process killed while it holds a file without sharing leaves nothing behind: the next open succeeds
// at once.
TEST_F(ShareModes, AKilledHolderLeavesTheFileFree) {
  Touch(kFolder + "\\x");
  tavtest::SecondProcess holder("exclusive " + kFolder);
  ASSERT_TRUE(holder.started());
  ASSERT_TRUE(AppearsWithin(kFolder + "\\ready"));
  const Mode reading{win::GENERIC_READ,
                     win::FILE_SHARE_READ | win::FILE_SHARE_WRITE | win::FILE_SHARE_DELETE};
  EXPECT_EQ(Open(kFolder + "\\x", reading), win::INVALID_HANDLE_VALUE);
  EXPECT_EQ(win::GetLastError(), win::ERROR_SHARING_VIOLATION);
  holder.Kill();
  const win::HANDLE file = Open(kFolder + "\\x", Mode{win::GENERIC_READ | win::GENERIC_WRITE, 0});
  EXPECT_NE(file, win::INVALID_HANDLE_VALUE);
  win::CloseHandle(file);
}

}  // namespace
