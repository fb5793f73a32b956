// The directory tree lister: AddFilesToList, AddDirsToList and GetDirTree.
//
// The walk keeps its queue of directories still to visit in the directory list on disk, so its memory is a
// few path buffers whatever the size of the tree. Each queued directory is fetched back as one whole line
// (a folder named "Program Files" is one directory, not two), and a fetch goes on from where the previous
// one ended instead of skipping from the start again, which keeps a walk over n directories linear in n.
#include <climits>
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

// ---- fetching lines of the directory list back

enum class Fetched { kLine, kSkipped, kEnd };

// Where the previous fetch ended: the number of the last line fetched and the byte offset of the line
// after it. The list only grows during a walk, so that offset stays valid from one fetch to the next.
struct ListCursor {
  int line = 0;
  std::int64_t offset = 0;
};

// Reads the line at the stream's position into line, without its line end, and advances *offset by the
// bytes it took. The list is read in binary mode so that the offset is a true position on disk, and with
// the rules of the text mode it was written in: a line feed ends a line, a carriage return right before
// it belongs to the line end (a lone one stays), and a 0x1A ends the data, the position staying at it.
// kEnd when no byte was left; kSkipped for a line that is no directory path here: empty, or one that
// would not fit a path buffer (it is read to its end and not cut).
Fetched ReadLine(std::FILE *stream, char (&line)[kPathSize], std::int64_t *offset) {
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
      if (pendingReturn) put('\r');
      break;
    }
    ++*offset;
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

// Fetches line n of the directory list into line while the walk still appends to it. It reopens the list
// every time, so that the list is never open for reading while it is written, and goes on at the cursor
// when n is the line after the one fetched last; otherwise (or when the list cannot be positioned there)
// it skips the first n - 1 lines from the start. Both ways give the same line. A list that cannot be
// reopened is taken as one that has ended.
Fetched FetchLine(const char *dirList, int n, char (&line)[kPathSize], ListCursor *cursor) {
  std::FILE *stream = win::fopen(dirList, "rb");
  if (!stream) return Fetched::kEnd;
  const bool goOn = n == cursor->line + 1 && cursor->offset <= LONG_MAX &&
                    win::fseek(stream, static_cast<long>(cursor->offset), SEEK_SET) == 0;
  if (!goOn) {
    win::rewind(stream);
    *cursor = ListCursor{};
  }
  Fetched result = Fetched::kEnd;
  while (cursor->line < n) {
    result = ReadLine(stream, line, &cursor->offset);
    if (result == Fetched::kEnd) break;
    ++cursor->line;
  }
  win::fclose(stream);
  return result;
}

// The walk below root (a string shorter than a path buffer), as GetDirTree describes it.
void Walk(char *root, const char *fileList, const char *dirList, const char *pattern) {
  AddFilesToList(root, fileList, pattern);

  // Discovery, breadth-first: each directory's subdirectories are appended to the list, and the next line
  // of the list is the next directory to search, until every line written has been visited.
  char current[kPathSize];
  tav::BoundedCopy(current, root);
  bool haveCurrent = true;
  ListCursor cursor;
  for (int n = 1;; ++n) {
    if (haveCurrent) AddDirsToList(current, dirList);
    if (n > walkLines) break;
    const Fetched fetched = FetchLine(dirList, n, current, &cursor);
    if (fetched == Fetched::kEnd) break;
    haveCurrent = fetched == Fetched::kLine;
  }

  // Listing: the files of every directory, in the order of the list. Nothing writes the directory list
  // now, so one open reads it from its start to line walkLines.
  std::FILE *stream = win::fopen(dirList, "rb");
  if (!stream) return;
  char directory[kPathSize];
  std::int64_t offset = 0;
  for (int n = 1; n <= walkLines; ++n) {
    const Fetched fetched = ReadLine(stream, directory, &offset);
    if (fetched == Fetched::kEnd) break;
    if (fetched == Fetched::kSkipped) continue;
    tav::BoundedCopy(root, kPathSize, directory);
    AddFilesToList(root, fileList, pattern);
  }
  win::fclose(stream);
}

}  // namespace

extern "C" int AddFilesToList(const char *directory, const char *listFile, const char *pattern) {
  std::FILE *list = OpenList(listFile, fileLines);
  if (!list) return 255;
  char search[kPathSize];
  win::WIN32_FIND_DATAA entry;
  win::HANDLE found = win::INVALID_HANDLE_VALUE;
  if (pattern && JoinPath(search, directory, pattern)) found = win::FindFirstFileA(search, &entry);
  if (found == win::INVALID_HANDLE_VALUE) {
    // Nothing matched, the directory does not exist, or its search would not fit a path buffer.
    ++fileLines;
    win::fclose(list);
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
  win::fclose(list);
  return 0;
}

extern "C" int AddDirsToList(const char *directory, const char *listFile) {
  char search[kPathSize];
  const bool searchable = JoinPath(search, directory, kEveryEntry);
  std::FILE *list = OpenList(listFile, dirLines);
  // Nothing is searched or counted when the list cannot be opened; the result stays 0, as for every
  // other call, since callers know this function's result as always 0.
  if (!list) return 0;
  win::WIN32_FIND_DATAA entry;
  win::HANDLE found = searchable ? win::FindFirstFileA(search, &entry) : win::INVALID_HANDLE_VALUE;
  // A directory that cannot be searched is one without subdirectories.
  if (found != win::INVALID_HANDLE_VALUE) {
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
