// Every exported function with the inputs that break fixed-buffer code: empty strings; strings of 255,
// 256 and 300 bytes; names full of dots, backslashes, slashes or wildcards; missing, read-only and
// directory paths where a file is expected. Each string argument lives in a 512-byte area filled with a
// sentinel: a function may write only within the first 256 bytes of a buffer it edits or fills, and not
// at all into one it only reads. The result must be the failure the function describes for that input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "support/memory_spooler.h"
#include "support/process.h"
#include "support/program_copy.h"
#include "support/sandbox.h"
#include "tavutils.h"

namespace {

namespace fs = std::filesystem;

// ---- the inputs

enum Input {
  kEmpty,
  k255,
  k256,
  k300,
  kDots,
  kBackslashes,
  kSlashes,
  kWildcards,
  kMissing,
  kReadOnly,
  kDirectory,
  kInputCount
};

const char *const kInputNames[kInputCount] = {"empty",        "255 bytes",      "256 bytes", "300 bytes",
                                              "dots",         "backslashes",    "slashes",   "wildcards",
                                              "missing file", "read-only file", "directory"};

// Names on drive D:, whose folder holds ok.txt, ro.txt (read-only), big.bin (60000 bytes) and dir\.
std::string Text(Input input) {
  switch (input) {
    case kEmpty:
      return "";
    case k255:
      return "D:\\" + std::string(252, 'a');
    case k256:
      return "D:\\" + std::string(253, 'a');
    case k300:
      return "D:\\" + std::string(297, 'a');
    case kDots:
      return "D:\\...\\..\\.\\....";
    case kBackslashes:
      return "\\\\\\\\\\\\\\\\";
    case kSlashes:
      return "//////";
    case kWildcards:
      return "D:\\*.*";
    case kMissing:
      return "D:\\missing\\none.txt";
    case kReadOnly:
      return "D:\\ro.txt";
    case kDirectory:
      return "D:\\dir";
    default:
      return "";
  }
}

constexpr std::size_t kPath = TAVUTILS_PATH_SIZE;
constexpr std::size_t kArea = 512;
constexpr unsigned char kSentinel = 0xA5;

// A 512-byte area: a string (when given) and its NUL at the start, the sentinel everywhere else.
struct Area {
  std::array<char, kArea> bytes;
  std::array<char, kArea> before;
  explicit Area(const std::string *text = nullptr) {
    bytes.fill(static_cast<char>(kSentinel));
    if (text) std::memcpy(bytes.data(), text->c_str(), text->size() + 1);
    before = bytes;
  }
  char *get() { return bytes.data(); }
  bool Unchanged() const { return bytes == before; }
  bool UnchangedFrom(std::size_t at) const {
    return std::equal(bytes.begin() + at, bytes.end(), before.begin() + at);
  }
};

// ---- the table

// How an argument may be written: not at all (read), or within its first 256 bytes (edit, output).
enum Use { kRead, kEdit };

struct Row {
  const char *call;  // the call, with `s` for the argument that takes the input
  Use use;
  // Runs the call with the input in `s`; gives the result as a number (bool as 0/1).
  std::function<long long(char *s)> run;
  long long failure;  // what the function returns for an input that names nothing usable
  std::map<Input, std::set<long long>> otherwise;  // inputs with other results, and those allowed
};

using Results = std::map<Input, std::set<long long>>;

// Results of editors, which report nothing: 1 when the buffer was left as it was, 0 when it was edited.
// A buffer that holds no NUL in its first 256 bytes (256 and 300 bytes) is no path and stays as it is.
Results EditorResults() {
  Results r;
  for (Input i : {kEmpty, k255, kDots, kBackslashes, kSlashes, kWildcards, kMissing, kReadOnly, kDirectory})
    r[i] = {0, 1};
  return r;
}

bool Unchanged(const char *s, const std::string &before) {
  return before == std::string(s, before.size());
}

class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    drive_ = sandbox_.MakeDir("d");
    sandbox_.MapDrive('d', drive_);
    win::posix::SetSpoolerBackend(std::make_shared<tavtest::MemorySpooler>());
    // Rooted and relative names ("", "//////") then stay in the sandbox: the root of the current drive
    // is D:\, not the host's root, which a tree walk would list whole.
    char current[kPath];
    GetCurrentPath(current);
    saved_ = current;
    SetPath("D:\\");
  }
  void TearDown() override {
    SetPath(saved_.c_str());
    win::posix::SetSpoolerBackend(nullptr);
  }

  // The files every call finds, made afresh before each call.
  void Reset() {
    std::error_code ignored;
    for (const char *name : {"ro.txt", "ok.txt", "big.bin", "out.bin", "dest.txt", "dir"}) {
      fs::permissions(drive_ + "/" + name, fs::perms::owner_all, fs::perm_options::add, ignored);
      fs::remove_all(drive_ + "/" + name, ignored);
    }
    sandbox_.WriteFile(drive_ + "/ok.txt", "[s]\r\nk=12\r\n");
    sandbox_.WriteFile(drive_ + "/dest.txt", "dest");
    sandbox_.WriteFile(drive_ + "/ro.txt", "ro\r\n");
    chmod((drive_ + "/ro.txt").c_str(), 0444);
    sandbox_.WriteFile(drive_ + "/big.bin", std::string(60000, 'b'));
    fs::create_directory(drive_ + "/dir");
    // A walk that ends sets the tree lister's counters back to 0, so that every list call below starts
    // a list of its own.
    fs::create_directories(drive_ + "/lists");
    char root[kPath] = "D:\\dir";
    GetDirTree(root, "D:\\lists", "*.none");
  }

  bool OutExists() const { return fs::exists(drive_ + "/out.bin"); }

  void Check(const Row &row) {
    for (int i = 0; i < kInputCount; ++i) {
      const Input input = static_cast<Input>(i);
      SCOPED_TRACE(std::string(row.call) + " with " + kInputNames[i]);
      Reset();
      const std::string text = Text(input);
      Area area(&text);
      const long long result = row.run(area.get());
      if (row.use == kRead)
        EXPECT_TRUE(area.Unchanged()) << "an argument that is only read was written";
      else
        EXPECT_TRUE(area.UnchangedFrom(kPath)) << "a byte beyond 256 was written";
      auto other = row.otherwise.find(input);
      if (other == row.otherwise.end())
        EXPECT_EQ(result, row.failure);
      else
        EXPECT_EQ(other->second.count(result), 1u) << "result " << result;
    }
  }

  tavtest::Sandbox sandbox_;
  std::string drive_;
  std::string saved_;
};

