// The private-profile engine: reading rules, buffer limits, edits that keep every other byte, and the
// replacement of the file as a whole.
#include "support/portable.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "support/sandbox.h"
#include "support/sentinel.h"

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "support/memory_spooler.h"
#include "support/process.h"
#endif

namespace {

namespace fs = std::filesystem;

using tavtest::kSentinel;

// Wine's engine departs from the platform's in one way that shows in many checks, marked with this.
constexpr const char *kWineLayout =
    "Wine rewrites the whole file in its own layout (every line end CRLF, blank lines, blanks around '=' and "
    "bytes that are no line dropped, a last line given its end); the platform changes only the lines the "
    "edit concerns";

// Where a row of a table holds.
enum class Holds {
  kEverywhere,
  kOverTheLayer,  // the platform documents nothing: the layer's choice, checked on the POSIX hosts only
  kNotInWine,     // Wine diverges (kWineLayout)
};

class Profile : public ::testing::Test {
 protected:
  void SetUp() override { sandbox.MapDrive('d', dataDir); }

  // The host path of D:\<name>.
  std::string OnD(const std::string &name) const { return dataDir + "/" + name; }
  // The Windows directory as the host names it: the prefix's on the POSIX hosts, the system's elsewhere.
  std::string WindowsDir() const {
    return tavtest::PosixHost() ? sandbox.Prefix() + "/drive_c/WINDOWS" : tavtest::WindowsDirectory();
  }
  // By the permission bits on the POSIX hosts, by the attribute elsewhere.
  void MakeReadOnly(const std::string &hostPath, const std::string &windowsName) {
    if (!tavtest::AddFileAttributes(windowsName, win::FILE_ATTRIBUTE_READONLY)) chmod(hostPath.c_str(), 0444);
  }
  // Names of the entries of a host folder, for proof that nothing was left behind.
  static std::vector<std::string> Entries(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    return names;
  }

  std::string Read(const char *section, const char *key, const char *def, const char *file,
                   win::DWORD size = 256, win::DWORD *result = nullptr) {
    std::vector<char> buffer(size + 1, '#');
    win::DWORD n = win::GetPrivateProfileStringA(section, key, def, buffer.data(), size, file);
    if (result) *result = n;
    EXPECT_EQ(buffer[size], '#') << "written past the buffer";
    return std::string(buffer.data(), n);
  }

