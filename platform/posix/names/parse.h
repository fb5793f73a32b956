// Windows names taken apart: a name becomes its volume (a drive letter, or a server and share) and its
// components below the volume's root, with "." and ".." settled by name, so that no name climbs out of
// its volume. Pure functions of the name: no disk, no state. The current directories a relative name
// goes on from are the caller's to give.
// Not part of the library's view of the platform: only the layer and its tests include this header.
#ifndef PLATFORM_POSIX_NAME_PARSE_H
#define PLATFORM_POSIX_NAME_PARSE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/types.h"

namespace win::posix {

// The longest component the platform's file systems take, in bytes.
constexpr std::size_t kMaxComponent = 255;
// Drives are numbered 1 (A) to 26 (Z); a process starts on drive C.
constexpr int kDriveCount = 26;
constexpr int kDriveC = 3;

// The reserved device names, which name a device in every folder and never a file: NUL, and the others
// (CON, PRN, AUX, COM1 to COM9, LPT1 to LPT9), which no host of this layer has.
enum class Device : char { kNone, kNul, kOther };

// The device a name's last component names (any case, any extension, blanks before the extension or a
// final ':' allowed: "nul", "NUL.ini", "con .txt", "lpt1:"), or kNone. *length, when given, receives the
// length of the device's name as written ("nul" of "nul.ini").
Device ReservedDevice(std::string_view component, std::size_t *length = nullptr);

// A name taken apart: its volume and its components below the volume's root.
struct ParsedName {
  char drive = 0;             // 'A' to 'Z'; 0 for a share
  std::string server, share;  // the share's names when drive is 0
  std::vector<std::string> components;
  // The name ended in a separator after its last component: it names a folder, or nothing.
  bool folder = false;
  // The last component names a reserved device; the others name the folder it was named in.
  Device device = Device::kNone;
};

// The full Windows name: D:\a\b, D:\ for a drive's root, \\server\share\a, \\server\share\ for its root.
std::string FullName(const ParsedName &name);

// The current directory a relative name goes on from: of drive 1 to 26, or (0) of the current drive or
// share. Called only for a name that needs it.
using CurrentDirectoryOf = ParsedName (*)(int drive);

// Takes any Windows name apart: a full drive or share name, \\?\ and \\?\UNC\ names (taken as written:
// only '\' separates, and a "." or ".." component, an empty one or a '/' is ERROR_INVALID_NAME), the
// \\.\ names of a drive's files (\\.\D:\a.txt, read as D:\a.txt is) and of a reserved device, the
// relative forms (D:name, \rooted, relative), completed from `current`; with a null `current` a relative
// form is ERROR_INVALID_NAME. Otherwise '\' and '/' both separate, ".." at a root stays there, a
// component followed by a separator loses one final period, and the last component loses all its final
// periods and blanks (D:\a.txt. is D:\a.txt). An empty or null name is ERROR_PATH_NOT_FOUND; other
// device names (\\.\) are ERROR_INVALID_NAME, and so is a component, once "." and ".." are settled,
// holding a wildcard, a character the platform forbids in names (< > " | and the control characters
// 1 to 31) or a ':' (a reserved device's final ':' excepted); a component of more than kMaxComponent
// bytes, and a name other than a \\?\ one that is not shorter than MAX_PATH as given or once made
// full, are ERROR_FILENAME_EXCED_RANGE. A last component that names a reserved device (not after \\?\)
// sets `device`.
DWORD ParseName(const char *name, CurrentDirectoryOf current, ParsedName *parsed);

// Takes apart a full name as FullName writes it (D:\..., also D: alone, or \\server\share\...); nothing
// else is accepted (ERROR_INVALID_NAME).
DWORD ParseFullName(std::string_view name, ParsedName *parsed);

// True when some Windows name other than a \\?\ one reaches a folder entry named `entry` on the host:
// it holds no byte the platform forbids in a component (the wildcards, < > " | :, the control
// characters), no '\', and ends in neither a period nor a blank, which the platform's normalisation
// takes from a name's last component. No search shows an entry of any other name: no name built from
// it would reach it again.
bool IsReachableEntry(std::string_view entry);

// True when `name` is, in full, a drive's or a share's root (D:\, \\server\share, \\?\D:\, ...). A
// relative name is none: which folder it names depends on the current directories.
bool IsVolumeRootName(std::string_view name);

// True when `name` begins with a drive letter and its colon (D:, d:).
bool HasDriveLetter(std::string_view name);

// The drive letter of `name` as written, after a \\?\ or \\.\ prefix; 0 when it names none (relative
// and rooted names, shares).
char DriveLetterAsWritten(std::string_view name);

// A name as written, split before its last component: *folder is the part up to and with its last
// separator (the drive of a drive-relative D:name, empty for a plain relative name), *last the rest.
// Only '\' separates in a \\?\ name, '\' and '/' elsewhere. No component is checked or settled.
void SplitLastComponent(std::string_view name, std::string_view *folder, std::string_view *last);

// The host form of a parsed name's components below its volume's root: "/a/b/c", "" at the root.
std::string HostComponents(const ParsedName &name);

// True for a name of the form X:\a\b\c whose every component ParseName keeps as written: none
// ending in a period or a blank, none "." or "..", none longer than kMaxComponent or holding a wildcard,
// a forbidden character or a ':', no '/' anywhere, no trailing '\', a last component that names no
// reserved device, and the whole shorter than MAX_PATH. A separator doubled inside it (X:\\a\\b)
// stands for one, as ParseName reads it. Such a name needs no current directory, ParseName accepts it,
// and its full name is itself with each doubled separator single and the drive letter in upper case
// (PlainFullName). Recognised without allocating: `components` receives what follows "X:" in host form
// ("/a/b/c", NUL-terminated), as HostComponents would give it, and *length its length.
bool PlainDriveName(const char *name, char (&components)[MAX_PATH], std::size_t *length);

// The full name of a name PlainDriveName accepted, from its drive letter and the components it gave.
void PlainFullName(const char *name, std::string_view components, std::string *full);

}  // namespace win::posix

#endif  // PLATFORM_POSIX_NAME_PARSE_H