// ---- printer status and control

// The exit code of `call` run in a child: the printer commands end the process when they fail.
long long InChild(const std::function<long long()> &call) {
  const tavtest::ChildResult r = tavtest::RunInChild([&] { return static_cast<int>(call()); });
  return r.signal ? 1000 + r.signal : r.exitCode;
}

TEST_F(BadInput, PrinterFunctions) {
  Check({"GetPrinterStatus(s)", kRead, [](char *s) { return GetPrinterStatus(s); }, 0, {}});
  Check({"IfPrinterPaused(s)", kRead, [](char *s) { return IfPrinterPaused(s); }, 0, {}});
  // No printer has any of these names: one message box, then exit code -1 (255).
  Check({"CmdPrinterPause(s)",
         kRead,
         [](char *s) { return InChild([s] { return CmdPrinterPause(s) ? 1 : 0; }); },
         255,
         {}});
  Check({"CmdPrinterResume(s)",
         kRead,
         [](char *s) { return InChild([s] { return CmdPrinterResume(s) ? 1 : 0; }); },
         255,
         {}});
  Check({"CmdPrinterPurge(s)",
         kRead,
         [](char *s) { return InChild([s] { return CmdPrinterPurge(s) ? 1 : 0; }); },
         255,
         {}});
  Check({"GetPrinterJobsNum(s)",
         kRead,
         [](char *s) { return InChild([s] { return GetPrinterJobsNum(s); }); },
         255,
         {}});
  Check({"cmdSetDefaultPrinter(s, false)",
         kRead,
         [](char *s) { return cmdSetDefaultPrinter(s, false); },
         0,
         {}});
  Check({"cmdSetDefaultPrinter(s, true)",
         kRead,
         [](char *s) { return InChild([s] { return cmdSetDefaultPrinter(s, true) ? 1 : 0; }); },
         0,
         {}});
}

// ---- diagnostics

