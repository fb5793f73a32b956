// The layer's I/O loops (files/io.h) on real files: a read to the end gives every byte whatever size it
// was told, including a file that grew or shrank since its size was taken.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "files/io.h"
#include "support/sandbox.h"

namespace {

class Io : public ::testing::Test {
 protected:
  // A descriptor of a new file holding `content`, read from its start.
  int OpenWith(const std::string &content) {
    const std::string path = sandbox_.WriteFile(sandbox_.Root() + "/f.txt", content);
    fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
    return fd_;
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
  }

  tavtest::Sandbox sandbox_;
  int fd_ = -1;
};

// The size told is only what the file held a moment ago: unknown, exact, stale in either direction, or
// of a file bigger than one chunk.
TEST_F(Io, ReadToEndGivesTheWholeFileWhateverSizeItIsTold) {
  const std::string big(win::posix::kIoChunk + 123, 'b');
  const struct {
    std::string content;
    std::int64_t size;
  } cases[] = {
      {"hello", -1}, {"hello", 5}, {"hello", 3}, {"hello", 9}, {"", 0}, {"", 4}, {"x", 0},
      {big, -1},     {big, static_cast<std::int64_t>(big.size())},   {big, 10},
  };
  for (const auto &c : cases) {
    const int fd = OpenWith(c.content);
    ASSERT_GE(fd, 0);
    std::string text = "left over";
    EXPECT_TRUE(win::posix::ReadToEnd(fd, &text, c.size)) << c.size;
    EXPECT_EQ(text, c.content) << c.content.size() << " bytes, told " << c.size;
    close(fd);
    fd_ = -1;
  }
}

// A file that grew after its size was taken is read to its new end, and one read from the middle gives
// what follows.
TEST_F(Io, ReadToEndReadsWhatTheFileHoldsAtTheRead) {
  const int fd = OpenWith("12345");
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "6789", 4, 5), 4);
  std::string text;
  EXPECT_TRUE(win::posix::ReadToEnd(fd, &text, 5));
  EXPECT_EQ(text, "123456789");
  ASSERT_EQ(lseek(fd, 2, SEEK_SET), 2);
  EXPECT_TRUE(win::posix::ReadToEnd(fd, &text, 9));
  EXPECT_EQ(text, "3456789");
}

// Not a regular file: a pipe is read until its writer closes it.
TEST_F(Io, ReadToEndReadsAPipeToItsEnd) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  ASSERT_EQ(write(ends[1], "through", 7), 7);
  close(ends[1]);
  std::string text;
  EXPECT_TRUE(win::posix::ReadToEnd(ends[0], &text));
  EXPECT_EQ(text, "through");
  close(ends[0]);
}

}  // namespace
