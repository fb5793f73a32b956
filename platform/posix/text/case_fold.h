// The one case fold of the POSIX layer: how names compare without regard to case wherever the layer
// compares them (name lookup, the search's matching and ordering, lstrcmpiA, profile sections and keys,
// the spooler's queue names). The layer's ANSI code page is UTF-8: a valid UTF-8 sequence is one
// character, folded to lower case by the case tables of a fixed UTF-8 locale (never the process's, so
// that a name means the same in every process); a byte that is no part of a valid sequence is a
// character of its own, compared as the byte it is. ASCII takes a path of its own that needs no tables.
#ifndef PLATFORM_POSIX_CASE_FOLD_H
#define PLATFORM_POSIX_CASE_FOLD_H

#include <cstddef>
#include <string>
#include <string_view>

namespace win::posix {

// The byte as names compare it: an upper-case ASCII letter becomes its lower-case form.
constexpr char FoldCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The upper-case form of an ASCII letter (drive letters are reported so); other bytes unchanged.
constexpr char UpperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A character of a name, folded: a code point (below kNotUtf8), or kNotUtf8 plus a byte that is no part
// of a valid UTF-8 sequence.
constexpr char32_t kNotUtf8 = 0x110000;

// The folded character that begins at s[*at], which must be within s; *at moves past it.
char32_t NextFolded(std::string_view s, std::size_t *at);

// True when a and b are one name once folded.
inline bool SameIgnoringCase(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
    if ((x | y) < 0x80) {
      if (FoldCase(static_cast<char>(x)) != FoldCase(static_cast<char>(y))) return false;
      ++i;
      ++j;
    } else if (NextFolded(a, &i) != NextFolded(b, &j)) {
      return false;
    }
  }
  return i == a.size() && j == b.size();
}

// The folded form of a name (valid sequences folded and written back in UTF-8, other bytes kept), for
// keys of sets and maps that must not tell case apart, and for ordering.
std::string FoldedCopy(std::string_view s);

// The order of a and b once folded: that of their folded forms byte by byte as unsigned values (a
// shorter name that is a prefix of the other comes first): negative, zero or positive.
inline int CompareIgnoringCase(std::string_view a, std::string_view b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if ((x | y) >= 0x80) return FoldedCopy(a.substr(i)).compare(FoldedCopy(b.substr(i)));
    const unsigned char fx = static_cast<unsigned char>(FoldCase(static_cast<char>(x)));
    const unsigned char fy = static_cast<unsigned char>(FoldCase(static_cast<char>(y)));
    if (fx != fy) return fx < fy ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace win::posix

#endif  // PLATFORM_POSIX_CASE_FOLD_H
