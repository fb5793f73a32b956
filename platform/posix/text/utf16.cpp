// The UTF-16 codec of the layer's files (text/utf16.h), over the one UTF-8 decoder and encoder.
#include "text/utf16.h"

#include <cstdint>
#include <utility>

#include "text/utf8.h"

namespace win::posix::utf16 {
namespace {

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// The code point of the sequence at s[*at] (UTF-8, or a surrogate's three bytes as Decode writes
// them), moving *at past it. A byte that begins no whole sequence counts as U+FFFD on its own.
std::uint32_t NextCodePoint(std::string_view s, std::size_t *at) {
  std::size_t length = 0;
  // Surrogates are allowed here so that a lone one carried over by Decode goes back as its single
  // unit, not as three U+FFFD.
  const char32_t c = DecodeUtf8(s, *at, &length, true);
  *at += length ? length : 1;
  return length ? static_cast<std::uint32_t>(c) : 0xFFFD;
}

}  // namespace

bool CanHold(std::string_view s) {
  for (std::size_t at = 0, length = 0; at < s.size(); at += length) {
    // Surrogates are refused here, unlike in NextCodePoint. A zero length must end the loop, as
    // the step would then stay in place.
    DecodeUtf8(s, at, &length);
    if (length == 0) return false;
  }
  return true;
}

Encoding Decode(std::string *text) {
  Encoding encoding;
  // A text shorter than two bytes equals neither mark, so it returns as kBytes with *text
  // untouched.
  const std::string_view mark = std::string_view(*text).substr(0, 2);
  if (mark == kUtf16LeMark)
    encoding.form = Encoding::kUtf16Le;
  else if (mark == kUtf16BeMark)
    encoding.form = Encoding::kUtf16Be;
  else
    return encoding;
  const bool big = encoding.form == Encoding::kUtf16Be;
  const std::string_view units = std::string_view(*text).substr(2);
  const std::size_t count = units.size() / 2;
  const auto unit = [&units, big](std::size_t i) -> std::uint32_t {
    const auto first = static_cast<unsigned char>(units[2 * i]);
    const auto second = static_cast<unsigned char>(units[2 * i + 1]);
    return big ? (first << 8) | second : (second << 8) | first;
  };
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t c = unit(i);
    // A pair becomes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A
    // half without its partner keeps its own value.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(++i) - 0xDC00);
    AppendUtf8(c, &out);
  }
  // units looks into *text, so the tail (empty for an even length) must be copied before *text is
  // replaced.
  encoding.tail.assign(units.substr(2 * count));
  *text = std::move(out);
  return encoding;
}

std::string Encode(const Encoding &encoding, std::string_view text) {
  // Meant for a wide encoding: kBytes would come out as little-endian, mark included.
  const bool big = encoding.form == Encoding::kUtf16Be;
  std::string out(big ? kUtf16BeMark : kUtf16LeMark);
  out.reserve(2 + 2 * text.size() + encoding.tail.size());
  const auto put = [&out, big](std::uint32_t unit) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out.push_back(big ? high : low);
    out.push_back(big ? low : high);
  };
  for (std::size_t at = 0; at < text.size();) {
    const std::uint32_t c = NextCodePoint(text, &at);
    if (c < 0x10000) {
      put(c);
    } else {
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  out.append(encoding.tail);
  return out;
}

std::string_view ForCaller(std::string_view text, const Encoding &encoding, std::string *scratch) {
  // A surrogate's three bytes begin with ED, so text without that byte needs no copy. The result
  // views either text or *scratch and is valid only as long as that one is.
  if (!encoding.wide() || text.find('\xED') == std::string_view::npos) return text;
  scratch->assign(text);
  for (std::size_t at = 0; at + 2 < scratch->size(); ++at) {
    const auto second = static_cast<unsigned char>((*scratch)[at + 1]);
    // ED 9F BF is U+D7FF and stays; surrogates start at ED A0. The replacement is equally long, so
    // later positions do not shift.
    if ((*scratch)[at] == '\xED' && second >= 0xA0 && second <= 0xBF) scratch->replace(at, 3, "\xEF\xBF\xBD");
  }
  return *scratch;
}

}  // namespace win::posix::utf16
