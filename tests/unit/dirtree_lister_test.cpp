// AddFilesToList, AddDirsToList and GetDirTree on real trees in a sandbox drive, the lists compared byte for
// byte as they lie on disk.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "support/portable.h"
#include "support/sandbox.h"
#include "tavutils.h"

namespace {

class DirTree : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = sandbox_.MakeDir("d");
    sandbox_.MapDrive('d', dir_);
    sandbox_.MakeDir("d/lists");
  }
  std::string Host(const std::string &name) const { return dir_ + "/" + name; }
  void File(const std::string &name) { sandbox_.WriteFile(Host(name), "x"); }
  void Dir(const std::string &name) { sandbox_.MakeDir("d/" + name); }
  std::string Read(const std::string &name) const { return tavtest::Sandbox::ReadFile(Host(name)); }
  bool Exists(const std::string &name) const {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(Host(name), ignored));
  }
  std::string Files() const { return Read("lists/files.inf"); }
  std::string Dirs() const { return Read("lists/dirs.inf"); }

  // The tree of the worked example: D:\data with a.txt, b.log, x\c.txt, x\y\d.txt and the empty z.
  void Example() {
    File("data/a.txt");
    File("data/b.log");
    File("data/x/c.txt");
    File("data/x/y/d.txt");
    Dir("data/z");
  }

  // A random tree of `folders` folders below host folder `top`, with names that hold blanks, and files of
  // two extensions.
  void RandomTree(std::mt19937 *random, const std::string &top, int folders) {
    std::vector<std::string> made{top};
    const char *words[] = {"a", "Program Files", "b c", "x", "long name here", "d"};
    for (int i = 0; i < folders; ++i) {
      const std::string parent = made[(*random)() % made.size()];
      made.push_back(parent + "/" + words[(*random)() % 6] + " " + std::to_string(i));
      Dir(made.back());
      const int files = static_cast<int>((*random)() % 3);
      for (int f = 0; f < files; ++f)
        File(made.back() + "/f" + std::to_string(f) + (f % 2 ? ".txt" : ".log"));
    }
  }

  // A writable path buffer holding text, the rest of it filled with a sentinel.
  struct Root {
    char bytes[TAVUTILS_PATH_SIZE];
    explicit Root(const std::string &text) {
      std::memset(bytes, '#', sizeof bytes);
      std::memcpy(bytes, text.c_str(), text.size() + 1);
    }
  };

  tavtest::Sandbox sandbox_;
  std::string dir_;
};

// Lines as they lie on disk: each written in text mode, so each ends in CR LF.
std::string Lines(const std::vector<std::string> &lines) {
  std::string all;
  for (const std::string &line : lines) all += line + "\r\n";
  return all;
}

// A walk that ends at once sets the file-line and directory-line counters back to 0, as every walk does.
void ResetCounters() {
  char none[TAVUTILS_PATH_SIZE] = "D:\\no such root";
  GetDirTree(none, "D:\\no such lists", "*.*");
}

// ---- the worked example and the counters

TEST_F(DirTree, WorkedExampleListsBreadthFirstAndLeavesTheLastDirectoryInTheRoot) {
  Example();
  // Lists left from before are emptied: the counters are 0, so the first opens create or empty.
  sandbox_.WriteFile(Host("lists/files.inf"), "old line\r\n");
  sandbox_.WriteFile(Host("lists/dirs.inf"), "old line\r\n");
  const std::string files = Lines({"D:\\data\\a.txt", "D:\\data\\x\\c.txt", "D:\\data\\x\\y\\d.txt"});
  const std::string dirs = Lines({"D:\\data\\x", "D:\\data\\z", "D:\\data\\x\\y"});
  for (int walk = 1; walk <= 2; ++walk) {
    Root root("D:\\data");
    EXPECT_EQ(GetDirTree(root.bytes, "D:\\lists", "*.txt"), 0);
    EXPECT_EQ(Files(), files) << "walk " << walk;
    EXPECT_EQ(Dirs(), dirs) << "walk " << walk;
    EXPECT_STREQ(root.bytes, "D:\\data\\x\\y");
    EXPECT_EQ(root.bytes[sizeof "D:\\data\\x\\y"], '#') << "only the path and its NUL are written";
  }
}

