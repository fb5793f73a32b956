// The six profile functions: which file they act on, the working copy in the Windows directory, and
// the numbers they store and read. The Windows directory is the platform's: C:\WINDOWS in the sandbox's
// prefix on the POSIX layer, the system's own (shared by every test) elsewhere.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "support/portable.h"
#include "support/sandbox.h"
#include "support/sentinel.h"
#include "tavutils.h"

namespace {

using tavtest::PathBuffer;

namespace fs = std::filesystem;

constexpr std::size_t kPathSize = TAVUTILS_PATH_SIZE;

// The Windows directory by its Windows name (C:\WINDOWS on the POSIX layer).
const std::string &Windows() {
  static const std::string name = tavtest::WindowsDirectory();
  return name;
}

// `pattern` with each "<W>" replaced by the Windows directory's name.
std::string WithWindows(std::string pattern) {
  for (std::size_t at; (at = pattern.find("<W>")) != std::string::npos;) pattern.replace(at, 3, Windows());
  return pattern;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Wine's WritePrivateProfileStringA writes the whole file anew in its own layout; the platform changes
// only the line of the key.
constexpr const char *kWineRewritesProfiles =
    "Wine's WritePrivateProfileStringA writes the whole file anew in its own layout (the blanks around "
    "'=' and at a value's end and the empty lines dropped); the platform changes only the key's line";


class ProfileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox.MapDrive('d', dDir);
    sandbox.MapDrive('e', eDir);
    fs::create_directories(systemDir);
    before = Entries();
  }
  // The system's own Windows directory outlives the test: what the test left there goes.
  void TearDown() override {
    std::error_code ignored;
    for (const std::string &name : WindowsFiles()) fs::remove_all(InWindows(name), ignored);
  }

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(windowsDir))
      if (entry.path().filename() != "system32") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Everything in the Windows directory apart from system32 and what stood there before the test: the
  // files the test put there and any working copy.
  std::vector<std::string> WindowsFiles() const {
    std::vector<std::string> names;
    for (const std::string &name : Entries())
      if (!std::binary_search(before.begin(), before.end(), name)) names.push_back(name);
    return names;
  }
  std::string InWindows(const std::string &name) const { return windowsDir + "/" + name; }
  static std::string Contents(const std::string &host) { return tavtest::Sandbox::ReadFile(host); }

  tavtest::Sandbox sandbox;
  // The Windows and system directories as the host names them.
  std::string windowsDir = tavtest::PosixHost() ? sandbox.Prefix() + "/drive_c/WINDOWS" : Windows();
  std::string systemDir = tavtest::PosixHost() ? windowsDir + "/system32" : tavtest::SystemDirectory();
  std::vector<std::string> before;
  std::string dDir = sandbox.Root() + "/d";
  std::string eDir = sandbox.Root() + "/e";
};

// A name that is not a full path is completed in the caller's buffer and the file used in place.
struct NameRow {
  const char *given;
  const char *completed;
};

void PrintTo(const NameRow &row, std::ostream *os) {
  *os << row.given;
}

class ProfileNames : public ProfileFiles, public ::testing::WithParamInterface<NameRow> {};

TEST_P(ProfileNames, AreCompletedAndUsedInPlace) {
  sandbox.WriteFile(InWindows("app.ini"), "[Printers]\r\nMain=Home\r\n");
  PathBuffer file(WithWindows(GetParam().given));
  EXPECT_EQ(WriteUserProfile("Printers", "Main", "Office", file.bytes), 0);
  EXPECT_EQ(file.str(), WithWindows(GetParam().completed));
  EXPECT_EQ(Contents(InWindows("app.ini")), "[Printers]\r\nMain=Office\r\n");

  char value[kPathSize];
  PathBuffer again(WithWindows(GetParam().given));
  EXPECT_EQ(GetUserProfile("Printers", "Main", value, "none", again.bytes), 0);
  EXPECT_STREQ(value, "Office");
  EXPECT_EQ(WindowsFiles(), std::vector<std::string>{"app.ini"});
}

