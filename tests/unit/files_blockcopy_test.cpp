// AddFileToFile and CutBlockFromFileToFile on real files in a sandbox drive, around the 60000-byte block.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/win32.h"
#include "support/drive_fixture.h"
#include "support/portable.h"
#include "support/sandbox.h"
#include "tavutils.h"

namespace {

// Content whose every position is recognisable, so a block landing in the wrong place shows.
std::string Pattern(std::size_t size, unsigned salt) {
  std::string s(size, '\0');
  // 131 is odd, so 256 neighbouring bytes within a block all differ. The i / 60000 term adds one
  // per block: without it, data landing eight blocks away (480000 bytes, a multiple of 256) would
  // look the same. With salt 1, byte 0 is 1, byte 1 is 132 and byte 60000 is 32 + 1 + 1 = 34.
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + salt + i / 60000) & 0xFF);
  return s;
}

using BlockCopy = tavtest::DriveDTest;

// The drive fixture is already a test class, so the size comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class AppendSizes : public BlockCopy, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(AppendSizes, AppendTheWholeSourceExactly) {
  const std::string source = Pattern(GetParam(), 1);
  // Seven bytes, ending in CR LF and 0x1A: text mode could translate the first two and take the
  // last for the end of the file, so the append has to be binary.
  const std::string destination = std::string("head\r\n\x1A", 7);
  Write("src.bin", source);
  Write("dst.bin", destination);
  EXPECT_EQ(AddFileToFile("D:\\src.bin", "D:\\dst.bin"), 0);
  EXPECT_TRUE(Read("dst.bin") == destination + source) << GetParam() << " bytes";
  EXPECT_TRUE(Read("src.bin") == source);
}

// No block at all, one byte either side of one block, two blocks, two blocks and a byte, and
// 1000003 bytes: sixteen full blocks and a last one of 40003.
INSTANTIATE_TEST_SUITE_P(Boundaries, AppendSizes,
                         ::testing::Values(0, 1, 59999, 60000, 60001, 120000, 120001, 1000003));

// The source grows while it is read. A copy that ran until the end of the file would chase its own
// output, so the amount to copy has to be settled before the first write.
TEST_F(BlockCopy, AFileAppendedToItselfDoubles) {
  const std::string content = Pattern(150001, 2);
  Write("f.bin", content);
  EXPECT_EQ(AddFileToFile("D:\\f.bin", "D:\\f.bin"), 0);
  EXPECT_TRUE(Read("f.bin") == content + content);
}

TEST_F(BlockCopy, AppendFailuresName) {
  Write("src.bin", "source");
  Write("dst.bin", "destination");
  Write("ro.bin", "read-only");
  chmod(Host("ro.bin").c_str(), 0444);
  sandbox_.MakeDir("d/sub");
  // -1 stands for a source that cannot be opened, a folder included, and -2 for a destination that
  // cannot.
  struct Row {
    const char *source;
    const char *destination;
    int result;
  } rows[] = {{"D:\\missing", "D:\\dst.bin", -1},
              {"D:\\ro.bin", "D:\\dst.bin", -1},  // opened for reading and writing, even as a source
              {"D:\\sub", "D:\\dst.bin", -1},
              {"D:\\src.bin", "D:\\missing", -2},  // never created
              {"D:\\src.bin", "D:\\ro.bin", -2}};
  for (const Row &row : rows) EXPECT_EQ(AddFileToFile(row.source, row.destination), row.result) << row.source;
  EXPECT_EQ(Read("dst.bin"), "destination");
  EXPECT_EQ(Read("ro.bin"), "read-only");
  struct stat st;
  EXPECT_NE(stat(Host("missing").c_str(), &st), 0);
}

// Positions are signed 32-bit values: files of 2 GiB (sparse here) are refused before anything is written.
TEST_F(BlockCopy, FilesOfTwoGibibytesAreRefusedUntouched) {
  namespace fs = std::filesystem;
  constexpr std::uintmax_t kTwoGiB = std::uintmax_t{1} << 31;
  Write("small.bin", "small");
  Write("huge.bin", "");
  fs::resize_file(Host("huge.bin"), kTwoGiB);
  // -3 names the source as too large, and -4 below names the destination.
  EXPECT_EQ(AddFileToFile("D:\\huge.bin", "D:\\small.bin"), -3);
  EXPECT_EQ(Read("small.bin"), "small");
  EXPECT_EQ(AddFileToFile("D:\\small.bin", "D:\\huge.bin"), -4);
  EXPECT_EQ(fs::file_size(Host("huge.bin")), kTwoGiB);
  // A block below the limit is read wherever the file reaches.
  fs::resize_file(Host("huge.bin"), kTwoGiB + 60000);
  // The block starts at byte 2147483647 and runs 60000 bytes, past the 2 GiB mark; the file ends
  // one byte after it.
  EXPECT_EQ(CutBlockFromFileToFile("D:\\huge.bin", 0x7FFFFFFFu, "D:\\small.bin", 0, 0), 0);
  EXPECT_EQ(Read("small.bin"), std::string(60000, '\0'));
}