  tavtest::Sandbox sandbox;
  std::string dataDir = sandbox.Root() + "/data";
};

// One file, every reading rule: each row is a section, a key, a default and the value read.
struct ReadRow {
  const char *section;
  const char *key;
  const char *def;
  const char *expected;
  Holds holds = Holds::kEverywhere;
};

const char kRules[] =
    "top=outside any section\r\n"
    "[Printers]\r\n"
    "Main=Office\r\n"
    "  Spaced Key   =   padded value \t \r\n"
    "quoted=\" kept blank \"\r\n"
    "single=''s''\r\n"
    "half=\"open\r\n"
    "comment=value ; not a comment\r\n"
    "; Hidden=commented out\r\n"
    "no equals sign\r\n"
    "empty=\r\n"
    "Main=second copy\r\n"
    "Longer@[Key=eight bytes at once\r\n"
    "Longer@[Key\xC3\x84=and a letter beyond\r\n"
    "\r\n"
    "  [ Other ]  \r\n"
    "lf=only\n"
    "[printers]\r\n"
    "later=found in the second header\r\n"
    "[a]b] \r\n"
    "in=bracketed\r\n"
    ";c=commented key\r\n"
    "[k=not a header\r\n"
    "note=[Inner]\r\n"
    "inner=after a bracket in a value\r\n"
    "x [Inner]\r\n"
    "\t [ Blanked ]\r\n"
    "b=blanks before the header\r\n"
    "[Last]\r\n"
    "end=no line end";

void PrintTo(const ReadRow &row, std::ostream *os) {
  *os << "[" << row.section << "] " << row.key;
}

class ProfileRead : public Profile, public ::testing::WithParamInterface<ReadRow> {};

TEST_P(ProfileRead, FollowsThePlatformsRules) {
  sandbox.WriteFile(OnD("rules.ini"), kRules);
  const ReadRow &row = GetParam();
  if (row.holds == Holds::kOverTheLayer && !tavtest::PosixHost()) GTEST_SKIP() << "the layer's choice";
  EXPECT_EQ(Read(row.section, row.key, row.def, "D:\\rules.ini"), row.expected)
      << "[" << row.section << "] " << row.key;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProfileRead,
    ::testing::Values(ReadRow{"Printers", "Main", "-", "Office"},  // the first of two lines of a key
                      ReadRow{"PRINTERS", "main", "-", "Office"},  // names without regard to case
                      ReadRow{"Printers", "spaced key", "-", "padded value"},
                      ReadRow{" Printers\t", " Main ", "-", "Office"},  // and around the caller's names
                      ReadRow{"Printers", "quoted", "-", " kept blank "},
                      ReadRow{"Printers", "single", "-", "'s'"},   // one pair of quotes only
                      ReadRow{"Printers", "half", "-", "\"open"},  // an unmatched quote stays
                      ReadRow{"Printers", "comment", "-", "value ; not a comment"},
                      ReadRow{"Printers", "Hidden", "-", "-"},          // a comment line is no key
                      ReadRow{"Printers", "no equals sign", "-", "-"},  // nor a line without '='
                      ReadRow{"Printers", "empty", "-", ""},            // present and empty: no default
                      ReadRow{"Printers", "LONGER@[KEY", "-", "eight bytes at once"},
                      ReadRow{"Printers", "LONGER`{KEY", "-", "-"},  // '`' and '{' are no letters
                      // UTF-8 letters fold too (Wine reads the bytes in its ANSI code page).
                      ReadRow{"Printers", "longer@[key\xC3\xA4", "-", "and a letter beyond", Holds::kOverTheLayer},
                      // Two sections of one name are one (the platform documents nothing; Wine reads the first).
                      ReadRow{"Printers", "later", "-", "found in the second header", Holds::kOverTheLayer},
                      ReadRow{"Other", "lf", "-", "only"},  // blanks in the header, LF alone
                      ReadRow{"Last", "end", "-", "no line end"},
                      ReadRow{"a]b", "in", "-", "bracketed"},  // a header runs to its last ']'
                      ReadRow{"a", "in", "-", "-"},
                      ReadRow{"a]b", ";c", "-", "commented key"},  // found when asked for by its name
                      ReadRow{"a]b", "[k", "-", "not a header"},
                      ReadRow{"Inner", "inner", "-", "-"},  // a '[' after other bytes of its line heads nothing
                      ReadRow{"Blanked", "b", "-", "blanks before the header"},
                      ReadRow{"Printers", "top", "-", "-"},                // before the first section
                      ReadRow{"Printers", "missing", "dflt  ", "dflt"},  // trailing blanks of the default
                      // A tab among them too (the platform says blanks; Wine keeps the tab).
                      ReadRow{"Printers", "missing", "dflt \t", "dflt", Holds::kOverTheLayer},
                      ReadRow{"Printers", "missing", "  lead", "  lead"},
                      ReadRow{"Printers", "missing", nullptr, ""},
                      ReadRow{"Nowhere", "Main", "dflt", "dflt"}));

TEST_F(Profile, ValuesAndDefaultsAreCutToTheBuffer) {
  sandbox.WriteFile(OnD("cut.ini"), "[s]\r\nk=0123456789\r\n");
  // Roomy, exact and one short, for a value and for a default of the same length.
  struct Row {
    win::DWORD size;
    win::DWORD result;
    const char *text;
  } rows[] = {{12, 10, "0123456789"}, {11, 10, "0123456789"}, {10, 9, "012345678"}, {1, 0, ""}};
  for (const char *key : {"k", "missing"}) {
    for (const Row &row : rows) {
      win::DWORD result = 0;
      EXPECT_EQ(Read("s", key, "0123456789", "D:\\cut.ini", row.size, &result), row.text) << key << row.size;
      EXPECT_EQ(result, row.result) << key << " size " << row.size;
    }
  }
}

TEST_F(Profile, AMissingFileGivesTheDefaultAndError2) {
  win::SetLastError(kSentinel);
  EXPECT_EQ(Read("s", "k", "dflt", "D:\\absent.ini"), "dflt");
  EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
  win::SetLastError(kSentinel);
  EXPECT_EQ(Read("s", "k", "dflt", "D:\\nofolder\\absent.ini"), "dflt");
  EXPECT_EQ(win::GetLastError(), win::ERROR_PATH_NOT_FOUND);

  sandbox.WriteFile(OnD("present.ini"), "[s]\r\nk=v\r\n");
  win::SetLastError(kSentinel);
  EXPECT_EQ(Read("s", "k", "dflt", "D:\\present.ini"), "v");
  // The platform documents no code after a success: the layer leaves it alone (Wine clears it).
  if (tavtest::PosixHost()) {
    EXPECT_EQ(win::GetLastError(), kSentinel) << "a successful read leaves the last error alone";
  }
}

TEST_F(Profile, NullNamesListSectionsAndKeys) {
  sandbox.WriteFile(OnD("list.ini"), "[A]\r\nx=1\r\ny=2\r\nw=5\r\n[b]\r\nz=3\r\n");
  EXPECT_EQ(Read(nullptr, nullptr, "dflt", "D:\\list.ini"), std::string("A\0b\0", 4));
  EXPECT_EQ(Read("a", nullptr, "dflt", "D:\\list.ini"), std::string("x\0y\0w\0", 6));
  // A key line beginning with ';' is a comment to the list.
  sandbox.WriteFile(OnD("notes.ini"), "[a]b]\r\n;note=1\r\nk=2\r\n");
  EXPECT_EQ(Read(nullptr, nullptr, "dflt", "D:\\notes.ini"), std::string("a]b\0", 4));
  EXPECT_EQ(Read("a]b", nullptr, "dflt", "D:\\notes.ini"), std::string("k\0", 2));

  // "x\0y\0w\0" needs 7 bytes; with 5 the list is cut and ends in two NULs.
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  constexpr const char *kLastNul =
      "Wine leaves out the list's final NUL where the list reaches the buffer's end; the platform ends the "
      "list, cut or whole, in two NULs and returns the characters copied";
  EXPECT_EQ(win::GetPrivateProfileStringA("a", nullptr, "", buffer, 5, "D:\\list.ini"), 3u);
  EXPECT_EQ_OR_WINE_DIVERGES(std::string(buffer, 6), std::string("x\0y\0\0#", 6), kLastNul);
  EXPECT_EQ_OR_WINE_DIVERGES(win::GetPrivateProfileStringA("a", nullptr, "", buffer, 7, "D:\\list.ini"), 6u,
                             kLastNul);
  EXPECT_EQ_OR_WINE_DIVERGES(std::string(buffer, 7), std::string("x\0y\0w\0\0", 7), kLastNul);
}

TEST_F(Profile, AByteOrderMarkIsNoPartOfTheFirstLine) {
  sandbox.WriteFile(OnD("marked.ini"), "\xEF\xBB\xBF[A]\r\nx=1\r\n[B]\r\ny=2\r\n");
  EXPECT_EQ(Read("a", "x", "-", "D:\\marked.ini"), "1");
  EXPECT_EQ(Read("b", "y", "-", "D:\\marked.ini"), "2");
  EXPECT_EQ(Read(nullptr, nullptr, "-", "D:\\marked.ini"), std::string("A\0B\0", 4));
  EXPECT_EQ(Read("a", nullptr, "-", "D:\\marked.ini"), std::string("x\0", 2));
}

// Where the platform documents nothing, the layer's choice (the POSIX hosts only): two sections of one
// name list as one, their keys once each, and a section that is not there lists no keys rather than the
// default. (Wine lists the first section's keys alone, and gives the default.)
TEST_F(Profile, SectionsOfOneNameListAsOne) {
  if (!tavtest::PosixHost()) GTEST_SKIP() << "the layer's choice";
  sandbox.WriteFile(OnD("list.ini"), "[A]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n[a]\r\nX=4\r\nw=5\r\n");
  EXPECT_EQ(Read(nullptr, nullptr, "dflt", "D:\\list.ini"), std::string("A\0b\0", 4));
  EXPECT_EQ(Read("a", nullptr, "dflt", "D:\\list.ini"), std::string("x\0y\0w\0", 6));
  EXPECT_EQ(Read("none", nullptr, "dflt", "D:\\list.ini"), "");
}

TEST_F(Profile, ABareNameIsTheFileInTheWindowsDirectory) {
  EXPECT_NE(win::WritePrivateProfileStringA("s", "k", "v", "bare.ini"), 0);
  EXPECT_EQ(tavtest::Sandbox::ReadFile(WindowsDir() + "/bare.ini"), "[s]\r\nk=v\r\n");
  EXPECT_EQ(Read("s", "k", "", "bare.ini"), "v");
  EXPECT_EQ(Read("s", "k", "", "C:\\WINDOWS\\bare.ini"), "v");
  // Off the POSIX hosts the Windows directory is the system's own, outside the sandbox.
  fs::remove(WindowsDir() + "/bare.ini");
}

// Each row edits one fixture; everything the edit does not concern must stay byte for byte.
struct EditRow {
  const char *what;
  const char *section;
  const char *key;
  const char *value;
  const char *before;
  const char *after;
  Holds holds = Holds::kEverywhere;
};

void PrintTo(const EditRow &row, std::ostream *os) {
  *os << row.what;
}

class ProfileEdit : public Profile, public ::testing::WithParamInterface<EditRow> {};

TEST_P(ProfileEdit, ChangesOnlyWhatItConcerns) {
  const EditRow &row = GetParam();
  if (row.holds == Holds::kOverTheLayer && !tavtest::PosixHost()) GTEST_SKIP() << "the layer's choice";
  sandbox.WriteFile(OnD("edit.ini"), row.before);
  win::SetLastError(kSentinel);
  EXPECT_NE(win::WritePrivateProfileStringA(row.section, row.key, row.value, "D:\\edit.ini"), 0) << row.what;
  if (row.holds == Holds::kNotInWine) {
    EXPECT_EQ_OR_WINE_DIVERGES(tavtest::Sandbox::ReadFile(OnD("edit.ini")), std::string(row.after), kWineLayout);
  } else {
    EXPECT_EQ(tavtest::Sandbox::ReadFile(OnD("edit.ini")), row.after) << row.what;
  }
}

const char kKept[] =
    "; settings\n"
    "[Printers]\r\n"
    "  main  =  Home  \r\n"
    "\r\n"
    "Other=x\n"
    "[Fonts]\r\n"
    "size=12\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, ProfileEdit,
    ::testing::Values(
        EditRow{"replace in place, spelling of the file kept", "printers", "MAIN", "Office", kKept,
                "; settings\n[Printers]\r\nmain=Office\r\n\r\nOther=x\n[Fonts]\r\nsize=12\r\n", Holds::kNotInWine},
        EditRow{
            "new key after the section's last key", "Printers", "Added", "1", kKept,
            "; settings\n[Printers]\r\n  main  =  Home  \r\n\r\nOther=x\nAdded=1\r\n[Fonts]\r\nsize=12\r\n",
            Holds::kNotInWine},
        EditRow{"new section at the end", "New", "k", "v", kKept,
                "; settings\n[Printers]\r\n  main  =  Home  "
                "\r\n\r\nOther=x\n[Fonts]\r\nsize=12\r\n[New]\r\nk=v\r\n", Holds::kNotInWine},
        EditRow{"delete a key", "Printers", "main", nullptr, kKept,
                "; settings\n[Printers]\r\n\r\nOther=x\n[Fonts]\r\nsize=12\r\n", Holds::kNotInWine},
        EditRow{"delete a section with its comments and blank lines", "printers", nullptr, nullptr, kKept,
                "; settings\n[Fonts]\r\nsize=12\r\n", Holds::kNotInWine},
        EditRow{"delete what is not there", "Printers", "none", nullptr, kKept, kKept},
        EditRow{"a key into an empty section", "E", "k", "v", "[E]\r\n[F]\r\n", "[E]\r\nk=v\r\n[F]\r\n"},
        EditRow{"a file without a final line end", "S", "k", "v", "[S]\r\na=1", "[S]\r\na=1\r\nk=v\r\n"},
        EditRow{"a new section after a last line without end", "T", "k", "v", "[S]\r\na=1",
                "[S]\r\na=1\r\n[T]\r\nk=v\r\n"},
        // Two sections of one name are one to a deletion too (Wine deletes from the first alone).
        EditRow{"a section that appears twice: both go", "s", nullptr, nullptr,
                "[S]\r\na=1\r\n[x]\r\n[s]\r\nb=2\r\n", "[x]\r\n", Holds::kOverTheLayer},
        EditRow{"a key that appears twice: both lines go", "S", "a", nullptr,
                "[S]\r\na=1\r\n[S]\r\nA=2\r\nb=3\r\n", "[S]\r\n[S]\r\nb=3\r\n", Holds::kOverTheLayer},
        EditRow{"the first copy of a doubled key is replaced", "S", "a", "new", "[S]\r\na=1\r\na=2\r\n",
                "[S]\r\na=new\r\na=2\r\n"},
        EditRow{"a byte-order mark stays", "S", "k", "v", "\xEF\xBB\xBF[S]\r\nk=old\r\n",
                "\xEF\xBB\xBF[S]\r\nk=v\r\n"},
        EditRow{"an empty value", "S", "k", "", "[S]\r\nk=old\r\n", "[S]\r\nk=\r\n"},
        EditRow{"blanks around the caller's names", " S ", " k ", "v", "[S]\r\nk=old\r\n", "[S]\r\nk=v\r\n"},
        // New names lose their blanks at both ends, as a read takes them (Wine keeps the trailing ones).
        EditRow{"blanks around a new section's names", " T ", " k ", "v", "", "[T]\r\nk=v\r\n",
                Holds::kOverTheLayer},
        EditRow{"a section name holding ']'", "a]b", "k", "v", "[a]b]\r\nk=old\r\n", "[a]b]\r\nk=v\r\n"},
        EditRow{"a key beginning with ';'", "s", ";c", "v", "[s]\r\n;c=old\r\n", "[s]\r\n;c=v\r\n"},
        EditRow{"a key beginning with '['", "s", "[k", "v", "[s]\r\n[k=old\r\n", "[s]\r\n[k=v\r\n"}));

