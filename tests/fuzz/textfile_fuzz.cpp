// StrSeek, GetStringFromFile and ReadTextFileInBuffer on any file: nothing is written beyond the buffer
// each is given, and what they deliver is the text as a text-mode read sees it.
// Input: a capacity byte, an entry-number byte, then the file's bytes.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/win32.h"
#include "tavutils.h"
#include "text_model.h"

namespace {

constexpr const char *kFile = "D:\\t.txt";

std::vector<std::string> Entries(const std::string &text) {
  std::vector<std::string> entries;
  std::string current;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!current.empty()) entries.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) entries.push_back(current);
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint32_t capacity = data[0] * 37u % 9000u;
  const int n = static_cast<int>(data[1] % 24) - 3;
  const std::string bytes(reinterpret_cast<const char *>(data) + 2, size - 2);
  tavfuzz::WriteHostFile(tavfuzz::DriveD() + "/t.txt", bytes);
  const std::string text = tavfuzz::TextModeRead(bytes);
  const bool hasNul = text.find('\0') != std::string::npos;

  {  // ReadTextFileInBuffer: at most capacity bytes; the whole text when it fits with room to spare.
    std::unique_ptr<char[]> buffer(new char[capacity ? capacity : 1]);
    const std::uint32_t stored = ReadTextFileInBuffer(kFile, buffer.get(), capacity);
    tavfuzz::Check(stored <= capacity, "ReadTextFileInBuffer stays within capacity");
    if (capacity < 5) tavfuzz::Check(stored == 0, "a capacity below 5 stores nothing");
    if (!hasNul && capacity >= 5 && text.size() <= capacity - 5)
      tavfuzz::Check(std::string(buffer.get(), stored) == text, "ReadTextFileInBuffer stores the text");
  }
  {  // GetStringFromFile: lines of at most 254 characters, the line feed removed.
    std::FILE *stream = win::fopen(kFile, "rt");
    tavfuzz::Check(stream != nullptr, "the file opens");
    std::string joined;
    auto line = tavfuzz::ExactBuffer(TAVUTILS_PATH_SIZE, "");
    while (GetStringFromFile(stream, line.get()) == 0) {
      tavfuzz::Check(std::memchr(line.get(), '\0', 255) != nullptr, "a line ends within 255 bytes");
      const std::size_t length = std::strlen(line.get());
      joined.append(line.get(), length);
      if (length < 254) joined += '\n';
    }
    win::fclose(stream);
    if (!hasNul)
      tavfuzz::Check(joined == text || (joined == text + "\n" && text.back() != '\n'),
                     "GetStringFromFile delivers the lines");
  }
  {  // StrSeek: n when n - 1 entries could be skipped, 1 for n below 2, else -1; the next read is entry n.
    std::FILE *stream = win::fopen(kFile, "rt");
    const std::vector<std::string> entries = Entries(text);
    const int result = StrSeek(stream, n);
    if (n <= 1)
      tavfuzz::Check(result == 1, "StrSeek of n below 2");
    else if (static_cast<std::size_t>(n - 1) <= entries.size())
      tavfuzz::Check(result == n, "StrSeek skips n - 1 entries");
    else
      tavfuzz::Check(result == -1, "StrSeek meets the end");
    if (!hasNul && result >= 1 && static_cast<std::size_t>(std::max(n, 1)) <= entries.size()) {
      std::vector<char> entry(text.size() + 1);
      tavfuzz::Check(
          win::fscanf(stream, "%s\n", entry.data()) == 1 && entries[std::max(n, 1) - 1] == entry.data(),
          "the read after StrSeek delivers entry n");
    }
    win::fclose(stream);
  }
  return 0;
}
