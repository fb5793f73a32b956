// The one case fold (case_fold.h): UTF-8 decoding and the fixed locale's case tables.
//
// Written for Linux with glibc, whose built-in C.UTF-8 locale gives the tables.
#include "platform/posix/case_fold.h"

#include <locale.h>
#include <wctype.h>

namespace win::posix {
namespace {

// The fixed UTF-8 locale, made once and kept for the process's life; null when the host has none,
// and then only ASCII folds.
locale_t FoldLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The code point of the valid UTF-8 sequence at s[at] and its length, or 0 for its length when the byte
// there begins none (a stray continuation, an overlong form, a surrogate, beyond U+10FFFF, cut short).
char32_t Decode(std::string_view s, std::size_t at, std::size_t *length) {
  const unsigned char lead = static_cast<unsigned char>(s[at]);
  std::size_t n = 0;
  char32_t c = 0, least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, c = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, c = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, c = lead & 0x07, least = 0x10000;
  }
  *length = 0;
  if (n == 0 || at + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const unsigned char next = static_cast<unsigned char>(s[at + k]);
    if (!IsContinuation(next)) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *length = n;
  return c;
}

void Encode(char32_t c, std::string *out) {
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

// The lower-case form of code point c by the fixed locale's tables; a fold that would leave the
// code points (none does) keeps c.
char32_t FoldCodePoint(char32_t c) {
  if (c < 0x80) return static_cast<char32_t>(FoldCase(static_cast<char>(c)));
  const locale_t locale = FoldLocale();
  if (!locale) return c;
  const wint_t folded = towlower_l(static_cast<wint_t>(c), locale);
  return folded <= 0x10FFFF && !(folded >= 0xD800 && folded <= 0xDFFF) ? static_cast<char32_t>(folded) : c;
}

}  // namespace

char32_t NextFolded(std::string_view s, std::size_t *at) {
  const unsigned char lead = static_cast<unsigned char>(s[*at]);
  if (lead < 0x80) {
    ++*at;
    return static_cast<char32_t>(static_cast<unsigned char>(FoldCase(static_cast<char>(lead))));
  }
  std::size_t length = 0;
  const char32_t c = Decode(s, *at, &length);
  if (length == 0) {
    ++*at;
    return kNotUtf8 + lead;
  }
  *at += length;
  return FoldCodePoint(c);
}

std::string FoldedCopy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) {
      out += FoldCase(static_cast<char>(lead));
      ++i;
      continue;
    }
    const char32_t c = NextFolded(s, &i);
    if (c >= kNotUtf8)
      out += static_cast<char>(c - kNotUtf8);
    else
      Encode(c, &out);
  }
  return out;
}

}  // namespace win::posix
