// Block copying between files: AddFileToFile and CutBlockFromFileToFile, at descriptor level on
// untranslated bytes through one heap block of 60000 bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/win32.h"
#include "tavutils.h"

namespace {

// The block: the size of the one buffer, and the most one read or write moves.
constexpr unsigned kBlockSize = 60000;

// Positions passed to the runtime are signed 32-bit values: an offset at or beyond this limit cannot be
// reached, so it is refused before anything is read or written.
constexpr std::uint32_t kOffsetLimit = 0x80000000u;

// Both files are opened the same way: for reading and writing (so a read-only file is refused even as a
// source), binary, existing, shared with every other opener. `extra` adds the append mode of a
// destination that is added to.
int OpenForBlocks(const char *name, int extra = 0) {
  return win::_sopen(name, win::_O_RDWR | win::_O_BINARY | extra, win::_SH_DENYNO,
                     win::_S_IREAD | win::_S_IWRITE);
}

// Positions fd at `offset` from its start and checks that it got there.
bool SeekTo(int fd, std::uint32_t offset) {
  return offset < kOffsetLimit &&
         win::_lseek(fd, static_cast<win::LONG>(offset), SEEK_SET) == static_cast<win::LONG>(offset);
}

// The end of fd as a position; -1 when the end cannot be reached as one.
win::LONG EndOf(int fd) {
  return win::_lseek(fd, 0, SEEK_END);
}

}  // namespace

extern "C" int AddFileToFile(const char *source, const char *destination) {
  const int from = OpenForBlocks(source);
  if (from < 0) return -1;
  // In append mode every write lands at the end the destination has at that moment, also when other
  // processes append to it at the same time: no two writers take the same end.
  const int to = OpenForBlocks(destination, win::_O_APPEND);
  if (to < 0) {
    win::_close(from);
    return -2;
  }
  // The length is taken once: bytes added to the source during the call (also when it is the destination
  // itself) are not copied.
  const win::LONG length = win::_filelength(from);
  char *block = length < 0 ? nullptr : static_cast<char *>(std::malloc(kBlockSize));
  if (!block) {
    win::_close(to);
    win::_close(from);
    return length < 0 ? -3 : -5;
  }
  const std::uint32_t total = static_cast<std::uint32_t>(length);
  const std::uint32_t full = total / kBlockSize;
  const unsigned remainder = total % kBlockSize;

  // The source is read in order from its start, where it was opened. Each block goes to the end the
  // destination has when it is written; that end is asked for once, before the first block is written,
  // and then follows from the blocks written (the append mode puts them there). An end at 2 GiB or more
  // is refused before the block is written, as it cannot be reached as a position.
  int result = 0;
  std::int64_t end = -1;
  for (std::uint32_t i = 0; i <= full && result == 0; ++i) {
    const unsigned count = i < full ? kBlockSize : remainder;
    if (win::_read(from, block, count) != static_cast<int>(count)) {
      result = -3;
      break;
    }
    if (end < 0) end = EndOf(to);
    if (end < 0 || end >= kOffsetLimit || win::_write(to, block, count) != static_cast<int>(count))
      result = -4;
    end += count;
  }
  win::_close(to);
  win::_close(from);
  std::free(block);
  return result;
}

extern "C" int CutBlockFromFileToFile(const char *source, std::uint32_t sourceOffset, const char *destination,
                                      std::uint32_t destinationOffset, std::uint32_t /* unused */) {
  char *block = static_cast<char *>(std::malloc(kBlockSize));
  if (!block) return -1;
  const int from = OpenForBlocks(source);
  if (from < 0) {
    std::free(block);
    return -4;
  }
  const int to = OpenForBlocks(destination);
  if (to < 0) {
    win::_close(from);
    std::free(block);
    return -5;
  }
  int result = 0;
  if (sourceOffset >= kOffsetLimit)
    result = -2;
  else if (destinationOffset >= kOffsetLimit)
    result = -3;  // refused before anything is read
  else if (!SeekTo(from, sourceOffset) || win::_read(from, block, kBlockSize) != static_cast<int>(kBlockSize))
    result = -2;  // the destination is left untouched
  else if (!SeekTo(to, destinationOffset) ||
           win::_write(to, block, kBlockSize) != static_cast<int>(kBlockSize))
    result = -3;
  std::free(block);
  win::_close(to);
  win::_close(from);
  return result;
}
