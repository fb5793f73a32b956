// NetworkCopyFile: creation dispositions, move methods, extended-length names and refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/win32.h"
#include "support/drive_fixture.h"
#include "support/portable.h"
#include "support/sandbox.h"
#include "tavutils.h"

namespace {

class LongCopy : public tavtest::DriveDTest {
 protected:
  // The error_code overload does not throw: a path that cannot be examined counts as missing.
  bool Exists(const std::string &name) const {
    std::error_code ignored;
    return std::filesystem::exists(Host(name), ignored);
  }
};

struct CopyRow {
  win::DWORD disposition;
  win::DWORD moveMethod;
  const char *before;  // the destination's content before, null: missing
  bool result;
  const char *after;  // and after, null: missing
};

// Each row gets a fresh sandbox, so a destination that the row leaves out is really missing.
class Dispositions : public LongCopy, public ::testing::WithParamInterface<CopyRow> {};

TEST_P(Dispositions, OpenAndPositionTheDestinationAsAsked) {
  const CopyRow &row = GetParam();
  Write("src.txt", "SOURCE");
  if (row.before) Write("dst.txt", row.before);
  EXPECT_EQ(NetworkCopyFile("D:\\src.txt", "D:\\dst.txt", row.disposition, row.moveMethod), row.result);
  if (row.after) {
    EXPECT_EQ(Read("dst.txt"), row.after);
  } else {
    EXPECT_FALSE(Exists("dst.txt"));
  }
  EXPECT_EQ(Read("src.txt"), "SOURCE");
}

// Only the destination's opening decides what survives. OPEN_EXISTING at the start replaces six
// characters of "old and longer" and keeps "d longer", while CREATE_ALWAYS and TRUNCATE_EXISTING
// drop the old content first. FILE_CURRENT equals FILE_BEGIN here, because a newly opened file
// stands at position 0. A refused row must leave the destination as it was, be that missing or
// old.
INSTANTIATE_TEST_SUITE_P(
    Table, Dispositions,
    ::testing::Values(CopyRow{win::CREATE_ALWAYS, win::FILE_BEGIN, "old and longer", true, "SOURCE"},
                      CopyRow{win::CREATE_ALWAYS, win::FILE_BEGIN, nullptr, true, "SOURCE"},
                      CopyRow{win::CREATE_NEW, win::FILE_BEGIN, nullptr, true, "SOURCE"},
                      CopyRow{win::CREATE_NEW, win::FILE_BEGIN, "old", false, "old"},
                      CopyRow{win::OPEN_ALWAYS, win::FILE_END, "old", true, "oldSOURCE"},
                      CopyRow{win::OPEN_ALWAYS, win::FILE_END, nullptr, true, "SOURCE"},
                      CopyRow{win::OPEN_EXISTING, win::FILE_BEGIN, "old and longer", true, "SOURCEd longer"},
                      CopyRow{win::OPEN_EXISTING, win::FILE_CURRENT, "old and longer", true,
                              "SOURCEd longer"},
                      CopyRow{win::OPEN_EXISTING, win::FILE_BEGIN, nullptr, false, nullptr},
                      CopyRow{win::TRUNCATE_EXISTING, win::FILE_BEGIN, "old and longer", true, "SOURCE"},
                      CopyRow{win::TRUNCATE_EXISTING, win::FILE_BEGIN, nullptr, false, nullptr},
                      // A move method the platform does not know would put the copy at the start: refused.
                      CopyRow{win::OPEN_EXISTING, 7, "old and longer", false, "old and longer"},
                      CopyRow{9, win::FILE_BEGIN, "old", false, "old"}));

TEST_F(LongCopy, AMissingSourceCreatesNothing) {
  // Each of these dispositions can create a file, so a call that opened the destination before it
  // had the source would leave an empty dst.txt behind.
  for (win::DWORD disposition : {win::CREATE_NEW, win::CREATE_ALWAYS, win::OPEN_ALWAYS}) {
    EXPECT_FALSE(NetworkCopyFile("D:\\missing.txt", "D:\\dst.txt", disposition, win::FILE_BEGIN));
    EXPECT_FALSE(Exists("missing.txt"));
    EXPECT_FALSE(Exists("dst.txt"));
  }
}

// Nothing to copy is still a success, and the opening alone shows: OPEN_EXISTING keeps "old",
// CREATE_ALWAYS empties it.
TEST_F(LongCopy, AnEmptySourceLeavesTheDestinationAsItsDispositionMadeIt) {
  Write("empty", "");
  Write("dst.txt", "old");
  EXPECT_TRUE(NetworkCopyFile("D:\\empty", "D:\\dst.txt", win::OPEN_EXISTING, win::FILE_END));
  EXPECT_EQ(Read("dst.txt"), "old");
  EXPECT_TRUE(NetworkCopyFile("D:\\empty", "D:\\dst.txt", win::CREATE_ALWAYS, win::FILE_BEGIN));
  EXPECT_EQ(Read("dst.txt"), "");
}

TEST_F(LongCopy, AFileCopiedOntoItselfIsRefusedAndUnchanged) {
  Write("f.txt", "content");
  // The first two dispositions would empty the file before it was read, and OPEN_EXISTING with
  // FILE_END would append it to itself. The refusal therefore has to come before the destination
  // is opened in a way that changes it.
  for (win::DWORD disposition : {win::CREATE_ALWAYS, win::TRUNCATE_EXISTING, win::OPEN_EXISTING}) {
    EXPECT_FALSE(NetworkCopyFile("D:\\f.txt", "D:\\f.txt", disposition, win::FILE_END));
    EXPECT_EQ(Read("f.txt"), "content");
  }
}

TEST_F(LongCopy, ASourceHeldOpenForWritingIsRefused) {
  Write("src.txt", "SOURCE");
  // This handle lets others read and write, so the refusal comes from the copy's side: it does not
  // accept a source that someone may still be writing.
  win::HANDLE writer =
      win::CreateFileA("D:\\src.txt", win::GENERIC_WRITE, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE,
                       nullptr, win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_FALSE(NetworkCopyFile("D:\\src.txt", "D:\\dst.txt", win::CREATE_ALWAYS, win::FILE_BEGIN));
  EXPECT_FALSE(Exists("dst.txt"));
  win::CloseHandle(writer);
}

TEST_F(LongCopy, ASourceOfFourGibibytesIsRefusedBeforeTheDestinationIsTouched) {
  // Sparse: its size's low 32 bits are 5, which alone would pass for a five-byte file.
  Write("huge.bin", "");
  std::filesystem::resize_file(Host("huge.bin"), (std::uintmax_t{1} << 32) + 5);
  Write("dst.txt", "old");
  // GetFileSize returns just the low 32 bits, so its result cannot tell this file from one of five
  // bytes; the copy has to look at the full size, and do so before CREATE_ALWAYS empties dst.txt.
  EXPECT_EQ(GetFileSize("D:\\huge.bin"), 5u);
  EXPECT_FALSE(NetworkCopyFile("D:\\huge.bin", "D:\\dst.txt", win::CREATE_ALWAYS, win::FILE_BEGIN));
  EXPECT_EQ(Read("dst.txt"), "old");
}

TEST_F(LongCopy, ABigFileIsCopiedWhole) {
  std::string content(5 * 1024 * 1024 + 7, '\0');
  // i * 13 alone repeats every 256 bytes; i >> 12 adds one for each 4096, so neighbouring pages
  // differ and a swapped or repeated one shows. The odd 7 bytes leave a short last piece.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 13 + (i >> 12));
  Write("big.bin", content);
  EXPECT_TRUE(NetworkCopyFile("D:\\big.bin", "D:\\copy.bin", win::CREATE_NEW, win::FILE_BEGIN));
  EXPECT_TRUE(Read("copy.bin") == content);
}

TEST_F(LongCopy, NetworkNamesGoThroughTheUncForm) {
  const std::string share = sandbox_.MakeShare("srv", "share");
  sandbox_.WriteFile(share + "/a.txt", "network");
  EXPECT_TRUE(NetworkCopyFile("\\\\srv\\share\\a.txt", "D:\\copy.txt", win::CREATE_NEW, win::FILE_BEGIN));
  EXPECT_EQ(Read("copy.txt"), "network");
  EXPECT_TRUE(NetworkCopyFile("D:\\copy.txt", "\\\\SRV\\Share\\b.txt", win::CREATE_NEW, win::FILE_BEGIN));
  EXPECT_EQ(tavtest::Sandbox::ReadFile(share + "/b.txt"), "network");
  EXPECT_FALSE(NetworkCopyFile("\\\\srv\\other\\a.txt", "D:\\x.txt", win::CREATE_NEW, win::FILE_BEGIN));
  EXPECT_FALSE(Exists("x.txt"));
}

TEST_F(LongCopy, NamesWhosePrefixedFormWouldNotFitAreRefused) {
  // "D:\" and a folder, then a name: 251 characters take "\\?\" to 255 bytes and fit; 252 do not.
  const std::string folder(200, 'f');
  sandbox_.MakeDir("d/" + folder);
  for (std::size_t length : {251u, 252u}) {
    const std::string name(length - 3 - folder.size() - 1, 'n');
    const std::string windows = "D:\\" + folder + "\\" + name;
    ASSERT_EQ(windows.size(), length);
    Write(folder + "/" + name, "long");
    EXPECT_EQ(NetworkCopyFile(windows.c_str(), "D:\\dst.txt", win::CREATE_ALWAYS, win::FILE_BEGIN),
              length == 251)
        << length;
    EXPECT_EQ(NetworkCopyFile("D:\\src.none", windows.c_str(), win::CREATE_ALWAYS, win::FILE_BEGIN), false);
  }
  // A network name loses its two backslashes to "\\?\UNC\": 249 characters fit, 250 do not.
  const std::string share = sandbox_.MakeShare("srv", "share");
  for (std::size_t length : {249u, 250u}) {
    const std::string name(length - 2 - 9 - 1, 'u');  // "\\srv\share" and a backslash
    const std::string windows = "\\\\srv\\share\\" + name;
    ASSERT_EQ(windows.size(), length);
    sandbox_.WriteFile(share + "/" + name, "long");
    EXPECT_EQ(NetworkCopyFile(windows.c_str(), "D:\\dst.txt", win::CREATE_ALWAYS, win::FILE_BEGIN),
              length == 249)
        << length;
  }
}

}  // namespace
