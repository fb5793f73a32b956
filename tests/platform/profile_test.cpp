// The private-profile engine: reading rules, buffer limits, edits that keep every other byte, and the
// replacement of the file as a whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "support/memory_spooler.h"
#include "support/process.h"
#include "support/sandbox.h"

namespace {

namespace fs = std::filesystem;

constexpr win::DWORD kSentinel = 0xDEADBEEF;

class Profile : public ::testing::Test {
 protected:
  void SetUp() override { sandbox.MapDrive('d', dataDir); }

  // The host path of D:\<name>.
  std::string OnD(const std::string &name) const { return dataDir + "/" + name; }
  std::string WindowsDir() const { return sandbox.Prefix() + "/drive_c/WINDOWS"; }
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
    "\r\n"
    "  [ Other ]  \r\n"
    "lf=only\n"
    "[printers]\r\n"
    "later=found in the second header\r\n"
    "[a]b] \r\n"
    "in=bracketed\r\n"
    ";c=commented key\r\n"
    "[k=not a header\r\n"
    "[Last]\r\n"
    "end=no line end";

void PrintTo(const ReadRow &row, std::ostream *os) {
  *os << "[" << row.section << "] " << row.key;
}

class ProfileRead : public Profile, public ::testing::WithParamInterface<ReadRow> {};

TEST_P(ProfileRead, FollowsThePlatformsRules) {
  sandbox.WriteFile(OnD("rules.ini"), kRules);
  const ReadRow &row = GetParam();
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
                      ReadRow{"Printers", "later", "-", "found in the second header"},
                      ReadRow{"Other", "lf", "-", "only"},  // blanks in the header, LF alone
                      ReadRow{"Last", "end", "-", "no line end"},
                      ReadRow{"a]b", "in", "-", "bracketed"},  // a header runs to its last ']'
                      ReadRow{"a", "in", "-", "-"},
                      ReadRow{"a]b", ";c", "-", "commented key"},  // found when asked for by its name
                      ReadRow{"a]b", "[k", "-", "not a header"},
                      ReadRow{"Printers", "top", "-", "-"},                // before the first section
                      ReadRow{"Printers", "missing", "dflt  \t", "dflt"},  // trailing blanks of the default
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
  EXPECT_EQ(win::GetLastError(), kSentinel) << "a successful read leaves the last error alone";
}

TEST_F(Profile, NullNamesListSectionsAndKeys) {
  sandbox.WriteFile(OnD("list.ini"), "[A]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n[a]\r\nX=4\r\nw=5\r\n");
  EXPECT_EQ(Read(nullptr, nullptr, "dflt", "D:\\list.ini"), std::string("A\0b\0", 4));
  EXPECT_EQ(Read("a", nullptr, "dflt", "D:\\list.ini"), std::string("x\0y\0w\0", 6));
  EXPECT_EQ(Read("none", nullptr, "dflt", "D:\\list.ini"), "");
  // A key line beginning with ';' is a comment to the list.
  sandbox.WriteFile(OnD("notes.ini"), "[a]b]\r\n;note=1\r\nk=2\r\n");
  EXPECT_EQ(Read(nullptr, nullptr, "dflt", "D:\\notes.ini"), std::string("a]b\0", 4));
  EXPECT_EQ(Read("a]b", nullptr, "dflt", "D:\\notes.ini"), std::string("k\0", 2));

  // "x\0y\0w\0" needs 7 bytes; with 5 the list is cut and ends in two NULs.
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(win::GetPrivateProfileStringA("a", nullptr, "", buffer, 5, "D:\\list.ini"), 3u);
  EXPECT_EQ(std::string(buffer, 6), std::string("x\0y\0\0#", 6));
  EXPECT_EQ(win::GetPrivateProfileStringA("a", nullptr, "", buffer, 7, "D:\\list.ini"), 6u);
  EXPECT_EQ(std::string(buffer, 7), std::string("x\0y\0w\0\0", 7));
}

TEST_F(Profile, ABareNameIsTheFileInTheWindowsDirectory) {
  EXPECT_NE(win::WritePrivateProfileStringA("s", "k", "v", "bare.ini"), 0);
  EXPECT_EQ(tavtest::Sandbox::ReadFile(WindowsDir() + "/bare.ini"), "[s]\r\nk=v\r\n");
  EXPECT_EQ(Read("s", "k", "", "bare.ini"), "v");
  EXPECT_EQ(Read("s", "k", "", "C:\\WINDOWS\\bare.ini"), "v");
}

// Each row edits one fixture; everything the edit does not concern must stay byte for byte.
struct EditRow {
  const char *what;
  const char *section;
  const char *key;
  const char *value;
  const char *before;
  const char *after;
};

void PrintTo(const EditRow &row, std::ostream *os) {
  *os << row.what;
}

class ProfileEdit : public Profile, public ::testing::WithParamInterface<EditRow> {};

TEST_P(ProfileEdit, ChangesOnlyWhatItConcerns) {
  const EditRow &row = GetParam();
  sandbox.WriteFile(OnD("edit.ini"), row.before);
  win::SetLastError(kSentinel);
  EXPECT_NE(win::WritePrivateProfileStringA(row.section, row.key, row.value, "D:\\edit.ini"), 0) << row.what;
  EXPECT_EQ(tavtest::Sandbox::ReadFile(OnD("edit.ini")), row.after) << row.what;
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
                "; settings\n[Printers]\r\nmain=Office\r\n\r\nOther=x\n[Fonts]\r\nsize=12\r\n"},
        EditRow{
            "new key after the section's last key", "Printers", "Added", "1", kKept,
            "; settings\n[Printers]\r\n  main  =  Home  \r\n\r\nOther=x\nAdded=1\r\n[Fonts]\r\nsize=12\r\n"},
        EditRow{"new section at the end", "New", "k", "v", kKept,
                "; settings\n[Printers]\r\n  main  =  Home  "
                "\r\n\r\nOther=x\n[Fonts]\r\nsize=12\r\n[New]\r\nk=v\r\n"},
        EditRow{"delete a key", "Printers", "main", nullptr, kKept,
                "; settings\n[Printers]\r\n\r\nOther=x\n[Fonts]\r\nsize=12\r\n"},
        EditRow{"delete a section with its comments and blank lines", "printers", nullptr, nullptr, kKept,
                "; settings\n[Fonts]\r\nsize=12\r\n"},
        EditRow{"delete what is not there", "Printers", "none", nullptr, kKept, kKept},
        EditRow{"a key into an empty section", "E", "k", "v", "[E]\r\n[F]\r\n", "[E]\r\nk=v\r\n[F]\r\n"},
        EditRow{"a file without a final line end", "S", "k", "v", "[S]\r\na=1", "[S]\r\na=1\r\nk=v\r\n"},
        EditRow{"a new section after a last line without end", "T", "k", "v", "[S]\r\na=1",
                "[S]\r\na=1\r\n[T]\r\nk=v\r\n"},
        EditRow{"a section that appears twice: both go", "s", nullptr, nullptr,
                "[S]\r\na=1\r\n[x]\r\n[s]\r\nb=2\r\n", "[x]\r\n"},
        EditRow{"a key that appears twice: both lines go", "S", "a", nullptr,
                "[S]\r\na=1\r\n[S]\r\nA=2\r\nb=3\r\n", "[S]\r\n[S]\r\nb=3\r\n"},
        EditRow{"the first copy of a doubled key is replaced", "S", "a", "new", "[S]\r\na=1\r\na=2\r\n",
                "[S]\r\na=new\r\na=2\r\n"},
        EditRow{"a byte-order mark stays", "S", "k", "v", "\xEF\xBB\xBF[S]\r\nk=old\r\n",
                "\xEF\xBB\xBF[S]\r\nk=v\r\n"},
        EditRow{"an empty value", "S", "k", "", "[S]\r\nk=old\r\n", "[S]\r\nk=\r\n"},
        EditRow{"blanks around the caller's names", " S ", " k ", "v", "[S]\r\nk=old\r\n", "[S]\r\nk=v\r\n"},
        EditRow{"blanks around a new section's names", " T ", " k ", "v", "", "[T]\r\nk=v\r\n"},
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

