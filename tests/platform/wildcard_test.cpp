// The wildcard matcher on its own: each pattern against one set of names, with case ignored by the
// layer's ASCII fold and never by the process's locale.
#include "names/wildcard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

const Names kNames = {".",      "..",  ".profile", "a.b.c", "a.txt",  "B.TXT", "c.txt.bak",
                      "readme", "Sub", "temp.txt", "x.htm", "x.html", "zz"};

struct PatternRow {
  const char *pattern;
  Names matched;  // the names of kNames that match, in their order there
};

const PatternRow kRows[] = {
    {"*", kNames},
    {"*.*", kNames},
    {"?.txt", {"a.txt", "B.TXT"}},
    {"*.", {"readme", "Sub", "zz"}},  // names without an extension
    {"TEM?????.???", {"temp.txt"}},   // '?' may match nothing before a dot
    {"z?", {"zz"}},
    {"z??", {"zz"}},
    {"*.htm", {"x.htm"}},
    {"x.htm*", {"x.htm", "x.html"}},
    {"*.b*", {"a.b.c", "c.txt.bak"}},
    {"*.t?t", {"a.txt", "B.TXT", "temp.txt"}},
    {"a.b.?", {"a.b.c"}},
    {"readme.*", {"readme"}},  // a dot before a wildcard may stand for nothing at the end
    {"SUB", {"Sub"}},
    {"*z*z*z*z*z*z*z*z*z*z*z*z*z*z*z*z*q", {}},
};

TEST(Wildcard, EachPatternMatchesItsNames) {
  for (const PatternRow &row : kRows) {
    win::posix::WildcardPattern pattern(row.pattern);
    Names matched;
    for (const std::string &name : kNames)
      if (pattern.Matches(name)) matched.push_back(name);
    EXPECT_EQ(matched, row.matched) << row.pattern;
  }
}

// Non-ASCII letters fold in UTF-8 and a sequence is one character; a byte of no valid sequence
// matches itself alone.
TEST(Wildcard, Utf8LettersFoldAndAreOneCharacter) {
  win::posix::WildcardPattern upper("\xC3\x84*");  // Ä*
  EXPECT_TRUE(upper.Matches("\xC3\xA4pfel"));
  EXPECT_FALSE(upper.Matches("Apfel"));
  win::posix::WildcardPattern one("?pfel");
  EXPECT_TRUE(one.Matches("\xC3\x84pfel"));
  win::posix::WildcardPattern bytes("\xC4*");
  EXPECT_TRUE(bytes.Matches("\xC4x"));
  EXPECT_FALSE(bytes.Matches("\xE4x"));
  EXPECT_FALSE(bytes.Matches("\xC3\x84x"));
}

}  // namespace
