// UTF-8, the layer's ANSI code page: the one decoder and encoder of its sequences, for the case fold and
// for the profile engine's UTF-16 files.
#ifndef PLATFORM_POSIX_UTF8_H
#define PLATFORM_POSIX_UTF8_H

#include <cstddef>
#include <string>
#include <string_view>

namespace win::posix {

// The code point of the valid UTF-8 sequence at s[at] and its length in *length; 0 for the length when
// the byte there begins none (a stray continuation, an overlong form, beyond U+10FFFF, cut short, or a
// surrogate's three bytes unless `surrogates` allows them, as the profile engine carries a UTF-16 file's
// unpaired surrogates). A byte below 0x80 is a sequence of its own.
char32_t DecodeUtf8(std::string_view s, std::size_t at, std::size_t *length, bool surrogates = false);

// Appends the UTF-8 form of code point c (up to U+10FFFF; a surrogate gets its three bytes).
void AppendUtf8(char32_t c, std::string *out);

}  // namespace win::posix

#endif  // PLATFORM_POSIX_UTF8_H