TEST_F(DirTree, ListCallsOutsideAWalkMakeTheNextWalkAppendAndCountOnlyItsOwnLines) {
  Example();
  EXPECT_EQ(AddDirsToList("D:\\data\\x", "D:\\lists\\dirs.inf"), 0);
  EXPECT_EQ(Dirs(), Lines({"D:\\data\\x\\y"}));
  // The walk appends to that list, and its line numbers start at the older line: it visits x\y, x and z.
  Root root("D:\\data");
  EXPECT_EQ(GetDirTree(root.bytes, "D:\\lists", "*.txt"), 0);
  EXPECT_EQ(Dirs(), Lines({"D:\\data\\x\\y", "D:\\data\\x", "D:\\data\\z", "D:\\data\\x\\y"}));
  EXPECT_EQ(Files(), Lines({"D:\\data\\a.txt", "D:\\data\\x\\y\\d.txt", "D:\\data\\x\\c.txt"}));
  EXPECT_STREQ(root.bytes, "D:\\data\\z");
  // That walk set the counters back: the next one starts both lists afresh.
  Root again("D:\\data");
  GetDirTree(again.bytes, "D:\\lists", "*.txt");
  EXPECT_EQ(Dirs(), Lines({"D:\\data\\x", "D:\\data\\z", "D:\\data\\x\\y"}));
}

TEST_F(DirTree, ForeignLinesAtTheStartOfTheListAreReadByTheLineEndsOfTextMode) {
  Example();
  AddDirsToList("D:\\data\\x", "D:\\lists\\dirs.inf");
  // Someone else's list in its place: a bare line feed, then an empty line, which names no directory.
  const std::string foreign = "D:\\data\\x\n\r\nD:\\data\\z\r\n";
  sandbox_.WriteFile(Host("lists/dirs.inf"), foreign);
  Root root("D:\\data");
  GetDirTree(root.bytes, "D:\\lists", "*.txt");
  EXPECT_EQ(Dirs(), foreign + Lines({"D:\\data\\x", "D:\\data\\z", "D:\\data\\x\\y"}));
  EXPECT_EQ(Files(), Lines({"D:\\data\\a.txt", "D:\\data\\x\\c.txt"}));
  EXPECT_STREQ(root.bytes, "D:\\data\\z");
}

// ---- shapes of trees

struct TreeRow {
  const char *name;
  std::vector<std::string> files;  // host names below the drive; folders are made for them
  std::vector<std::string> dirs;   // further (empty) folders
  const char *root;
  const char *pattern;
  std::vector<std::string> dirsInf;
  std::vector<std::string> filesInf;
  const char *rootAfter;
};

void PrintTo(const TreeRow &row, std::ostream *out) {
  *out << row.name;
}

class Trees : public DirTree, public ::testing::WithParamInterface<TreeRow> {};

TEST_P(Trees, ListEveryDirectoryAndMatchingFile) {
  const TreeRow &row = GetParam();
  for (const std::string &f : row.files) File(f);
  for (const std::string &d : row.dirs) Dir(d);
  Root root(row.root);
  EXPECT_EQ(GetDirTree(root.bytes, "D:\\lists", row.pattern), 0);
  EXPECT_EQ(Dirs(), Lines(row.dirsInf));
  EXPECT_EQ(Files(), Lines(row.filesInf));
  EXPECT_STREQ(root.bytes, row.rootAfter);
}

const char kChain[] = "D:\\c\\1\\2\\3\\4\\5\\6\\7\\8";

