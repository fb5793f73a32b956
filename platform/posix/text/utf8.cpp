// The layer's one UTF-8 decoder and encoder (text/utf8.h).
#include "text/utf8.h"

namespace win::posix {

// at must be below s.size(). Judge success by *length, since a valid U+0000 also returns 0.
char32_t DecodeUtf8(std::string_view s, std::size_t at, std::size_t *length, bool surrogates) {
  const unsigned char lead = static_cast<unsigned char>(s[at]);
  *length = 0;
  if (lead < 0x80) {
    *length = 1;
    return lead;
  }
  std::size_t n = 0;
  char32_t c = 0, least = 0;
  // C0 and C1 could begin only overlong forms, and F5 and above only values past U+10FFFF; these
  // and stray continuation bytes leave n at 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, c = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, c = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, c = lead & 0x07, least = 0x10000;
  }
  if (n == 0 || at + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const unsigned char next = static_cast<unsigned char>(s[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  // Some bad forms pass the lead test: E0 80 AF gives 0x2F, below its least of 0x800, and F4 90 80
  // 80 gives 0x110000.
  if (c < least || c > 0x10FFFF || (!surrogates && c >= 0xD800 && c <= 0xDFFF)) return 0;
  *length = n;
  return c;
}

void AppendUtf8(char32_t c, std::string *out) {
  // The ranges pick the shortest form: U+20AC is below 0x10000 and becomes E2 82 AC.
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace win::posix
