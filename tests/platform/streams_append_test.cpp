// Text streams opened to append, written by several processes at once: one flush is one append, so a
// record flushed whole reaches the file whole, however long it is. Real processes, started together.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "support/process.h"
#include "support/sandbox.h"

namespace {

constexpr int kProcesses = 8;
constexpr int kRecords = 40;

// Record r of process p: its key, then `length` bytes of the process's own letter with a line feed
// now and then, and a line feed at the end.
std::string Record(int p, int r) {
  const std::size_t length = r % 2 ? 20000 : 9000;
  std::string record = "p" + std::to_string(p) + "r" + std::to_string(r) + ":";
  for (std::size_t i = 0; i < length; ++i) record += i % 700 == 699 ? '\n' : static_cast<char>('a' + p);
  return record + "\n";
}

std::string OnDisk(const std::string &text) {
  std::string disk;
  for (char c : text) disk += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return disk;
}

TEST(StreamsAppend, EachFlushOfATextStreamIsOneAppend) {
  tavtest::Sandbox sandbox;
  const std::string dir = sandbox.MakeDir("d");
  sandbox.MapDrive('d', dir);
  sandbox.WriteFile(dir + "/all.txt", "");
  const auto results = tavtest::RunTogether(kProcesses, [](int p) {
    std::FILE *f = win::fopen("D:\\all.txt", "a");
    if (!f) return 1;
    // A buffer that holds a whole record: each record is flushed in one piece.
    static char buffer[32768];
    if (win::setvbuf(f, buffer, _IOFBF, sizeof buffer) != 0) return 2;
    for (int r = 0; r < kRecords; ++r) {
      const std::string record = Record(p, r);
      if (win::fwrite(record.data(), 1, record.size(), f) != record.size() || win::fflush(f) != 0) return 3;
    }
    return win::fclose(f) == 0 ? 0 : 4;
  });
  for (int p = 0; p < kProcesses; ++p) ASSERT_EQ(results[p].exitCode, 0) << "process " << p;

  // The file is the records, each exactly once and whole, in any order.
  const std::string all = tavtest::Sandbox::ReadFile(dir + "/all.txt");
  std::vector<int> seen(kProcesses * kRecords, 0);
  std::size_t at = 0;
  while (at < all.size()) {
    int p = -1, r = -1;
    ASSERT_EQ(std::sscanf(all.c_str() + at, "p%dr%d:", &p, &r), 2)
        << "byte " << at << ": " << all.substr(at, 40);
    ASSERT_TRUE(p >= 0 && p < kProcesses && r >= 0 && r < kRecords) << all.substr(at, 40);
    const std::string expected = OnDisk(Record(p, r));
    ASSERT_EQ(all.compare(at, expected.size(), expected), 0)
        << "torn at byte " << at << ": " << all.substr(at, 40);
    ++seen[p * kRecords + r];
    at += expected.size();
  }
  for (int i = 0; i < kProcesses * kRecords; ++i) EXPECT_EQ(seen[i], 1) << "record " << i;
}

}  // namespace