INSTANTIATE_TEST_SUITE_P(
    Table, Trees,
    ::testing::Values(
        TreeRow{"NoSubfolders",
                {"data/a.txt", "data/b.txt", "data/c.log"},
                {},
                "D:\\data",
                "*.txt",
                {},
                {"D:\\data\\a.txt", "D:\\data\\b.txt"},
                "D:\\data"},
        TreeRow{"DeepChainIsListedToItsLastLevel",
                {"c/1/2/3/4/5/6/7/8/deep.txt"},
                {},
                "D:\\c",
                "*.*",
                {"D:\\c\\1", "D:\\c\\1\\2", "D:\\c\\1\\2\\3", "D:\\c\\1\\2\\3\\4", "D:\\c\\1\\2\\3\\4\\5",
                 "D:\\c\\1\\2\\3\\4\\5\\6", "D:\\c\\1\\2\\3\\4\\5\\6\\7", kChain},
                {std::string(kChain) + "\\deep.txt"},
                kChain},
        TreeRow{"TrailingBackslashDoublesTheFirstLevel",
                {"data/a.txt", "data/x/c.txt"},
                {},
                "D:\\data\\",
                "*.txt",
                {"D:\\data\\\\x"},
                {"D:\\data\\\\a.txt", "D:\\data\\\\x\\c.txt"},
                "D:\\data\\\\x"},
        TreeRow{"PatternMatchingNothingDoesNotStopTheWalk",
                {"data/a.txt", "data/x/c.txt", "data/x/y/d.txt"},
                {},
                "D:\\data",
                "*.none",
                {"D:\\data\\x", "D:\\data\\x\\y"},
                {},
                "D:\\data\\x\\y"},
        TreeRow{"FoldersWithBlanksAreOneDirectoryEach",
                {"Program Files/Common Files/a b.txt", "Program Files/Tools/t.txt", "Program Files/z.txt"},
                {"Program Files/Common Files/Sub Dir"},
                "D:\\Program Files",
                "*.txt",
                {"D:\\Program Files\\Common Files", "D:\\Program Files\\Tools",
                 "D:\\Program Files\\Common Files\\Sub Dir"},
                {"D:\\Program Files\\z.txt", "D:\\Program Files\\Common Files\\a b.txt",
                 "D:\\Program Files\\Tools\\t.txt"},
                "D:\\Program Files\\Common Files\\Sub Dir"},
        TreeRow{"HiddenEntriesAndMatchingFoldersAsTheSearchDeliversThem",
                {"data/.hidden.txt", "data/.cache/c.txt", "data/dir.txt/inner.txt"},
                {},
                "D:\\data",
                "*.txt",
                {"D:\\data\\.cache", "D:\\data\\dir.txt"},
                {"D:\\data\\.hidden.txt", "D:\\data\\.cache\\c.txt", "D:\\data\\dir.txt\\inner.txt"},
                "D:\\data\\dir.txt"},
        TreeRow{"MissingRootLeavesBothListsEmpty", {}, {}, "D:\\missing", "*.*", {}, {}, "D:\\missing"}),
    [](const ::testing::TestParamInfo<TreeRow> &info) { return info.param.name; });

TEST_F(DirTree, ListFolderInsideTheTreeListsTheListsThatMatch) {
  File("data/a.inf");
  Dir("data/x");
  Root first("D:\\data");
  GetDirTree(first.bytes, "D:\\data", "*.inf");
  // The file list is created before the root is searched; the directory list does not exist yet.
  EXPECT_EQ(Read("data/files.inf"), Lines({"D:\\data\\a.inf", "D:\\data\\files.inf"}));
  Root second("D:\\data");
  GetDirTree(second.bytes, "D:\\data", "*.inf");
  EXPECT_EQ(Read("data/files.inf"), Lines({"D:\\data\\a.inf", "D:\\data\\dirs.inf", "D:\\data\\files.inf"}));
  EXPECT_EQ(Read("data/dirs.inf"), Lines({"D:\\data\\x"}));
}

TEST_F(DirTree, LinksAreNeitherListedNorWalked) {
  if (!tavtest::PosixHost()) GTEST_SKIP() << "host symbolic links";
  File("data/a.txt");
  File("data/x/c.txt");
  File("outside/o.txt");
  std::filesystem::create_directory_symlink("..",
                                            Host("data/x/up"));  // an ancestor: following it would never end
  std::filesystem::create_directory_symlink(Host("outside"), Host("data/out"));
  std::filesystem::create_symlink(Host("data/a.txt"), Host("data/link.txt"));
  Root root("D:\\data");
  EXPECT_EQ(GetDirTree(root.bytes, "D:\\lists", "*.txt"), 0);
  EXPECT_EQ(Dirs(), Lines({"D:\\data\\x"}));
  EXPECT_EQ(Files(), Lines({"D:\\data\\a.txt", "D:\\data\\x\\c.txt"}));
}

TEST_F(DirTree, PathsThatWouldNotFitAPathBufferAreSkippedWhole) {
  // D:\ and a 120-byte folder: a subfolder of 131 bytes gives a path of 255 bytes, one of 132 bytes 256.
  const std::string top(120, 'a');
  const std::string fits(131, 'b');
  const std::string tooLong(132, 'c');
  File(top + "/" + fits + "/" + "inside.txt");  // its path would not fit
  File(top + "/" + tooLong + "/" + "hidden.txt");
  File(top + "/top.txt");
  const std::string topName = "D:\\" + top;
  Root root(topName);
  EXPECT_EQ(GetDirTree(root.bytes, "D:\\lists", "*.txt"), 0);
  // The 255-byte folder is listed and fetched back whole (its own search would not fit a path buffer);
  // nothing of the other one appears.
  EXPECT_EQ(Dirs(), Lines({topName + "\\" + fits}));
  EXPECT_EQ(Files(), Lines({topName + "\\top.txt"}));
  EXPECT_EQ(root.bytes, topName + "\\" + fits);
}

