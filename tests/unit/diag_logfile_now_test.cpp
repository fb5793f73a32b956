// WriteLog, WriteErrorLogByName and GetPathErrorLogByName from this program itself, at the running
// clock: the logs lie beside this suite's own file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "support/portable.h"
#include "tavutils.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kPath = TAVUTILS_PATH_SIZE;

// The local month, "MM.YYYY", as the platform reports it.
std::string LocalMonth() {
  win::SYSTEMTIME now;
  win::GetLocalTime(&now);
  char text[16];
  std::snprintf(text, sizeof text, "%02u.%04u", static_cast<unsigned>(now.wMonth),
                static_cast<unsigned>(now.wYear));
  return text;
}

std::string ReadAll(const fs::path &file) {
  std::string all;
  if (std::FILE *in = std::fopen(file.string().c_str(), "rb")) {
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) all.append(chunk, n);
    std::fclose(in);
  }
  return all;
}

void WriteAll(const fs::path &file, const std::string &content) {
  std::FILE *out = std::fopen(file.string().c_str(), "wb");
  ASSERT_NE(out, nullptr) << file;
  std::fwrite(content.data(), 1, content.size(), out);
  std::fclose(out);
}

// One log line as the library writes it: "[DD.MM.YYYY hh:mm:ss] [message]" and CR LF, dated in `month`.
std::string LinePattern(const std::string &month) {
  return R"(\[\d\d\.)" + std::regex_replace(month, std::regex(R"(\.)"), R"(\.)") + R"( \d\d:\d\d:\d\d\] \[)";
}

class LogsBesideTheProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = tavtest::ProgramFile();
    folder_ = program_.parent_path();
    base_ = program_.filename().string();
    base_ = base_.substr(0, base_.find('.'));
    char module[kPath + 1] = {};
    const unsigned length = win::GetModuleFileNameA(nullptr, module, sizeof module);
    ASSERT_LT(length, kPath);
    windowsFolder_ = std::string(module, length);
    windowsFolder_ = windowsFolder_.substr(0, windowsFolder_.rfind('\\'));
  }
  // Everything the test made beside the program goes again.
  void TearDown() override {
    std::error_code ignored;
    for (const fs::path &made : made_) {
      fs::permissions(made, fs::perms::owner_all, fs::perm_options::add, ignored);
      fs::remove_all(made, ignored);
    }
  }
  // A file or folder beside the program, removed when the test ends.
  fs::path Beside(const std::string &name) {
    made_.push_back(folder_ / name);
    return made_.back();
  }

  // Calls `act` until the local month is the same before and after it, and returns that month.
  template <typename Act>
  std::string InOneMonth(Act act) {
    for (;;) {
      const std::string month = LocalMonth();
      act(month);
      if (LocalMonth() == month) return month;
    }
  }

  fs::path program_, folder_;
  std::string base_;           // the program's file name up to its first dot
  std::string windowsFolder_;  // the program's folder by its Windows name
  std::vector<fs::path> made_;
};

