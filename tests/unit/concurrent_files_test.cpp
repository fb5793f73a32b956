// The file functions with several processes at work on one file at the same time: nothing that a call
// reported written is lost. Real processes, started together.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/sandbox.h"
#include "tavutils.h"

namespace {

class Concurrent : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = sandbox_.MakeDir("d");
    sandbox_.MapDrive('d', dir_);
  }
  std::string Host(const std::string &name) const { return dir_ + "/" + name; }

  tavtest::Sandbox sandbox_;
  std::string dir_;
};

constexpr int kProcesses = 8;

TEST_F(Concurrent, AppendsFromEightProcessesKeepEveryByte) {
  // Each process appends its own source, whose bytes all hold the process's number, several times; a
  // source of two and a half blocks makes every call write three times.
  constexpr std::size_t kSourceSize = 150000;
  constexpr int kRounds = 5;
  for (int p = 0; p < kProcesses; ++p)
    sandbox_.WriteFile(Host("src" + std::to_string(p)), std::string(kSourceSize, static_cast<char>('a' + p)));
  sandbox_.WriteFile(Host("all.bin"), "");
  const auto results = tavtest::RunTogether(kProcesses, [](int p) {
    const std::string source = "D:\\src" + std::to_string(p);
    for (int round = 0; round < kRounds; ++round)
      if (AddFileToFile(source.c_str(), "D:\\all.bin") != 0) return 1;
    return 0;
  });
  for (int p = 0; p < kProcesses; ++p) EXPECT_EQ(results[p].exitCode, 0) << "process " << p;
  const std::string all = tavtest::Sandbox::ReadFile(Host("all.bin"));
  ASSERT_EQ(all.size(), kProcesses * kRounds * kSourceSize);
  std::array<std::size_t, 256> counts{};
  for (unsigned char c : all) ++counts[c];
  for (int p = 0; p < kProcesses; ++p) EXPECT_EQ(counts['a' + p], kRounds * kSourceSize) << "process " << p;
}

}  // namespace
