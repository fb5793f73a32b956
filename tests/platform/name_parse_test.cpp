// The name parser on its own: every form of Windows name taken apart into its volume and components,
// relative forms completed from given current directories, and the names it refuses.
#include "names/parse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win32.h"

namespace {

using win::posix::FullName;
using win::posix::ParsedName;
using win::posix::ParseName;

// The current directories the rows go on from: drive D (current) is on D:\Work\Dir, drive E on
// E:\Other, every other drive on its root.
ParsedName Current(int drive) {
  ParsedName p;
  p.drive = static_cast<char>('A' + (drive ? drive : 4) - 1);
  if (p.drive == 'D') p.components = {"Work", "Dir"};
  if (p.drive == 'E') p.components = {"Other"};
  return p;
}

struct ParseRow {
  std::string name;
  win::DWORD code;
  const char *full;  // FullName of the result when code is 0
};

const ParseRow kRows[] = {
    {"D:\\Data\\Report.TXT", 0, "D:\\Data\\Report.TXT"},
    {"d:/data/./x/../y", 0, "D:\\data\\y"},
    {"D:\\Data\\\\x\\", 0, "D:\\Data\\x"},
    {"d:\\\\Data\\\\\\x", 0, "D:\\Data\\x"},
    {"D:\\..\\..\\x", 0, "D:\\x"},
    {"D:\\", 0, "D:\\"},
    {"D:", 0, "D:\\Work\\Dir"},  // a drive alone is its current directory
    {"E:name", 0, "E:\\Other\\name"},
    {"f:x", 0, "F:\\x"},
    {"name", 0, "D:\\Work\\Dir\\name"},
    {"..\\..\\..\\up", 0, "D:\\up"},
    {"\\rooted\\x", 0, "D:\\rooted\\x"},
    {"\\\\srv\\share\\..\\..\\a", 0, "\\\\srv\\share\\a"},
    {"//srv/share", 0, "\\\\srv\\share\\"},
    {"\\\\?\\d:\\Data\\", 0, "D:\\Data"},
    {"\\\\?\\D:", 0, "D:\\"},
    {"\\\\?\\UNC\\srv\\share\\x", 0, "\\\\srv\\share\\x"},
    {"\\\\?\\unc\\srv\\share", 0, "\\\\srv\\share\\"},
    {"\\\\?\\D:\\" + std::string(252, 'n'), 0, nullptr},  // 259 characters
    {"\\\\?\\D:\\" + std::string(253, 'n'), win::ERROR_FILENAME_EXCED_RANGE, nullptr},  // MAX_PATH, \\?\ too
    {"", win::ERROR_PATH_NOT_FOUND, nullptr},
    {"\\\\?\\D:\\Data\\..\\..\\x", win::ERROR_INVALID_NAME, nullptr},
    {"\\\\?\\D:\\.\\Data", win::ERROR_INVALID_NAME, nullptr},
    {"\\\\?\\D:\\Data/Report.TXT", win::ERROR_INVALID_NAME, nullptr},
    {"\\\\?\\D:\\Data\\\\Report.TXT", win::ERROR_INVALID_NAME, nullptr},
    {"\\\\?\\D:Data", win::ERROR_INVALID_NAME, nullptr},
    {"\\\\?\\\\Data\\a.txt", win::ERROR_INVALID_NAME, nullptr},
    {"\\\\?\\Data", win::ERROR_INVALID_NAME, nullptr},
    // \\.\ names a drive's file, normalised as any name is, or a reserved device; nothing else.
    {"\\\\.\\D:\\Data\\x\\..\\a.txt.", 0, "D:\\Data\\a.txt"},
    {"//./d:/Data", 0, "D:\\Data"},
    {"\\\\.\\D:", win::ERROR_INVALID_NAME, nullptr},
    {"\\\\.\\pipe\\x", win::ERROR_INVALID_NAME, nullptr},
    {"\\\\.\\nul.txt", win::ERROR_INVALID_NAME, nullptr},
    {"\\\\.\\", win::ERROR_INVALID_NAME, nullptr},
    {"//?/D:/Data/x/../a.txt.", 0, "D:\\Data\\a.txt"},  // \\?\ not spelled exactly: normalised as \\.\ is
    {"\\\\?/D:\\Data\\.", 0, "D:\\Data"},
    {"\\\\server", win::ERROR_INVALID_NAME, nullptr},
    {"\\\\..\\..\\x", win::ERROR_INVALID_NAME, nullptr},
    // The last component loses its final periods and blanks, any other one final period; \\?\ keeps them.
    {"D:\\a.txt.", 0, "D:\\a.txt"},
    {"D:\\a.txt ", 0, "D:\\a.txt"},
    {"D:\\a.txt. . ", 0, "D:\\a.txt"},
    {"D:\\dir.\\f", 0, "D:\\dir\\f"},
    {"D:\\dir..\\f", 0, "D:\\dir.\\f"},
    {"D:\\dir \\f", 0, "D:\\dir \\f"},
    {"D:\\dir\\...", 0, "D:\\dir"},
    {"D:\\...\\f", win::ERROR_INVALID_NAME, nullptr},
    {"name.", 0, "D:\\Work\\Dir\\name"},
    {"\\\\srv\\share\\a. ", 0, "\\\\srv\\share\\a"},
    {"\\\\?\\D:\\a.txt.", 0, "D:\\a.txt."},
    {"\\\\?\\D:\\dir.\\f ", 0, "D:\\dir.\\f "},
    // The characters the platform forbids in a name, and ':' after the drive; checked once settled.
    {"D:\\a<b", win::ERROR_INVALID_NAME, nullptr},
    {"D:\\a>b", win::ERROR_INVALID_NAME, nullptr},
    {"D:\\a\"b", win::ERROR_INVALID_NAME, nullptr},
    {"D:\\a|b\\c", win::ERROR_INVALID_NAME, nullptr},
    {"D:\\a\x01", win::ERROR_INVALID_NAME, nullptr},
    {"D:\\a\x1f.txt", win::ERROR_INVALID_NAME, nullptr},
    {"D:\\a:b", win::ERROR_INVALID_NAME, nullptr},
    {"D:\\a.txt:stream", win::ERROR_INVALID_NAME, nullptr},
    {"\\\\?\\D:\\a|b", win::ERROR_INVALID_NAME, nullptr},
    {"D:\\a<b\\..\\c", 0, "D:\\c"},
    {"D:\\a\x7f\xc3\x84", 0, "D:\\a\x7f\xc3\x84"},
    {"D:\\a*b", win::ERROR_INVALID_NAME, nullptr},
    {"D:\\Data\\a?", win::ERROR_INVALID_NAME, nullptr},
    {"D:\\" + std::string(255, 'n'), 0, nullptr},
    {"D:\\" + std::string(256, 'n'), win::ERROR_FILENAME_EXCED_RANGE, nullptr},
    {"\\\\?\\D:\\" + std::string(256, 'n'), win::ERROR_FILENAME_EXCED_RANGE, nullptr},
    {"D:\\" + std::string(256, 'n').replace(200, 1, "\\"), 0, nullptr},  // 259 bytes
    {"D:\\" + std::string(257, 'n').replace(200, 1, "\\"), win::ERROR_FILENAME_EXCED_RANGE, nullptr},
    // Shorter than MAX_PATH as given, not once made full from the current directory.
    {std::string(250, 'n'), win::ERROR_FILENAME_EXCED_RANGE, nullptr},
};

// The reserved device names, in any case, with any extension, in any folder; not after \\?\, not as a
// folder's name, and nothing that only begins like one.
TEST(NameParse, ReservedDeviceNamesAreDevices) {
  using win::posix::Device;
  const std::pair<const char *, Device> rows[] = {
      {"NUL", Device::kNul},
      {"D:\\Data\\nul.ini", Device::kNul},
      {"nul .txt", Device::kNul},
      {"nul.txt.", Device::kNul},
      {"nul:", Device::kNul},
      {"\\\\.\\NUL", Device::kNul},
      {"\\\\srv\\share\\Nul", Device::kNul},
      {"C:\\WINDOWS\\con", Device::kOther},
      {"prn.txt", Device::kOther},
      {"Aux", Device::kOther},
      {"com1", Device::kOther},
      {"COM9.log", Device::kOther},
      {"lpt1:", Device::kOther},
      {"LPT9", Device::kOther},
      {"com0", Device::kNone},
      {"lpt10", Device::kNone},
      {"nulx", Device::kNone},
      {"nul x.txt", Device::kNone},  // blanks only before the extension
      {"com 1", Device::kNone},
      {"co", Device::kNone},
      {"xnul", Device::kNone},
      {".nul", Device::kNone},
      {"nul\\", Device::kNone},
      {"nul\\x", Device::kNone},
      {"\\\\?\\D:\\nul", Device::kNone},
      {"\\\\.\\D:\\Data\\nul", Device::kNone},
      {"\\\\.\\D:\\Data\\con.txt.", Device::kNone},
  };
  for (const auto &[name, device] : rows) {
    ParsedName p;
    ASSERT_EQ(ParseName(name, Current, &p), win::ERROR_SUCCESS) << name;
    EXPECT_EQ(p.device, device) << name;
  }
  ParsedName p;
  EXPECT_EQ(ParseName("nul:x", Current, &p), win::ERROR_INVALID_NAME);
  EXPECT_EQ(ParseName("D:\\nul:\\x", Current, &p), win::ERROR_INVALID_NAME);
}

// A name that ends in a separator is marked, for the lookup to tell a folder from a file.
TEST(NameParse, MarksANameThatEndsInASeparator) {
  const std::pair<const char *, bool> rows[] = {
      {"D:\\a.txt\\", true}, {"D:\\a.txt.\\", true}, {"D:\\dir/", true},
      {"\\\\?\\D:\\dir\\", true}, {"D:\\a.txt", false}, {"D:\\a.txt\\.", false},
  };
  for (const auto &[name, folder] : rows) {
    ParsedName p;
    ASSERT_EQ(ParseName(name, Current, &p), win::ERROR_SUCCESS) << name;
    EXPECT_EQ(p.folder, folder) << name;
  }
}

TEST(NameParse, TakesEveryFormApart) {
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const ParseRow &row = kRows[i];
    ParsedName p;
    EXPECT_EQ(ParseName(row.name.c_str(), Current, &p), row.code) << "row " << i << ": " << row.name;
    if (row.code == 0 && row.full) {
      EXPECT_EQ(FullName(p), row.full) << "row " << i;
    }
  }
  ParsedName p;
  EXPECT_EQ(ParseName(nullptr, Current, &p), win::ERROR_PATH_NOT_FOUND);
}

