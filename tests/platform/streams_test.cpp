// fopen and the runtime's text mode: what reaches the disk, what comes back, and the 0x1A rules.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/win32.h"
#include "support/portable.h"
#include "support/drive_fixture.h"
#include "support/sandbox.h"

namespace {

// Gives each test two ways to the same file: the inherited Write and Read work on the host path,
// while ReadAll and the three-argument Write go through win:: streams. Preparing on one side and
// checking on the other shows a translation that a round trip through streams would hide.
class Streams : public tavtest::DriveDTest {
 protected:
  using DriveDTest::Write;

  // Everything a stream opened with `mode` delivers, read with fgetc.
  std::string ReadAll(const char *name, const char *mode) {
    std::FILE *f = win::fopen(name, mode);
    EXPECT_NE(f, nullptr) << name << " " << mode;
    // No row expects this text, so a failed open also fails the caller's comparison.
    if (!f) return "<no stream>";
    std::string all;
    // An int keeps EOF apart from a 0xFF byte. A read error ends the loop just as the end of the
    // file does.
    for (int c; (c = win::fgetc(f)) != EOF;) all += static_cast<char>(c);
    win::fclose(f);
    return all;
  }

  // Overloads the inherited two-argument Write, which this declaration would hide without the
  // using-declaration above. ASSERT_NE returns from this helper only, so the calling test goes on
  // after a failed open.
  void Write(const char *name, const char *mode, const std::string &data) {
    std::FILE *f = win::fopen(name, mode);
    ASSERT_NE(f, nullptr) << name << " " << mode;
    win::fwrite(data.data(), 1, data.size(), f);
    win::fclose(f);
  }

};

struct WriteRow {
  const char *mode;
  std::string written;
  std::string onDisk;
};

TEST_F(Streams, WritingTextTurnsEveryLineFeedIntoCrLf) {
  // Only the line feed is translated: in "a\r\nb" it becomes CR LF behind the CR already there,
  // which leaves two CRs on disk. The binary rows must come out byte for byte.
  const WriteRow rows[] = {
      {"w", "a\nb\n", "a\r\nb\r\n"},
      {"wt", "\n\n", "\r\n\r\n"},
      {"w", "a\r\nb", "a\r\r\nb"},  // a CR already there is written as it stands
      {"w", "no line end", "no line end"},
      {"wb", "a\nb\r\n\x1a", "a\nb\r\n\x1a"},
      {"w+b", "a\n", "a\n"},
  };
  for (const WriteRow &row : rows) {
    // Each mode here starts with 'w', so the open empties what the row before left in the file.
    Write("D:\\out.txt", row.mode, row.written);
    EXPECT_EQ(Read("out.txt"), row.onDisk) << row.mode;
  }
}

struct ReadRow {
  std::string onDisk;
  const char *mode;
  std::string delivered;
};

TEST_F(Streams, ReadingTextGivesOneLineFeedPerCrLfAndStopsAt1A) {
  // In "a\r\r\nb" the first CR is followed by another CR and stays; the second pairs with the LF,
  // which gives "a\r\nb". Some literals are split after \x1a because a hex escape takes in every
  // hex digit that follows, so "\x1acd" would be one escape.
  const ReadRow rows[] = {
      {"a\r\nb\r\n", "r", "a\nb\n"},
      {"a\rb\r", "rt", "a\rb\r"},  // a CR without a LF stays
      {"a\r\r\nb", "r", "a\r\nb"},
      {"a\nb", "r", "a\nb"},
      {"ab\x1a"
       "cd\r\n",
       "r", "ab"},
      {"\x1a"
       "rest",
       "r", ""},
      {"a\r\x1a", "r", "a\r"},
      {"a\r\nb\x1a", "rb", "a\r\nb\x1a"},
      {"a\r\nb\x1a"
       "c",
       "r+b",
       "a\r\nb\x1a"
       "c"},
  };
  for (const ReadRow &row : rows) {
    Write("in.txt", row.onDisk);
    EXPECT_EQ(ReadAll("D:\\in.txt", row.mode), row.delivered) << row.mode << " " << row.onDisk;
  }
}

TEST_F(Streams, CrLfPairsSplitAcrossBufferRefillsAreStillOnePair) {
  // Lines of every length from 1 to 300 bytes put a CR LF pair across each refill boundary.
  std::string disk, expected;
  // The length runs 1, 2, ... 300 and wraps to 1, since 300 % 300 + 1 is 1. One round is 45150
  // letters and 600 line-end bytes, 45750 in all, so the limit of 70000 falls in a second round.
  for (int length = 1; disk.size() < 70000; length = length % 300 + 1) {
    disk += std::string(static_cast<std::size_t>(length), 'x') + "\r\n";
    expected += std::string(static_cast<std::size_t>(length), 'x') + "\n";
  }
  Write("long.txt", disk);
  EXPECT_EQ(ReadAll("D:\\long.txt", "r"), expected);

  std::FILE *f = win::fopen("D:\\long.txt", "r");
  ASSERT_NE(f, nullptr);
  // Unbuffered, every read of one byte is a refill: the look-ahead past a CR is exercised at each pair.
  win::setvbuf(f, nullptr, _IONBF, 0);
  char small[7];
  std::string pieces;
  // With an item size of 1, n counts delivered bytes, so a short last piece is appended at its
  // true length.
  for (std::size_t n; (n = win::fread(small, 1, sizeof small, f)) > 0;) pieces.append(small, n);
  win::fclose(f);
  EXPECT_EQ(pieces, expected);
}

TEST_F(Streams, The1AStaysTheEndUntilTheStreamIsRepositioned) {
  Write("z.txt",
      "ab\x1a"
      "cd");
  std::FILE *f = win::fopen("D:\\z.txt", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(win::fgetc(f), 'a');
  EXPECT_EQ(win::fgetc(f), 'b');
  EXPECT_EQ(win::fgetc(f), EOF);
  // clearerr drops the end-of-file flag but does not move the stream, so the next read has to meet
  // the same 0x1A and end again.
  win::clearerr(f);
  EXPECT_EQ(win::fgetc(f), EOF);
  // Past the 0x1A the data goes on; a seek is the only way there.
  ASSERT_EQ(win::fseek(f, 3, SEEK_SET), 0);
  // Offsets count bytes on disk: 'a', 'b' and the 0x1A take 0 to 2, so 3 is 'c'.
  EXPECT_EQ(win::fgetc(f), 'c');
  win::rewind(f);
  EXPECT_EQ(win::fgetc(f), 'a');
  win::fclose(f);
}

TEST_F(Streams, AppendPlusDropsATrailing1AAndAppendKeepsIt) {
  struct Row {
    const char *mode;
    std::string before;
    std::string after;
  };
  const Row rows[] = {
      {"a+", "old\r\n\x1a", "old\r\nnew\r\n"},
      {"a+t", "old\x1a\x1a", "old\x1anew\r\n"},  // one byte only
      {"a+", "x\x1ay", "x\x1aynew\r\n"},         // not at the end: kept
      {"a", "old\x1a", "old\x1anew\r\n"},
      {"a+b", "old\x1a", "old\x1anew\n"},
      {"a+", "", "new\r\n"},
  };
  for (const Row &row : rows) {
    Write("log.txt", row.before);
    Write("D:\\log.txt", row.mode, "new\n");
    // Works out from the row whether a 0x1A must go: a text mode, '+' as second character and 0x1A
    // as last byte, which holds for the first two rows. For "a", mode[1] is the terminating null,
    // and the empty check has to come before back().
    const bool dropsOne = std::string(row.mode).find('b') == std::string::npos && row.mode[1] == '+' &&
                          !row.before.empty() && row.before.back() == '\x1a';
    SCOPED_TRACE(row.mode);
    if (dropsOne)
      EXPECT_EQ_OR_WINE_DIVERGES(Read("log.txt"), row.after,
                                 "Wine's \"a+\" keeps a trailing 0x1A the platform removes");
    else
      EXPECT_EQ(Read("log.txt"), row.after);
  }
}

TEST_F(Streams, AppendingWritesGoToTheEndWhereverTheStreamWasRead) {
  Write("a.txt", "one\r\ntwo\r\n");
  std::FILE *f = win::fopen("D:\\a.txt", "a+");
  ASSERT_NE(f, nullptr);
  // Where an append stream first reads is up to the implementation, so the position is set
  // explicitly.
  win::rewind(f);
  char line[16];
  ASSERT_NE(win::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "one\n");
  // C requires a repositioning between a read and a write on one stream. Moving by 0 meets that
  // and leaves the position after the first line, so the write below shows that appending ignores
  // it.
  win::fseek(f, 0, SEEK_CUR);
  win::fprintf(f, "[%s]\n", "three");
  win::fclose(f);
  EXPECT_EQ(Read("a.txt"), "one\r\ntwo\r\n[three]\r\n");
}

TEST_F(Streams, ReadPlusWritesInPlaceAfterASeekToTheEnd) {
  Write("list.inf", "D:\\a\r\n");
  std::FILE *f = win::fopen("D:\\list.inf", "r+");
  ASSERT_NE(f, nullptr);
  // An "r+" stream starts at offset 0, so without this seek the new entry would overwrite the
  // first one.
  ASSERT_EQ(win::fseek(f, 0, SEEK_END), 0);
  win::fprintf(f, "%s\n", "D:\\b");
  win::rewind(f);
  char entry[32];
  // The width of 31 leaves one byte of entry for the terminator. The newline in the format skips
  // any run of white space, so the third scan finds the end of input before it converts anything
  // and returns EOF, not 0.
  ASSERT_EQ(win::fscanf(f, "%31s\n", entry), 1);
  EXPECT_STREQ(entry, "D:\\a");
  ASSERT_EQ(win::fscanf(f, "%31s\n", entry), 1);
  EXPECT_STREQ(entry, "D:\\b");
  EXPECT_EQ(win::fscanf(f, "%31s\n", entry), EOF);
  win::fclose(f);
  EXPECT_EQ(Read("list.inf"), "D:\\a\r\nD:\\b\r\n");
}

TEST_F(Streams, WritePlusReadsBackWhatItWrote) {
  std::FILE *f = win::fopen("D:\\w.txt", "w+");
  ASSERT_NE(f, nullptr);
  win::fputs("x\ny\n", f);
  // Switching from writing to reading needs a repositioning, which also flushes what was written.
  win::rewind(f);
  char line[8];
  ASSERT_NE(win::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "x\n");
  win::fclose(f);
  EXPECT_EQ(Read("w.txt"), "x\r\ny\r\n");
}

TEST_F(Streams, FailuresSetErrnoAndTheLastError) {
  sandbox_.MakeDir("d/sub");
  struct Row {
    const char *name;
    const char *mode;
    int error;
    win::DWORD code;
  };
  // A missing file and a missing folder share ENOENT, and only the last-error code tells them
  // apart. A folder is refused with EACCES even for reading.
  const Row rows[] = {
      {"D:\\missing.txt", "r", ENOENT, win::ERROR_FILE_NOT_FOUND},
      {"D:\\nodir\\x.txt", "w", ENOENT, win::ERROR_PATH_NOT_FOUND},
      {"D:\\sub", "r", EACCES, win::ERROR_ACCESS_DENIED},
      {"D:\\sub", "a+", EACCES, win::ERROR_ACCESS_DENIED},
  };
  for (const Row &row : rows) {
    // Both codes get values that no row expects, so one left over from an earlier call cannot
    // pass.
    errno = 0;
    win::SetLastError(0xDEADBEEF);
    EXPECT_EQ(win::fopen(row.name, row.mode), nullptr) << row.name << " " << row.mode;
    EXPECT_EQ(errno, row.error) << row.name << " " << row.mode;
    EXPECT_EQ(win::GetLastError(), row.code) << row.name << " " << row.mode;
  }
}

TEST_F(Streams, AReadOnlyFileOpensForReadingOnly) {
  Write("ro.txt", "keep\r\n");
  ASSERT_EQ(win::_chmod("D:\\ro.txt", win::_S_IREAD), 0);
  for (const char *mode : {"w", "a", "a+", "r+", "w+b"}) {
    errno = 0;
    EXPECT_EQ(win::fopen("D:\\ro.txt", mode), nullptr) << mode;
    EXPECT_EQ(errno, EACCES) << mode;
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED) << mode;
  }
  // The refused "w" and "w+b" must fail before they truncate, so the content is still whole.
  EXPECT_EQ(Read("ro.txt"), "keep\r\n");
  EXPECT_EQ(ReadAll("D:\\ro.txt", "r"), "keep\n");
}

TEST_F(Streams, OpensTakePartInTheShareTable) {
  Write("s.txt", "data");
  // A handle that shares nothing keeps every stream out, and a refused "w" empties nothing.
  win::HANDLE h = win::CreateFileA("D:\\s.txt", win::GENERIC_READ, 0, nullptr, win::OPEN_EXISTING,
                                   win::FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
  for (const char *mode : {"r", "w", "a+"}) {
    errno = 0;
    EXPECT_EQ(win::fopen("D:\\s.txt", mode), nullptr) << mode;
    EXPECT_EQ(errno, EACCES) << mode;
    EXPECT_EQ(win::GetLastError(), win::ERROR_SHARING_VIOLATION) << mode;
  }
  win::CloseHandle(h);
  EXPECT_EQ(Read("s.txt"), "data");

  // A stream shares everything, but it writes: a handle that does not share writing is refused until
  // the stream is closed, by the C library's own fclose as well.
  std::FILE *f = win::fopen("D:\\s.txt", "a+");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(win::CreateFileA("D:\\s.txt", win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                             win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, nullptr),
            win::INVALID_HANDLE_VALUE);
  std::fclose(f);
  h = win::CreateFileA("D:\\s.txt", win::GENERIC_READ, win::FILE_SHARE_READ, nullptr, win::OPEN_EXISTING,
                       win::FILE_ATTRIBUTE_NORMAL, nullptr);
  // The same call was refused while the stream was open, so its success now shows that std::fclose
  // released the stream's entry.
  EXPECT_NE(h, win::INVALID_HANDLE_VALUE);
  win::CloseHandle(h);
}

TEST_F(Streams, TheCLibrarysOwnCloseReleasesALayerStream) {
  Write("c.txt", "a\r\n");
  std::FILE *f = win::fopen("D:\\c.txt", "r");
  ASSERT_NE(f, nullptr);
  // Reading with the C library's own fgetc still turns CR LF into one line feed, so the
  // translation belongs to the stream and not to win::fgetc.
  EXPECT_EQ(std::fgetc(f), 'a');
  EXPECT_EQ(std::fgetc(f), '\n');
  EXPECT_EQ(std::fclose(f), 0);
}

}  // namespace