INSTANTIATE_TEST_SUITE_P(Table, ProfileNames,
                         ::testing::Values(NameRow{"app.ini", "<W>\\app.ini"},
                                           NameRow{"cfg\\app.ini", "<W>\\app.ini"},
                                           NameRow{"\\\\server\\share\\app.ini", "<W>\\app.ini"},
                                           NameRow{"\\app.ini", "<W>\\\\app.ini"},
                                           NameRow{"<W>\\app.ini", "<W>\\app.ini"}));

TEST_F(ProfileFiles, AFileElsewhereChangesThroughAWorkingCopyThatIsRemoved) {
  const char before[] =
      "; office settings\r\n[Printers]\r\nMain=Home\r\nSpare = Hall \r\n\r\n[Fonts]\nsize=12\n";
  sandbox.WriteFile(eDir + "/cfg/app.ini", before);
  PathBuffer file("E:\\cfg\\app.ini");
  EXPECT_EQ(WriteUserProfile("Printers", "Main", "Office", file.bytes), 0);
  EXPECT_EQ(file.str(), "E:\\cfg\\app.ini");
  EXPECT_EQ_OR_WINE_DIVERGES(
      Contents(eDir + "/cfg/app.ini"),
      std::string(
          "; office settings\r\n[Printers]\r\nMain=Office\r\nSpare = Hall \r\n\r\n[Fonts]\nsize=12\n"),
      kWineRewritesProfiles);
  EXPECT_TRUE(WindowsFiles().empty());

  char value[kPathSize];
  EXPECT_EQ(GetUserProfile("printers", "spare", value, "none", file.bytes), 0);
  EXPECT_STREQ(value, "Hall");
  EXPECT_EQ(GetIntFromProfile("Fonts", "size", 0, file.bytes), 12);
  EXPECT_TRUE(WindowsFiles().empty());
}

TEST_F(ProfileFiles, AFileOfTheSameNameInTheWindowsDirectoryBlocksTheWorkingCopy) {
  sandbox.WriteFile(InWindows("app.ini"), "[Printers]\r\nMain=Windows\r\n");
  sandbox.WriteFile(eDir + "/cfg/app.ini", "[Printers]\r\nMain=Home\r\n");
  PathBuffer file("E:\\cfg\\app.ini");
  char value[kPathSize] = "untouched";
  EXPECT_EQ(WriteUserProfile("Printers", "Main", "Office", file.bytes), -1);
  EXPECT_EQ(GetUserProfile("Printers", "Main", value, "none", file.bytes), -1);
  EXPECT_STREQ(value, "untouched");
  EXPECT_EQ(GetIntFromProfile("Printers", "Main", 5, file.bytes), -999);
  EXPECT_EQ(GetLongFromProfile("Printers", "Main", 5, file.bytes), -999);
  EXPECT_EQ(Contents(InWindows("app.ini")), "[Printers]\r\nMain=Windows\r\n");
  EXPECT_EQ(Contents(eDir + "/cfg/app.ini"), "[Printers]\r\nMain=Home\r\n");
}

// The null device elsewhere: its working copy is the null device too (every folder has it), so a write
// succeeds and keeps nothing, a read gives the default, and nothing is left in the Windows directory.
TEST_F(ProfileFiles, TheNullDeviceTakesAWriteAndKeepsNothing) {
  constexpr const char *kWineCopiesNoDevice =
      "Wine's CopyFileA from the null device fails, so no working copy is taken and the call fails; the "
      "platform's NUL reads as empty";
  fs::create_directories(eDir + "/cfg");
  PathBuffer file("E:\\cfg\\nul.ini");
  EXPECT_EQ_OR_WINE_DIVERGES(WriteUserProfile("S", "k", "v", file.bytes), 0, kWineCopiesNoDevice);
  char value[kPathSize] = "untouched";
  EXPECT_EQ_OR_WINE_DIVERGES(GetUserProfile("S", "k", value, "dflt", file.bytes), 0, kWineCopiesNoDevice);
  EXPECT_EQ_OR_WINE_DIVERGES(std::string(value), "dflt", kWineCopiesNoDevice);
  EXPECT_TRUE(WindowsFiles().empty());
}