TEST_F(BadInput, DiagnosticFunctions) {
  // A format name outside the table leaves the stamp as it was: 1.
  Check({"GetTimeStamp(stamp, s)",
         kRead,
         [](char *s) {
           Area stamp;
           GetTimeStamp(stamp.get(), s);
           return stamp.Unchanged() ? 1 : 0;
         },
         1,
         {}});
  // The name goes into the path unchanged; one that makes it too long for 256 bytes gives the empty path.
  Results path;
  for (Input i : {kEmpty, kDots, kBackslashes, kSlashes, kWildcards, kMissing, kReadOnly, kDirectory})
    path[i] = {0};
  Check({"GetPathErrorLogByName(s, path)", kRead,
         [](char *s) {
           Area out;
           const int result = GetPathErrorLogByName(s, out.get());
           EXPECT_TRUE(out.UnchangedFrom(kPath));
           return result == 0 && out.get()[0] == '\0' ? 1 : result == 0 ? 0 : 100 + result;
         },
         1, path});

  Area out;
  EXPECT_EQ(GetErrorText(0), nullptr);
  DisplayError(0);
  EXPECT_EQ(CalcPercent(0, INT_MIN), 0);
  EXPECT_EQ(CalcPercent(1, INT_MAX), INT_MAX);
  EXPECT_EQ(CalcPercent(-1, INT_MAX), INT_MIN);
  EXPECT_EQ(CalcPercent(INT_MIN, INT_MIN), 100);
  GetYear(out.get());
  EXPECT_TRUE(out.UnchangedFrom(5));
}

// WriteLog and WriteErrorLogByName write beside the program: a copy of this suite on drive D: makes
// the calls, with the input from the environment, and ends with the result.
int ActAsLoggingProgram(const std::string &role) {
  const std::string input = std::getenv("TAVTEST_INPUT");
  if (role == "log") return WriteLog(input.c_str());
  if (role == "message") return WriteErrorLogByName(input.c_str(), "Spool");
  if (role == "name") return WriteErrorLogByName("message", input.c_str());
  return 100;
}

const int kRole = [] {
  if (const char *role = tavtest::ProgramCopyRole()) std::exit(ActAsLoggingProgram(role));
  return 0;
}();

TEST_F(BadInput, LogFunctions) {
  const std::string program = sandbox_.MakeDir("d/Tools") + "/SpoolPeek.exe";
  tavtest::CopySuiteTo(program);
  auto run = [&](const char *role) {
    return [&program, role](char *s) -> long long {
      const tavtest::ChildResult r = tavtest::RunCopy(program, role, {std::string("TAVTEST_INPUT=") + s});
      return r.signal ? 1000 + r.signal : static_cast<signed char>(r.exitCode);
    };
  };
  // Every message is written unchanged, whatever it holds.
  Check({"WriteLog(s)", kRead, run("log"), 0, {}});
  Check({"WriteErrorLogByName(s, \"Spool\")", kRead, run("message"), 0, {}});
  // A name makes part of the path: too long a path is refused, and a name that does not make a file
  // name beside the program fails to open.
  Results name;
  for (Input i : {kEmpty, kDots, kBackslashes, kSlashes, kWildcards, kMissing, kReadOnly, kDirectory})
    name[i] = {0, -1};
  Check({"WriteErrorLogByName(\"message\", s)", kRead, run("name"), -1, name});
}

// ---- paths and locations

TEST_F(BadInput, PathStringFunctions) {
  Results edited = EditorResults();
  Check({"ChangeExtension(s, \"log\")", kEdit,
         [](char *s) {
           const std::string before(s, std::min(std::strlen(s) + 1, kPath));
           ChangeExtension(s, "log");
           return Unchanged(s, before) ? 1 : 0;
         },
         1,
         [&] {
           Results r = edited;
           r.erase(k255);  // 255 bytes and "log" do not fit
           return r;
         }()});
  Check(
      {"ChangeExtension(path, s)", kRead,
       [](char *s) {
         char path[kPath] = "D:\\a.txt";
         ChangeExtension(path, s);
         return std::strcmp(path, "D:\\a.txt") == 0 ? 1 : 0;
       },
       1,
       [] {
         Results r;
         for (Input i : {kEmpty, kDots, kBackslashes, kSlashes, kWildcards, kMissing, kReadOnly, kDirectory})
           r[i] = {0};
         return r;
       }()});
  Check({"ClearExtension(s)", kEdit,
         [](char *s) {
           const std::string before(s, std::min(std::strlen(s) + 1, kPath));
           ClearExtension(s);
           return Unchanged(s, before) ? 1 : 0;
         },
         1, edited});
  Check({"CutFileName(s, name)", kRead,
         [](char *s) {
           Area name;
           CutFileName(s, name.get());
           EXPECT_TRUE(name.UnchangedFrom(kPath));
           return name.get()[0] == '\0' ? 1 : 0;
         },
         1, edited});
  Results any;
  for (int i = 0; i < kInputCount; ++i) any[static_cast<Input>(i)] = {0, 1};
  Check({"ClearFileName(s)", kEdit,
         [](char *s) {
           const std::string before(s, std::min(std::strlen(s) + 1, kPath));
           ClearFileName(s);
           return Unchanged(s, before) ? 1 : 0;
         },
         1, any});
}