// The fast path's recogniser accepts only names ParseName keeps as written, and gives their host form.
TEST(NameParse, PlainDriveNamesAreTheirOwnFullNames) {
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const ParseRow &row = kRows[i];
    char components[win::MAX_PATH];
    std::size_t length = 0;
    if (!win::posix::PlainDriveName(row.name.c_str(), components, &length)) continue;
    ParsedName p;
    ASSERT_EQ(ParseName(row.name.c_str(), Current, &p), win::ERROR_SUCCESS) << "row " << i;
    // A row without its full name written out is its own full name, the drive letter in upper case.
    std::string expected = row.full ? row.full : row.name;
    if (!row.full) expected[0] = static_cast<char>(std::toupper(expected[0]));
    EXPECT_EQ(FullName(p), expected) << "row " << i;
    std::string full;
    win::posix::PlainFullName(row.name.c_str(), std::string_view(components, length), &full);
    EXPECT_EQ(full, expected) << "row " << i;
    EXPECT_EQ(std::string(components), win::posix::HostComponents(p)) << "row " << i;
    EXPECT_EQ(length, std::strlen(components)) << "row " << i;
  }
  const std::pair<const char *, bool> rows[] = {
      {"D:\\Data\\Report.TXT", true},
      {"d:\\data", true},
      {"D:\\Data\\", false},
      {"D:\\", false},
      {"D:\\.\\x", false},
      {"D:\\x\\..", false},
      {"D:/x", false},
      {"D:x", false},
      {"D:\\a*", false},
      {"\\\\?\\D:\\x", false},
      {"D:\\a.txt.", false},
      {"D:\\a.txt ", false},
      {"D:\\dir.\\f", false},
      {"D:\\a.b\\c d", true},
      {"D:\\\\Data\\\\\\x", true},  // doubled separators stand for one
      {"D:\\Data\\\\", false},
      {"D:\\a<b", false},
      {"D:\\a:b", false},
      {"D:\\a\x01", false},
      {"D:\\Data\\NUL.ini", false},
      {"D:\\nul\\x", true},
      {"D:\\nulx", true},
  };
  for (const auto &[name, plain] : rows) {
    char components[win::MAX_PATH];
    std::size_t length = 0;
    EXPECT_EQ(win::posix::PlainDriveName(name, components, &length), plain) << name;
  }
  // The limits: a component of at most 255 bytes, a whole name shorter than MAX_PATH.
  const std::string longest(win::posix::kMaxComponent, 'c');
  const std::pair<std::string, bool> limits[] = {
      {"D:\\" + longest, true},
      {"D:\\" + longest + "c", false},
      {"D:\\" + std::string(win::MAX_PATH - 4, 'n'), false},  // a component too long, as well
      {"D:\\" + std::string(200, 'a') + "\\" + std::string(win::MAX_PATH - 205, 'b'), true},
      {"D:\\" + std::string(200, 'a') + "\\" + std::string(win::MAX_PATH - 204, 'b'), false},
  };
  for (const auto &[name, plain] : limits) {
    char components[win::MAX_PATH];
    std::size_t length = 0;
    EXPECT_EQ(win::posix::PlainDriveName(name.c_str(), components, &length), plain) << name.size();
    if (plain) {
      EXPECT_EQ(length, name.size() - 2);
    }
  }
}

TEST(NameParse, VolumeRootsAreKnownByNameAlone) {
  const std::pair<const char *, bool> rows[] = {
      {"D:\\", true},
      {"d:/", true},
      {"D:\\\\", true},
      {"D:\\x\\..", true},
      {"\\\\srv\\share", true},
      {"\\\\srv\\share\\", true},
      {"//srv/share/", true},
      {"\\\\?\\D:\\", true},
      {"\\\\?\\UNC\\srv\\share", true},
      {"D:\\x", false},
      {"\\\\srv\\share\\x", false},
      {"\\\\srv", false},
      {"\\\\.\\x", false},
      {"D:", false},  // drive D's current directory, which the name alone does not tell
      {".", false},
      {"\\", false},
  };
  for (const auto &[name, root] : rows) EXPECT_EQ(win::posix::IsVolumeRootName(name), root) << name;
}

}  // namespace
