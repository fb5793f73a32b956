// The platform's rules for names as a caller meets them, through the public services only: the names
// that find a file, those that find nothing and the code they give, those refused, the limits on
// lengths, and names on a share. (names_test.cpp checks the resolver's own results behind them.)
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/win32.h"
#include "support/portable.h"
#include "support/sandbox.h"
#include "support/sentinel.h"

namespace {

namespace fs = std::filesystem;
using Entries = std::set<std::string>;

using tavtest::kSentinel;

// What an open of `name` gave: the file's content when it opened (read when opened for reading), else
// the last-error code.
struct Opened {
  bool opened = false;
  win::DWORD error = 0;
  std::string content;
};

Opened Open(const std::string &name, win::DWORD disposition) {
  const win::DWORD access = disposition == win::OPEN_EXISTING ? win::GENERIC_READ : win::GENERIC_WRITE;
  win::SetLastError(kSentinel);
  win::HANDLE h = win::CreateFileA(name.c_str(), access, win::FILE_SHARE_READ, nullptr, disposition,
                                   win::FILE_ATTRIBUTE_NORMAL, nullptr);
  Opened result;
  if (h == win::INVALID_HANDLE_VALUE) {
    result.error = win::GetLastError();
    return result;
  }
  result.opened = true;
  char buffer[64];
  win::DWORD read = 0;
  if (access == win::GENERIC_READ && win::ReadFile(h, buffer, sizeof buffer, &read, nullptr))
    result.content.assign(buffer, read);
  win::CloseHandle(h);
  return result;
}

// The name FindFirstFileA reports for `name`; "" when it finds nothing.
std::string Found(const std::string &name) {
  win::WIN32_FIND_DATAA data;
  win::HANDLE h = win::FindFirstFileA(name.c_str(), &data);
  if (h == win::INVALID_HANDLE_VALUE) return "";
  win::FindClose(h);
  return data.cFileName;
}

// The entries of a host folder, as stored.
Entries Listing(const std::string &hostDir) {
  Entries names;
  std::error_code error;
  for (const fs::directory_entry &entry : fs::directory_iterator(hostDir, error))
    names.insert(entry.path().filename().string());
  return names;
}

std::string Shown(const std::string &name) {
  return ::testing::PrintToString(name);
}

class NameRules : public ::testing::Test {
 protected:
  void SetUp() override {
    d_ = sandbox_.MakeDir("d");
    sandbox_.MapDrive('d', d_);
    sandbox_.WriteFile(d_ + "/Data/Report.TXT", "report");
  }
  tavtest::Sandbox sandbox_;
  std::string d_;  // the host folder of drive D:
};

// Every spelling of D:\Data\Report.TXT opens that file, and a search for it reports the name as stored.
TEST_F(NameRules, EverySpellingOfANameFindsTheFile) {
  const char *const names[] = {
      "D:\\Data\\Report.TXT",
      "d:\\data\\report.txt",
      "D:/data/REPORT.txt",
      "D:\\Data\\.\\..\\data\\\\Report.TXT",
      "D:\\..\\..\\..\\Data\\Report.TXT",  // ".." stays at the root
      "D:\\Data\\Report.TXT. .",           // the last component loses its final periods and blanks
      "D:\\Data.\\Report.TXT",             // a folder's one final period
      "\\\\?\\D:\\Data\\Report.TXT",
      "\\\\?\\d:\\data\\report.txt",
      "\\\\.\\D:\\Data\\..\\Data\\Report.TXT.",
      "//?/D:/Data/Report.TXT.",  // \\?\ not spelled exactly: normalised as \\.\ is
  };
  for (const char *name : names) {
    const Opened o = Open(name, win::OPEN_EXISTING);
    EXPECT_TRUE(o.opened) << Shown(name) << " error " << o.error;
    EXPECT_EQ(o.content, "report") << Shown(name);
    EXPECT_EQ(Found(name), "Report.TXT") << Shown(name);
  }
  for (const char *folder : {"d:\\DATA", "D:\\x\\..\\data", "\\\\?\\D:\\Data"})
    EXPECT_EQ(Found(folder), "Data") << Shown(folder);

  // Relative, rooted and drive-relative names go on from the current directory.
  const fs::path saved = fs::current_path();
  ASSERT_EQ(win::_chdir("d:\\data"), 0);
  for (const char *name : {"report.txt", "..\\DATA\\Report.TXT", "\\Data\\report.txt", "D:REPORT.TXT"}) {
    const Opened o = Open(name, win::OPEN_EXISTING);
    EXPECT_EQ(o.content, "report") << Shown(name) << " error " << o.error;
    EXPECT_EQ(Found(name), "Report.TXT") << Shown(name);
  }
  fs::current_path(saved);
}

// A name that finds nothing: ERROR_FILE_NOT_FOUND when its folder exists, ERROR_PATH_NOT_FOUND when it
// does not. A new file goes into the existing folder however the name spells it; where no folder is,
// nothing is created.
TEST_F(NameRules, AMissingNameTellsAMissingFileFromAMissingFolder) {
  struct Row {
    const char *name;
    win::DWORD error;     // of an open of an existing file
    const char *created;  // the new entry in D:\Data a creation makes; null: the creation fails too
  } rows[] = {
      {"D:\\DATA\\New.txt", win::ERROR_FILE_NOT_FOUND, "New.txt"},
      {"d:/data/./x/../NEW2.txt", win::ERROR_FILE_NOT_FOUND, "NEW2.txt"},
      {"\\\\?\\D:\\Data\\Report.TXT.", win::ERROR_FILE_NOT_FOUND, "Report.TXT."},  // taken as written
      {"D:\\Missing\\New.txt", win::ERROR_PATH_NOT_FOUND, nullptr},
      {"D:\\Missing\\nul", win::ERROR_PATH_NOT_FOUND, nullptr},  // a device only in a folder that exists
      {"D:\\Data\\Report.TXT\\x", win::ERROR_PATH_NOT_FOUND, nullptr},  // a file is no folder
      {"", win::ERROR_PATH_NOT_FOUND, nullptr},
  };
  Entries data = {"Report.TXT"};
  for (const Row &row : rows) {
    const Opened read = Open(row.name, win::OPEN_EXISTING);
    EXPECT_FALSE(read.opened) << Shown(row.name);
    EXPECT_EQ(read.error, row.error) << Shown(row.name);
    const Opened made = Open(row.name, win::CREATE_NEW);
    EXPECT_EQ(made.opened, row.created != nullptr) << Shown(row.name);
    if (row.created)
      data.insert(row.created);
    else
      EXPECT_EQ(made.error, row.error) << Shown(row.name);
    EXPECT_EQ(Listing(d_), Entries{"Data"}) << Shown(row.name);
    EXPECT_EQ(Listing(d_ + "/Data"), data) << Shown(row.name);
  }
  // Only a \\?\ name reaches a file whose name ends in a period.
  EXPECT_TRUE(win::DeleteFileA("\\\\?\\D:\\Data\\Report.TXT."));
  EXPECT_EQ(Listing(d_ + "/Data"), (Entries{"NEW2.txt", "New.txt", "Report.TXT"}));

  // A drive that is not there. The platform documents no code; ours is ERROR_PATH_NOT_FOUND, as for a
  // missing folder (Wine gives ERROR_FILE_NOT_FOUND).
  for (const win::DWORD disposition : {win::OPEN_EXISTING, win::CREATE_NEW}) {
    const Opened o = Open("Q:\\New.txt", disposition);
    EXPECT_FALSE(o.opened);
    if (tavtest::PosixHost()) {
      EXPECT_EQ(o.error, win::ERROR_PATH_NOT_FOUND);
    }
  }
}

// Names the platform refuses, and the code it gives: nothing is opened or created, wherever the name
// points. (OPEN_ALWAYS, which opens a file that is there and creates one that is not.)
TEST_F(NameRules, RefusedNamesCreateNothing) {
  enum Check { kEverywhere, kCodeOnPosixHosts, kOnPosixHosts };
  struct Row {
    const char *name;
    win::DWORD error;
    Check check;
  } rows[] = {
      // After \\?\ the name is taken as written: only '\' separates, and no component is empty, "." or "..".
      {"\\\\?\\D:\\Data\\..\\Data\\New.txt", win::ERROR_INVALID_NAME, kEverywhere},
      {"\\\\?\\D:\\.\\Data\\New.txt", win::ERROR_INVALID_NAME, kEverywhere},
      {"\\\\?\\D:\\Data/New.txt", win::ERROR_INVALID_NAME, kEverywhere},
      {"\\\\?\\D:\\Data\\\\New.txt", win::ERROR_INVALID_NAME, kEverywhere},
      // A name followed by a separator is a folder's: a file's so written names nothing, and no file is
      // created under it.
      {"D:\\Data\\Report.TXT\\", win::ERROR_INVALID_NAME, kEverywhere},
      {"D:\\Data\\New.txt\\", win::ERROR_INVALID_NAME, kEverywhere},
      {"D:\\Missing\\", win::ERROR_INVALID_NAME, kEverywhere},
      // The characters no name holds: the wildcards, < > " | and the control characters.
      {"D:\\Data\\a<b", win::ERROR_INVALID_NAME, kEverywhere},
      {"D:\\Data\\a>b", win::ERROR_INVALID_NAME, kEverywhere},
      {"D:\\Data\\a\"b", win::ERROR_INVALID_NAME, kEverywhere},
      {"D:\\Data\\a|b", win::ERROR_INVALID_NAME, kEverywhere},
      {"D:\\Data\\a*b", win::ERROR_INVALID_NAME, kEverywhere},
      {"D:\\Data\\a?b", win::ERROR_INVALID_NAME, kEverywhere},
      {"D:\\Data\\a\x01"
       "b",
       win::ERROR_INVALID_NAME, kEverywhere},
      {"D:\\Data\\a\x1f", win::ERROR_INVALID_NAME, kEverywhere},
      // Our choice: the platform takes a:b as the stream b of the file a (Wine makes a file of that name);
      // the layer keeps no streams and refuses the name.
      {"D:\\Data\\a:b", win::ERROR_INVALID_NAME, kOnPosixHosts},
      // Names of nothing: the platform documents no code for them. A server without a share, and a
      // \\?\ name without a drive, are ERROR_INVALID_NAME here (Wine: ERROR_PATH_NOT_FOUND); the layer has no
      // pipes, so a pipe's name is no name (Wine: ERROR_FILE_NOT_FOUND, no such pipe).
      {"\\\\server", win::ERROR_INVALID_NAME, kCodeOnPosixHosts},
      {"\\\\?\\Data\\New.txt", win::ERROR_INVALID_NAME, kCodeOnPosixHosts},
      {"\\\\.\\PIPE\\x", win::ERROR_INVALID_NAME, kCodeOnPosixHosts},
  };
  const Entries root = Listing(sandbox_.Root());
  for (const Row &row : rows) {
    if (row.check == kOnPosixHosts && !tavtest::PosixHost()) continue;
    const Opened o = Open(row.name, win::OPEN_ALWAYS);
    EXPECT_FALSE(o.opened) << Shown(row.name);
    if (row.check != kCodeOnPosixHosts || tavtest::PosixHost()) {
      EXPECT_EQ(o.error, row.error) << Shown(row.name);
    }
    EXPECT_EQ(Listing(d_ + "/Data"), Entries{"Report.TXT"}) << Shown(row.name);
    EXPECT_EQ(Listing(d_), Entries{"Data"}) << Shown(row.name);
    EXPECT_EQ(Listing(sandbox_.Root()), root) << Shown(row.name);
  }
}

// A component may have 255 bytes; a name has fewer than MAX_PATH (260) characters as given and once
// made full.
TEST_F(NameRules, LengthsAtTheLimits) {
  const std::string n255(255, 'n'), n256(256, 'n');
  Opened o = Open("D:\\" + n255, win::CREATE_NEW);
  EXPECT_TRUE(o.opened) << o.error;
  // One byte more is refused, also after \\?\. (The platform documents no code: ours is
  // ERROR_FILENAME_EXCED_RANGE; Wine gives it too, but ERROR_FILE_NOT_FOUND after \\?\.)
  for (const std::string &name : {"D:\\" + n256, "\\\\?\\D:\\" + n256}) {
    o = Open(name, win::CREATE_NEW);
    EXPECT_FALSE(o.opened);
    if (tavtest::PosixHost()) {
      EXPECT_EQ(o.error, win::ERROR_FILENAME_EXCED_RANGE);
    }
  }
  EXPECT_EQ(Listing(d_), (Entries{"Data", n255}));

  const std::string dir(200, 'a');
  sandbox_.MakeDir("d/" + dir);
  const std::string b55(259 - 4 - dir.size(), 'b');  // D:\<dir>\<b55> has 259 characters
  const std::string at259 = "D:\\" + dir + "\\" + b55;
  ASSERT_EQ(at259.size(), 259u);
  o = Open(at259, win::CREATE_NEW);
  EXPECT_TRUE(o.opened) << o.error;
  // The outcome of a creation the platform refuses: the code, and whether the file is there after all.
  const auto refused = [&](const std::string &name, const std::string &entry) {
    const Opened made = Open(name, win::CREATE_NEW);
    std::error_code error;
    return std::make_pair(made.error, fs::exists(d_ + "/" + dir + "/" + entry, error));
  };
  const auto kRefused = std::make_pair(win::DWORD{win::ERROR_FILENAME_EXCED_RANGE}, false);
  constexpr const char *kLongNames =
      "Wine's CreateFileA takes a name of MAX_PATH characters; the platform limits the ANSI functions' "
      "names to fewer (ERROR_FILENAME_EXCED_RANGE)";
  EXPECT_EQ_OR_WINE_DIVERGES(refused(at259 + "c", b55 + "c"), kRefused, kLongNames);
  // The name as given is too long, though ".." would shorten it.
  EXPECT_EQ(refused("D:\\x\\..\\" + dir + "\\" + b55 + "d", b55 + "d"), kRefused);
  // A short relative name whose full name is too long.
  const fs::path saved = fs::current_path();
  ASSERT_EQ(win::_chdir(("D:\\" + dir).c_str()), 0);
  o = Open(b55.substr(1) + "e", win::CREATE_NEW);
  EXPECT_TRUE(o.opened) << o.error;
  EXPECT_EQ_OR_WINE_DIVERGES(refused(b55 + "e", b55 + "e"), kRefused, kLongNames);
  fs::current_path(saved);

  // A \\?\ name keeps the limit too: only the platform's Unicode functions lift it for such names.
  EXPECT_EQ(refused("\\\\?\\D:\\" + dir + "\\" + std::string(100, 'f'), std::string(100, 'f')), kRefused);
}

// A share is the folder dosdevices/unc/SERVER/SHARE of the prefix, which Wine's layout shares; on
// Windows itself no such server answers.
class Shares : public NameRules {
 protected:
  void SetUp() override {
    if (!tavtest::PosixHost() && !tavtest::UnderWine()) GTEST_SKIP() << "a share needs a server";
    NameRules::SetUp();
    share_ = sandbox_.MakeShare("Srv", "Share");
    server_ = fs::path(share_).parent_path().string();
    sandbox_.WriteFile(share_ + "/Docs/a.txt", "shared");
  }
  std::string server_, share_;
};

TEST_F(Shares, NamesOnAShareFindItsFiles) {
  for (const char *name : {"\\\\srv\\share\\docs\\A.TXT", "//Srv/Share/Docs/a.txt",
                           "\\\\srv\\share\\..\\..\\Docs\\a.txt",  // ".." stays inside the share
                           "\\\\SRV\\SHARE\\Docs\\.\\a.txt.", "\\\\?\\UNC\\srv\\share\\Docs\\a.txt"}) {
    const Opened o = Open(name, win::OPEN_EXISTING);
    EXPECT_EQ(o.content, "shared") << Shown(name) << " error " << o.error;
    EXPECT_EQ(Found(name), "a.txt") << Shown(name);
  }
  const Opened made = Open("\\\\SRV\\share\\DOCS\\new.txt", win::CREATE_NEW);
  EXPECT_TRUE(made.opened) << made.error;
  EXPECT_EQ(Listing(share_ + "/Docs"), (Entries{"a.txt", "new.txt"}));

  const std::pair<const char *, win::DWORD> failures[] = {
      {"\\\\srv\\other\\a.txt", win::ERROR_PATH_NOT_FOUND},
      {"\\\\srv\\share\\docs\\none.txt", win::ERROR_FILE_NOT_FOUND},
      {"\\\\?\\UNC\\srv\\share\\..\\x", win::ERROR_INVALID_NAME},
  };
  for (const auto &[name, code] : failures) {
    const Opened read = Open(name, win::OPEN_EXISTING);
    EXPECT_FALSE(read.opened) << Shown(name);
    EXPECT_EQ(read.error, code) << Shown(name);
    if (code == win::ERROR_FILE_NOT_FOUND) continue;
    const Opened made = Open(name, win::CREATE_NEW);
    EXPECT_FALSE(made.opened) << Shown(name);
    EXPECT_EQ(made.error, code) << Shown(name);
  }
  EXPECT_EQ(Listing(server_), Entries{"Share"});
  EXPECT_EQ(Listing(share_), Entries{"Docs"});
}

}  // namespace
