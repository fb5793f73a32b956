// The platform's wildcards, as a search matches an entry's name against the last component it was
// given: a pure function of the pattern and the name, with case ignored by the layer's one case fold.
// Not part of the library's view of the platform: only the layer and its tests include this header.
#ifndef PLATFORM_POSIX_WILDCARD_H
#define PLATFORM_POSIX_WILDCARD_H

#include <string_view>
#include <vector>

namespace win::posix {

// A pattern taken apart once, for matching many names. '*' stands for any run of characters; '?' for one
// character, or for none before a dot or at the end of the name; a '.' followed by a wildcard or ending
// the pattern for a dot, or for nothing at the end of the name ("*.txt." matches a.txt); a final "*."
// for any run that holds no final dot, so that "*." matches the names without an extension; "*" and "*.*" match every name. A character is an ASCII byte,
// a UTF-8 sequence or a byte of none, as the one case fold reads them, and case is ignored by that fold.
class WildcardPattern {
 public:
  explicit WildcardPattern(std::string_view pattern);

  // True when `name` matches. Any pattern takes time in proportion to its length times the name's; a
  // star followed by literals ("*", "*.txt") only as long as the literals are.
  bool Matches(std::string_view name);

 private:
  enum class Token : char { kStar, kDosStar, kDosQuestion, kDosDot, kLiteral };
  struct Element {
    Token token;
    char32_t c;  // a literal's character, folded (NextFolded)
  };
  std::vector<Element> elements_;
  // A star followed by ASCII literals alone (none for "*" and "*.*"): matched by the name's end.
  bool literalSuffix_ = false;
  // The positions in the pattern that the name read so far can reach; room reused from name to name.
  std::vector<char> active_, next_;
};

// True when `pattern` holds a wildcard ('*' or '?').
bool HasWildcards(std::string_view pattern);

}  // namespace win::posix

#endif  // PLATFORM_POSIX_WILDCARD_H
