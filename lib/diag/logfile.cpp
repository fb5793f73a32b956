// Log files beside the program, one per month: WriteLog, WriteErrorLogByName, GetPathErrorLogByName.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/bounded.h"
#include "platform/win32.h"
#include "tavutils.h"

namespace {

using tav::kPathSize;
// "DD.MM.YYYY" and "MM.YYYY" with their NUL.
constexpr std::size_t kStampSize = 11;
// "hh:mm:ss" and its NUL.
constexpr std::size_t kTimeSize = 9;

constexpr char kProgramLogExtension[] = ".log";
constexpr char kErrorLogExtension[] = ".errors";

// Builds program directory, "\", base name, "-", month stamp and extension into `path`. The base name is
// the caller's name unchanged, or, when `name` is null, the program file name up to its first dot.
// False when the program's location cannot be had or the whole path, NUL included, would not fit.
bool BuildLogPath(const char *name, const char *extension, char (&path)[kPathSize]) {
  char directory[kPathSize];
  if (GetAppPath(directory) != 0) return false;
  char programName[kPathSize];
  if (!name) {
    if (!GetModuleName(programName)) return false;
    ClearExtension(programName);
    name = programName;
  }
  char month[kStampSize] = "";
  GetTimeStamp(month, "MY");

  char work[kPathSize];
  if (!(tav::BoundedCopy(work, directory) && tav::BoundedAppend(work, "\\") &&
        tav::BoundedAppend(work, name) && tav::BoundedAppend(work, "-") && tav::BoundedAppend(work, month) &&
        tav::BoundedAppend(work, extension)))
    return false;
  std::memcpy(path, work, sizeof work);
  return true;
}

// Bytes of a line besides its date, time and message: "[", " ", "] [", "]" and the line feed, and the
// line feed that may close a line left without its own.
constexpr std::size_t kLineFrame = 8;
// The least buffer a line's stream is given: a runtime may pass text around a buffer much smaller than
// this one, in a write of its own.
constexpr std::size_t kLeastLineBuffer = 512;

// Appends "[date time] [message]" and a line end to the log at `path`, opened for reading and appending
// in text mode. -1 when it cannot be opened, and when the line does not reach the file whole (a full
// disk): a line that was not written is never reported as written.
//
// A line always starts a line of its own: when the log does not end in a line end (a writer killed in
// mid-line, a line cut short by a full disk), the line is written after one, so that the torn line ends
// there and takes in nothing of this one.
//
// The line reaches the file in one append, however long it is: the stream is given a buffer that holds
// the whole line and the line is written with one call, so the runtime hands it to the file in one
// write when it is flushed, and the file's append mode puts that write at the end as one piece, never
// interleaved with a line of another writer. The size is even, leaves room to spare and is never small,
// as runtimes that round a buffer's size down to an even count, flush a full buffer at once or write
// around a small buffer need. Should no such buffer be had, the line is still written, through the
// stream's own buffer.
int AppendLine(const char *path, const char *message) {
  char date[kStampSize] = "";
  GetTimeStamp(date, "DMY");
  char time[kTimeSize] = "";
  win::_strtime(time);
  if (!message) message = "";
  std::FILE *log = win::fopen(path, "a+");
  if (!log) return -1;
  const std::size_t lineSize = std::strlen(date) + std::strlen(time) + std::strlen(message) + kLineFrame;
  const std::size_t bufferSize = (std::max(lineSize, kLeastLineBuffer) + 2) & ~std::size_t{1};
  char *buffer = static_cast<char *>(std::malloc(bufferSize));
  if (buffer && win::setvbuf(log, buffer, _IOFBF, bufferSize) != 0) {
    std::free(buffer);
    buffer = nullptr;
  }
  // The last byte is read from the end, and the stream is put back at the end before it writes.
  const bool torn = win::fseek(log, -1, SEEK_END) == 0 && win::fgetc(log) != '\n';
  const bool written = win::fseek(log, 0, SEEK_END) == 0 &&
                       win::fprintf(log, "%s[%s %s] [%s]\n", torn ? "\n" : "", date, time, message) >= 0;
  const bool flushed = win::fflush(log) == 0;
  const bool closed = win::fclose(log) == 0;
  std::free(buffer);
  return written && flushed && closed ? 0 : -1;
}

int WriteTo(const char *name, const char *extension, const char *message) {
  char path[kPathSize];
  if (!BuildLogPath(name, extension, path)) return -1;
  return AppendLine(path, message);
}

}  // namespace

extern "C" int WriteLog(const char *message) {
  return WriteTo(nullptr, kProgramLogExtension, message);
}

extern "C" int WriteErrorLogByName(const char *message, const char *name) {
  if (!name) return -1;
  return WriteTo(name, kErrorLogExtension, message);
}

extern "C" int GetPathErrorLogByName(const char *name, char *path) {
  if (!path) return 0;
  char built[kPathSize];
  if (!name || !BuildLogPath(name, kErrorLogExtension, built)) {
    path[0] = '\0';
    return 0;
  }
  tav::BoundedCopy(path, kPathSize, built);
  return 0;
}