TEST_F(Profile, AWriteCreatesTheFileButNotItsFolder) {
  EXPECT_NE(win::WritePrivateProfileStringA("S", "k", "v", "D:\\new.ini"), 0);
  EXPECT_EQ(tavtest::Sandbox::ReadFile(OnD("new.ini")), "[S]\r\nk=v\r\n");

  win::SetLastError(kSentinel);
  EXPECT_EQ(win::WritePrivateProfileStringA("S", "k", "v", "D:\\nofolder\\new.ini"), 0);
  EXPECT_EQ(win::GetLastError(), win::ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(fs::exists(OnD("nofolder")));
  // Nor a file under a name that ends in a separator, which only a folder answers to.
  win::SetLastError(kSentinel);
  EXPECT_EQ(win::WritePrivateProfileStringA("S", "k", "v", "D:\\other.ini\\"), 0);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_NAME);
  EXPECT_FALSE(fs::exists(OnD("other.ini")));

  // Deleting from a file that does not exist succeeds and creates nothing.
  EXPECT_NE(win::WritePrivateProfileStringA("S", nullptr, nullptr, "D:\\never.ini"), 0);
  EXPECT_FALSE(fs::exists(OnD("never.ini")));
}

TEST_F(Profile, AReadOnlyFileIsReadButNotWritten) {
  const std::string path = sandbox.WriteFile(OnD("ro.ini"), "[S]\r\nk=old\r\n");
  MakeReadOnly(path, "D:\\ro.ini");
  for (const char *value : {"new", static_cast<const char *>(nullptr)}) {
    win::SetLastError(kSentinel);
    EXPECT_EQ(win::WritePrivateProfileStringA("S", "k", value, "D:\\ro.ini"), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
  }
  EXPECT_EQ(tavtest::Sandbox::ReadFile(path), "[S]\r\nk=old\r\n");
  EXPECT_EQ(Read("S", "k", "", "D:\\ro.ini"), "old");
  EXPECT_EQ(Entries(dataDir), std::vector<std::string>{"ro.ini"});
}

// Line breaks would write lines of their own; a key holding '=', or beginning with '[' on a line holding
// ']', would never read back as that key and would add a line at every write. The refusal is the
// layer's: the platform documents nothing, and Wine writes them.
TEST_F(Profile, LineBreaksAndKeysThatCannotBeReadBackAreRefused) {
  if (!tavtest::PosixHost()) GTEST_SKIP() << "the layer's choice";
  const std::string path = sandbox.WriteFile(OnD("inject.ini"), "[S]\r\nk=old\r\n");
  const char *rows[][3] = {{"S", "k", "new\r\n[windows]\r\ndevice=x"},
                           {"S", "k\nx", "v"},
                           {"S]\n[T", "k", "v"},
                           {"S", "a=b", "v"},
                           {"S", "[k]", "v"},
                           {"S", " [k", "a]b"}};
  for (const auto &row : rows) {
    win::SetLastError(kSentinel);
    EXPECT_EQ(win::WritePrivateProfileStringA(row[0], row[1], row[2], "D:\\inject.ini"), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(tavtest::Sandbox::ReadFile(path), "[S]\r\nk=old\r\n");
}

TEST_F(Profile, FlushAndMissingArguments) {
  EXPECT_EQ(win::WritePrivateProfileStringA(nullptr, nullptr, nullptr, "D:\\f.ini"), 0);
  win::SetLastError(kSentinel);
  EXPECT_EQ(win::WritePrivateProfileStringA(nullptr, "k", "v", "D:\\f.ini"), 0);
  // The platform documents no code for a missing section: the layer's choice (Wine gives 2).
  if (tavtest::PosixHost()) {
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(win::WritePrivateProfileStringA("S", "k", "v", ""), 0);
  EXPECT_EQ(Read("S", "k", "dflt", ""), "dflt");
  EXPECT_TRUE(Entries(dataDir).empty());
}

#if !defined(_WIN32)
// The POSIX hosts alone: permission bits, owners and symbolic links are theirs, and the replace that
// keeps a reader of the old file reading it is the layer's (the platform's own engine may rewrite the
// file in place).
TEST_F(Profile, TheFileIsReplacedWholeKeepingItsPermissionsAndLinks) {
  const std::string real = sandbox.WriteFile(OnD("real.ini"), "[S]\r\nk=old\r\n");
  chmod(real.c_str(), 0640);
  // Where the caller may set the owner (root), the replaced file keeps it too.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(real.c_str(), 65534, 65534), 0);
  }
  fs::create_symlink(real, OnD("link.ini"));
  // A reader that opened the file before the write keeps reading the old contents: the file is a new
  // one, never the old one rewritten.
  std::ifstream before(real, std::ios::binary);

  ASSERT_NE(win::WritePrivateProfileStringA("S", "k", "new", "D:\\link.ini"), 0);
  EXPECT_TRUE(fs::is_symlink(OnD("link.ini")));
  EXPECT_EQ(tavtest::Sandbox::ReadFile(real), "[S]\r\nk=new\r\n");
  struct stat st;
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
  }
  std::string old((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
  EXPECT_EQ(old, "[S]\r\nk=old\r\n");
  std::vector<std::string> entries = Entries(dataDir);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"link.ini", "real.ini"}));
}

// The POSIX hosts alone: the host's file-size limit stands in for a full disk.
TEST_F(Profile, AFullDiskLeavesTheOldFileAndNoTemporary) {
  const std::string path = sandbox.WriteFile(OnD("full.ini"), "[S]\r\nk=old\r\n");
  // The file-size limit makes the host refuse the new file's bytes as a full disk would.
  tavtest::ChildResult child = tavtest::RunInChild([] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string big(4096, 'x');
    win::SetLastError(0);
    if (win::WritePrivateProfileStringA("S", "k", big.c_str(), "D:\\full.ini") != 0) return 1;
    return win::GetLastError() == win::ERROR_DISK_FULL ? 0 : 2;
  });
  EXPECT_EQ(child.exitCode, 0);
  EXPECT_EQ(tavtest::Sandbox::ReadFile(path), "[S]\r\nk=old\r\n");
  EXPECT_EQ(Entries(dataDir), std::vector<std::string>{"full.ini"});
}
#endif

