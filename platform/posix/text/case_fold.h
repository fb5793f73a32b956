// The one case fold of the POSIX layer: how names compare without regard to case wherever the layer
// compares them (name lookup, the search's matching and ordering, lstrcmpiA, profile sections and keys,
// the spooler's queue names). The layer's ANSI code page is UTF-8: a valid UTF-8 sequence is one
// character, folded to lower case by the case tables of a fixed UTF-8 locale (never the process's, so
// that a name means the same in every process); a byte that is no part of a valid sequence is a
// character of its own, compared as the byte it is. ASCII takes a path of its own that needs no tables.
#ifndef PLATFORM_POSIX_CASE_FOLD_H
#define PLATFORM_POSIX_CASE_FOLD_H

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Eight ASCII bytes at once, each upper-case letter made lower case: a byte is 'A' or above when adding
// 0x80 - 'A' to it sets its high bit, and above 'Z' when adding 0x80 - 'Z' - 1 does; no byte below 0x80
// carries into the next.
constexpr std::uint64_t FoldAsciiWord(std::uint64_t word) {
  constexpr std::uint64_t kEach = 0x0101010101010101;
  const std::uint64_t upper = (word + kEach * (0x80 - 'A')) & ~(word + kEach * (0x80 - 'Z' - 1)) & kEach * 0x80;
  return word | upper >> 2;
}

// True when a and b are one name once folded. Where eight bytes of each are ASCII, they are eight
// characters of each and are compared at once.
inline bool SameIgnoringCase(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i + sizeof(std::uint64_t) <= a.size() && j + sizeof(std::uint64_t) <= b.size()) {
    std::uint64_t x, y;
    std::memcpy(&x, a.data() + i, sizeof x);
    std::memcpy(&y, b.data() + j, sizeof y);
    if ((x | y) & 0x8080808080808080) break;
    if (FoldAsciiWord(x) != FoldAsciiWord(y)) return false;
    i += sizeof x;
    j += sizeof y;
  }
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
