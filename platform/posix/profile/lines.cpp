// The lines of a profile file and the edit of a write (profile/lines.h).
#include "profile/lines.h"

#include <cstring>
#include <string>

#include "text/case_fold.h"

namespace win::posix::profile {
namespace {

// Every line the engine writes ends like this, as on the platform.
constexpr std::string_view kLineEnd = "\r\n";
// A UTF-8 byte-order mark at the start of a file is kept but is not part of the first line's text.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The text of `key`=`value` as a line of the file.
std::string KeyLine(std::string_view key, std::string_view value) {
  std::string line;
  line.reserve(key.size() + value.size() + 3);
  line.append(key).append("=").append(value).append(kLineEnd);
  return line;
}

}  // namespace

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view TrimEnd(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Each line is read in one pass over its bytes: the search for its line feed, then for its '=' or its last
// ']' between its first and last non-blank bytes, which bound the name and the value, so that the blanks
// around them are passed over once.
bool LineCursor::Next(Line *line) {
  if (pos_ == 0 && text_.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
    *line = Line{Line::kOther, 0, kUtf8Mark.size(), {}, {}};
    pos_ = kUtf8Mark.size();
    return true;
  }
  const std::size_t size = text_.size();
  if (pos_ >= size) return false;
  const char *const data = text_.data();
  const std::size_t begin = pos_;
  const void *const feed = std::memchr(data + begin, '\n', size - begin);
  const std::size_t contentEnd = feed ? static_cast<std::size_t>(static_cast<const char *>(feed) - data) : size;
  pos_ = feed ? contentEnd + 1 : size;
  *line = Line{Line::kOther, begin, pos_, {}, {}};
  std::size_t first = begin, last = contentEnd;  // the line's text without its blanks: [first, last)
  while (first < last && IsBlank(data[first])) ++first;
  if (first == last) return true;
  while (IsBlank(data[last - 1])) --last;  // data[first] is no blank: stops there at the latest
  if (data[first] == '[') {
    std::size_t close = last;
    while (--close > first && data[close] != ']') {
    }
    if (close > first) {
      line->kind = Line::kSection;
      line->name = Trim(text_.substr(first + 1, close - first - 1));
      return true;
    }
  }
  const void *const equals = std::memchr(data + first, '=', last - first);
  if (equals) {
    const std::size_t at = static_cast<std::size_t>(static_cast<const char *>(equals) - data);
    std::size_t nameEnd = at, valueBegin = at + 1;
    while (nameEnd > first && IsBlank(data[nameEnd - 1])) --nameEnd;
    while (valueBegin < last && IsBlank(data[valueBegin])) ++valueBegin;
    line->kind = Line::kKey;
    line->name = text_.substr(first, nameEnd - first);
    line->value = text_.substr(valueBegin, last - valueBegin);
  }
  return true;
}

// A section's line is one whose first non-blank byte is '[': the search goes from '[' to '[' through the
// text, and looks back from each over the blanks before it for the start of its line; a '[' elsewhere in a
// line passes over the rest of that line. Each byte is so looked at a bounded number of times.
bool LineCursor::NextSection(Line *line) {
  if (pos_ == 0 && text_.substr(0, kUtf8Mark.size()) == kUtf8Mark) pos_ = kUtf8Mark.size();
  const std::size_t size = text_.size();
  const char *const data = text_.data();
  while (pos_ < size) {
    const void *const bracket = std::memchr(data + pos_, '[', size - pos_);
    if (!bracket) break;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char *>(bracket) - data);
    std::size_t start = at;  // pos_ begins a line, and no blank is a line feed: the look stops there
    while (start > pos_ && IsBlank(data[start - 1])) --start;
    if (start == pos_ || data[start - 1] == '\n') {
      pos_ = start;
      if (Next(line) && line->kind == Line::kSection) return true;
      continue;  // a '[' without a ']' after it: Next has passed over its line
    }
    const void *const feed = std::memchr(data + at, '\n', size - at);
    if (!feed) break;
    pos_ = static_cast<std::size_t>(static_cast<const char *>(feed) - data) + 1;
  }
  pos_ = size;
  return false;
}

bool IsCommentName(std::string_view name) {
  return !name.empty() && name.front() == ';';
}

std::string_view Unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

bool ReadsBackAsKey(const char *key, const char *value) {
  const std::string_view name = Trim(key);
  // After a first line, so that the line is read where it will stand: never at the file's start.
  const std::string written = "\n" + KeyLine(name, value);
  LineCursor lines(written);
  Line line;
  return lines.Next(&line) && lines.Next(&line) && line.kind == Line::kKey && line.name == name;
}

std::string Edited(std::string_view text, std::string_view section, const char *key, const char *value) {
  section = Trim(section);
  const std::string_view keyName = key ? Trim(key) : std::string_view();
  LineCursor lines(text);
  Line line;
  std::string out;
  out.reserve(text.size() + section.size() + (key ? std::strlen(key) : 0) + (value ? std::strlen(value) : 0) +
              8);

  // Outside the sections of that name only the lines that head sections are read: the others stay as
  // they are, and no key outside them is looked at.
  bool inSection = false;
  if (!key || !value) {
    std::size_t copied = 0;  // every line before it is copied or dropped
    while (inSection ? lines.Next(&line) : lines.NextSection(&line)) {
      if (line.kind == Line::kSection) inSection = SameIgnoringCase(line.name, section);
      const bool drop =
          inSection && (!key || (line.kind == Line::kKey && SameIgnoringCase(line.name, keyName)));
      if (drop) {
        out.append(text.substr(copied, line.begin - copied));
        copied = line.end;
      }
    }
    out.append(text.substr(copied));
    return out;
  }

  bool existing = false;     // line is then the key's first line
  std::size_t insertAt = 0;  // the end of the last key line of the first section of that name, or its header
  bool seenFirst = false, inFirst = false;
  while (inSection ? lines.Next(&line) : lines.NextSection(&line)) {
    if (line.kind == Line::kSection) {
      inSection = SameIgnoringCase(line.name, section);
      inFirst = inSection && !seenFirst;
      if (inFirst) {
        seenFirst = true;
        insertAt = line.end;
      }
      continue;
    }
    if (line.kind != Line::kKey || !inSection) continue;
    if (inFirst) insertAt = line.end;
    if (SameIgnoringCase(line.name, keyName)) {
      existing = true;
      break;
    }
  }
  if (existing) {
    out.append(text.substr(0, line.begin));
    out.append(KeyLine(line.name, value));
    out.append(text.substr(line.end));
    return out;
  }
  if (seenFirst) {
    const std::size_t at = insertAt;
    out.append(text.substr(0, at));
    if (at > 0 && text[at - 1] != '\n') out.append(kLineEnd);
    out.append(KeyLine(keyName, value));
    out.append(text.substr(at));
    return out;
  }
  out.append(text);
  if (!text.empty() && text.back() != '\n') out.append(kLineEnd);
  out.append("[").append(section).append("]").append(kLineEnd);
  out.append(KeyLine(keyName, value));
  return out;
}

}  // namespace win::posix::profile
