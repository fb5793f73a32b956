// The profile engine (GetPrivateProfileStringA, WritePrivateProfileStringA) on any file content, section,
// key and value: every read stays within the size it is given and ends in a NUL there; a key written
// with a plain name and value reads back as written, whatever else the file holds, and a file that
// began with a UTF-16 byte-order mark keeps it, its byte order and an even count of bytes after it
// (the content is also tried as the UTF-16 of its bytes).
// Input: a size byte, then the file content, a byte 0x00, section, 0x00, key, 0x00, value.
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_support.h"
#include "platform/win32.h"

namespace {

constexpr const char *kFile = "D:\\p.ini";

// Letters and digits only, so the name or value means the same wherever it stands in a line.
std::string Plain(const std::string &s, const char *fallback) {
  std::string out;
  for (char c : s)
    if (std::isalnum(static_cast<unsigned char>(c))) out += c;
  return out.empty() ? fallback : out;
}

// A read into exactly `size` bytes: the count stays below the size, and the text ends within it.
void CheckedRead(const char *section, const char *key, win::DWORD size) {
  auto buffer = tavfuzz::ExactBuffer(size, "");
  const win::DWORD n = win::GetPrivateProfileStringA(section, key, "dflt", buffer.get(), size, kFile);
  tavfuzz::Check(n < size, "a read stores fewer characters than its size");
  tavfuzz::Check(std::memchr(buffer.get(), '\0', size) != nullptr, "a read ends in a NUL within its size");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  const win::DWORD readSize = 1 + data[0] % 300;
  ++data, --size;
  const std::string content = tavfuzz::Field(data, size, 0);
  const std::string section = tavfuzz::Field(data, size, 1);
  const std::string key = tavfuzz::Field(data, size, 2);
  const std::string value = tavfuzz::Field(data, size, 3);
  const std::string host = tavfuzz::DriveD() + "/p.ini";

  tavfuzz::WriteHostFile(host, content);
  CheckedRead(section.c_str(), key.c_str(), readSize);
  CheckedRead(section.c_str(), nullptr, readSize);
  CheckedRead(nullptr, nullptr, readSize);
  win::WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), kFile);
  CheckedRead(section.c_str(), key.c_str(), readSize);

  std::string wide = "\xFF\xFE";
  for (char c : content) wide.append({c, '\0'});
  const std::string s = Plain(section, "s"), k = Plain(key, "k"), v = Plain(value, "v");
  for (const std::string &before : {content, wide}) {
    tavfuzz::WriteHostFile(host, before);
    tavfuzz::Check(win::WritePrivateProfileStringA(s.c_str(), k.c_str(), v.c_str(), kFile) != 0,
                   "a plain key can be written");
    char back[256];
    win::GetPrivateProfileStringA(s.c_str(), k.c_str(), "", back, sizeof back, kFile);
    tavfuzz::Check(v.substr(0, sizeof back - 1) == back, "a plain key reads back as written");
    const std::string mark = before.substr(0, 2);
    if (mark == "\xFF\xFE" || mark == "\xFE\xFF") {
      std::ifstream in(host, std::ios::binary);
      const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      tavfuzz::Check(after.substr(0, 2) == mark, "a UTF-16 file keeps its byte-order mark");
      tavfuzz::Check(after.size() % 2 == before.size() % 2, "a UTF-16 file's units stay whole");
    }
  }
  return 0;
}