TEST_F(Profile, AFileThatIsNoProfileKeepsEveryByte) {
  std::string binary;
  for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(i));
  const std::string longLine(10 * 1024 * 1024, 'L');  // 10 MB and no line end
  const struct {
    const char *name;
    const std::string &contents;
    Holds holds;
  } rows[] = {{"binary.ini", binary, Holds::kNotInWine}, {"long.ini", longLine, Holds::kEverywhere}};
  for (const auto &row : rows) {
    const std::string file = std::string("D:\\") + row.name;
    sandbox.WriteFile(OnD(row.name), row.contents);
    EXPECT_EQ(Read("S", "k", "dflt", file.c_str()), "dflt") << row.name;
    ASSERT_NE(win::WritePrivateProfileStringA("S", "k", "v", file.c_str()), 0) << row.name;
    const bool kept = tavtest::Sandbox::ReadFile(OnD(row.name)) == row.contents + "\r\n[S]\r\nk=v\r\n";
    if (row.holds == Holds::kNotInWine) {
      EXPECT_OR_WINE_DIVERGES(kept, kWineLayout);
    } else {
      EXPECT_TRUE(kept) << row.name;
    }
    EXPECT_EQ(Read("S", "k", "dflt", file.c_str()), "v") << row.name;
  }
}

