// The directory tree lister: AddFilesToList, AddDirsToList and GetDirTree.
//
// The walk keeps its queue of directories still to visit in the directory list on disk, so its memory is a
// few path buffers whatever the size of the tree. Each queued directory is fetched back as one whole line
// (a folder named "Program Files" is one directory, not two), and a fetch goes on from where the previous
// one ended instead of skipping from the start again, which keeps a walk over n directories linear in n.
// The lists stay open for the whole walk instead of being opened for every directory.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/bounded.h"
#include "common/search_folder.h"
#include "platform/win32.h"
#include "tavutils.h"

namespace {

using tav::kPathSize;

// The three process-wide counters that connect the calls (see tavutils.h). Not guarded: one walk, or one
// series of list calls, at a time per process.
std::int32_t fileLines = 0;  // lines written by AddFilesToList, and one per search that found nothing
std::int32_t dirLines = 0;   // lines written by AddDirsToList
std::int32_t walkLines = 0;  // lines written by AddDirsToList since the current walk began

constexpr char kFileList[] = "\\files.inf";
constexpr char kDirList[] = "\\dirs.inf";
constexpr char kEveryEntry[] = "*.*";

// The byte that ends the data of a text-mode reader.
constexpr int kEndOfData = 0x1A;

// Opens a list to append to: created or emptied ("w") while its counter is 0, an existing file ("r+")
// otherwise, and positioned at its end. Null when it cannot be opened.
std::FILE *OpenList(const char *listFile, std::int32_t counter) {
  if (!listFile) return nullptr;
  std::FILE *list = win::fopen(listFile, counter == 0 ? "w" : "r+");
  if (list && win::fseek(list, 0, SEEK_END) != 0) {
    win::fclose(list);
    return nullptr;
  }
  return list;
}

// Builds directory, "\" and last in path. False when the result would not fit a path buffer, and for an
// entry path that one line of a list cannot carry: a line feed would end the line early and a 0x1A would
// end the list for every text-mode reader. Such a path is skipped, never cut.
bool JoinPath(char (&path)[kPathSize], const char *directory, const char *last) {
  if (!tav::BoundedCopy(path, directory) || !tav::BoundedAppend(path, "\\") ||
      !tav::BoundedAppend(path, last))
    return false;
  return std::strpbrk(path, "\n\x1a") == nullptr;
}

// A link (a reparse point) is neither listed nor walked: a link to an ancestor would make the walk endless,
// and a link elsewhere would list what lies outside the tree.
bool IsLink(const win::WIN32_FIND_DATAA &entry) {
  return (entry.dwFileAttributes & win::FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}
bool IsDirectory(const win::WIN32_FIND_DATAA &entry) {
  return (entry.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsDotEntry(const char *name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// ---- one directory level into an open list

// Writes the files of directory that match pattern into list, as AddFilesToList describes. -1 when the
// search found nothing (the file-line counter then counts the search), 0 otherwise.
int ListFiles(std::FILE *list, const char *directory, const char *pattern) {
  char search[kPathSize];
  win::WIN32_FIND_DATAA entry;
  win::HANDLE found = win::INVALID_HANDLE_VALUE;
  if (pattern && JoinPath(search, directory, pattern)) found = win::FindFirstFileA(search, &entry);
  if (found == win::INVALID_HANDLE_VALUE) {
    // Nothing matched, the directory does not exist, or its search would not fit a path buffer.
    ++fileLines;
    return -1;
  }
  // The matches lie in the folder the whole search names: the directory, and the folder part of a
  // pattern that has one.
  char folder[kPathSize];
  tav::BoundedCopy(folder, std::string_view(search, tav::SearchFolderLength(search) - 1));
  do {
    char path[kPathSize];
    if (IsDirectory(entry) || IsLink(entry) || !JoinPath(path, folder, entry.cFileName)) continue;
    if (win::fprintf(list, "%s\n", path) > 0) ++fileLines;
  } while (win::FindNextFileA(found, &entry));
  win::FindClose(found);
  return 0;
}

// Writes the subdirectories of directory into list, as AddDirsToList describes.
void ListDirs(std::FILE *list, const char *directory) {
  char search[kPathSize];
  win::WIN32_FIND_DATAA entry;
  win::HANDLE found =
      JoinPath(search, directory, kEveryEntry) ? win::FindFirstFileA(search, &entry) : win::INVALID_HANDLE_VALUE;
  // A directory that cannot be searched is one without subdirectories.
  if (found == win::INVALID_HANDLE_VALUE) return;
  do {
    char path[kPathSize];
    if (!IsDirectory(entry) || IsLink(entry) || IsDotEntry(entry.cFileName) ||
        !JoinPath(path, directory, entry.cFileName))
      continue;
    if (win::fprintf(list, "%s\n", path) > 0) {
      ++dirLines;
      ++walkLines;
    }
  } while (win::FindNextFileA(found, &entry));
  win::FindClose(found);
}

// ---- reading lines of the directory list back

enum class Fetched { kLine, kSkipped, kEnd };

// Reads the line at the stream's position into line, without its line end. The list is read in binary
// mode, with the rules of the text mode it was written in: a line feed ends a line, a carriage return
// right before it belongs to the line end (a lone one stays), and a 0x1A ends the data, the stream
// staying at it. kEnd when no byte was left; kSkipped for a line that is no directory path here: empty,
// or one that would not fit a path buffer (it is read to its end and not cut).
Fetched ReadLine(std::FILE *stream, char (&line)[kPathSize]) {
  std::size_t length = 0;
  bool fits = true;
  bool any = false;
  bool pendingReturn = false;
  auto put = [&](char c) {
    if (length + 1 < kPathSize)
      line[length++] = c;
    else
      fits = false;
  };
  for (;;) {
    const int c = win::getc(stream);
    if (c == EOF || c == kEndOfData) {
      // The end of the data stays where it is: the next read meets it again.
      if (c == kEndOfData) win::ungetc(c, stream);
      if (pendingReturn) put('\r');
      break;
    }
    any = true;
    if (c == '\n') break;
    if (pendingReturn) put('\r');
    pendingReturn = c == '\r';
    if (!pendingReturn) put(static_cast<char>(c));
  }
  if (!any) return Fetched::kEnd;
  line[length] = '\0';
  return fits && line[0] != '\0' ? Fetched::kLine : Fetched::kSkipped;
}

// The lists of one walk, each opened once and kept open to its end: the file list and the directory list
// as AddFilesToList and AddDirsToList open them (created or emptied while their counter is 0, appended
// to otherwise), and a reader of the directory list that fetches its lines back in order. Writing into
// a kept list is what the calls that each open and close it do, since nothing else writes it during the
// walk; the directory list is flushed before each fetch, so the reader finds every line written so far.
// A list that cannot be opened is left to the calls themselves, each of which then tries on its own.
class WalkLists {
 public:
  WalkLists(const char *fileList, const char *dirList) : fileList_(fileList), dirList_(dirList) {}
  ~WalkLists() {
    for (std::FILE *stream : {reader_, dirs_, files_})
      if (stream) win::fclose(stream);
  }
  WalkLists(const WalkLists &) = delete;
  WalkLists &operator=(const WalkLists &) = delete;

  void AddFiles(const char *directory, const char *pattern) {
    if (!files_) files_ = OpenList(fileList_, fileLines);
    if (files_)
      ListFiles(files_, directory, pattern);
    else
      AddFilesToList(directory, fileList_, pattern);
  }

  void AddDirs(const char *directory) {
    if (!dirs_) dirs_ = OpenList(dirList_, dirLines);
    if (dirs_)
      ListDirs(dirs_, directory);
    else
      AddDirsToList(directory, dirList_);
  }

  // The next line of the directory list; kEnd when the list cannot be read or holds no further line.
  Fetched Next(char (&line)[kPathSize]) {
    if (dirs_ && win::fflush(dirs_) != 0) return Fetched::kEnd;
    if (!reader_) reader_ = win::fopen(dirList_, "rb");
    return reader_ ? ReadLine(reader_, line) : Fetched::kEnd;
  }

  // Starts reading the directory list from its first line again; false when it cannot be read.
  bool Restart() {
    if (dirs_ && win::fflush(dirs_) != 0) return false;
    if (reader_) return win::fseek(reader_, 0, SEEK_SET) == 0;
    return (reader_ = win::fopen(dirList_, "rb")) != nullptr;
  }

 private:
  const char *fileList_;
  const char *dirList_;
  std::FILE *files_ = nullptr;
  std::FILE *dirs_ = nullptr;
  std::FILE *reader_ = nullptr;
};

// The walk below root (a string shorter than a path buffer), as GetDirTree describes it.
void Walk(char *root, const char *fileList, const char *dirList, const char *pattern) {
  WalkLists lists(fileList, dirList);
  lists.AddFiles(root, pattern);

  // Discovery, breadth-first: each directory's subdirectories are appended to the list, and the next line
  // of the list is the next directory to search, until every line written has been visited.
  char current[kPathSize];
  tav::BoundedCopy(current, root);
  bool haveCurrent = true;
  for (int n = 1;; ++n) {
    if (haveCurrent) lists.AddDirs(current);
    if (n > walkLines) break;
    const Fetched fetched = lists.Next(current);
    if (fetched == Fetched::kEnd) break;
    haveCurrent = fetched == Fetched::kLine;
  }

  // Listing: the files of every directory, in the order of the list, from its start to line walkLines.
  if (!lists.Restart()) return;
  char directory[kPathSize];
  for (int n = 1; n <= walkLines; ++n) {
    const Fetched fetched = lists.Next(directory);
    if (fetched == Fetched::kEnd) break;
    if (fetched == Fetched::kSkipped) continue;
    tav::BoundedCopy(root, kPathSize, directory);
    lists.AddFiles(root, pattern);
  }
}

}  // namespace

extern "C" int AddFilesToList(const char *directory, const char *listFile, const char *pattern) {
  std::FILE *list = OpenList(listFile, fileLines);
  if (!list) return 255;
  const int result = ListFiles(list, directory, pattern);
  win::fclose(list);
  return result;
}

extern "C" int AddDirsToList(const char *directory, const char *listFile) {
  // Nothing is searched or counted when the list cannot be opened; the result stays 0, as for every
  // other call, since callers know this function's result as always 0.
  std::FILE *list = OpenList(listFile, dirLines);
  if (!list) return 0;
  ListDirs(list, directory);
  win::fclose(list);
  return 0;
}

extern "C" int GetDirTree(char *root, const char *listDirectory, const char *pattern) {
  walkLines = 0;
  char fileList[kPathSize];
  char dirList[kPathSize];
  // A root buffer without a NUL holds no path, and lists whose names would not fit a path buffer cannot
  // be written: the walk then ends at once.
  const bool rootIsPath = root && tav::BoundedLength(root, kPathSize) < kPathSize;
  if (rootIsPath && tav::BoundedCopy(fileList, listDirectory) && tav::BoundedAppend(fileList, kFileList) &&
      tav::BoundedCopy(dirList, listDirectory) && tav::BoundedAppend(dirList, kDirList))
    Walk(root, fileList, dirList, pattern);
  fileLines = 0;
  dirLines = 0;
  return 0;
}
