// File search: the platform's wildcard rules, the order of entries, "." and "..", and the error codes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <clocale>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"
#include "support/portable.h"
#include "support/drive_fixture.h"
#include "support/sandbox.h"
#include "support/sentinel.h"

namespace {

using tavtest::kSentinel;

class Search : public tavtest::DriveDTest {
 protected:
  void SetUp() override {
    DriveDTest::SetUp();
    sandbox_.MakeDir("d/data/Sub");
    for (const char *name : {"readme", "a.txt", "B.TXT", "c.txt.bak", "temp.txt", "x.html", "x.htm", "a.b.c",
                             ".profile", "zz", "Sub/inner.txt"})
      sandbox_.WriteFile(dir_ + "/data/" + name, name);
    // Hidden by its leading dot on the POSIX hosts, by its attribute elsewhere.
    tavtest::AddFileAttributes("D:\\data\\.profile", win::FILE_ATTRIBUTE_HIDDEN);
  }

  // Every name the search delivers, in order; with the last-error code of a failed start in *error.
  std::vector<std::string> Find(const std::string &pattern, win::DWORD *error = nullptr) {
    std::vector<std::string> names;
    win::WIN32_FIND_DATAA data;
    win::SetLastError(kSentinel);
    win::HANDLE h = win::FindFirstFileA(pattern.c_str(), &data);
    if (error) *error = h == win::INVALID_HANDLE_VALUE ? win::GetLastError() : 0;
    if (h == win::INVALID_HANDLE_VALUE) return names;
    do names.push_back(data.cFileName);
    while (win::FindNextFileA(h, &data));
    EXPECT_EQ(win::GetLastError(), win::ERROR_NO_MORE_FILES);
    EXPECT_TRUE(win::FindClose(h));
    return names;
  }

};

using Names = std::vector<std::string>;

struct PatternRow {
  const char *pattern;
  Names expected;
};

class Patterns : public Search, public ::testing::WithParamInterface<PatternRow> {};

TEST_P(Patterns, MatchAsThePlatformDoesInCaseIgnoringOrder) {
  EXPECT_EQ(Find(std::string("D:\\data\\") + GetParam().pattern), GetParam().expected) << GetParam().pattern;
}

const Names kAll = {".",      "..",  ".profile", "a.b.c", "a.txt",  "B.TXT", "c.txt.bak",
                    "readme", "Sub", "temp.txt", "x.htm", "x.html", "zz"};

// The matcher's own rules are tested on their own (wildcard_test.cpp); these rows show them in a search.
INSTANTIATE_TEST_SUITE_P(Table, Patterns,
                         ::testing::Values(PatternRow{"*", kAll}, PatternRow{"*.*", kAll},
                                           PatternRow{"*.txt", {"a.txt", "B.TXT", "temp.txt"}},
                                           PatternRow{"*.TXT", {"a.txt", "B.TXT", "temp.txt"}},
                                           PatternRow{".*", {".", "..", ".profile"}}));

TEST_F(Search, ANameWithoutWildcardsFindsThatEntryAsStored) {
  EXPECT_EQ(Find("D:\\data\\a.txt"), Names{"a.txt"});
  EXPECT_EQ(Find("D:\\data\\Sub"), Names{"Sub"});
  EXPECT_EQ(Find("D:\\data\\Sub\\*"), (Names{".", "..", "inner.txt"}));
}

// Names are ordered with letters folded to lower case; names equal but for case come in the order of
// their bytes, and one that starts another comes first. (The platform leaves the order to the file
// system; this one is ours. Names equal but for case are made on the host side.)
TEST_F(Search, NamesEqualButForCaseComeInByteOrder) {
  if (!tavtest::PosixHost()) GTEST_SKIP() << "our order, and host names equal but for case";
  sandbox_.MakeDir("d/cases");
  for (const char *name : {"ab", "Ab", "AB", "aB", "a", "abc", "A_", "a["})
    sandbox_.WriteFile(dir_ + "/cases/" + name, "");
  EXPECT_EQ(Find("D:\\cases\\a*"), (Names{"a", "a[", "A_", "AB", "Ab", "aB", "ab", "abc"}));
}

// Matching and order fold ASCII letters alone, whatever the process's locale: in a Latin-1 locale the C
// library would fold \xC4 to \xE4, and the search must not. (Bytes that are not UTF-8 compare as bytes;
// elsewhere the names are read in the system's code page, which has these letters.)
TEST_F(Search, CaseIsFoldedTheSameInEveryLocale) {
  if (!tavtest::PosixHost()) GTEST_SKIP() << "host names that are not UTF-8";
  sandbox_.MakeDir("d/high");
  for (const char *name : {"\xC4"
                           "b",
                           "\xE4"
                           "a"})
    sandbox_.WriteFile(dir_ + "/high/" + name, "");
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  bool latin1 = false;
  for (const char *locale : {"de_DE.ISO-8859-1", "de_DE.iso88591", "en_US.ISO-8859-1", "en_US.iso88591"})
    if ((latin1 = std::setlocale(LC_CTYPE, locale) != nullptr)) break;
  if (!latin1) std::cout << "no Latin-1 locale here: only the bytes above ASCII are checked\n";
  EXPECT_EQ(Find("D:\\high\\\xE4*"), Names{"\xE4"
                                           "a"});
  EXPECT_EQ(Find("D:\\high\\*"), (Names{".", "..",
                                        "\xC4"
                                        "b",
                                        "\xE4"
                                        "a"}));
  std::setlocale(LC_CTYPE, saved.c_str());
}

TEST_F(Search, TheFolderIsFoundWithCaseIgnored) {
  EXPECT_EQ(Find("d:\\DATA\\sub\\*.TXT"), Names{"inner.txt"});
  EXPECT_EQ(Find("D:\\data\\a.TXT"), Names{"a.txt"});
}

TEST_F(Search, AShareRootHasNoDotEntries) {
  // Whether a share's root has dot entries is left to the server; ours has none (Wine's has).
  if (!tavtest::PosixHost()) GTEST_SKIP() << "our choice for a share's root";
  sandbox_.WriteFile(sandbox_.MakeShare("srv", "share") + "/f.txt", "x");
  EXPECT_EQ(Find("\\\\srv\\share\\*"), Names{"f.txt"});
  EXPECT_EQ(Find("\\\\?\\UNC\\srv\\share\\*"), Names{"f.txt"});
}

TEST_F(Search, ADriveRootHasNoDotEntries) {
  EXPECT_EQ(Find("D:\\*"), Names{"data"});
  EXPECT_EQ(Find("D:\\*.*"), Names{"data"});
}

#if !defined(_WIN32)
// Drive links are the host's own: a folder that another drive's link comes to lead to is that drive's
// root from the next search on, and is none again once the link is gone, also after the links have
// stood unchanged long enough to be kept between searches.
TEST_F(Search, AFolderIsARootWhileADriveLeadsToIt) {
  const Names withDots{".", "..", "inner.txt"};
  EXPECT_EQ(Find("D:\\data\\Sub\\*"), withDots);
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // the links and the folder settle
  EXPECT_EQ(Find("D:\\data\\Sub\\*"), withDots);
  EXPECT_EQ(Find("D:\\data\\Sub\\*"), withDots);
  sandbox_.MapDrive('e', dir_ + "/data/Sub");
  EXPECT_EQ(Find("D:\\data\\Sub\\*"), Names{"inner.txt"});
  ASSERT_EQ(std::remove((sandbox_.Prefix() + "/dosdevices/e:").c_str()), 0);
  EXPECT_EQ(Find("D:\\data\\Sub\\*"), withDots);
}
#endif

// "D:*" searches drive D's current directory, which has its dot entries unless it is the root.
TEST_F(Search, ADriveAloneNamesItsCurrentDirectory) {
  const std::filesystem::path saved = std::filesystem::current_path();
  ASSERT_EQ(win::_chdir("D:\\data\\Sub"), 0);
  EXPECT_EQ(Find("D:*"), (Names{".", "..", "inner.txt"}));
  ASSERT_EQ(win::_chdir("D:\\"), 0);
  EXPECT_EQ(Find("D:*"), Names{"data"});
  std::filesystem::current_path(saved);
}

// The search's folder is resolved as every folder of a name is, by the rules of a component that a
// separator follows: a final blank stays, so the search lists the folder the open reaches through it,
// and ". " names no folder (before, "D:\\data\\. \\*" listed data itself and "D:\\ab \\*" nothing).
TEST_F(Search, TheFolderIsReadAsTheOpenReadsIt) {
  // Windows makes the folder only through the one name that reaches it as written, \\?\.
  std::string folder = tavtest::PosixHost() ? dir_ + "/ab " : "\\\\?\\" + dir_ + "\\ab ";
  if (!tavtest::PosixHost())
    for (char &c : folder) c = c == '/' ? '\\' : c;
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const win::HANDLE file = win::CreateFileA("D:\\ab \\x.txt", win::GENERIC_WRITE, 0, nullptr, win::OPEN_ALWAYS,
                                            win::FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, win::INVALID_HANDLE_VALUE);
  win::CloseHandle(file);
  EXPECT_EQ(Find("D:\\ab \\*.txt"), Names{"x.txt"});
  EXPECT_EQ(Find("D:\\ab \\x.txt"), Names{"x.txt"});
  win::DWORD error = 0;
  EXPECT_TRUE(Find("D:\\data\\. \\*", &error).empty());
  EXPECT_EQ(error, win::ERROR_PATH_NOT_FOUND);
  // One final period of a folder goes, as it goes from every folder of a name.
  EXPECT_EQ(Find("D:\\data.\\Sub.\\*.txt"), Names{"inner.txt"});
}

#if !defined(_WIN32)
// Host names that no name but a \\?\ one reaches (a control character, any character the platform
// forbids, a final period or blank) are left out of every listing: a name built from the search would
// reach another entry or none. Only the host makes such names.
TEST_F(Search, NamesNoWindowsNameReachesAreNotListed) {
  for (const char *name : {"tab\tname", "end.", "end ", "ask?", "pipe|", "quote\"", "colon:x", "back\\slash"})
    sandbox_.WriteFile(dir_ + "/data/Sub/" + name, "x");
  sandbox_.MakeDir("d/data/Sub/folder.");
  EXPECT_EQ(Find("D:\\data\\Sub\\*"), (Names{".", "..", "inner.txt"}));
  EXPECT_EQ(Find("\\\\?\\D:\\data\\Sub\\*"), (Names{".", "..", "inner.txt"}));
}
#endif

TEST_F(Search, FailuresTellAMissingEntryFromAMissingFolder) {
  struct Row {
    const char *pattern;
    win::DWORD error;
  } rows[] = {{"D:\\data\\*.none", win::ERROR_FILE_NOT_FOUND},
              {"D:\\data\\missing.txt", win::ERROR_FILE_NOT_FOUND},
              {"D:\\data\\", win::ERROR_FILE_NOT_FOUND},
              {"D:\\nowhere\\*.*", win::ERROR_PATH_NOT_FOUND},
              {"D:\\data\\a.txt\\*", win::ERROR_INVALID_NAME},  // a file's name, then a separator
              {"D:\\data\\a.txt\\sub\\*", win::ERROR_PATH_NOT_FOUND}};  // a file further up
  for (const Row &row : rows) {
    win::DWORD error = 0;
    EXPECT_TRUE(Find(row.pattern, &error).empty()) << row.pattern;
    EXPECT_EQ(error, row.error) << row.pattern;
  }
}

TEST_F(Search, EntriesCarryTheirAttributesAndSize) {
  chmod((dir_ + "/data/a.txt").c_str(), 0444);
  struct Row {
    const char *name;
    win::DWORD attributes;
    win::DWORD size;
  };
  std::vector<Row> rows = {{"a.txt", win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_ARCHIVE, 5},
                           {".profile", win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_ARCHIVE, 8},
                           {"Sub", win::FILE_ATTRIBUTE_DIRECTORY, 0}};
  if (tavtest::PosixHost()) {  // a host symbolic link
    std::filesystem::create_directory_symlink("Sub", dir_ + "/data/link");
    rows.push_back({"link", win::FILE_ATTRIBUTE_DIRECTORY | win::FILE_ATTRIBUTE_REPARSE_POINT, 0});
  }
  for (const Row &row : rows) {
    win::WIN32_FIND_DATAA data;
    win::HANDLE h = win::FindFirstFileA((std::string("D:\\data\\") + row.name).c_str(), &data);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE) << row.name;
    EXPECT_EQ(data.dwFileAttributes, row.attributes) << row.name;
    EXPECT_EQ(data.nFileSizeLow, row.size) << row.name;
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    win::FindClose(h);
  }
}

