// Text-file reading: StrSeek, GetStringFromFile and ReadTextFileInBuffer.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/win32.h"
#include "tavutils.h"

namespace {

// GetStringFromFile's read limit: 254 characters and the NUL.
constexpr int kLineLimit = 255;

// ReadTextFileInBuffer's pieces: at most 2999 characters and the NUL.
constexpr int kPieceSize = 3000;

// Room ReadTextFileInBuffer keeps in hand: no piece is started once more than capacity - 5 bytes are stored.
constexpr std::uint32_t kRoomReserve = 5;

}  // namespace

extern "C" int StrSeek(std::FILE *stream, int n) {
  // Each skip is one read with the entry format; the entry is discarded as it is read, so one of any
  // length counts as one entry and is skipped whole.
  for (int i = 1; i < n; ++i)
    if (std::fscanf(stream, "%*s\n") == EOF) return -1;
  return n < 1 ? 1 : n;
}

extern "C" int GetStringFromFile(std::FILE *stream, char *line) {
  if (!std::fgets(line, kLineLimit, stream)) return -1;
  const std::size_t length = std::strlen(line);
  if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
  return 0;
}

extern "C" std::uint32_t ReadTextFileInBuffer(const char *fileName, char *buffer, std::uint32_t capacity) {
  if (capacity < kRoomReserve) return 0;
  std::FILE *stream = win::fopen(fileName, "rt");
  if (!stream) return 0;
  char piece[kPieceSize];
  std::uint32_t count = 0;
  while (count <= capacity - kRoomReserve && std::fgets(piece, kPieceSize, stream)) {
    // A NUL byte ends the piece; the last piece is cut to the room that is left.
    std::size_t length = std::strlen(piece);
    if (length > capacity - count) length = capacity - count;
    std::memcpy(buffer + count, piece, length);
    count += static_cast<std::uint32_t>(length);
  }
  win::fclose(stream);
  return count;
}