TEST_F(Profile, HugeValuesAreStoredWholeAndReadBackCut) {
  // Wine's engine garbles such a value or faults on it, which would end the whole suite.
  if (tavtest::UnderWine()) GTEST_SKIP() << "Wine's engine faults on a value of 100,000 bytes";
  const std::string huge(100000, 'v');
  ASSERT_NE(win::WritePrivateProfileStringA("S", "k", huge.c_str(), "D:\\huge.ini"), 0);
  EXPECT_TRUE(tavtest::Sandbox::ReadFile(OnD("huge.ini")) == "[S]\r\nk=" + huge + "\r\n");
  win::DWORD result = 0;
  EXPECT_EQ(Read("S", "k", "", "D:\\huge.ini", 255, &result), huge.substr(0, 254));
  EXPECT_EQ(result, 254u);
}

// The bytes of a UTF-16 file holding `text`, with the byte-order mark of its byte order.
std::string Utf16(std::u16string_view text, bool big) {
  std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes.push_back(big ? high : low);
    bytes.push_back(big ? low : high);
  }
  return bytes;
}

// Names and values cross in the ANSI code page (tavtest::Ansi): characters beyond Windows-1252 (here a
// printer sign, and a surrogate without its partner, which reads as U+FFFD) cross only where that code
// page is UTF-8, the layer's.
TEST_F(Profile, UTF16FilesAreReadInEitherByteOrder) {
  const std::u16string text =
      u"[Printers]\r\nMain=Office\r\nName = Caf\u00e9 \U0001F5A8 \r\nodd=\xD800z\xDC00\r\n[\u00c4]\r\nk=v";
  const std::string a = tavtest::Ansi("\xC3\x84");
  for (bool big : {false, true}) {
    // A file of each order's own: Wine's engine knows a file it has read again by its write time.
    const std::string name = big ? "big.ini" : "little.ini", file = "D:\\" + name;
    sandbox.WriteFile(OnD(name), Utf16(text, big));
    EXPECT_EQ(Read("printers", "main", "-", file.c_str()), "Office") << big;
    EXPECT_EQ(Read(a.c_str(), "k", "-", file.c_str()), "v") << big;
    EXPECT_EQ(Read(nullptr, nullptr, "-", file.c_str()), std::string("Printers\0", 9) + a + '\0') << big;
    EXPECT_EQ(Read("Printers", nullptr, "-", file.c_str()), std::string("Main\0Name\0odd\0", 14)) << big;
    if (tavtest::PosixHost()) {
      EXPECT_EQ(Read("Printers", "Name", "-", file.c_str()), "Caf\xC3\xA9 \xF0\x9F\x96\xA8") << big;
      EXPECT_EQ(Read("Printers", "odd", "-", file.c_str()), "\xEF\xBF\xBDz\xEF\xBF\xBD") << big;
    }
  }
  // Without its mark, UTF-16 is bytes like any other: no line of it is a section.
  sandbox.WriteFile(OnD("unmarked.ini"), Utf16(text, false).substr(2));
  EXPECT_EQ(Read("Printers", "Main", "-", "D:\\unmarked.ini"), "-");
}