TEST_F(BadInput, LocationFunctions) {
  const std::string current = [] {
    char buffer[kPath];
    GetCurrentPath(buffer);
    return std::string(buffer);
  }();
  for (auto fill : std::vector<std::function<void(char *)>>{
           [](char *b) { GetWinSysPath(b); }, [](char *b) { GetWinPath(b); }, [](char *b) { GetAppPath(b); },
           [](char *b) { GetModuleName(b); }, [](char *b) { GetCurrentPath(b); }}) {
    Area out;
    fill(out.get());
    EXPECT_TRUE(out.UnchangedFrom(kPath));
    EXPECT_NE(std::memchr(out.get(), '\0', kPath), nullptr);
  }
  Results exists = {{kReadOnly, {0}}, {kDirectory, {0}}};
  Check({"CheckFileExist(s)", kRead, [](char *s) { return CheckFileExist(s); }, 255, exists});
  Check({"IsWinPath(s)", kRead, [](char *s) { return IsWinPath(s); }, -1, {}});
  Check({"IsSysPath(s)", kRead, [](char *s) { return IsSysPath(s); }, -1, {}});
  Check({"IsAppPath(s)", kRead, [](char *s) { return IsAppPath(s); }, -1, {}});
  Check({"SetPath(s)",
         kRead,
         [&current](char *s) {
           SetPath(s);
           char after[kPath + 1];
           after[kPath] = 'x';
           GetCurrentPath(after);
           SetPath(current.c_str());
           return after[kPath] == 'x' ? 0 : 1;
         },
         0,
         {}});
  // The help page opens through the shell; with no program to open it, nothing happens.
  Check({"ShowHtmlHelp(s)",
         kRead,
         [](char *s) {
           return tavtest::RunInChild([s] {
                    setenv("PATH", "/nonexistent", 1);
                    ShowHtmlHelp(s);
                    return 0;
                  })
               .exitCode;
         },
         0,
         {}});
}

// ---- files

TEST_F(BadInput, BlockCopying) {
  Check({"AddFileToFile(s, \"D:\\dest.txt\")",
         kRead,
         [](char *s) { return AddFileToFile(s, "D:\\dest.txt"); },
         -1,
         {}});
  Check({"AddFileToFile(\"D:\\ok.txt\", s)",
         kRead,
         [](char *s) { return AddFileToFile("D:\\ok.txt", s); },
         -2,
         {}});
  Check({"CutBlockFromFileToFile(s, 0, \"D:\\dest.txt\", 0, 0)",
         kRead,
         [](char *s) { return CutBlockFromFileToFile(s, 0, "D:\\dest.txt", 0, 0); },
         -4,
         {}});
  Check({"CutBlockFromFileToFile(\"D:\\big.bin\", 0, s, 0, 0)",
         kRead,
         [](char *s) { return CutBlockFromFileToFile("D:\\big.bin", 0, s, 0, 0); },
         -5,
         {}});
}

TEST_F(BadInput, TextFiles) {
  Check({"ReadTextFileInBuffer(s, buffer, 100)",
         kRead,
         [](char *s) {
           Area buffer;
           const long long n = ReadTextFileInBuffer(s, buffer.get(), 100);
           EXPECT_TRUE(buffer.UnchangedFrom(100));
           return n;
         },
         0,
         {{kReadOnly, {3}}}});
  // A line longer than the 256-byte line buffer comes in pieces of 254 characters.
  Reset();
  sandbox_.WriteFile(drive_ + "/long.txt", std::string(300, 'x') + "\n");
  std::FILE *stream = win::fopen("D:\\long.txt", "r");
  ASSERT_NE(stream, nullptr);
  Area line;
  EXPECT_EQ(GetStringFromFile(stream, line.get()), 0);
  EXPECT_EQ(std::strlen(line.get()), 254u);
  EXPECT_TRUE(line.UnchangedFrom(kPath));
  EXPECT_EQ(StrSeek(stream, 3), -1);
  win::fclose(stream);
}