// All of WriteLog in one test: every call of this program writes the same file.
TEST_F(LogsBesideTheProgram, WriteLogAppendsOneLineToTheMonthsLog) {
  fs::path log;
  std::string before;
  const std::string month = InOneMonth([&](const std::string &m) {
    log = Beside(base_ + "-" + m + ".log");
    fs::remove(log);
    ASSERT_EQ(WriteLog("Printer paused"), 0);
    ASSERT_EQ(WriteLog("two\nlines"), 0);
    ASSERT_EQ(WriteLog("%s %d %n [brackets]"), 0);
  });
  const std::string line = LinePattern(month);
  EXPECT_TRUE(std::regex_match(
      ReadAll(log), std::regex(line + R"(Printer paused\]\r\n)" + line + R"(two\r\nlines\]\r\n)" + line +
                               R"(%s %d %n \[brackets\]\]\r\n)")))
      << ReadAll(log);

  // Every other byte reaches the file unchanged.
  std::string bytes;
  for (int c = 1; c < 256; ++c)
    if (c != '\n') bytes += static_cast<char>(c);
  const std::string again = InOneMonth([&](const std::string &m) {
    log = Beside(base_ + "-" + m + ".log");
    fs::remove(log);
    ASSERT_EQ(WriteLog(bytes.c_str()), 0);
  });
  const std::string content = ReadAll(log);
  ASSERT_EQ(content.size(), 23 + bytes.size() + 3) << content;
  EXPECT_EQ(content.substr(23, bytes.size()), bytes);
  EXPECT_EQ(content.substr(content.size() - 3), "]\r\n");

  // An end-of-file byte at the end of the log is removed before the new line.
  InOneMonth([&](const std::string &m) {
    log = Beside(base_ + "-" + m + ".log");
    WriteAll(log, "[old]\r\n\x1a");
    ASSERT_EQ(WriteLog("new"), 0);
  });
  {
    const std::string written = ReadAll(log);
    SCOPED_TRACE(written);
    EXPECT_OR_WINE_DIVERGES(
        std::regex_match(written, std::regex(R"(\[old\]\r\n)" + LinePattern(LocalMonth()) + R"(new\]\r\n)")),
        "Wine's runtime fopen keeps a final end-of-file byte (Ctrl-Z) of a file opened \"a+\" in text mode; "
        "the platform documents that it removes it");
  }

  // A folder of the log's name, then a read-only log: -1, and the log keeps its bytes.
  InOneMonth([&](const std::string &m) {
    log = Beside(base_ + "-" + m + ".log");
    fs::remove(log);
    fs::create_directory(log);
    EXPECT_EQ(WriteLog("x"), -1);
  });
  InOneMonth([&](const std::string &m) {
    log = Beside(base_ + "-" + m + ".log");
    fs::remove_all(log);
    WriteAll(log, "kept\r\n");
    if (tavtest::PosixHost()) {
      fs::permissions(log, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    } else {
      ASSERT_TRUE(tavtest::AddFileAttributes(log.string(), win::FILE_ATTRIBUTE_READONLY));
    }
    EXPECT_EQ(WriteLog("x"), -1);
  });
  EXPECT_EQ(ReadAll(log), "kept\r\n");
}

TEST_F(LogsBesideTheProgram, ErrorLogsUseTheCallersNameUnchanged) {
  struct Row {
    const char *name;
  } rows[] = {{"tavtest-Spool"}, {"tavtest-Spool.txt"}};
  for (const Row &row : rows) {
    fs::path log;
    char path[kPath];
    const std::string month = InOneMonth([&](const std::string &m) {
      log = Beside(std::string(row.name) + "-" + m + ".errors");
      ASSERT_EQ(WriteErrorLogByName("Printer paused", row.name), 0) << row.name;
      std::memset(path, '#', sizeof path);
      ASSERT_EQ(GetPathErrorLogByName(row.name, path), 0);
    });
    EXPECT_TRUE(std::regex_match(ReadAll(log), std::regex(LinePattern(month) + R"(Printer paused\]\r\n)")))
        << ReadAll(log);
    EXPECT_EQ(std::string(path), windowsFolder_ + "\\" + row.name + "-" + month + ".errors");
  }
}

TEST_F(LogsBesideTheProgram, AnErrorLogInAMissingSubfolderIsNotWritten) {
  const fs::path sub = Beside("tavtest-sub");
  fs::remove_all(sub);
  InOneMonth([&](const std::string &) { EXPECT_EQ(WriteErrorLogByName("x", "tavtest-sub\\Spool"), -1); });
  EXPECT_FALSE(fs::exists(sub));
  fs::create_directory(sub);
  fs::path log;
  InOneMonth([&](const std::string &m) {
    log = sub / ("Spool-" + m + ".errors");
    ASSERT_EQ(WriteErrorLogByName("x", "tavtest-sub\\Spool"), 0);
  });
  EXPECT_TRUE(fs::exists(log));
}

TEST_F(LogsBesideTheProgram, AnErrorLogPathThatWouldNotFit256BytesIsRefused) {
  // The folder, "\", the name and "-MM.YYYY.errors" (15): the longest name that fits makes 255 bytes.
  ASSERT_LT(windowsFolder_.size() + 1 + 15, kPath - 1);
  const std::string fits(kPath - 1 - (windowsFolder_.size() + 1) - 15, 'n');
  const std::string tooLong = fits + "n";
  char path[kPath];
  InOneMonth([&](const std::string &) {
    std::memset(path, '#', sizeof path);
    ASSERT_EQ(GetPathErrorLogByName(fits.c_str(), path), 0);
  });
  EXPECT_EQ(std::strlen(path), kPath - 1);
  std::memset(path, '#', sizeof path);
  ASSERT_EQ(GetPathErrorLogByName(tooLong.c_str(), path), 0);
  EXPECT_STREQ(path, "");
  EXPECT_EQ(WriteErrorLogByName("x", tooLong.c_str()), -1);
}

}  // namespace
