// The layer's one I/O loop: every read and write of a host descriptor that must move a whole count goes
// through here, retried on EINTR and continued after a short transfer, in pieces of kIoChunk bytes.
#ifndef PLATFORM_POSIX_IO_H
#define PLATFORM_POSIX_IO_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace win::posix {

// Largest count handed to one host read or write; bigger requests take several calls. Linux moves a
// big buffer faster in pieces of this size than in one call of hundreds of megabytes.
constexpr std::size_t kIoChunk = std::size_t{1} << 20;

// Reads `count` bytes into buffer, short only at the end of the file; *done is the count read. Returns
// false, errno set, on an error (*done then counts the bytes read before it). A large read from a regular
// file has the pages of the buffer it will fill made ready first, which the host does faster at once than
// one fault at a time; the buffer's contents are not changed by that.
bool ReadAll(int fd, char *buffer, std::size_t count, std::size_t *done);

// Writes `count` bytes; *done is the count written. Returns false, errno set, on an error; a host that
// takes nothing is a full disk (ENOSPC).
bool WriteAll(int fd, const char *buffer, std::size_t count, std::size_t *done);
// The same when only success matters.
bool WriteAll(int fd, const char *buffer, std::size_t count);

// One read of at most `count` bytes, retried on EINTR: the host's result (-1 with errno, 0 at the end).
long ReadSome(int fd, void *buffer, std::size_t count);

// Replaces *text by what remains to be read from fd, up to the end of the file. `size`, when not
// negative, is the file's size as the status of `fd` gave it a moment ago (HostOpened::size), so that it
// is not asked again. False, errno set, on an error.
bool ReadToEnd(int fd, std::string *text, std::int64_t size = -1);

// Copies what remains of `from` into `to`, in the kernel where it can. False, errno set, on an error.
bool CopyAll(int from, int to);

// The folder that holds the host path `path`: "." for a bare name, "/" for an entry of the root.
std::string FolderOf(const std::string &path);
// The last component of the host path `path`: its name in FolderOf(path).
std::string NameOf(const std::string &path);

}  // namespace win::posix

#endif  // PLATFORM_POSIX_IO_H