TEST_F(BadInput, FileMaintenance) {
  Check({"DeleteFiles(s, \"*.none\")", kEdit, [](char *s) { return DeleteFiles(s, "*.none"); }, -1, {}});
  Check({"DeleteFiles(\"D:\\dir\", s)",
         kRead,
         [](char *s) {
           char directory[kPath] = "D:\\dir";
           return DeleteFiles(directory, s);
         },
         -1,
         {}});
  Check({"ResetFileAttr(s)",
         kRead,
         [](char *s) { return ResetFileAttr(s); },
         1,
         {{kReadOnly, {0}}, {kDirectory, {0, 1}}}});
  Check({"GetFileLenght(s, &length)",
         kEdit,
         [](char *s) {
           std::uint32_t length = 0xDEADBEEF;
           const int result = GetFileLenght(s, &length);
           if (result != 0) {
             EXPECT_EQ(length, 0xDEADBEEFu) << "length written on failure";
           }
           return result;
         },
         -1,
         {{kReadOnly, {0}}}});
  Check({"GetFileSize(s)", kRead, [](char *s) { return GetFileSize(s); }, 0, {{kReadOnly, {4}}}});
  // Returns 0 in every case; a source that cannot be opened writes no destination (1 marks one written).
  Check({"CryptFile(s, \"D:\\out.bin\")",
         kEdit,
         [this](char *s) { return CryptFile(s, "D:\\out.bin") * 10 + (OutExists() ? 1 : 0); },
         0,
         {{kReadOnly, {1}}}});
  Check({"CryptFile(\"D:\\ok.txt\", s)",
         kRead,
         [](char *s) {
           char source[kPath] = "D:\\ok.txt";
           return CryptFile(source, s);
         },
         0,
         {}});
}

TEST_F(BadInput, LongPathCopy) {
  Check({"NetworkCopyFile(s, \"D:\\out.bin\", CREATE_ALWAYS, FILE_BEGIN)",
         kRead,
         [](char *s) { return NetworkCopyFile(s, "D:\\out.bin", win::CREATE_ALWAYS, win::FILE_BEGIN); },
         0,
         {{kReadOnly, {1}}}});
  Check({"NetworkCopyFile(\"D:\\ok.txt\", s, CREATE_ALWAYS, FILE_BEGIN)",
         kRead,
         [](char *s) { return NetworkCopyFile("D:\\ok.txt", s, win::CREATE_ALWAYS, win::FILE_BEGIN); },
         0,
         {}});
}

// ---- directory tree

TEST_F(BadInput, DirectoryTree) {
  // The empty D:\dir holds "." and "..", which *.* finds (and leaves out of the list); the empty name
  // makes the search \*.*, the root of the current drive.
  Check({"AddFilesToList(s, \"D:\\lists\\files.inf\", \"*.*\")",
         kRead,
         [](char *s) { return AddFilesToList(s, "D:\\lists\\files.inf", "*.*"); },
         -1,
         {{kDirectory, {0}}, {kEmpty, {0}}}});
  // A list that cannot be opened: 255; a name that can be created is a list like any other (the list
  // name goes to the platform as it is, in no buffer of the library's).
  Check({"AddFilesToList(\"D:\\dir\", s, \"*.*\")",
         kRead,
         [](char *s) { return AddFilesToList("D:\\dir", s, "*.*"); },
         255,
         {{k255, {0}}, {k256, {0, 255}}, {kDots, {0, 255}}}});
  Check({"AddFilesToList(\"D:\\dir\", \"D:\\lists\\files.inf\", s)",
         kRead,
         [](char *s) { return AddFilesToList("D:\\dir", "D:\\lists\\files.inf", s); },
         -1,
         {}});
  Check({"AddDirsToList(s, \"D:\\lists\\dirs.inf\")",
         kRead,
         [](char *s) { return AddDirsToList(s, "D:\\lists\\dirs.inf"); },
         0,
         {}});
  Check({"AddDirsToList(\"D:\\dir\", s)", kRead, [](char *s) { return AddDirsToList("D:\\dir", s); }, 0, {}});
  Check({"GetDirTree(s, \"D:\\lists\", \"*.*\")",
         kEdit,
         [](char *s) { return GetDirTree(s, "D:\\lists", "*.*"); },
         0,
         {}});
  Check({"GetDirTree(root, s, \"*.*\")",
         kRead,
         [](char *s) {
           char root[kPath] = "D:\\dir";
           return GetDirTree(root, s, "*.*");
         },
         0,
         {}});
  Check({"GetDirTree(root, \"D:\\lists\", s)",
         kRead,
         [](char *s) {
           char root[kPath] = "D:\\dir";
           return GetDirTree(root, "D:\\lists", s);
         },
         0,
         {}});
}