TEST_F(DirTree, NamesThatALineCannotCarryAreSkipped) {
  if (!tavtest::PosixHost())
    GTEST_SKIP() << "names with a line feed, a colon or 0x1A exist on POSIX hosts only";
  File("data/a.txt");
  Dir("data/two\nD:");  // read back as two lines it would name the drive's current folder
  File("data/end\x1aof.txt");
  Root root("D:\\data");
  GetDirTree(root.bytes, "D:\\lists", "*.txt");
  EXPECT_EQ(Dirs(), "");
  EXPECT_EQ(Files(), Lines({"D:\\data\\a.txt"}));
}

// The directory list is read back as text: a 0x1A ends its data, and every later fetch of the walk meets
// that end again instead of going on behind it.
TEST_F(DirTree, AnEndOfDataByteInTheDirectoryListEndsTheWalkThere) {
  Example();
  // A walk that finds the directory counter above 0 appends to the list it finds; its line numbers then
  // point at that list's older lines.
  AddDirsToList("D:\\data\\x", "D:\\lists\\dirs.inf");
  sandbox_.WriteFile(Host("lists/dirs.inf"), "D:\\data\\z\x1a" "D:\\data\\x\r\n");
  Root root("D:\\data");
  GetDirTree(root.bytes, "D:\\lists", "*.txt");
  EXPECT_EQ(Files(), Lines({"D:\\data\\a.txt"}));
  EXPECT_STREQ(root.bytes, "D:\\data\\z");
}

TEST_F(DirTree, RootOrListFolderThatIsNoPathListsNothing) {
  Example();
  Root unterminated("");
  std::memset(unterminated.bytes, 'D', sizeof unterminated.bytes);
  EXPECT_EQ(GetDirTree(unterminated.bytes, "D:\\lists", "*.txt"), 0);
  EXPECT_FALSE(Exists("lists/files.inf"));
  EXPECT_EQ(unterminated.bytes[TAVUTILS_PATH_SIZE - 1], 'D');
  // "\files.inf" after a 246-byte list folder would not fit a path buffer.
  Root root("D:\\data");
  EXPECT_EQ(GetDirTree(root.bytes, ("D:\\" + std::string(243, 'l')).c_str(), "*.txt"), 0);
  EXPECT_STREQ(root.bytes, "D:\\data");
  // The counters were set back all the same: the next walk starts afresh.
  GetDirTree(root.bytes, "D:\\lists", "*.txt");
  EXPECT_EQ(Dirs(), Lines({"D:\\data\\x", "D:\\data\\z", "D:\\data\\x\\y"}));
}

// ---- the two list functions alone

TEST_F(DirTree, AddFilesToListReportsWhatItsSearchFound) {
  Example();
  const char *list = "D:\\lists\\own.inf";
  EXPECT_EQ(AddFilesToList("D:\\data", list, "*.log"), 0);
  EXPECT_EQ(AddFilesToList("D:\\data", list, "*.none"), -1);
  EXPECT_EQ(AddFilesToList("D:\\missing", list, "*.*"), -1);
  EXPECT_EQ(AddFilesToList("D:\\data\\x", list, "*.*"), 0);  // finds y too, but lists files only
  EXPECT_EQ(Read("lists/own.inf"), Lines({"D:\\data\\b.log", "D:\\data\\x\\c.txt"}));
  EXPECT_EQ(AddFilesToList("D:\\data", "D:\\no such folder\\own.inf", "*.*"), 255);
  // With the counter above 0 the list must exist: one deleted meanwhile is not created again.
  ASSERT_EQ(unlink(Host("lists/own.inf").c_str()), 0);
  EXPECT_EQ(AddFilesToList("D:\\data", list, "*.txt"), 255);
  EXPECT_FALSE(Exists("lists/own.inf"));
  ResetCounters();
}

TEST_F(DirTree, AddFilesToListListsTheMatchesWhereAPatternsFolderPartLeads) {
  // Each listed path names a file that exists: the folder part of the pattern is part of it.
  Example();
  const char *list = "D:\\lists\\own.inf";
  EXPECT_EQ(AddFilesToList("D:\\data", list, "x\\*.txt"), 0);
  EXPECT_EQ(AddFilesToList("D:\\data\\x", list, "..\\*.log"), 0);
  EXPECT_EQ(Read("lists/own.inf"), Lines({"D:\\data\\x\\c.txt", "D:\\data\\x\\..\\b.log"}));
  ResetCounters();
}

