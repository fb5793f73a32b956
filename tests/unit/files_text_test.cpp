// StrSeek, GetStringFromFile and ReadTextFileInBuffer on real files, through the layer's streams and the
// C library's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32.h"
#include "support/drive_fixture.h"
#include "support/portable.h"
#include "support/sandbox.h"
#include "tavutils.h"

namespace {

// A file stored with Write is seen by the tested functions as D:\name, while Host gives the name
// the C library opens, so one file can be reached from either side.
class TextFiles : public tavtest::DriveDTest {
 protected:
  // A stream of the C library's own over content, for the functions that take an open stream.
  std::FILE *Stream(const std::string &content, const char *mode = "rb") {
    // The file name is fixed, so a second call rewrites the file under a stream that is still
    // open. The default binary mode lets carriage returns reach the reader unchanged. The caller
    // closes the stream.
    Write("stream.txt", content);
    return std::fopen(Host("stream.txt").c_str(), mode);
  }
  // %255s stores up to 255 characters and a NUL, so the array needs 256 bytes. At the end of the
  // stream fscanf returns EOF instead of 1, which gives "(end)".
  static std::string NextEntry(std::FILE *stream) {
    char entry[TAVUTILS_PATH_SIZE] = "(none)";
    return std::fscanf(stream, "%255s\n", entry) == 1 ? entry : "(end)";
  }
};

struct SeekRow {
  const char *content;
  // Counts from 1; zero and negative values act as 1 and skip nothing.
  int n;
  // The entry number reached, or -1 when the stream ends during the skipping. With two entries, n
  // = 3 skips both and still gives 3 though nothing follows; n = 4 needs a third skip and gives
  // -1.
  int result;
  const char *next;  // the entry read right after
};

class Seeks : public TextFiles, public ::testing::WithParamInterface<SeekRow> {};

TEST_P(Seeks, SkipEntriesSoTheNextReadDeliversEntryN) {
  std::FILE *stream = Stream(GetParam().content);
  ASSERT_NE(stream, nullptr);
  // The seek must come first: it moves the stream's own position, and NextEntry reads on from
  // there.
  EXPECT_EQ(StrSeek(stream, GetParam().n), GetParam().result);
  EXPECT_EQ(NextEntry(stream), GetParam().next);
  std::fclose(stream);
}

// Longer than one %255s read: a skip limited to 255 characters would leave 45 of the 300 behind,
// and they would be taken for entry 2.
const std::string kLongEntry(300, 'L');

INSTANTIATE_TEST_SUITE_P(
    Table, Seeks,
    ::testing::Values(SeekRow{"D:\\a\nD:\\b\nD:\\c\n", 1, 1, "D:\\a"},
                      SeekRow{"D:\\a\nD:\\b\n", 0, 1, "D:\\a"}, SeekRow{"D:\\a\nD:\\b\n", -5, 1, "D:\\a"},
                      SeekRow{"D:\\a\nD:\\b\nD:\\c\n", 3, 3, "D:\\c"},
                      SeekRow{"D:\\a\nD:\\b\n", 3, 3, "(end)"}, SeekRow{"D:\\a\nD:\\b\n", 4, -1, "(end)"},
                      SeekRow{"D:\\my dir\nD:\\b\n", 3, 3, "D:\\b"},  // a blank makes two entries
                      SeekRow{"  x\r\n\r\n\ty \r\nz", 3, 3, "z"},     // any white space separates
                      SeekRow{"", 2, -1, "(end)"}));

TEST_F(TextFiles, AnEntryOfAnyLengthIsSkippedWhole) {
  std::FILE *stream = Stream(kLongEntry + "\nnext\n");
  EXPECT_EQ(StrSeek(stream, 2), 2);
  EXPECT_EQ(NextEntry(stream), "next");
  std::fclose(stream);
}

TEST_F(TextFiles, SeekWorksOnTheLayersTextStreams) {
  Write("list.txt", "D:\\a\r\nD:\\b\r\nD:\\c\r\n");
  std::FILE *stream = win::fopen("D:\\list.txt", "r");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(StrSeek(stream, 2), 2);
  EXPECT_EQ(NextEntry(stream), "D:\\b");
  // A stream opened by the layer is closed by the layer, not by std::fclose.
  win::fclose(stream);
}

TEST_F(TextFiles, LinesComeWithoutTheirLineFeedAndInPiecesOf254) {
  const std::string line254(254, 'x');
  const std::string line300 = std::string(254, 'y') + "tail";
  std::FILE *stream = Stream("abc\n" + line254 + "\n" + line300 + "\ncr\r\n\nlast");
  char line[TAVUTILS_PATH_SIZE];
  // Filled once, before the loop, so a write to byte 255 by an earlier call would still show in a
  // later check.
  std::memset(line, '#', sizeof line);
  // The 254 x's use up one call, so their line feed alone gives the "" after them. The 254 y's and
  // "tail" are one line in two pieces. The last line needs no line feed to count.
  const std::string expected[] = {"abc", line254, "", std::string(254, 'y'), "tail", "cr\r", "", "last"};
  for (const std::string &want : expected) {
    ASSERT_EQ(GetStringFromFile(stream, line), 0) << want;
    EXPECT_EQ(std::string(line), want);
    EXPECT_EQ(line[255], '#');  // 255 bytes at most: 254 characters and the NUL
  }
  EXPECT_EQ(GetStringFromFile(stream, line), -1);
  std::fclose(stream);
}

TEST_F(TextFiles, ALineOfExactly254CharactersLeavesAnEmptyLine) {
  std::FILE *stream = Stream(std::string(254, 'x') + "\nz\n");
  char line[TAVUTILS_PATH_SIZE];
  ASSERT_EQ(GetStringFromFile(stream, line), 0);
  EXPECT_EQ(std::strlen(line), 254u);
  ASSERT_EQ(GetStringFromFile(stream, line), 0);
  EXPECT_STREQ(line, "");
  ASSERT_EQ(GetStringFromFile(stream, line), 0);
  EXPECT_STREQ(line, "z");
  std::fclose(stream);
}

TEST_F(TextFiles, ATextFileIsReadWithSingleLineFeeds) {
  Write("t.txt", "one\r\ntwo\r\n\r\nthree");
  char buffer[100];
  std::memset(buffer, '#', sizeof buffer);
  // The file has 17 bytes; three carriage returns are dropped, which leaves 14.
  EXPECT_EQ(ReadTextFileInBuffer("D:\\t.txt", buffer, sizeof buffer), 14u);
  EXPECT_EQ(std::string(buffer, 14), "one\ntwo\n\nthree");
  EXPECT_EQ(buffer[14], '#');  // no terminating NUL
}

TEST_F(TextFiles, ReadingStopsAtCtrlZAndANulCutsItsPiece) {
  // The explicit length keeps the text after the embedded NUL, where a plain C string would end.
  Write("t.txt", std::string("ab\0cd\nef\ngh\x1Aij\n", 16));
  char buffer[100];
  // "ab" is kept from the first line and the rest lost with its line feed, then "ef\n" and "gh"
  // follow: 2 + 3 + 2 = 7.
  EXPECT_EQ(ReadTextFileInBuffer("D:\\t.txt", buffer, sizeof buffer), 7u);
  EXPECT_EQ(std::string(buffer, 7), "abef\ngh");
}

TEST_F(TextFiles, TheBufferIsNeverWrittenBeyondItsCapacity) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line" + std::to_string(i) + "\n";
  text += std::string(5000, 'w') + "\n";
  Write("t.txt", text);
  // Below 5 nothing is read; an unsigned capacity - 5 would wrap there.
  for (std::uint32_t capacity : {0u, 4u, 5u, 6u, 100u, 3001u}) {
    // The 16 extra bytes are a guard area that must keep its fill.
    std::string buffer(capacity + 16, '#');
    const std::uint32_t stored = ReadTextFileInBuffer("D:\\t.txt", buffer.data(), capacity);
    EXPECT_LE(stored, capacity) << capacity;
    EXPECT_EQ(buffer.substr(capacity), std::string(16, '#')) << capacity;
    // The text has no carriage return, NUL or Ctrl-Z, so what is stored must be an exact prefix of
    // it.
    EXPECT_EQ(buffer.substr(0, stored), text.substr(0, stored)) << capacity;
    if (capacity < 5) {
      EXPECT_EQ(stored, 0u);
    }
  }
  // With 100 bytes: ten lines of 6 bytes and five of 7 reach 95 exactly, so one more piece starts there
  // and is cut at 100; none starts after it.
  char buffer[100];
  EXPECT_EQ(ReadTextFileInBuffer("D:\\t.txt", buffer, 100), 100u);
  // Sixteen lines of 6 bytes reach 96: more than 95, so the seventeenth is not started.
  std::string sixes;
  // Twenty lines make 120 bytes, so the capacity ends the reading, not the end of the file.
  for (int i = 0; i < 20; ++i) sixes += "abcde\n";
  Write("t.txt", sixes);
  EXPECT_EQ(ReadTextFileInBuffer("D:\\t.txt", buffer, 100), 96u);
}

TEST_F(TextFiles, AMissingOrEmptyFileGivesZero) {
  Write("empty.txt", "");
  char buffer[16];
  // The result alone does not tell a missing file from an empty one.
  EXPECT_EQ(ReadTextFileInBuffer("D:\\missing.txt", buffer, sizeof buffer), 0u);
  EXPECT_EQ(ReadTextFileInBuffer("D:\\empty.txt", buffer, sizeof buffer), 0u);
}

}  // namespace
