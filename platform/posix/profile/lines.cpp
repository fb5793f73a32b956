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

bool LineCursor::Next(Line *line) {
  if (pos_ == 0 && text_.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
    *line = Line{Line::kOther, 0, kUtf8Mark.size(), {}, {}};
    pos_ = kUtf8Mark.size();
    return true;
  }
  if (pos_ >= text_.size()) return false;
  *line = Line();
  line->begin = pos_;
  const std::size_t feed = text_.find('\n', pos_);
  const std::size_t contentEnd = feed == std::string_view::npos ? text_.size() : feed;
  line->end = feed == std::string_view::npos ? text_.size() : feed + 1;
  pos_ = line->end;
  const std::string_view content = Trim(text_.substr(line->begin, contentEnd - line->begin));
  if (content.empty()) return true;
  if (content.front() == '[') {
    const std::size_t close = content.rfind(']');
    if (close != std::string_view::npos) {
      line->kind = Line::kSection;
      line->name = Trim(content.substr(1, close - 1));
      return true;
    }
  }
  const std::size_t equals = content.find('=');
  if (equals != std::string_view::npos) {
    line->kind = Line::kKey;
    line->name = Trim(content.substr(0, equals));
    line->value = Trim(content.substr(equals + 1));
  }
  return true;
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

  bool inSection = false;
  if (!key || !value) {
    while (lines.Next(&line)) {
      if (line.kind == Line::kSection) inSection = SameIgnoringCase(line.name, section);
      const bool drop =
          inSection && (!key || (line.kind == Line::kKey && SameIgnoringCase(line.name, keyName)));
      if (!drop) out.append(text.substr(line.begin, line.end - line.begin));
    }
    return out;
  }

  bool existing = false;     // line is then the key's first line
  std::size_t insertAt = 0;  // the end of the last key line of the first section of that name, or its header
  bool seenFirst = false, inFirst = false;
  while (lines.Next(&line)) {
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
