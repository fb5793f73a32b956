// UTF-16 files: a file that begins with a UTF-16 byte-order mark (FF FE little-endian, FE FF big-endian)
// holds UTF-16 text, which the profile engine reads as UTF-8, the layer's ANSI text, and writes back as
// UTF-16 of the same byte order, so that it works on one kind of text and the file keeps its encoding. The
// turn is lossless: a surrogate without its partner becomes the three bytes UTF-8 would give its code
// point, and one last odd byte stays as it stood, so text the engine does not change keeps its bytes.
// Only the layer includes this header.
#ifndef PLATFORM_POSIX_TEXT_UTF16_H
#define PLATFORM_POSIX_TEXT_UTF16_H

#include <string>
#include <string_view>

namespace win::posix::utf16 {

// How a profile file's bytes stand for its text.
struct Encoding {
  enum Form { kBytes, kUtf16Le, kUtf16Be };
  Form form = kBytes;
  std::string tail;  // the odd last byte of a UTF-16 file, kept as it stood
  bool wide() const { return form != kBytes; }
};

// True when `s` is UTF-8 that UTF-16 can hold as it stands: whole sequences, no surrogates.
bool CanHold(std::string_view s);

// Turns the file's bytes in *text into the text the engine reads, and says how to turn it back.
Encoding Decode(std::string *text);

// The bytes of the UTF-16 file that holds `text` in `encoding`: its mark, its UTF-16 and its odd last
// byte.
std::string Encode(const Encoding &encoding, std::string_view text);

// Text of a UTF-16 file as a caller receives it: a surrogate without its partner, which no UTF-8 can
// hold, becomes U+FFFD, whose UTF-8 is as long as the surrogate's three bytes. Returns `text` itself
// when there is nothing to change, else *scratch.
std::string_view ForCaller(std::string_view text, const Encoding &encoding, std::string *scratch);

}  // namespace win::posix::utf16

#endif  // PLATFORM_POSIX_TEXT_UTF16_H
