// The four path-string editors, on one table of paths, and at the edges of the 256-byte buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/portable.h"
#include "support/sentinel.h"
#include "tavutils.h"

namespace {

using tavtest::PathBuffer;

constexpr std::size_t kPath = TAVUTILS_PATH_SIZE;


struct Row {
  std::string path;
  // The last dot counts even inside a folder name, and the text up to and including it is kept. A
  // dot at position 0 does not count, so ".profile" becomes ".profilelog".
  std::string changed;  // ChangeExtension with "log"
  // Ends at the first dot anywhere in the path, position 0 included.
  std::string cleared;  // ClearExtension
  // A backslash at position 0 does not split the path here, so "\name.txt" comes back whole,
  // though ClearFileName cuts it to "".
  std::string name;     // CutFileName
  std::string dir;      // ClearFileName (with no backslash: the path unchanged)
};

std::string Change(const std::string &path, const char *extension) {
  PathBuffer b(path);
  ChangeExtension(b.bytes, extension);
  EXPECT_TRUE(b.GuardIntact()) << path;
  return b.str();
}

TEST(PathStrings, ExamplesAndEdges) {
  const Row rows[] = {
      {"D:\\Tools\\report.exe", "D:\\Tools\\report.log", "D:\\Tools\\report", "report.exe", "D:\\Tools"},
      {"D:\\dir.old\\file", "D:\\dir.log", "D:\\dir", "file", "D:\\dir.old"},
      {"D:\\a\\b.c\\d", "D:\\a\\b.log", "D:\\a\\b", "d", "D:\\a\\b.c"},
      {"archive.tar.gz", "archive.tar.log", "archive", "archive.tar.gz", "archive.tar.gz"},
      {"file", "filelog", "file", "file", "file"},
      {"file.", "file.log", "file", "file.", "file."},
      {".profile", ".profilelog", "", ".profile", ".profile"},
      {"\\name.txt", "\\name.log", "\\name", "\\name.txt", ""},
      {"D:\\dir\\", "D:\\dir\\log", "D:\\dir\\", "", "D:\\dir"},
      {"", "log", "", "", ""},
      // Dots and backslashes at positions 0 and 1.
      {"D:\\report.exe", "D:\\report.log", "D:\\report", "report.exe", "D:"},
      {".", ".log", "", ".", "."},
      {"..", "..log", "", "..", ".."},
      {"a.b", "a.log", "a", "a.b", "a.b"},
      {"\\", "\\log", "\\", "\\", ""},
      {"\\\\x", "\\\\xlog", "\\\\x", "x", "\\"},
      {"a\\b", "a\\blog", "a\\b", "b", "a"},
      {"\\.x", "\\.log", "\\", "\\.x", ""},
      {"D:/Tools/a.b", "D:/Tools/a.log", "D:/Tools/a", "D:/Tools/a.b", "D:/Tools/a.b"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row &row = rows[i];
    EXPECT_EQ(Change(row.path, "log"), row.changed) << "row " << i << ": " << row.path;

    PathBuffer cleared(row.path);
    ClearExtension(cleared.bytes);
    EXPECT_EQ(cleared.str(), row.cleared) << "row " << i << ": " << row.path;

    PathBuffer name("sentinel");
    CutFileName(row.path.c_str(), name.bytes);
    EXPECT_EQ(name.str(), row.name) << "row " << i << ": " << row.path;

    PathBuffer dir(row.path);
    ClearFileName(dir.bytes);
    EXPECT_EQ(dir.str(), row.dir) << "row " << i << ": " << row.path;
  }
}

TEST(PathStrings, ExtensionIsAppendedAsGiven) {
  // The dot of the path is kept and no dot is stripped from the extension: "file." plus ".log".
  EXPECT_EQ(Change("file.txt", ".log"), "file..log");
  EXPECT_EQ(Change("file.txt", ""), "file.");
  EXPECT_EQ(Change("D:\\a.b\\c", "x"), "D:\\a.x");
}

TEST(PathStrings, ClearExtensionClearsEveryDot) {
  PathBuffer b("a.b.c");
  ClearExtension(b.bytes);
  EXPECT_EQ(std::string(b.bytes, 6), std::string("a\0b\0c\0", 6));
}

TEST(PathStrings, ChangeExtensionRefusesAResultOf256Bytes) {
  // Kept part plus extension: 255 bytes fit with the NUL, 256 do not, and the path stays as it was.
  const std::string fits(252, 'p'), over(253, 'p');
  EXPECT_EQ(Change(fits, "log"), fits + "log");
  // 253 + 3 = 256 leaves no room for the NUL.
  EXPECT_EQ(Change(over, "log"), over);
  const std::string dotted = std::string(200, 'p') + "." + std::string(54, 'x');  // 255 bytes
  // The limit applies to the result, not to the old path plus the extension: 201 kept bytes + 3 =
  // 204.
  EXPECT_EQ(Change(dotted, "log"), std::string(200, 'p') + ".log");
  EXPECT_EQ(Change("a.txt", std::string(251, 'e').c_str()), "a." + std::string(251, 'e'));
  // "a." plus 254 is 256, hence refused, while 251 above gives 253.
  EXPECT_EQ(Change("a.txt", std::string(254, 'e').c_str()), "a.txt");
}

TEST(PathStrings, LongestPathsStayInTheirBuffers) {
  const std::string longest = "D:\\" + std::string(252, 'n');  // 255 bytes
  PathBuffer name("");
  CutFileName(longest.c_str(), name.bytes);
  EXPECT_EQ(name.str(), std::string(252, 'n'));
  const std::string noBackslash(255, 'n');
  CutFileName(noBackslash.c_str(), name.bytes);
  EXPECT_EQ(name.str(), noBackslash);
  EXPECT_TRUE(name.GuardIntact());
}

TEST(PathStrings, ABufferWithoutNulIsNoPath) {
  // 256 bytes and no NUL: nothing is read or written beyond them.
  PathBuffer full("");
  std::memset(full.bytes, 'x', kPath);
  full.bytes[10] = '.';
  full.bytes[20] = '\\';
  PathBuffer changed = full;
  ChangeExtension(changed.bytes, "log");
  EXPECT_EQ(std::memcmp(changed.bytes, full.bytes, sizeof full.bytes), 0) << "unchanged";

  PathBuffer name("sentinel");
  CutFileName(full.bytes, name.bytes);
  EXPECT_EQ(name.str(), "");
  EXPECT_TRUE(name.GuardIntact());

  PathBuffer dir = full;
  ClearFileName(dir.bytes);
  EXPECT_EQ(dir.str(), std::string(20, 'x').replace(10, 1, "."));
  PathBuffer cleared = full;
  ClearExtension(cleared.bytes);
  EXPECT_EQ(cleared.str(), std::string(10, 'x'));
  EXPECT_TRUE(dir.GuardIntact() && cleared.GuardIntact());
}

}  // namespace
