// Buffered streams: fopen and the runtime's text mode.
#ifndef PLATFORM_POSIX_STREAMS_H
#define PLATFORM_POSIX_STREAMS_H

#include <cstdio>

#include "platform/posix/types.h"

namespace win {

// ---- fopen and the stream family
// Opens a Windows name (resolved like every file name of the layer) as an ordinary FILE*, which any
// stdio function, the C library's own fclose included, may use. Modes: "r", "w", "a", "r+", "w+", "a+",
// each optionally with "t" (text, the default) or "b" (binary) after the letter or after the "+".
// Text mode is the runtime's: every line feed written reaches the file as CR LF; on reading, CR LF
// comes back as one line feed (a lone CR stays), and a byte 0x1A ends the data, the stream staying at
// that byte; "a+" removes one 0x1A that ends the file when it is opened ("a" keeps it). Binary mode
// passes every byte unchanged. Each flush of a stream reaches the file in one write of the whole
// buffer (translated first in text mode); a stream opened to append ("a", "a+") writes at the file's
// end, so what one flush holds lands there in one piece, never interleaved with another writer's. Its
// writes and the removal of the 0x1A hold an advisory lock on the file (flock), so that the byte is
// removed only while it still ends the file and never cuts what another stream appended; an append-mode
// stream's seek to the end takes the lock too, so that the end it finds is never inside another stream's
// append still being written. fseek and rewind position a text stream at a byte offset on disk; what
// ftell reports for a text stream after reading or writing counts the transferred characters as the
// program saw them, not the CR LF pairs on disk, so it is no offset to seek back to. Like the runtime's,
// a stream shares reading and writing with every other open, and an open that excludes what the stream
// does keeps it out (the layer's share table); a read-only file opens for reading only. Returns null
// with errno set (ENOENT; EACCES for a directory, a read-only file opened to write or a sharing
// violation) and the last-error code set (ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND,
// ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION ...); a null name or an unknown mode is refused by the
// runtime itself, before any system call, with EINVAL and the last-error code left as it was.
std::FILE *fopen(const char *name, const char *mode);

// The rest of the family behaves as the C library's on the streams fopen returns.
using std::clearerr;
using std::fclose;
using std::feof;
using std::ferror;
using std::fflush;
using std::fgetc;
using std::fgets;
using std::fprintf;
using std::fputc;
using std::fputs;
using std::fread;
using std::fscanf;
using std::fseek;
using std::ftell;
using std::fwrite;
using std::getc;
using std::putc;
using std::rewind;
using std::setvbuf;
using std::ungetc;
using std::vfprintf;

}  // namespace win

#endif  // PLATFORM_POSIX_STREAMS_H
