// The platform's wildcards: a pattern is compiled into elements and run over a name as the set of
// positions in the pattern that the name read so far can reach.
#include "names/wildcard.h"

#include <algorithm>
#include <cstddef>

#include "text/case_fold.h"

namespace win::posix {

WildcardPattern::WildcardPattern(std::string_view pattern) {
  if (pattern == "*" || pattern == "*.*") {
    elements_.push_back(Element{Token::kStar, 0});
    literalSuffix_ = true;
    return;
  }
  for (std::size_t i = 0, next = 0; i < pattern.size(); i = next) {
    next = i + 1;
    const char c = pattern[i];
    if (c == '.' && i >= 1 && i + 1 == pattern.size() && pattern[i - 1] == '*') {
      elements_.back().token = Token::kDosStar;
    } else if (c == '.' && (i + 1 == pattern.size() || pattern[i + 1] == '?' || pattern[i + 1] == '*')) {
      elements_.push_back(Element{Token::kDosDot, 0});
    } else if (c == '?') {
      elements_.push_back(Element{Token::kDosQuestion, 0});
    } else if (c == '*') {
      elements_.push_back(Element{Token::kStar, 0});
    } else {
      next = i;
      elements_.push_back(Element{Token::kLiteral, NextFolded(pattern, &next)});
    }
  }
  literalSuffix_ = !elements_.empty() && elements_[0].token == Token::kStar &&
                   std::all_of(elements_.begin() + 1, elements_.end(),
                               [](const Element &e) { return e.token == Token::kLiteral && e.c < 0x80; });
}

bool WildcardPattern::Matches(std::string_view name) {
  const std::size_t m = elements_.size();
  // One star matches every name. A star followed by ASCII literals alone ("*.txt") matches a name
  // whose last characters are those literals: when the name's last bytes are ASCII, each is a character
  // of its own and is compared folded; otherwise the general run below decides.
  if (literalSuffix_ && name.size() >= m - 1) {
    bool ascii = true;
    bool same = true;
    for (std::size_t i = 1, at = name.size() - (m - 1); i < m; ++i, ++at) {
      const unsigned char byte = static_cast<unsigned char>(name[at]);
      if (byte >= 0x80) {
        ascii = false;
        break;
      }
      if (static_cast<char32_t>(static_cast<unsigned char>(FoldCase(static_cast<char>(byte)))) != elements_[i].c)
        same = false;
    }
    if (ascii) return same;
  }
  const std::size_t n = name.size();
  const std::size_t lastDot = name.rfind('.');
  const std::size_t lastDotAt = lastDot == std::string_view::npos ? n : lastDot;
  active_.assign(m + 1, 0);
  next_.resize(m + 1);
  active_[0] = 1;
  for (std::size_t k = 0, after = 0;; k = after) {
    // Positions reached without consuming the character at k.
    for (std::size_t i = 0; i < m; ++i) {
      if (!active_[i]) continue;
      const Token t = elements_[i].token;
      if (t == Token::kStar || t == Token::kDosStar ||
          (t == Token::kDosQuestion && (k == n || name[k] == '.')) || (t == Token::kDosDot && k == n))
        active_[i + 1] = 1;
    }
    if (k == n) return active_[m] != 0;
    // The character at k, folded; an ASCII byte by itself, anything else by the one fold.
    const unsigned char byte = static_cast<unsigned char>(name[k]);
    after = k;
    const char32_t c = byte < 0x80 ? static_cast<char32_t>(static_cast<unsigned char>(FoldCase(name[after++])))
                                   : NextFolded(name, &after);
    std::fill(next_.begin(), next_.end(), 0);
    for (std::size_t i = 0; i < m; ++i) {
      if (!active_[i]) continue;
      const Element &e = elements_[i];
      switch (e.token) {
        case Token::kStar:
          next_[i] = 1;
          break;
        case Token::kDosStar:
          if (c != '.' || k < lastDotAt) next_[i] = 1;
          break;
        case Token::kDosQuestion:
          if (c != '.') next_[i + 1] = 1;
          break;
        case Token::kDosDot:
          if (c == '.') next_[i + 1] = 1;
          break;
        case Token::kLiteral:
          if (c == e.c) next_[i + 1] = 1;
          break;
      }
    }
    active_.swap(next_);
    if (std::find(active_.begin(), active_.end(), 1) == active_.end()) return false;
  }
}

bool HasWildcards(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

}  // namespace win::posix