// ---- profile files

TEST_F(BadInput, ProfileFunctions) {
  // A name without ':' in second place is completed in the Windows directory and used there in place:
  // for these, the read gives the default and the write creates the file, as for any bare name.
  Results inPlace = {{kBackslashes, {0, -1}}, {kSlashes, {0, -1}}, {kReadOnly, {0}}};
  Check({"GetUserProfile(\"s\", \"k\", value, \"7\", s)", kEdit,
         [](char *s) {
           Area value;
           const int result = GetUserProfile("s", "k", value.get(), "7", s);
           EXPECT_TRUE(value.UnchangedFrom(kPath));
           return result;
         },
         -1, inPlace});
  Results write = inPlace;
  write[kReadOnly] = {-1};
  Check({"WriteUserProfile(\"s\", \"k\", \"v\", s)", kEdit,
         [](char *s) { return WriteUserProfile("s", "k", "v", s); }, -1, write});
  Check({"WriteIntToProfile(\"s\", \"k\", 1, s)", kEdit,
         [](char *s) { return WriteIntToProfile("s", "k", 1, s); }, -1, write});
  Check({"WriteLongToProfile(\"s\", \"k\", 1, s)", kEdit,
         [](char *s) { return WriteLongToProfile("s", "k", 1, s); }, -1, write});
  Results number = {{kBackslashes, {7, -999}}, {kSlashes, {7, -999}}, {kReadOnly, {7}}};
  Check({"GetIntFromProfile(\"s\", \"k\", 7, s)", kEdit,
         [](char *s) { return GetIntFromProfile("s", "k", 7, s); }, -999, number});
  Check({"GetLongFromProfile(\"s\", \"k\", 7, s)", kEdit,
         [](char *s) { return GetLongFromProfile("s", "k", 7, s); }, -999, number});

  // Section, key, value and default of any form, on a file in the Windows directory: 0, and the value
  // buffer written within its 256 bytes.
  auto inWindows = [](const std::function<int(char *)> &call) {
    return [call](char *s) -> long long {
      (void)s;
      return call(s);
    };
  };
  Check({"GetUserProfile(s, \"k\", value, \"d\", \"t.ini\")",
         kRead,
         inWindows([](char *s) {
           char file[kPath] = "t.ini";
           Area value;
           const int result = GetUserProfile(s, "k", value.get(), "d", file);
           EXPECT_TRUE(value.UnchangedFrom(kPath));
           return result;
         }),
         0,
         {}});
  Check({"GetUserProfile(\"s\", \"k\", value, s, \"t.ini\")",
         kRead,
         inWindows([](char *s) {
           char file[kPath] = "t.ini";
           Area value;
           const int result = GetUserProfile("s", "k", value.get(), s, file);
           EXPECT_TRUE(value.UnchangedFrom(255));
           return result;
         }),
         0,
         {}});
  Check({"WriteUserProfile(s, \"k\", \"v\", \"t.ini\")",
         kRead,
         inWindows([](char *s) {
           char file[kPath] = "t.ini";
           return WriteUserProfile(s, "k", "v", file);
         }),
         0,
         {}});
  Check({"WriteUserProfile(\"s\", s, s, \"t.ini\")",
         kRead,
         inWindows([](char *s) {
           char file[kPath] = "t.ini";
           return WriteUserProfile("s", s, s, file);
         }),
         0,
         {}});
}

}  // namespace