  // Deleting from a file that does not exist succeeds and creates nothing.
  EXPECT_NE(win::WritePrivateProfileStringA("S", nullptr, nullptr, "D:\\never.ini"), 0);
  EXPECT_FALSE(fs::exists(OnD("never.ini")));
}

TEST_F(Profile, AReadOnlyFileIsReadButNotWritten) {
  const std::string path = sandbox.WriteFile(OnD("ro.ini"), "[S]\r\nk=old\r\n");
  chmod(path.c_str(), 0444);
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
// ']', would never read back as that key and would add a line at every write.
TEST_F(Profile, LineBreaksAndKeysThatCannotBeReadBackAreRefused) {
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
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(win::WritePrivateProfileStringA("S", "k", "v", ""), 0);
  EXPECT_EQ(Read("S", "k", "dflt", ""), "dflt");
  EXPECT_TRUE(Entries(dataDir).empty());
}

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

TEST_F(Profile, AFileThatIsNoProfileKeepsEveryByte) {
  std::string binary;
  for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(i));
  const std::string longLine(10 * 1024 * 1024, 'L');  // 10 MB and no line end
  for (const std::string &contents : {binary, longLine}) {
    sandbox.WriteFile(OnD("odd.ini"), contents);
    EXPECT_EQ(Read("S", "k", "dflt", "D:\\odd.ini"), "dflt");
    ASSERT_NE(win::WritePrivateProfileStringA("S", "k", "v", "D:\\odd.ini"), 0);
    EXPECT_TRUE(tavtest::Sandbox::ReadFile(OnD("odd.ini")) == contents + "\r\n[S]\r\nk=v\r\n");
    EXPECT_EQ(Read("S", "k", "dflt", "D:\\odd.ini"), "v");
  }
}

TEST_F(Profile, HugeValuesAreStoredWholeAndReadBackCut) {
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

// Names and values cross as UTF-8; a surrogate without its partner reads as U+FFFD.
TEST_F(Profile, UTF16FilesAreReadInEitherByteOrder) {
  const std::u16string text =
      u"[Printers]\r\nMain=Office\r\nName = Caf\u00e9 \U0001F5A8 \r\nodd=\xD800z\xDC00\r\n[\u00c4]\r\nk=v";
  for (bool big : {false, true}) {
    sandbox.WriteFile(OnD("wide.ini"), Utf16(text, big));
    EXPECT_EQ(Read("printers", "main", "-", "D:\\wide.ini"), "Office") << big;
    EXPECT_EQ(Read("Printers", "Name", "-", "D:\\wide.ini"), "Caf\xC3\xA9 \xF0\x9F\x96\xA8") << big;
    EXPECT_EQ(Read("Printers", "odd", "-", "D:\\wide.ini"), "\xEF\xBF\xBDz\xEF\xBF\xBD") << big;
    EXPECT_EQ(Read("\xC3\x84", "k", "-", "D:\\wide.ini"), "v") << big;
    EXPECT_EQ(Read(nullptr, nullptr, "-", "D:\\wide.ini"), std::string("Printers\0\xC3\x84\0", 12)) << big;
    EXPECT_EQ(Read("Printers", nullptr, "-", "D:\\wide.ini"), std::string("Main\0Name\0odd\0", 14)) << big;
  }
  // Without its mark, UTF-16 is bytes like any other: no line of it is a section.
  sandbox.WriteFile(OnD("wide.ini"), Utf16(text, false).substr(2));
  EXPECT_EQ(Read("Printers", "Main", "-", "D:\\wide.ini"), "-");
}

// Each row edits a UTF-16 file, in both byte orders: the file stays UTF-16 of its order, and every unit
// the edit does not concern stays, unpaired surrogates and a last odd byte included.
TEST_F(Profile, UTF16EditsKeepTheEncodingAndEveryOtherUnit) {
  const char16_t kWideKept[] = u"; \u00e9t\u00e9\n[s]\r\nlone=\xDC00\xD800x\r\nk=old\r\n[t]\r\nz=\U0001F5A8";
  struct Row {
    const char *what, *section, *key, *value;
    std::u16string before, after;
    const char *tail;  // bytes after the UTF-16 text, before and after the edit
  } rows[] = {
      Row{"replace a value with UTF-8 text", "s", "k", "n\xC3\xA9w \xF0\x9F\x96\xA8", kWideKept,
          u"; \u00e9t\u00e9\n[s]\r\nlone=\xDC00\xD800x\r\nk=n\u00e9w \U0001F5A8\r\n[t]\r\nz=\U0001F5A8", ""},
      Row{"a new section after a last line without end", "\xC3\x84", "k", "v", kWideKept,
          std::u16string(kWideKept) + u"\r\n[\u00c4]\r\nk=v\r\n", ""},
      Row{"delete a key, an odd last byte kept", "s", "k", nullptr, kWideKept,
          u"; \u00e9t\u00e9\n[s]\r\nlone=\xDC00\xD800x\r\n[t]\r\nz=\U0001F5A8", "Z"},
      Row{"a file of its mark alone", "s", "k", "v", u"", u"[s]\r\nk=v\r\n", ""}};
  for (const Row &row : rows) {
    for (bool big : {false, true}) {
      sandbox.WriteFile(OnD("wide.ini"), Utf16(row.before, big) + row.tail);
      EXPECT_NE(win::WritePrivateProfileStringA(row.section, row.key, row.value, "D:\\wide.ini"), 0)
          << row.what;
      EXPECT_EQ(tavtest::Sandbox::ReadFile(OnD("wide.ini")), Utf16(row.after, big) + row.tail)
          << row.what << big;
      if (row.value) {
        EXPECT_EQ(Read(row.section, row.key, "-", "D:\\wide.ini"), row.value) << row.what << big;
      }
    }
  }
}

TEST_F(Profile, AUTF16FileRefusesWhatIsNotUTF8) {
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
  // A file of bytes takes them as they are.
  sandbox.WriteFile(OnD("bytes.ini"), "[s]\r\nk=old\r\n");
  EXPECT_NE(win::WritePrivateProfileStringA("s", "k", "caf\xE9", "D:\\bytes.ini"), 0);
  EXPECT_EQ(tavtest::Sandbox::ReadFile(OnD("bytes.ini")), "[s]\r\nk=caf\xE9\r\n");
}

TEST_F(Profile, WriteProfileStringWritesTheUsersSettings) {
  // The device entry also names the user's default destination: keep it away from any real scheduler.
  tavtest::ScopedMemorySpooler spooler;
  ASSERT_NE(win::WriteProfileStringA("windows", "device", "Office,winspool,IPP:"), 0);
  EXPECT_EQ(tavtest::Sandbox::ReadFile(WindowsDir() + "/win.ini"),
            "[windows]\r\ndevice=Office,winspool,IPP:\r\n");
  EXPECT_EQ(win::WriteProfileStringA(nullptr, nullptr, nullptr), 0);
}

}  // namespace
