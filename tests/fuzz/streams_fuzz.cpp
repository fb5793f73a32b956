// The runtime's text mode of the layer's fopen on any bytes: reading in text mode delivers exactly
// the bytes with CR LF as LF, up to the first 0x1A; binary mode delivers them unchanged; writing in text
// mode stores every LF as CR LF. Input: the file's bytes.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "platform/win32.h"
#include "text_model.h"

namespace {

std::string ReadAll(const char *mode) {
  std::FILE *stream = win::fopen("D:\\t.txt", mode);
  tavfuzz::Check(stream != nullptr, "an existing file opens");
  std::string out;
  int c;
  while ((c = win::fgetc(stream)) != EOF) out += static_cast<char>(c);
  win::fclose(stream);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  const std::string host = tavfuzz::DriveD() + "/t.txt";
  tavfuzz::WriteHostFile(host, bytes);
  tavfuzz::Check(ReadAll("rt") == tavfuzz::TextModeRead(bytes), "a text-mode read");
  tavfuzz::Check(ReadAll("rb") == bytes, "a binary read");

  std::FILE *stream = win::fopen("D:\\t.txt", "wt");
  tavfuzz::Check(stream != nullptr, "a file opens for writing");
  win::fwrite(bytes.data(), 1, bytes.size(), stream);
  win::fclose(stream);
  std::string expected;
  for (char c : bytes) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::ifstream in(host, std::ios::binary);
  std::ostringstream disk;
  disk << in.rdbuf();
  tavfuzz::Check(disk.str() == expected, "a text-mode write");
  return 0;
}
