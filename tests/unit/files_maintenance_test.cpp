// DeleteFiles, ResetFileAttr, GetFileLenght, GetFileSize and CryptFile on real files in a sandbox drive.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "support/portable.h"
#include "support/drive_fixture.h"
#include "support/sandbox.h"
#include "support/sentinel.h"
#include "tavutils.h"

namespace {

using tavtest::PathBuffer;

class Maintenance : public tavtest::DriveDTest {
 protected:
  void SetUp() override {
    DriveDTest::SetUp();
    sandbox_.MakeDir("d/data");
  }
  bool Exists(const std::string &name) const {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(Host(name), ignored));
  }
  unsigned Mode(const std::string &name) const {
    struct stat st;
    return stat(Host(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

};

// ---- DeleteFiles ----

TEST_F(Maintenance, DeleteFilesLeavesTheSearchSpecificationWithOrWithoutABackslash) {
  for (const char *directory : {"D:\\data", "D:\\data\\"}) {
    Write("data/a.txt", "a");
    Write("data/keep.log", "keep");
    // DeleteFiles writes the search specification into this buffer, so each round needs a new one;
    // both spellings of the folder must end as the same text, with a single backslash.
    PathBuffer buffer(directory);
    EXPECT_EQ(DeleteFiles(buffer.bytes, "*.txt"), 0) << directory;
    EXPECT_STREQ(buffer.bytes, "D:\\data\\*.txt");
    EXPECT_FALSE(Exists("data/a.txt"));
    EXPECT_EQ(Read("data/keep.log"), "keep");
  }
}

TEST_F(Maintenance, DeleteFilesDeletesEveryMatchAndKeepsWhatItCannot) {
  Write("data/a.txt", "first, read-only");
  // Read-only, and the first of several matches, so it is one that would be emptied before
  // deletion if it could be opened for writing.
  chmod(Host("data/a.txt").c_str(), 0444);
  Write("data/b.txt", "bbbb");
  Write("data/c.txt", "cccc");
  // A folder whose name fits the pattern: it is found by the search but must not be removed.
  sandbox_.MakeDir("d/data/dir.txt");
  Write("outside.txt", "outside");
  if (tavtest::PosixHost()) std::filesystem::create_symlink(Host("outside.txt"), Host("data/link.txt"));
  PathBuffer buffer("D:\\data");
  // The result is 0 although two matches remain: it says that something matched, not that
  // everything was deleted.
  EXPECT_EQ(DeleteFiles(buffer.bytes, "*.txt"), 0);
  // The read-only first match keeps its content and stays, as does the directory; the others go, and a
  // link goes without its target being emptied.
  EXPECT_EQ(Read("data/a.txt"), "first, read-only");
  EXPECT_TRUE(Exists("data/dir.txt"));
  EXPECT_FALSE(Exists("data/b.txt"));
  EXPECT_FALSE(Exists("data/c.txt"));
  EXPECT_FALSE(Exists("data/link.txt"));
  EXPECT_EQ(Read("outside.txt"), "outside");
}

TEST_F(Maintenance, DeleteFilesEmptiesAllButTheLastMatchBeforeDeleting) {
  // A match held open (without delete sharing) shows what happened to it: emptied, not deleted.
  Write("data/a.txt", "aaaa");
  Write("data/b.txt", "bbbb");
  Write("data/c.txt", "cccc");
  // Sharing read and write but not delete lets DeleteFiles open and empty the file, while its
  // deletion is refused. What remains after the call shows which of the two steps reached it.
  auto hold = [](const char *name) {
    return win::CreateFileA(name, win::GENERIC_READ, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE, nullptr,
                            win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  win::HANDLE a = hold("D:\\data\\a.txt");
  win::HANDLE c = hold("D:\\data\\c.txt");
  PathBuffer buffer("D:\\data");
  // The pattern's capitals match the lower-case names. The checks below rely on c.txt being the
  // last match found.
  EXPECT_EQ(DeleteFiles(buffer.bytes, "?.TXT"), 0);
  win::CloseHandle(a);
  win::CloseHandle(c);
  EXPECT_EQ(Read("data/a.txt"), "");      // emptied, deletion refused
  EXPECT_FALSE(Exists("data/b.txt"));     // emptied and deleted
  EXPECT_EQ(Read("data/c.txt"), "cccc");  // the last match is only deleted: refused, content kept
}

TEST_F(Maintenance, ASingleMatchIsDeletedWithoutBeingEmptied) {
  // A single match is also the last one, and the last is deleted without being emptied first. The
  // held handle blocks the deletion, so the content would reveal an earlier truncation.
  Write("data/only.txt", "content");
  Write("data/free.log", "free");
  win::HANDLE held =
      win::CreateFileA("D:\\data\\only.txt", win::GENERIC_READ, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE,
                       nullptr, win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, nullptr);
  PathBuffer buffer("D:\\data");
  EXPECT_EQ(DeleteFiles(buffer.bytes, "*.txt"), 0);
  win::CloseHandle(held);
  EXPECT_EQ(Read("data/only.txt"), "content");  // its deletion was refused, and it was never emptied
  // The first buffer now holds "D:\data\*.txt" and no longer names the folder, so the next call
  // gets a fresh one.
  PathBuffer again("D:\\data");
  EXPECT_EQ(DeleteFiles(again.bytes, "*.log"), 0);
  EXPECT_FALSE(Exists("data/free.log"));
}

// A final period in the pattern matches a dot or the end of the name, so "*.txt." takes the .txt files.
TEST_F(Maintenance, DeleteFilesTakesAPatternsFinalPeriodForTheNamesEnd) {
  Write("data/a.txt", "a");
  Write("data/b.txt.bak", "b");
  Write("data/c.log", "c");
  PathBuffer buffer("D:\\data");
  EXPECT_EQ(DeleteFiles(buffer.bytes, "*.txt."), 0);
  EXPECT_FALSE(Exists("data/a.txt"));
  EXPECT_TRUE(Exists("data/b.txt.bak"));
  EXPECT_TRUE(Exists("data/c.log"));
}

TEST_F(Maintenance, DeleteFilesWithNoMatchReturnsMinusOne) {
  Write("data/a.txt", "a");
  PathBuffer buffer("D:\\data");
  // The specification is left in the buffer on failure too, so callers cannot count on getting
  // their folder name back.
  EXPECT_EQ(DeleteFiles(buffer.bytes, "*.none"), -1);
  EXPECT_STREQ(buffer.bytes, "D:\\data\\*.none");
  // A folder that does not exist gives the same -1 as a folder without matches.
  PathBuffer missing("D:\\nowhere\\");
  EXPECT_EQ(DeleteFiles(missing.bytes, "*.*"), -1);
  EXPECT_STREQ(missing.bytes, "D:\\nowhere\\*.*");
  EXPECT_EQ(Read("data/a.txt"), "a");
}

TEST_F(Maintenance, DeleteFilesRefusesASpecificationThatWouldNotFit) {
  Write("data/a.txt", "a");
  // 8 + 240 = 248 characters. A backslash and the 14 of the pattern would make 263, more than the
  // 255 that fit before the terminator.
  const std::string directory = "D:\\data\\" + std::string(240, 'x');
  PathBuffer buffer(directory);
  EXPECT_EQ(DeleteFiles(buffer.bytes, "0123456789.txt"), -1);  // 249 + 1 + 14 bytes
  // The size has to be checked before anything is joined on: the caller's text is unchanged, and
  // the filler in the last byte is too.
  EXPECT_EQ(std::string(buffer.bytes), directory);
  EXPECT_EQ(buffer.bytes[255], '#');
}

TEST_F(Maintenance, APatternWithAFolderPartTouchesOnlyItsOwnMatches) {
  // The matches of "sub\\*.tmp" lie in D:\\data\\sub: a file of the same name in D:\\data itself does not
  // match and keeps its bytes.
  struct Row {
    const char *pattern;
    const char *gone;  // the one file that matches
  } rows[] = {{"sub\\*.tmp", "data/sub/victim.tmp"},
              {"sub/*.tmp", "data/sub/victim.tmp"},
              {"sub\\victim.tmp", "data/sub/victim.tmp"},
              {"..\\other\\*.tmp", "other/victim.tmp"}};
  sandbox_.MakeDir("d/data/sub");
  sandbox_.MakeDir("d/other");
  for (const Row &row : rows) {
    // All three files are written anew for each row, since the row before deleted one of them.
    // Their common name is the point: joining a found name to D:\data instead of the pattern's own
    // folder would hit data/victim.tmp.
    for (const char *name : {"data/victim.tmp", "data/sub/victim.tmp", "other/victim.tmp"})
      Write(name, "keep");
    PathBuffer buffer("D:\\data");
    EXPECT_EQ(DeleteFiles(buffer.bytes, row.pattern), 0) << row.pattern;
    for (const char *name : {"data/victim.tmp", "data/sub/victim.tmp", "other/victim.tmp"}) {
      if (std::string(name) == row.gone)
        EXPECT_FALSE(Exists(name)) << row.pattern << ": " << name;
      else
        EXPECT_EQ(Read(name), "keep") << row.pattern << ": " << name;
    }
  }
}

// ---- ResetFileAttr ----

TEST_F(Maintenance, ResetFileAttrMakesAFileWritableAndKeepsItHidden) {
  // A leading dot hides a file over the POSIX layer, as under Wine; on Windows itself it is an ordinary name.
  const win::DWORD hidden = tavtest::PosixHost() || tavtest::UnderWine() ? win::FILE_ATTRIBUTE_HIDDEN : 0;
  Write("data/.hidden", "x");
  // 0444 has no write bit for anyone; the reset gives it back to the owner alone, hence 0644
  // below.
  chmod(Host("data/.hidden").c_str(), 0444);
  EXPECT_EQ(ResetFileAttr("D:\\data\\.hidden"), 0);
  if (tavtest::PosixHost()) {
    EXPECT_EQ(Mode("data/.hidden"), 0644u);
  }
  win::WIN32_FIND_DATAA found;
  win::HANDLE search = win::FindFirstFileA("D:\\data\\.hidden", &found);
  ASSERT_NE(search, win::INVALID_HANDLE_VALUE);
  // One comparison checks both bits: read-only must be gone, and hidden must be as the host
  // reports it for a leading dot.
  EXPECT_EQ(found.dwFileAttributes & (win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_READONLY), hidden);
  win::FindClose(search);
  EXPECT_EQ(ResetFileAttr("D:\\data\\.hidden"), 0);  // already writable
  if (tavtest::PosixHost()) {
    EXPECT_EQ(Mode("data/.hidden"), 0644u);
  }
  EXPECT_EQ(ResetFileAttr("D:\\data\\missing"), 1);
  EXPECT_EQ(ResetFileAttr("D:\\data\\nul"), 0) << "a reserved device is never read-only";
}

TEST_F(Maintenance, ResetFileAttrResetsAFileOfTwoGibibytesOrMore) {
  Write("data/huge.bin", "");
  // One byte above 2 GiB, a size that GetFileLenght refuses: resetting the attribute must not
  // depend on the length being representable.
  std::filesystem::resize_file(Host("data/huge.bin"), (std::uintmax_t{1} << 31) + 1);
  chmod(Host("data/huge.bin").c_str(), 0444);
  EXPECT_EQ(ResetFileAttr("D:\\data\\huge.bin"), 0);
  if (tavtest::PosixHost()) {
    EXPECT_EQ(Mode("data/huge.bin"), 0644u);
  }
}

// ---- GetFileLenght and GetFileSize ----

TEST_F(Maintenance, GetFileLenghtCountsBytesAsStoredAndDropsATrailingLineFeed) {
  // Six bytes as stored; a count in text mode, with each CR LF read as one character, would give
  // 4.
  Write("data/crlf.txt", "a\r\nb\r\n");
  PathBuffer path("D:\\data\\crlf.txt\n");
  // A value that no file here has, so a length that was never set shows.
  std::uint32_t length = 12345;
  EXPECT_EQ(GetFileLenght(path.bytes, &length), 0);
  EXPECT_EQ(length, 6u);
  EXPECT_STREQ(path.bytes, "D:\\data\\crlf.txt");
  // The line feed is cut from the caller's buffer even though the call then fails.
  PathBuffer crlf("D:\\data\\crlf.txt\r\n");  // only the line feed goes: the CR stays and the name is wrong
  EXPECT_EQ(GetFileLenght(crlf.bytes, &length), -1);
  EXPECT_STREQ(crlf.bytes, "D:\\data\\crlf.txt\r");
}

// The null device is empty; a name the platform normalises names its file.
TEST_F(Maintenance, GetFileLenghtOfTheNullDeviceAndOfNormalisedNames) {
  Write("data/six.txt", "123456");
  // A device name counts with a folder and an extension as well, so nul.txt is the null device and
  // not a file in data. A final period or space is dropped from a name, which leads both spellings
  // to six.txt.
  for (const auto &[name, expected] : {std::pair<const char *, std::uint32_t>{"NUL", 0},
                                       {"D:\\data\\nul.txt", 0},
                                       {"D:\\data\\six.txt.", 6},
                                       {"D:\\data\\six.txt ", 6}}) {
    PathBuffer path(name);
    std::uint32_t length = 12345;
    EXPECT_EQ(GetFileLenght(path.bytes, &length), 0) << name;
    EXPECT_EQ(length, expected) << name;
  }
}

TEST_F(Maintenance, GetFileLenghtLeavesTheLengthAloneOnFailure) {
  // A folder, a missing file, an empty name and the console device all give -1, and the caller's
  // variable must keep the value it had before the call.
  for (const char *name : {"D:\\data", "D:\\data\\missing", "", "D:\\data\\con", "D:\\data\\crlf.txt\\"}) {
    PathBuffer path(name);
    std::uint32_t length = 12345;
    EXPECT_EQ(GetFileLenght(path.bytes, &length), -1) << name;
    EXPECT_EQ(length, 12345u);
  }
}

TEST_F(Maintenance, GetFileLenghtRefusesAFileOfTwoGibibytes) {
  Write("data/huge.bin", "");
  std::filesystem::resize_file(Host("data/huge.bin"), std::uintmax_t{1} << 31);
  PathBuffer path("D:\\data\\huge.bin");
  std::uint32_t length = 12345;
  EXPECT_EQ(GetFileLenght(path.bytes, &length), -1);
  EXPECT_EQ(length, 12345u);
  // One byte less is the largest signed 32-bit value, 0x7FFFFFFF, and is accepted: the limit lies
  // exactly at 2 GiB.
  std::filesystem::resize_file(Host("data/huge.bin"), (std::uintmax_t{1} << 31) - 1);
  EXPECT_EQ(GetFileLenght(path.bytes, &length), 0);
  EXPECT_EQ(length, 0x7FFFFFFFu);
}

TEST_F(Maintenance, GetFileSizeMeasuresFilesOthersOnlyRead) {
  Write("data/f.bin", std::string(70001, 'z'));
  EXPECT_EQ(GetFileSize("D:\\data\\f.bin"), 70001u);
  // 0 also stands for failure, so a caller cannot tell an empty file from one that is missing, is
  // a folder or is held by a writer.
  EXPECT_EQ(GetFileSize("D:\\data\\missing"), 0u);
  EXPECT_EQ(GetFileSize("D:\\data"), 0u);
  win::HANDLE writer =
      win::CreateFileA("D:\\data\\f.bin", win::GENERIC_WRITE, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE,
                       nullptr, win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, win::INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize("D:\\data\\f.bin"), 0u);  // held open for writing
  win::CloseHandle(writer);
  // _SH_DENYWR keeps only writers out. GetFileSize still gets its answer beside this reader, so it
  // asks for no write access.
  int reader = win::_sopen("D:\\data\\f.bin", win::_O_RDONLY, win::_SH_DENYWR);
  EXPECT_EQ(GetFileSize("D:\\data\\f.bin"), 70001u);
  win::_close(reader);
}

// ---- CryptFile ----

class Crypt : public Maintenance {
 protected:
  // The setting belongs to the whole process, so it is cleared before and after each test; a key
  // left behind by one test would change the bytes that the next expects. The base SetUp has to be
  // called by hand, as this override replaces it and drive D: would not exist.
  void SetUp() override {
    Maintenance::SetUp();
    tavtest::SetEnvironment("TAVUTILS_SCRAMBLE_KEY", nullptr);
  }
  void TearDown() override { tavtest::SetEnvironment("TAVUTILS_SCRAMBLE_KEY", nullptr); }
};

TEST_F(Crypt, ScramblingTwiceGivesEveryByteBack) {
  std::string all;
  // Every byte value three times, 768 bytes in all, so the values that text mode treats specially
  // also stand in the middle of the data.
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);  // CR LF, 0x1A and NUL included
  Write("data/all.bin", all);
  PathBuffer source("D:\\data\\all.bin\n");
  EXPECT_EQ(CryptFile(source.bytes, "D:\\data\\all.x"), 0);
  EXPECT_STREQ(source.bytes, "D:\\data\\all.bin");
  const std::string scrambled = Read("data/all.x");
  // This has to stop the test on a mismatch, because the loop below indexes both strings up to the
  // source's size.
  ASSERT_EQ(scrambled.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i)
    ASSERT_EQ(static_cast<unsigned char>(scrambled[i]), static_cast<unsigned char>(all[i] ^ 0xA5)) << i;
  // XOR with the same key undoes itself, so one function serves both directions: 0x41 becomes 0xE4
  // with 0xA5, and 0xE4 becomes 0x41 again.
  PathBuffer back("D:\\data\\all.x");
  EXPECT_EQ(CryptFile(back.bytes, "D:\\data\\all.back"), 0);
  EXPECT_TRUE(Read("data/all.back") == all);
}

TEST_F(Crypt, TheKeyMayComeFromTheSetting) {
  Write("data/f.bin", "AB");
  // Only 0x or 0X with exactly two hex digits counts as a key; all else, the empty text included,
  // falls back to 0xA5. 0x00 is a valid key and copies the bytes unchanged. With 0x5A, "AB" (0x41
  // 0x42) becomes 0x1B 0x18.
  struct Row {
    const char *setting;
    unsigned char key;
  } rows[] = {{"0x5A", 0x5A}, {"0X0f", 0x0F},  {"0x00", 0x00}, {"5A", 0xA5},
              {"0x5", 0xA5},  {"0x5AB", 0xA5}, {"0xZZ", 0xA5}, {"", 0xA5}};
  for (const Row &row : rows) {
    tavtest::SetEnvironment("TAVUTILS_SCRAMBLE_KEY", row.setting);
    PathBuffer source("D:\\data\\f.bin");
    EXPECT_EQ(CryptFile(source.bytes, "D:\\data\\f.x"), 0);
    EXPECT_EQ(Read("data/f.x"),
              std::string({static_cast<char>('A' ^ row.key), static_cast<char>('B' ^ row.key)}))
        << "'" << row.setting << "'";
  }
}

TEST_F(Crypt, AnEmptySourceGivesAnEmptyDestination) {
  Write("data/empty", "");
  // Old content in the destination shows that it is truncated even though there is nothing to
  // write.
  Write("data/old.x", "old content");
  PathBuffer source("D:\\data\\empty");
  EXPECT_EQ(CryptFile(source.bytes, "D:\\data\\old.x"), 0);
  EXPECT_TRUE(Exists("data/old.x"));
  EXPECT_EQ(Read("data/old.x"), "");
}

TEST_F(Crypt, AFileScrambledOntoItselfKeepsItsBytes) {
  Write("data/f.bin", "content");
  // The same file under its own name, in other case, through a parent folder, and below as a
  // symbolic and a hard link. Comparing names would miss some of these, and opening the
  // destination for writing would empty the source before it was read, so the file's identity has
  // to be settled first.
  std::vector<std::string> destinations = {"D:\\data\\f.bin", "d:\\DATA\\F.BIN", "D:\\data\\..\\data\\f.bin"};
  if (tavtest::PosixHost()) {
    std::filesystem::create_symlink(Host("data/f.bin"), Host("data/link.bin"));
    std::filesystem::create_hard_link(Host("data/f.bin"), Host("data/hard.bin"));
    destinations.push_back("D:\\data\\link.bin");
    destinations.push_back("D:\\data\\hard.bin");
  }
  for (const std::string &destination : destinations) {
    PathBuffer source("D:\\data\\f.bin");
    EXPECT_EQ(CryptFile(source.bytes, destination.c_str()), 0) << destination;
    EXPECT_EQ(Read("data/f.bin"), "content") << destination;
  }
}

TEST_F(Crypt, NothingIsWrittenWhenASideCannotBeOpened) {
  Write("data/f.bin", "content");
  Write("data/old.x", "old content");
  PathBuffer missing("D:\\data\\missing");
  // The result is 0 here as well, so it does not tell whether anything was written; only the files
  // do. The source has to be opened first, or new.x would be left behind empty.
  EXPECT_EQ(CryptFile(missing.bytes, "D:\\data\\new.x"), 0);
  EXPECT_FALSE(Exists("data/new.x"));
  PathBuffer source("D:\\data\\f.bin");
  EXPECT_EQ(CryptFile(source.bytes, "D:\\nowhere\\f.x"), 0);
  // A folder cannot be opened as the destination; the source buffer can be reused because it has
  // no line feed to lose.
  EXPECT_EQ(CryptFile(source.bytes, "D:\\data"), 0);
  EXPECT_EQ(Read("data/f.bin"), "content");
}

}  // namespace