TEST_F(BlockCopy, AFileHeldExclusivelyCannotBeAppendedTo) {
  Write("src.bin", "source");
  Write("dst.bin", "destination");
  // Share mode 0 keeps every other open out while the handle lives, so the append fails with the
  // same -2 as a missing destination.
  win::HANDLE h = win::CreateFileA("D:\\dst.bin", win::GENERIC_READ, 0, nullptr, win::OPEN_EXISTING,
                                   win::FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
  EXPECT_EQ(AddFileToFile("D:\\src.bin", "D:\\dst.bin"), -2);
  win::CloseHandle(h);
  EXPECT_EQ(Read("dst.bin"), "destination");
}

TEST_F(BlockCopy, ABlockReplacesSixtyThousandBytesAtTheOffset) {
  const std::string source = Pattern(200000, 3);
  const std::string destination = Pattern(100000, 4);
  Write("src.bin", source);
  // The last argument must make no difference: all three values give the same file.
  for (unsigned unused : {0u, 100u, 0xFFFFFFFFu}) {
    Write("dst.bin", destination);
    // Source bytes 70000 to 129999 land on destination bytes 1000 to 60999; the destination keeps
    // its 100000 bytes.
    EXPECT_EQ(CutBlockFromFileToFile("D:\\src.bin", 70000, "D:\\dst.bin", 1000, unused), 0) << unused;
    EXPECT_TRUE(Read("dst.bin") ==
                destination.substr(0, 1000) + source.substr(70000, 60000) + destination.substr(61000))
        << unused;
  }
  // Reaching past the end extends the destination; the source is copied, not cut.
  Write("dst.bin", "abc");
  // The block overwrites the "c" and leaves 60002 bytes.
  EXPECT_EQ(CutBlockFromFileToFile("D:\\src.bin", 140000, "D:\\dst.bin", 2, 0), 0);
  EXPECT_TRUE(Read("dst.bin") == "ab" + source.substr(140000, 60000));
  EXPECT_TRUE(Read("src.bin") == source);
}

TEST_F(BlockCopy, ABlockFailureLeavesTheDestinationUntouched) {
  Write("src.bin", Pattern(100000, 5));
  Write("dst.bin", "destination");
  Write("ro.bin", "read-only");
  chmod(Host("ro.bin").c_str(), 0444);
  // -2 is a source offset without a whole block behind it or beyond the signed range, -3 such a
  // destination offset, -4 and -5 a source or destination that does not open.
  struct Row {
    const char *source;
    std::uint32_t sourceOffset;
    const char *destination;
    std::uint32_t destinationOffset;
    int result;
  } rows[] = {{"D:\\src.bin", 40001, "D:\\dst.bin", 0, -2},  // 59999 bytes left after the offset
              {"D:\\src.bin", 40000, "D:\\dst.bin", 0x80000000u, -3},
              {"D:\\src.bin", 0x80000000u, "D:\\dst.bin", 0, -2},
              {"D:\\src.bin", 0xFFFFFFFFu, "D:\\dst.bin", 0, -2},
              {"D:\\missing", 0, "D:\\dst.bin", 0, -4},
              {"D:\\src.bin", 0, "D:\\missing", 0, -5},
              {"D:\\src.bin", 0, "D:\\ro.bin", 0, -5}};
  for (const Row &row : rows)
    EXPECT_EQ(CutBlockFromFileToFile(row.source, row.sourceOffset, row.destination, row.destinationOffset, 0),
              row.result)
        << row.source << " " << row.sourceOffset << " " << row.destinationOffset;
  EXPECT_EQ(Read("dst.bin"), "destination");
  EXPECT_EQ(Read("ro.bin"), "read-only");
  // The block that ends exactly at the end of the source is whole.
  EXPECT_EQ(CutBlockFromFileToFile("D:\\src.bin", 40000, "D:\\dst.bin", 0, 0), 0);
}

}  // namespace