// Each row edits a UTF-16 file, in both byte orders: the file stays UTF-16 of its order, and every unit
// the edit does not concern stays, unpaired surrogates and a last odd byte included.
TEST_F(Profile, UTF16EditsKeepTheEncodingAndEveryOtherUnit) {
  const char16_t kWideKept[] = u"; \u00e9t\u00e9\n[s]\r\nlone=\xDC00\xD800x\r\nk=old\r\n[t]\r\nz=\U0001F5A8";
  struct Row {
    const char *what, *section, *key, *value;  // in UTF-8
    std::u16string before, after;
    const char *tail;  // bytes after the UTF-16 text, before and after the edit
    bool utf8Only;     // needs the ANSI code page UTF-8 (characters beyond Windows-1252)
    Holds holds;
  } rows[] = {
      Row{"replace a value with UTF-8 text", "s", "k", "n\xC3\xA9w \xF0\x9F\x96\xA8", kWideKept,
          u"; \u00e9t\u00e9\n[s]\r\nlone=\xDC00\xD800x\r\nk=n\u00e9w \U0001F5A8\r\n[t]\r\nz=\U0001F5A8", "", true,
          Holds::kNotInWine},
      Row{"a new section after a last line without end", "\xC3\x84", "k", "v", kWideKept,
          std::u16string(kWideKept) + u"\r\n[\u00c4]\r\nk=v\r\n", "", false, Holds::kNotInWine},
      Row{"delete a key, an odd last byte kept", "s", "k", nullptr, kWideKept,
          u"; \u00e9t\u00e9\n[s]\r\nlone=\xDC00\xD800x\r\n[t]\r\nz=\U0001F5A8", "Z", false, Holds::kNotInWine},
      Row{"a file of its mark alone", "s", "k", "v", u"", u"[s]\r\nk=v\r\n", "", false, Holds::kEverywhere}};
  int files = 0;
  for (const Row &row : rows) {
    if (row.utf8Only && !tavtest::PosixHost()) continue;
    const std::string section = tavtest::Ansi(row.section), key = tavtest::Ansi(row.key);
    const std::string value = row.value ? tavtest::Ansi(row.value) : std::string();
    for (bool big : {false, true}) {
      const std::string name = "wide" + std::to_string(++files) + ".ini", file = "D:\\" + name;
      sandbox.WriteFile(OnD(name), Utf16(row.before, big) + row.tail);
      EXPECT_NE(win::WritePrivateProfileStringA(section.c_str(), key.c_str(), row.value ? value.c_str() : nullptr,
                                                file.c_str()),
                0)
          << row.what;
      const std::string after = tavtest::Sandbox::ReadFile(OnD(name)), expected = Utf16(row.after, big) + row.tail;
      if (row.holds == Holds::kNotInWine) {
        EXPECT_EQ_OR_WINE_DIVERGES(after, expected, kWineLayout);
      } else {
        EXPECT_EQ(after, expected) << row.what << big;
      }
      if (row.value) {
        EXPECT_EQ(Read(section.c_str(), key.c_str(), "-", file.c_str()), value) << row.what << big;
      }
    }
  }
}

