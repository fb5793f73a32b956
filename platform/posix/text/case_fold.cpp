// The one case fold (text/case_fold.h): the fixed locale's case tables over the UTF-8 sequences of text/utf8.h.
//
// Written for Linux with glibc, whose built-in C.UTF-8 locale gives the tables.
#include "text/case_fold.h"

#include <locale.h>
#include <wctype.h>

#include "text/utf8.h"

namespace win::posix {
namespace {

// The fixed UTF-8 locale, made once and kept for the process's life; null when the host has none,
// and then only ASCII folds.
locale_t FoldLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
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
  const char32_t c = DecodeUtf8(s, *at, &length);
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
      AppendUtf8(c, &out);
  }
  return out;
}

}  // namespace win::posix