TEST_F(ProfileFiles, TheWindowsDirectorySpelledInAnotherCaseIsNotUsedInPlace) {
  sandbox.WriteFile(InWindows("app.ini"), "[S]\r\nk=7\r\n");
  const std::string lower = Lower(Windows()) + "\\app.ini";
  ASSERT_NE(lower, Windows() + "\\app.ini");
  PathBuffer file(lower);
  char value[kPathSize] = "untouched";
  EXPECT_EQ(WriteUserProfile("S", "k", "8", file.bytes), -1);
  EXPECT_EQ(GetUserProfile("S", "k", value, "none", file.bytes), -1);
  EXPECT_STREQ(value, "untouched");
  EXPECT_EQ(GetIntFromProfile("S", "k", 0, file.bytes), -999);
  EXPECT_EQ(file.str(), lower);
  EXPECT_EQ(Contents(InWindows("app.ini")), "[S]\r\nk=7\r\n");
}

// Files in a subfolder of the Windows directory, or in a folder whose name only begins like it, are
// worked on through the working copy: the file of the same name in the Windows directory is never
// mistaken for them.
TEST_F(ProfileFiles, SubfoldersAndLookalikeFoldersAreNotTheWindowsDirectory) {
  const std::string lookalikeDir = windowsDir + "2";
  struct Row {
    std::string name, host;
  } rows[] = {{tavtest::SystemDirectory() + "\\app.ini", systemDir + "/app.ini"},
              {Windows() + "2\\app.ini", lookalikeDir + "/app.ini"}};
  for (const auto &[name, host] : rows) {
    sandbox.WriteFile(host, "[S]\r\nk=old\r\n");
    PathBuffer file(name);
    EXPECT_EQ(WriteUserProfile("S", "k", "new", file.bytes), 0) << name;
    EXPECT_EQ(Contents(host), "[S]\r\nk=new\r\n") << name;
    EXPECT_TRUE(WindowsFiles().empty()) << name;

    sandbox.WriteFile(InWindows("app.ini"), "[S]\r\nk=windows\r\n");
    EXPECT_EQ(WriteUserProfile("S", "k", "newer", file.bytes), -1) << name;
    EXPECT_EQ(Contents(InWindows("app.ini")), "[S]\r\nk=windows\r\n") << name;
    EXPECT_EQ(Contents(host), "[S]\r\nk=new\r\n") << name;
    fs::remove(InWindows("app.ini"));
    fs::remove(host);
  }
  fs::remove(lookalikeDir);
}

TEST_F(ProfileFiles, MissingFiles) {
  // Outside the Windows directory nothing is created and nothing is read.
  PathBuffer outside("E:\\cfg\\none.ini");
  char value[kPathSize] = "untouched";
  EXPECT_EQ(WriteUserProfile("S", "k", "v", outside.bytes), -1);
  EXPECT_EQ(WriteIntToProfile("S", "k", 1, outside.bytes), -1);
  EXPECT_FALSE(fs::exists(eDir + "/cfg/none.ini"));
  EXPECT_EQ(GetUserProfile("S", "k", value, "dflt", outside.bytes), -1);
  EXPECT_STREQ(value, "untouched");
  EXPECT_EQ(GetIntFromProfile("S", "k", 3, outside.bytes), -999);

  // In the Windows directory a read gives the default and a write creates the file.
  PathBuffer inside("none.ini");
  EXPECT_EQ(GetUserProfile("S", "k", value, "dflt", inside.bytes), 0);
  EXPECT_STREQ(value, "dflt");
  EXPECT_EQ(GetIntFromProfile("S", "k", 3, inside.bytes), 3);
  EXPECT_EQ(GetLongFromProfile("S", "k", INT32_MIN, inside.bytes), INT32_MIN);
  EXPECT_EQ(WriteIntToProfile("S", "k", 1, inside.bytes), 0);
  EXPECT_EQ(Contents(InWindows("none.ini")), "[S]\r\nk=1\r\n");
  EXPECT_EQ(WindowsFiles(), std::vector<std::string>{"none.ini"});
}

// Rows: the value stored as text, and the number both numeric reads give for it.
struct NumberRow {
  const char *stored;
  std::int32_t number;
};

void PrintTo(const NumberRow &row, std::ostream *os) {
  *os << '"' << row.stored << '"';
}

class ProfileNumbers : public ProfileFiles, public ::testing::WithParamInterface<NumberRow> {};

