// The one case fold of the POSIX layer: how names compare without regard to case wherever the layer
// compares them (name lookup, the search's matching and ordering, lstrcmpiA, profile sections and keys,
// the spooler's queue names). It folds the ASCII letters and leaves every other byte as it is, and it
// never consults the process's locale, so that a name means the same in every process.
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

// True when a and b are one name once folded.
inline bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

// The order of a and b once folded, byte by byte as unsigned values (a shorter name that is a prefix of
// the other comes first): negative, zero or positive.
inline int CompareIgnoringCase(std::string_view a, std::string_view b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = static_cast<unsigned char>(FoldCase(a[i]));
    const unsigned char y = static_cast<unsigned char>(FoldCase(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The folded form of a name, for keys of sets and maps that must not tell case apart.
inline std::string FoldedCopy(std::string_view s) {
  std::string out(s);
  for (char &c : out) c = FoldCase(c);
  return out;
}

}  // namespace win::posix

#endif  // PLATFORM_POSIX_CASE_FOLD_H