TEST_F(Profile, AUTF16FileRefusesWhatIsNotUTF8) {
  // A file of bytes takes them as they are.
  sandbox.WriteFile(OnD("bytes.ini"), "[s]\r\nk=old\r\n");
  EXPECT_NE(win::WritePrivateProfileStringA("s", "k", "caf\xE9", "D:\\bytes.ini"), 0);
  EXPECT_EQ(tavtest::Sandbox::ReadFile(OnD("bytes.ini")), "[s]\r\nk=caf\xE9\r\n");
  // Where the ANSI code page is UTF-8 (the layer's), text that is not UTF-8 has no UTF-16 form and is
  // refused, never guessed at; in Windows-1252 every byte is a character.
  if (!tavtest::PosixHost()) return;
  const std::string before = Utf16(u"[s]\r\nk=old\r\n", false);
  const std::string path = sandbox.WriteFile(OnD("wide.ini"), before);
  const char *rows[][3] = {
      {"s", "k", "caf\xE9"}, {"s", "\xFF", "v"}, {"\xC3", "k", "v"}, {"s", "k", "\xED\xA0\x80"}};
  for (const auto &row : rows) {
    win::SetLastError(kSentinel);
    EXPECT_EQ(win::WritePrivateProfileStringA(row[0], row[1], row[2], "D:\\wide.ini"), 0) << row[2];
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
  }
  EXPECT_TRUE(tavtest::Sandbox::ReadFile(path) == before);
}

#if !defined(_WIN32)
// The POSIX hosts alone: the in-memory spooler, and the user's settings as a file (the platform keeps
// them elsewhere).
TEST_F(Profile, WriteProfileStringWritesTheUsersSettings) {
  // The device entry also names the user's default destination: keep it away from any real scheduler.
  tavtest::ScopedMemorySpooler spooler;
  ASSERT_NE(win::WriteProfileStringA("windows", "device", "Office,winspool,IPP:"), 0);
  EXPECT_EQ(tavtest::Sandbox::ReadFile(WindowsDir() + "/win.ini"),
            "[windows]\r\ndevice=Office,winspool,IPP:\r\n");
  EXPECT_EQ(win::WriteProfileStringA(nullptr, nullptr, nullptr), 0);
}
#endif

}  // namespace
