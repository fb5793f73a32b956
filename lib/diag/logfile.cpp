// Log files beside the program, one per month: WriteLog, WriteErrorLogByName, GetPathErrorLogByName.
#include <cstddef>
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

// Appends "[date time] [message]" and a line end to the log at `path`, opened for reading and appending
// in text mode. -1 when it cannot be opened, and when the line does not reach the file whole (a full
// disk): a line that was not written is never reported as written.
int AppendLine(const char *path, const char *message) {
  char date[kStampSize] = "";
  GetTimeStamp(date, "DMY");
  char time[kTimeSize] = "";
  win::_strtime(time);
  std::FILE *log = win::fopen(path, "a+");
  if (!log) return -1;
  const bool written = win::fprintf(log, "[%s %s] [%s]\n", date, time, message ? message : "") >= 0;
  const bool flushed = win::fflush(log) == 0;
  const bool closed = win::fclose(log) == 0;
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