TEST_P(ProfileNumbers, AreParsedFromTheLeadingDigits) {
  PathBuffer file("E:\\n.ini");
  sandbox.WriteFile(eDir + "/n.ini", std::string("[N]\r\nv=") + GetParam().stored + "\r\n");
  EXPECT_EQ(GetIntFromProfile("N", "v", 77, file.bytes), GetParam().number);
  EXPECT_EQ(GetLongFromProfile("N", "v", 77, file.bytes), GetParam().number);
  EXPECT_TRUE(WindowsFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProfileNumbers,
    ::testing::Values(NumberRow{"42", 42}, NumberRow{"", 0},  // empty: 0, not the default
                      NumberRow{"12abc", 12}, NumberRow{"-7 and more", -7}, NumberRow{"abc", 0},
                      NumberRow{"+5", 5}, NumberRow{"- 5", 0}, NumberRow{"007", 7}, NumberRow{"-999", -999},
                      NumberRow{"2147483647", INT32_MAX}, NumberRow{"-2147483648", INT32_MIN},
                      // beyond 32 bits: the nearest 32-bit value
                      NumberRow{"2147483648", INT32_MAX}, NumberRow{"-2147483649", INT32_MIN},
                      NumberRow{"99999999999999999999999", INT32_MAX}));

TEST_F(ProfileFiles, NumbersAreStoredAsPlainDecimalText) {
  PathBuffer file("E:\\n.ini");
  sandbox.WriteFile(eDir + "/n.ini", "");
  EXPECT_EQ(WriteIntToProfile("N", "a", -5, file.bytes), 0);
  EXPECT_EQ(WriteIntToProfile("N", "b", 0, file.bytes), 0);
  EXPECT_EQ(WriteLongToProfile("N", "c", INT32_MAX, file.bytes), 0);
  EXPECT_EQ(WriteLongToProfile("N", "d", INT32_MIN, file.bytes), 0);
  EXPECT_EQ(Contents(eDir + "/n.ini"), "[N]\r\na=-5\r\nb=0\r\nc=2147483647\r\nd=-2147483648\r\n");
  EXPECT_EQ(GetIntFromProfile("N", "a", 0, file.bytes), -5);
  EXPECT_EQ(GetLongFromProfile("N", "d", 0, file.bytes), INT32_MIN);
  EXPECT_EQ(GetLongFromProfile("N", "missing", INT32_MIN, file.bytes), INT32_MIN);
  EXPECT_TRUE(WindowsFiles().empty());
}

TEST_F(ProfileFiles, ValuesAreCutTo254Characters) {
  const std::string longValue(300, 'v');
  sandbox.WriteFile(InWindows("long.ini"), "[S]\r\nk=" + longValue + "\r\n");
  char value[kPathSize];
  std::memset(value, '#', sizeof value);
  PathBuffer file("long.ini");
  EXPECT_EQ(GetUserProfile("S", "k", value, "", file.bytes), 0);
  EXPECT_EQ(std::string(value), longValue.substr(0, 254));
  EXPECT_EQ(value[255], '#') << "the platform was told 255 bytes";
}

// Names the functions refuse, with the caller's buffer left as it was and no file touched.
TEST_F(ProfileFiles, UnusableNamesFailAndStayUntouched) {
  sandbox.WriteFile(InWindows("app.ini"), "[S]\r\nk=v\r\n");
  const std::string fits(255 - (Windows().size() + 1), 'f');  // completes to exactly 255 bytes
  std::vector<std::string> refused = {"",
                                      "D:app.ini",
                                      "D:/cfg/app.ini",
                                      "D:\\cfg\\",
                                      "cfg\\",
                                      "cfg\\..",
                                      "cfg\\" + fits + "f",  // one byte too long once completed
                                      "cfg/app.ini"};
  for (const std::string &name : refused) {
    PathBuffer file(name);
    char value[kPathSize] = "untouched";
    EXPECT_EQ(WriteUserProfile("S", "k", "new", file.bytes), -1) << name;
    EXPECT_EQ(GetUserProfile("S", "k", value, "dflt", file.bytes), -1) << name;
    EXPECT_STREQ(value, "untouched") << name;
    EXPECT_EQ(GetIntFromProfile("S", "k", 1, file.bytes), -999) << name;
    EXPECT_EQ(file.str(), name);
  }
  EXPECT_EQ(WindowsFiles(), std::vector<std::string>{"app.ini"});
  EXPECT_EQ(Contents(InWindows("app.ini")), "[S]\r\nk=v\r\n");

  // A buffer without a NUL in its 256 bytes is no name.
  char full[kPathSize];
  std::memset(full, 'a', sizeof full);
  EXPECT_EQ(WriteUserProfile("S", "k", "new", full), -1);

  // The longest completion that fits is used.
  PathBuffer longest("cfg\\" + fits);
  EXPECT_EQ(WriteUserProfile("S", "k", "v", longest.bytes), 0);
  EXPECT_EQ(longest.str().size(), 255u);
  EXPECT_EQ(Contents(InWindows(fits)), "[S]\r\nk=v\r\n");
}

// Read-only and hidden files refuse the copy back: they are read, but not written, and no working copy
// stays behind. A name beginning with a dot, which the POSIX hosts and Wine report hidden by that name
// alone, is an ordinary file: written through the working copy like any other, unless it is read-only.
TEST_F(ProfileFiles, ReadOnlyAndHiddenFilesElsewhereAreReadButNotWritten) {
  struct Row {
    const char *name;
    unsigned mode;         // its permission bits, on the POSIX hosts
    win::DWORD attribute;  // the attribute those bits stand for, or that is set elsewhere
    bool written;
  } rows[] = {{"ro.ini", 0444, win::FILE_ATTRIBUTE_READONLY, false},
              {".ro.ini", 0444, win::FILE_ATTRIBUTE_READONLY, false},
              {"hidden.ini", 0644, win::FILE_ATTRIBUTE_HIDDEN, false},
              {".dot.ini", 0640, 0, true}};
  for (const Row &row : rows) {
    // On the POSIX hosts no file is hidden but by its name.
    if (tavtest::PosixHost() && row.attribute == win::FILE_ATTRIBUTE_HIDDEN) continue;
    const std::string host = sandbox.WriteFile(eDir + "/cfg/" + row.name, "[S]\r\nk=12\r\n");
    const std::string name = std::string("E:\\cfg\\") + row.name;
    if (tavtest::PosixHost()) {
      chmod(host.c_str(), row.mode);
    } else if (row.attribute) {
      ASSERT_TRUE(tavtest::AddFileAttributes(name, row.attribute)) << row.name;
    }
    PathBuffer file(name);
    EXPECT_EQ(WriteUserProfile("S", "k", "13", file.bytes), row.written ? 0 : -1) << row.name;
    EXPECT_EQ(WriteIntToProfile("S", "n", 14, file.bytes), row.written ? 0 : -1) << row.name;
    EXPECT_TRUE(WindowsFiles().empty()) << row.name;
    char value[kPathSize];
    EXPECT_EQ(GetUserProfile("S", "k", value, "", file.bytes), 0) << row.name;
    EXPECT_STREQ(value, row.written ? "13" : "12") << row.name;
    EXPECT_EQ(GetIntFromProfile("S", "n", 0, file.bytes), row.written ? 14 : 0) << row.name;
    EXPECT_TRUE(WindowsFiles().empty()) << row.name;
    EXPECT_EQ(Contents(host), row.written ? "[S]\r\nk=13\r\nn=14\r\n" : "[S]\r\nk=12\r\n") << row.name;
    if (tavtest::PosixHost()) {
      struct stat st;
      ASSERT_EQ(stat(host.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, row.mode) << row.name;
    }
    if (row.attribute) {
      win::WIN32_FIND_DATAA found;
      const win::HANDLE search = win::FindFirstFileA(name.c_str(), &found);
      ASSERT_NE(search, win::INVALID_HANDLE_VALUE) << row.name;
      win::FindClose(search);
      EXPECT_NE(found.dwFileAttributes & row.attribute, 0u) << row.name;
    }
  }
}

// A file whose name begins with a dot is used in place in the Windows directory like any other.
TEST_F(ProfileFiles, ADotFileInTheWindowsDirectoryIsUsedInPlace) {
  sandbox.WriteFile(InWindows(".dot.ini"), "[S]\r\nk=old\r\n");
  PathBuffer file(".dot.ini");
  EXPECT_EQ(WriteUserProfile("S", "k", "new", file.bytes), 0);
  EXPECT_EQ(file.str(), Windows() + "\\.dot.ini");
  EXPECT_EQ(Contents(InWindows(".dot.ini")), "[S]\r\nk=new\r\n");
  EXPECT_EQ(WindowsFiles(), std::vector<std::string>{".dot.ini"});
}

// Names that hold the characters of the file's own syntax read back as written, and every write of
// them changes their one line: a section name holding ']', keys beginning with ';' or '['.
TEST_F(ProfileFiles, NamesHoldingBracketsOrASemicolonReadBackAsWritten) {
  PathBuffer file("odd.ini");
  const char *rows[][2] = {{"a]b", "k"}, {"s", ";c"}, {"s", "[k"}};
  for (const char *value : {"1", "2", "3"}) {
    for (const auto &row : rows) EXPECT_EQ(WriteUserProfile(row[0], row[1], value, file.bytes), 0) << row[1];
  }
  EXPECT_EQ(Contents(InWindows("odd.ini")), "[a]b]\r\nk=3\r\n[s]\r\n;c=3\r\n[k=3\r\n");
  for (const auto &row : rows) {
    char value[kPathSize] = "";
    EXPECT_EQ(GetUserProfile(row[0], row[1], value, "none", file.bytes), 0) << row[1];
    EXPECT_STREQ(value, "3") << row[1];
  }
  EXPECT_EQ(GetIntFromProfile("a", "k", -1, file.bytes), -1) << "the header names a]b, not a";
}

// The bytes of a UTF-16 file holding the ASCII `text`, with the byte-order mark of its byte order.
std::string Utf16(const std::string &text, bool big) {
  std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : text) bytes.append(big ? std::string{'\0', c} : std::string{c, '\0'});
  return bytes;
}

// A UTF-16 file, in either byte order, is read, and written in UTF-16 of its order.
TEST_F(ProfileFiles, UTF16FilesAreReadAndWrittenInTheirEncoding) {
  for (bool big : {false, true}) {
    const std::string host = sandbox.WriteFile(eDir + "/cfg/wide.ini", Utf16("[S]\r\nk=old\r\nx=1\r\n", big));
    PathBuffer file("E:\\cfg\\wide.ini");
    char value[kPathSize] = "";
    EXPECT_EQ(GetUserProfile("S", "k", value, "none", file.bytes), 0) << big;
    EXPECT_STREQ(value, "old") << big;
    EXPECT_EQ(WriteUserProfile("S", "k", "new", file.bytes), 0) << big;
    EXPECT_EQ(WriteIntToProfile("T", "n", -5, file.bytes), 0) << big;
    EXPECT_TRUE(Contents(host) == Utf16("[S]\r\nk=new\r\nx=1\r\n[T]\r\nn=-5\r\n", big)) << big;
    EXPECT_EQ(GetIntFromProfile("T", "n", 0, file.bytes), -5) << big;
    EXPECT_TRUE(WindowsFiles().empty()) << big;
  }
}

// A file that another open of this process lets others read but not write: the copy into the Windows
// directory works, the copy back is refused. The call fails, and the new value stays in the working
// copy, which then blocks every file of that name.
TEST_F(ProfileFiles, AFailedCopyBackLeavesNothingBehind) {
  // The write fails and the caller's file keeps its old value; no working copy stays to block the name.
  const std::string host = sandbox.WriteFile(eDir + "/held.ini", "[S]\r\nk=old\r\n");
  win::HANDLE held = win::CreateFileA("E:\\held.ini", win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                                      win::OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, win::INVALID_HANDLE_VALUE);
  PathBuffer file("E:\\held.ini");
  EXPECT_EQ(WriteUserProfile("S", "k", "new", file.bytes), -1);
  win::CloseHandle(held);
  EXPECT_EQ(Contents(host), "[S]\r\nk=old\r\n");
  EXPECT_EQ(WindowsFiles(), std::vector<std::string>{});
  EXPECT_EQ(WriteIntToProfile("S", "k", 7, file.bytes), 0);
  EXPECT_EQ(GetIntFromProfile("S", "k", 0, file.bytes), 7);
}

}  // namespace
