// A log writer killed in the middle of its line: the line it leaves torn never takes in the next one.
// Every line reported written stands whole on a line of its own. Real processes, killed at random
// moments; the logs lie beside this suite's own file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/sandbox.h"
#include "tavutils.h"

namespace {

namespace fs = std::filesystem;

// A line long enough that its one write takes a good part of the writer's time, so that many kills
// land inside it.
constexpr std::size_t kLongMessage = 256 * 1024;
constexpr int kRounds = 40;
// A slower build (the sanitizers') spends more of each round outside the write, so fewer kills land
// inside it: the rounds go on, up to this many, until one has.
constexpr int kMostRounds = 400;
// The kills come at a random moment up to this long after the writer started.
constexpr long kLatestKillMicroseconds = 4000;

TEST(KilledLogWriter, TheNextLineStartsALineOfItsOwn) {
  tavtest::Sandbox sandbox;
  const std::string name = "tavtest-killed-" + std::to_string(getpid());
  char windows[TAVUTILS_PATH_SIZE];
  GetPathErrorLogByName(name.c_str(), windows);
  const std::string file = windows;
  const fs::path log = fs::read_symlink("/proc/self/exe").parent_path() / file.substr(file.rfind('\\') + 1);

  const std::string message(kLongMessage, 'x');
  // On disk: a whole long line, and the line of round N's mark.
  const std::regex stamp(R"(\[\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\] \[)");
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> moment(0, kLatestKillMicroseconds);
  int torn = 0;
  int round = 0;
  for (; round < kMostRounds && (round < kRounds || torn == 0); ++round) {
    fs::remove(log);
    tavtest::RunAndKill(
        [&] {
          for (;;) WriteErrorLogByName(message.c_str(), name.c_str());
          return 0;
        },
        moment(random));
    const std::string left = tavtest::Sandbox::ReadFile(log.string());
    torn += !left.empty() && left.compare(left.size() - std::min<std::size_t>(left.size(), 2), 2, "\r\n") != 0;
    const std::string mark = "mark " + std::to_string(round);
    ASSERT_EQ(WriteErrorLogByName(mark.c_str(), name.c_str()), 0);

    // Every line but the last is a long one, whole or (only the last of them) cut short; the last is the
    // mark, whole and alone.
    const std::string all = tavtest::Sandbox::ReadFile(log.string());
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < all.size();) {
      const std::size_t end = all.find("\r\n", at);
      ASSERT_NE(end, std::string::npos) << "round " << round << ": the log does not end in a line end";
      lines.push_back(all.substr(at, end - at));
      at = end + 2;
    }
    ASSERT_FALSE(lines.empty());
    const std::string &last = lines.back();
    EXPECT_TRUE(std::regex_search(last, stamp, std::regex_constants::match_continuous) &&
                last.size() >= mark.size() + 1 && last.compare(last.size() - mark.size() - 1, std::string::npos,
                                                                mark + "]") == 0 &&
                last.size() == 23 + mark.size() + 1)
        << "round " << round << ": the mark's line is not whole on its own: ..."
        << last.substr(last.size() > 80 ? last.size() - 80 : 0);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      const std::string &line = lines[i];
      const bool whole = line.size() == 23 + kLongMessage + 1 && line.back() == ']';
      const bool cut = i + 2 == lines.size() && line.size() <= 23 + kLongMessage + 2;
      EXPECT_TRUE(whole || cut) << "round " << round << ", line " << i << " of " << lines.size() << ": "
                                << line.size() << " bytes";
    }
    if (::testing::Test::HasFailure()) break;
  }
  fs::remove(log);
  RecordProperty("torn_lines", torn);
  std::cerr << torn << " of " << round << " killed writers left a line cut short\n";
  // Without a torn line the rounds prove nothing.
  EXPECT_GT(torn, 0);
}

}  // namespace