TEST_F(DirTree, AddFilesToListCreatesItsListEvenWhenNothingMatches) {
  Example();
  EXPECT_EQ(AddFilesToList("D:\\data", "D:\\lists\\own.inf", "*.none"), -1);
  EXPECT_TRUE(Exists("lists/own.inf"));
  EXPECT_EQ(Read("lists/own.inf"), "");
  // The search that found nothing counted: the next call appends rather than empties.
  EXPECT_EQ(AddFilesToList("D:\\data", "D:\\lists\\own.inf", "*.txt"), 0);
  EXPECT_EQ(AddFilesToList("D:\\data", "D:\\lists\\own.inf", "*.log"), 0);
  EXPECT_EQ(Read("lists/own.inf"), Lines({"D:\\data\\a.txt", "D:\\data\\b.log"}));
  ResetCounters();
}

TEST_F(DirTree, AddDirsToListThatCannotOpenItsListSearchesAndCountsNothing) {
  Example();
  EXPECT_EQ(AddDirsToList("D:\\data", "D:\\no such folder\\dirs.inf"), 0);
  // Its counter is still 0, so this call empties the list it is given.
  sandbox_.WriteFile(Host("lists/own.inf"), "old line\r\n");
  EXPECT_EQ(AddDirsToList("D:\\data", "D:\\lists\\own.inf"), 0);
  EXPECT_EQ(AddDirsToList("D:\\missing", "D:\\lists\\own.inf"), 0);
  EXPECT_EQ(AddDirsToList("D:\\data\\x", "D:\\lists\\own.inf"), 0);
  EXPECT_EQ(Read("lists/own.inf"), Lines({"D:\\data\\x", "D:\\data\\z", "D:\\data\\x\\y"}));
  ResetCounters();
}

// ---- fetching from the start and going on agree

// The walk in its plainest form, with every directory line fetched by reopening the list in text mode and
// reading from its start, each line taken whole: the oracle for the walk that goes on where it stopped.
// Starts with the counters at 0 and leaves them so.
std::string FetchFromStart(const std::string &list, int n, bool *found) {
  *found = false;
  std::FILE *stream = win::fopen(list.c_str(), "r");
  if (!stream) return "";
  char line[1024];
  std::string result;
  for (int i = 1; i <= n && std::fgets(line, sizeof line, stream); ++i) {
    if (i < n) continue;
    result = line;
    if (!result.empty() && result.back() == '\n') result.pop_back();
    *found = true;
  }
  win::fclose(stream);
  return result;
}

int CountLines(const std::string &list) {
  std::FILE *stream = win::fopen(list.c_str(), "r");
  if (!stream) return 0;
  int n = 0;
  char line[1024];
  while (std::fgets(line, sizeof line, stream)) ++n;
  win::fclose(stream);
  return n;
}

std::string WalkFromTheStart(const std::string &root, const std::string &lists, const char *pattern) {
  const std::string fileList = lists + "\\files.inf";
  const std::string dirList = lists + "\\dirs.inf";
  AddFilesToList(root.c_str(), fileList.c_str(), pattern);
  std::string current = root;
  for (int n = 1;; ++n) {
    AddDirsToList(current.c_str(), dirList.c_str());
    if (n > CountLines(dirList)) break;
    bool found = false;
    current = FetchFromStart(dirList, n, &found);
    if (!found) break;
  }
  std::string last = root;
  for (int n = 1, count = CountLines(dirList); n <= count; ++n) {
    bool found = false;
    last = FetchFromStart(dirList, n, &found);
    AddFilesToList(last.c_str(), fileList.c_str(), pattern);
  }
  ResetCounters();
  return last;
}

TEST_F(DirTree, GoingOnWhereTheLastFetchEndedGivesTheListsOfFetchingFromTheStart) {
  std::mt19937 random(20261220);
  for (int tree = 0; tree < 8; ++tree) {
    const std::string top = "t" + std::to_string(tree);
    RandomTree(&random, top, 10 + tree * 6);
    Dir("going on");
    Dir("from start");
    Root root("D:\\" + top);
    GetDirTree(root.bytes, "D:\\going on", "*.txt");
    const std::string last = WalkFromTheStart("D:\\" + top, "D:\\from start", "*.txt");
    EXPECT_EQ(Read("going on/dirs.inf"), Read("from start/dirs.inf")) << "tree " << tree;
    EXPECT_EQ(Read("going on/files.inf"), Read("from start/files.inf")) << "tree " << tree;
    EXPECT_EQ(root.bytes, last) << "tree " << tree;
    EXPECT_GT(CountLines("D:\\going on\\dirs.inf"), 0);
  }
}

}  // namespace
