// The profile engine's model of a profile (INI) file: its lines as byte ranges of the file's text, read
// in one pass, and the edit of a write, built in one more pass, so that the work is linear in the size of
// the file and a line the edit does not change is copied exactly as it stood, line end included, whatever
// bytes it holds. Only the layer includes this header.
#ifndef PLATFORM_POSIX_PROFILE_LINES_H
#define PLATFORM_POSIX_PROFILE_LINES_H

#include <cstddef>
#include <string>
#include <string_view>

namespace win::posix::profile {

// `s` without the blanks (space, tab, CR, VT, FF) around it; TrimEnd: after it.
std::string_view Trim(std::string_view s);
std::string_view TrimEnd(std::string_view s);

// One line of a profile file, as a byte range of the file's text.
struct Line {
  enum Kind { kOther, kSection, kKey };
  Kind kind = kOther;
  std::size_t begin = 0;   // its first byte
  std::size_t end = 0;     // one past its line end: where the next line begins
  std::string_view name;   // a section's or a key's name, without the blanks around it
  std::string_view value;  // a key's value, without the blanks around it, quotes kept
};

// Reads `text` line by line, a line ending after each line feed. A line whose first non-blank byte is
// '[' and that holds a ']' heads a section, named by the text between the '[' and the line's last ']', so
// that a name holding ']' reads back as written. Any other line that holds '=' is a key, named by the
// text before the first '='; one that begins with ';' is a comment to the lists of key names, yet a
// caller who asks for a key of that name finds it. Everything else (blank lines, stray bytes) is kept
// and never matched.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}

  // Fills *line with the next line; false after the last one.
  bool Next(Line *line);

  // Fills *line with the next line that heads a section, passing over the lines before it without
  // reading them: the line Next would come to first among those of kind kSection. False when none is left.
  bool NextSection(Line *line);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// True for the name of a key line that begins with ';': a comment, which no list of key names shows.
bool IsCommentName(std::string_view name);

// The value as a caller reads it: one pair of surrounding single or double quotes removed.
std::string_view Unquoted(std::string_view value);

// True when the line that sets `key` to `value` reads back as that key. Not so for a key that holds
// '=', or one beginning with '[' on a line that holds ']', which reads as a section's header: such a key
// could never be found again, and every write of it would add another line.
bool ReadsBackAsKey(const char *key, const char *value);

// The file's text after the edit: a null key removes every section named `section` with all its
// lines; a null value removes every line of `key` in those sections; otherwise the first line of `key`
// is replaced (the key keeps the spelling it has in the file), or a new line is added after the last
// key of the first such section, or the section is added at the end of the file.
std::string Edited(std::string_view text, std::string_view section, const char *key, const char *value);

}  // namespace win::posix::profile

#endif  // PLATFORM_POSIX_PROFILE_LINES_H