TEST_F(Search, HandlesOfOneFamilyAreRefusedByTheOther) {
  win::WIN32_FIND_DATAA data;
  win::HANDLE h = win::FindFirstFileA("D:\\data\\*", &data);
  win::SetLastError(kSentinel);
  EXPECT_FALSE(win::CloseHandle(h));
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
  EXPECT_TRUE(win::FindClose(h));
  // A search closed twice: the platform leaves it undefined; the layer refuses it (Wine takes it).
  if (tavtest::PosixHost()) {
    EXPECT_FALSE(win::FindClose(h));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
  }
}

TEST_F(Search, TheRuntimesSearchDeliversTheSameEntries) {
  win::_finddata_t data;
  std::intptr_t h = win::_findfirst("D:\\data\\*.txt", &data);
  ASSERT_NE(h, -1);
  Names names{data.name};
  EXPECT_EQ(data.size, 5u);
  EXPECT_EQ(data.attrib, win::_A_ARCH);
  while (win::_findnext(h, &data) == 0) names.push_back(data.name);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(win::_findclose(h), 0);
  EXPECT_EQ(names, (Names{"a.txt", "B.TXT", "temp.txt"}));
  errno = 0;
  EXPECT_EQ(win::_findfirst("D:\\data\\*.none", &data), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
