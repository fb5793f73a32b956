// The differential run's program: builds one world of folders and files in a sandbox (drive D:), makes
// the library's deterministic calls over a generated table of inputs, and prints one line per call: the
// call, its arguments, its result, what it wrote and the side effects that matter. The POSIX build (over
// the layer) and the Windows build (over the real API) run it alike; compare.sh sets the two outputs
// side by side.
//
// Nothing that legitimately differs between two runs or two hosts is printed: the Windows directory and
// the program's directory are shown as %W and %A, the program's file name without an extension, and no
// clock is read. The table's strings are UTF-8 and use, beyond ASCII, only Latin-1 letters: the library's
// strings are in the platform's ANSI code page (UTF-8 over the layer, Windows-1252 where the Windows build
// runs), where those letters are their code points, so the table converts exactly either way.
//
// Usage: differential_calls   (the lines go to the standard output; a failed set-up ends with exit code 2)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "support/portable.h"
#include "support/sandbox.h"
#include "support/sentinel.h"
#include "tavutils.h"

namespace {

using tavtest::PathBuffer;
constexpr std::size_t kPath = TAVUTILS_PATH_SIZE;

// ---- the table's text and the library's ----

using tavtest::Ansi;
using tavtest::Utf8;

std::string windowsDir, appDir;

// Replaces every `from` in s by `to`.
void ReplaceAll(std::string &s, const std::string &from, const std::string &to) {
  if (from.empty()) return;
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// A table string with its placeholders filled in: %W the Windows directory, %w the same in lower case,
// %A the program's directory; then in the library's code page.
std::string Expand(const std::string &text) {
  std::string lower = windowsDir;
  for (char &c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::string s = text;
  ReplaceAll(s, "%W", windowsDir);
  ReplaceAll(s, "%w", lower);
  ReplaceAll(s, "%A", appDir);
  return Ansi(s);
}

// Text the library gave back, for printing: UTF-8, with the two host-dependent folders as placeholders.
std::string Shown(const std::string &ansi) {
  std::string s = Utf8(ansi);
  ReplaceAll(s, appDir.empty() ? std::string() : Utf8(appDir), "%A");
  ReplaceAll(s, windowsDir.empty() ? std::string() : Utf8(windowsDir), "%W");
  return s;
}

// s quoted, with '"' and the control characters escaped (bytes from 0x80 stay: the line is UTF-8).
std::string Quote(const std::string &s) {
  std::string out = "\"";
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"') {
      out += "\\\"";
    } else if (c < 0x20 || c == 0x7F) {
      static const char hex[] = "0123456789ABCDEF";
      if (c == '\r')
        out += "\\r";
      else if (c == '\n')
        out += "\\n";
      else if (c == '\t')
        out += "\\t";
      else
        out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
    } else {
      out += ch;
    }
  }
  return out + "\"";
}


long lines = 0;

void Line(const std::string &text) {
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
  ++lines;
}

// ---- the world ----

tavtest::Sandbox *sandbox = nullptr;
std::string hostD;  // the host folder of drive D:

[[noreturn]] void SetupFailed(const std::string &what) {
  std::fprintf(stderr, "differential_calls: cannot set up the world: %s\n", what.c_str());
  std::exit(2);
}

// Creates folder D:\`relative` (separators '/', the table's UTF-8).
void Folder(const std::string &relative) {
  sandbox->MakeDir("d/" + Ansi(relative));
  std::string name = "D:\\" + relative;
  ReplaceAll(name, "/", "\\");
  struct win::_stat st;
  if (win::_stat(Ansi(name).c_str(), &st) != 0 || !(st.st_mode & win::_S_IFDIR)) SetupFailed(name);
}

// Writes file `name` (a Windows name in the table's UTF-8) with `content`, through the runtime.
void File(const std::string &name, const std::string &content, bool readOnly = false) {
  const std::string ansi = Ansi(name);
  win::_chmod(ansi.c_str(), win::_S_IREAD | win::_S_IWRITE);
  const int fd = win::_open(ansi.c_str(), win::_O_WRONLY | win::_O_CREAT | win::_O_TRUNC | win::_O_BINARY,
                            win::_S_IREAD | win::_S_IWRITE);
  if (fd < 0) SetupFailed(name);
  if (!content.empty() && win::_write(fd, content.data(), static_cast<unsigned>(content.size())) !=
                              static_cast<int>(content.size()))
    SetupFailed(name);
  win::_close(fd);
  if (readOnly && win::_chmod(ansi.c_str(), win::_S_IREAD) != 0) SetupFailed(name);
}

// What a file holds, read at descriptor level ("<none>" when it cannot be opened).
std::string Content(const std::string &ansiName) {
  const int fd = win::_open(ansiName.c_str(), win::_O_RDONLY | win::_O_BINARY);
  if (fd < 0) return "<none>";
  std::string all;
  char block[4096];
  for (int n; (n = win::_read(fd, block, sizeof block)) > 0;) all.append(block, static_cast<std::size_t>(n));
  win::_close(fd);
  return all;
}

// A file's size and a hash of its bytes, for the large ones.
std::string Digest(const std::string &ansiName) {
  const std::string all = Content(ansiName);
  if (all == "<none>") return all;
  std::uint32_t hash = 2166136261u;
  for (char c : all) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  char text[64];
  std::snprintf(text, sizeof text, "%zu bytes, fnv %08x", all.size(), static_cast<unsigned>(hash));
  return text;
}

// The names in folder `dir` (a Windows name in the code page), sorted, "." and ".." left out; read with
// the platform's search, one "/" after each folder's name.
std::string Listing(const std::string &ansiDir) {
  std::vector<std::string> names;
  win::WIN32_FIND_DATAA data;
  win::HANDLE search = win::FindFirstFileA((ansiDir + "\\*").c_str(), &data);
  if (search == win::INVALID_HANDLE_VALUE) return "<no search>";
  do {
    const std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    names.push_back(Shown(name) + ((data.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) ? "/" : ""));
  } while (win::FindNextFileA(search, &data));
  win::FindClose(search);
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string &n : names) out += (out.empty() ? "" : " ") + n;
  return "[" + out + "]";
}

// The lines of a list file (CR LF ends each), sorted: the platform's search order is not defined.
std::string SortedLines(const std::string &ansiName) {
  const std::string all = Content(ansiName);
  if (all == "<none>") return all;
  std::vector<std::string> rows;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string row = all.substr(start, end - start);
    if (!row.empty() && row.back() == '\r') row.pop_back();
    rows.push_back(Shown(row));
    start = end + 1;
  }
  std::sort(rows.begin(), rows.end());
  std::string out;
  for (const std::string &r : rows) out += (out.empty() ? "" : " ") + Quote(r);
  return "[" + out + "]";
}

std::string Number(long long n) { return std::to_string(n); }

const std::string kText = "alpha\r\nbeta gamma\r\n\tdelta  epsilon\r\n\r\nlast";
std::string Big() {
  std::string big(130000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return big;
}

const char *const kProfile =
    "; a comment first\r\n"
    "[Main]\r\nName=SpoolPeek\r\nCount=42\r\nNegative= -17 \r\nHex=0x1F\r\nBig=99999999999\r\n"
    "Empty=\r\nQuoted=\"quoted text\"\r\n  Spaced Key  =  spaced value  \r\nNoEquals\r\n"
    "[ Padded ]\r\nk=padded\r\n"
    "[main]\r\nName=second\r\nExtra=only here\r\n"
    "[\xC3\x84pfel]\r\nSorte=Boskop\r\n"
    "[with]bracket]\r\nk=v\r\n"
    "[]\r\nnameless=1\r\n"
    "[Semi]\r\n;hidden=1\r\nvisible=2\r\n"
    "[Last]\r\nk=no line end";

void BuildWorld() {
  Folder("Data");
  Folder("Data/sub/deep");
  Folder("Data/\xC3\x84pfel");
  Folder("Data/dot.folder");
  Folder("cfg");
  Folder("work");
  Folder("lists");
  File("D:\\Data\\a.txt", kText);
  File("D:\\Data\\Mixed.TXT", "Mixed case\r\n");
  File("D:\\Data\\empty.txt", "");
  File("D:\\Data\\ctrlz.txt", "before\r\n\x1A" "after\r\n");
  File("D:\\Data\\long.txt", std::string(300, 'L') + "\r\nshort\r\n");
  File("D:\\Data\\name with blank.txt", "blank\n");
  File("D:\\Data\\x.y.z.txt", "xyz");
  File("D:\\Data\\noext", "noext");
  File("D:\\Data\\.dot", "dot");
  File("D:\\Data\\ro.txt", "read-only\r\n", true);
  File("D:\\Data\\big.bin", Big());
  File("D:\\Data\\\xC3\x84pfel\\\xC3\x96l.txt", "oil\r\n");
  File("D:\\Data\\\xC3\xA9t\xC3\xA9.txt", "summer\r\n");
  File("D:\\Data\\sub\\y.log", "y");
  File("D:\\Data\\sub\\deep\\x.log", "x");
  File("D:\\Data\\dot.folder\\in.txt", "in");
  File("D:\\cfg\\odd.ini", Ansi(kProfile));
  File("D:\\cfg\\.dot.ini", "[s]\r\nk=dotted\r\n");
  File("D:\\cfg\\\xC3\x84pfel.ini", "[s]\r\nk=apple\r\n");
  File("D:\\cfg\\ro.ini", "[s]\r\nk=ro\r\n", true);
}

// ---- the calls ----

// Folder spellings of D:\Data, each followed by a name.
const char *const kDirs[] = {
    "D:\\Data\\",      "d:\\dATA\\",         "D:\\Data.\\",        "D:\\Data \\",       "D:\\Data..\\",
    "\\\\.\\D:\\Data\\", "\\\\?\\D:\\Data\\", "D:\\Data\\sub\\..\\", "D:\\Data\\.\\",    "D:/Data/",
    "D:\\\\Data\\\\",  "D:Data\\",           "D:\\None\\..\\Data\\",  "//?/D:/Data/",
};

const char *const kLeaves[] = {
    "a.txt", "A.TXT", "a.txt.", "a.txt ", "a.txt. .", "a.txt..", "a.txt\\", "a.txt\\.", "Mixed.txt",
    "mixed.TXT.", "empty.txt", "ctrlz.txt", "long.txt", "name with blank.txt", "name with blank.txt  ",
    "x.y.z.txt", "noext", ".dot", "ro.txt", "\xC3\x84pfel", "\xC3\xA4PFEL", "\xC3\x84pfel\\\xC3\x96l.txt",
    "\xC3\xA4PFEL\\\xC3\xB6L.TXT", "\xC3\x89T\xC3\x89.TXT", "sub", "sub\\", "sub.", "sub\\deep\\x.log",
    "dot.folder", "dot.folder\\in.txt", "missing.txt", "missing\\", "nul", "NUL.txt", "con", "Con.ini",
    "COM1", "lpt9.ini", "aux.", "prn.txt.", "a<b", "a>b", "a|b", "a\"b", "a:b", "a\x01" "b", "a*.txt",
    "a?.txt", "",
};

void PathStrings(const std::string &label, const std::string &name) {
  {
    PathBuffer b(name);
    ChangeExtension(b.bytes, "log");
    Line("ChangeExtension(" + label + ", \"log\")\t-> " + Quote(Shown(b.str())));
  }
  {
    PathBuffer b(name);
    ClearExtension(b.bytes);
    Line("ClearExtension(" + label + ")\t-> " + Quote(Shown(b.str())));
  }
  {
    PathBuffer out;
    CutFileName(name.c_str(), out.bytes);
    Line("CutFileName(" + label + ")\t-> " + Quote(Shown(out.str())));
  }
  {
    PathBuffer b(name);
    ClearFileName(b.bytes);
    Line("ClearFileName(" + label + ")\t-> " + Quote(Shown(b.str())));
  }
}

void NameCalls(const std::string &label, const std::string &name) {
  Line("CheckFileExist(" + label + ")\t= " + Number(CheckFileExist(name.c_str())));
  {
    PathBuffer b(name);
    std::uint32_t length = 0xDEADBEEF;
    const int result = GetFileLenght(b.bytes, &length);
    Line("GetFileLenght(" + label + ")\t= " + Number(result) + " length " + Number(length) +
         (b.str() != name ? " path " + Quote(Shown(b.str())) : ""));
  }
  Line("GetFileSize(" + label + ")\t= " + Number(GetFileSize(name.c_str())));
  {
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    const std::uint32_t n = ReadTextFileInBuffer(name.c_str(), buffer, sizeof buffer);
    Line("ReadTextFileInBuffer(" + label + ", 64)\t= " + Number(n) + " " +
         Quote(std::string(buffer, std::min<std::size_t>(n, sizeof buffer))));
  }
  {
    SetPath("D:\\");
    SetPath("C:\\");
    SetPath(name.c_str());
    PathBuffer current;
    GetCurrentPath(current.bytes);
    Line("SetPath(" + label + ")\tcurrent " + Quote(Shown(current.str())));
  }
  if (std::FILE *stream = win::fopen(name.c_str(), "r")) {
    std::string read;
    PathBuffer line;
    for (int i = 0; i < 3; ++i) {
      const int result = GetStringFromFile(stream, line.bytes);
      read += " " + Number(result) + (result == 0 ? " " + Quote(Shown(line.str())) : "");
    }
    Line("GetStringFromFile(" + label + ") x3\t=" + read);
    win::rewind(stream);
    const int seek = StrSeek(stream, 3);
    char entry[kPath] = "";
    const int scanned = win::fscanf(stream, "%255s", entry);
    Line("StrSeek(" + label + ", 3)\t= " + Number(seek) + " next " +
         (scanned == 1 ? Quote(Shown(entry)) : "<none>"));
    win::fclose(stream);
  } else {
    Line("GetStringFromFile(" + label + ") x3\t= fopen fails");
    Line("StrSeek(" + label + ", 3)\t= fopen fails");
  }
}

void Names() {
  for (const char *dir : kDirs) {
    for (const char *leaf : kLeaves) {
      const std::string table = std::string(dir) + leaf;
      const std::string label = Quote(table);
      const std::string name = Expand(table);
      PathStrings(label, name);
      NameCalls(label, name);
    }
  }
  // Names without a folder, read in the current directory D:\Data.
  for (const char *leaf : kLeaves) {
    const std::string label = Quote(std::string("(in D:\\Data) ") + leaf);
    SetPath("D:\\Data");
    const std::string name = Expand(leaf);
    Line("CheckFileExist(" + label + ")\t= " + Number(CheckFileExist(name.c_str())));
    Line("GetFileSize(" + label + ")\t= " + Number(GetFileSize(name.c_str())));
  }
}

void Locations() {
  const char *const rows[] = {
      "%W\\win.ini", "%W\\system32\\drivers\\x.sys", "%W\\system\\a.dll", "%W\\systemx\\a.dll",
      "%W\\System32\\a.dll", "%W\\system32", "%W", "%W\\", "%W2\\a.ini", "%w\\win.ini", "D:\\%W\\x.ini",
      "win.ini", "", "D:\\Data\\a.txt",
  };
  for (const char *row : rows) {
    const std::string name = Expand(row);
    Line("IsWinPath(" + Quote(row) + ")\t= " + Number(IsWinPath(name.c_str())) + ", IsSysPath = " +
         Number(IsSysPath(name.c_str())));
  }
  const char *const apps[] = {"%A", "%A\\", "%A\\x.exe", "%A.", "D:\\Data", "", "Z:"};
  for (const char *row : apps)
    Line("IsAppPath(" + Quote(row) + ")\t= " + Number(IsAppPath(Expand(row).c_str())));
  PathBuffer module;
  const bool got = GetModuleName(module.bytes);
  std::string moduleName = module.str();
  if (moduleName.size() > 4 && win::lstrcmpiA(moduleName.c_str() + moduleName.size() - 4, ".exe") == 0)
    moduleName.resize(moduleName.size() - 4);
  Line("GetModuleName()\t= " + Number(got) + " " + Quote(Shown(moduleName)) + " (extension left out)");
  PathBuffer system;
  const std::uint32_t systemLength = GetWinSysPath(system.bytes);
  Line("GetWinSysPath()\t= " + Number(systemLength) + " " + Quote(Shown(system.str())));

  // The current directory as SetPath leaves it, for folder spellings of its own.
  const char *const folders[] = {
      "D:\\",           "d:\\",          "D:",           "D:\\Data",   "d:\\data",         "D:\\DATA\\",
      "D:\\Data\\sub",  "D:\\Data\\sub\\deep\\..", "D:\\Data\\\xC3\xA4PFEL", "D:\\Data.",  "D:\\Data ",
      "D:\\Data\\sub.", "\\\\.\\D:\\Data", "\\\\?\\D:\\Data", "D:\\Data\\a.txt", "D:\\None", "E:\\", "Data",
      "sub",            "..",            "C:",           "d:data",     "",
  };
  for (const char *start : {"C:\\", "D:\\Data"}) {
    for (const char *folder : folders) {
      SetPath("D:\\");
      SetPath(start);
      SetPath(Expand(folder).c_str());
      PathBuffer current;
      GetCurrentPath(current.bytes);
      Line("SetPath(" + Quote(start) + " then " + Quote(folder) + ")\tcurrent " + Quote(Shown(current.str())));
    }
  }
  // Each drive's own current directory, when the program comes back to the drive.
  SetPath("D:\\Data\\sub");
  SetPath("C:\\");
  SetPath("D:");
  PathBuffer back;
  GetCurrentPath(back.bytes);
  Line("SetPath(\"D:\\Data\\sub\" then \"C:\\\" then \"D:\")\tcurrent " + Quote(Shown(back.str())));
}

void Numbers() {
  const int pairs[][2] = {{100, 29}, {100, 0},   {0, 5},           {3, 1},         {3, 2},  {-7, 3},
                          {7, -3},   {1, 1},     {2147483647, 1},  {1, 2147483647}, {1, -2147483647},
                          {-1, 2147483647}, {1000000, 999999}, {7, 7}, {-2147483647 - 1, -1}};
  for (const auto &pair : pairs)
    Line("CalcPercent(" + Number(pair[0]) + ", " + Number(pair[1]) + ")\t= " + Number(CalcPercent(pair[0], pair[1])));
  // Only names that choose no form: the stamp stays as it was and no clock is read for the output.
  for (const char *format : {"", "x", "dmyx", "ymd", "d", "m", "dmy ", " y", "yy"}) {
    char stamp[16] = "untouched";
    GetTimeStamp(stamp, format);
    Line("GetTimeStamp(" + Quote(format) + ")\t-> " + Quote(stamp));
  }
  for (std::uint32_t code : {0u, 2u, 3u, 5u, 6u, 8u, 32u, 80u, 87u, 112u, 123u, 183u, 0x7FFFFFFFu}) {
    const char *text = GetErrorText(code);
    Line("GetErrorText(" + Number(code) + ")\t= " + (text ? Quote(text) : "null"));
  }
}

int listCount = 0;

void Lists() {
  // The last two keep their final blank once the search's separator follows them, as every folder of a
  // name does: they name no folder there, and nothing is found in them.
  const char *const dirs[] = {"D:\\Data",     "d:\\data\\", "D:\\Data.",          "\\\\.\\D:\\Data",
                              "D:\\Data\\\xC3\xA4pfel", "D:\\None", "D:\\Data\\a.txt", "D:\\Data ",
                              "D:\\Data\\. "};
  const char *const patterns[] = {"*",      "*.*",   "*.txt", "*.TXT",    "A*",       "?.txt", "a.txt",
                                  "*.",     "*x*",   "\xC3\xA4*", "\xC3\xA9*.TXT", "x.y.*", "*.txt.", "<",
                                  "*.log",  ".*",    "",      "noext.*",  "Mixed.txt"};
  for (const char *dir : dirs) {
    for (const char *pattern : patterns) {
      // The list exists (empty): the counters that AddFilesToList leaves behind have it opened for appending.
      const std::string list = "D:\\lists\\f" + Number(++listCount) + ".lst";
      File(list, "");
      const int result = AddFilesToList(Expand(dir).c_str(), list.c_str(), Expand(pattern).c_str());
      Line("AddFilesToList(" + Quote(dir) + ", " + Quote(pattern) + ")\t= " + Number(result) + " " +
           SortedLines(list));
    }
    const std::string list = "D:\\lists\\d" + Number(++listCount) + ".lst";
    File(list, "");
    const int result = AddDirsToList(Expand(dir).c_str(), list.c_str());
    Line("AddDirsToList(" + Quote(dir) + ")\t= " + Number(result) + " " + SortedLines(list));
  }
  const char *const roots[] = {"D:\\Data", "d:\\data\\", "D:\\Data\\sub", "D:\\Data\\\xC3\x84pfel", "D:\\None",
                               "D:\\Data."};
  for (const char *root : roots) {
    for (const char *pattern : {"*", "*.log", "*.TXT", "x*"}) {
      const std::string lists = "D:\\lists\\t" + Number(++listCount);
      Folder("lists/t" + Number(listCount));
      File(lists + "\\dirs.inf", "");
      File(lists + "\\files.inf", "");
      PathBuffer buffer(Expand(root));
      const int result = GetDirTree(buffer.bytes, lists.c_str(), pattern);
      Line("GetDirTree(" + Quote(root) + ", " + Quote(pattern) + ")\t= " + Number(result) + " dirs " +
           SortedLines(lists + "\\dirs.inf") + " files " + SortedLines(lists + "\\files.inf"));
    }
  }
}

int copyCount = 0;

// A fresh folder D:\work\N holding the deletion fixture; its Windows name.
std::string FreshFolder() {
  const std::string relative = "work/c" + Number(++copyCount);
  Folder(relative);
  const std::string dir = "D:\\work\\c" + Number(copyCount);
  for (const char *name : {"a.txt", "b.TXT", "A.LOG", "c.dat", "noext", "x y.txt", "\xC3\x84" "b.txt", "z.txt.bak"})
    File(dir + "\\" + name, name);
  File(dir + "\\ro.txt", "ro", true);
  Folder(relative + "/sub.txt");
  return dir;
}

void Maintenance() {
  for (const char *pattern : {"*.txt", "*.TXT", "*", "*.*", "a.txt", "A.*", "?.txt", "*.", "\xC3\xA4*",
                              "a.txt.", "nul", "<", "sub.txt", "*.bak", ""}) {
    for (const char *spelling : {"", "\\"}) {
      const std::string dir = FreshFolder();  // each spelling meets the whole fixture
      PathBuffer buffer(dir + spelling);
      const int result = DeleteFiles(buffer.bytes, Ansi(pattern).c_str());
      Line("DeleteFiles(\"D:\\work\\cN" + std::string(spelling) + "\", " + Quote(pattern) + ")\t= " +
           Number(result) + " buffer " + Quote(Shown(buffer.str()).substr(dir.size())) + " left " +
           Listing(dir));
    }
  }
  for (const char *leaf : {"ro.txt", "RO.TXT", "ro.txt.", "ro.txt ", "a.txt", "missing", "sub.txt", "nul",
                           "ro.txt\\", "a<b"}) {
    const std::string dir = FreshFolder();
    const std::string name = dir + "\\" + Ansi(leaf);
    const int result = ResetFileAttr(name.c_str());
    struct win::_stat st;
    const int stat = win::_stat((dir + "\\ro.txt").c_str(), &st);
    Line("ResetFileAttr(\"D:\\work\\cN\\" + std::string(leaf) + "\")\t= " + Number(result) + ", ro.txt now " +
         (stat != 0 ? "missing" : (st.st_mode & win::_S_IWRITE) ? "writable" : "read-only"));
  }
  const char *const sources[] = {"D:\\Data\\a.txt", "d:\\data\\A.TXT.", "D:\\Data\\empty.txt", "D:\\Data\\big.bin",
                                 "D:\\Data\\missing", "D:\\Data\\sub", "nul", "D:\\Data\\a.txt\\",
                                 "\\\\.\\D:\\Data\\a.txt", "D:\\Data\\\xC3\xA4pfel\\\xC3\xB6l.txt"};
  const char *const destinations[] = {"dst.txt", "DST.TXT ", "dst.txt.", "missing", "NUL", "ro.txt", "sub.txt",
                                      "dst.txt\\"};
  for (const char *source : sources) {
    for (const char *destination : destinations) {
      const std::string dir = FreshFolder();
      File(dir + "\\dst.txt", "dst\r\n");
      const int result = AddFileToFile(Expand(source).c_str(), (dir + "\\" + Ansi(destination)).c_str());
      Line("AddFileToFile(" + Quote(source) + ", \"D:\\work\\cN\\" + destination + "\")\t= " + Number(result) +
           ", dst.txt " + Digest(dir + "\\dst.txt") + ", ro.txt " + Quote(Content(dir + "\\ro.txt")));
    }
  }
  const std::uint32_t offsets[] = {0, 1, 59999, 60000, 70000, 129999, 130000, 0x7FFFFFFF, 0x80000000u};
  Folder("work/cut");
  for (const char *source : {"D:\\Data\\big.bin", "D:\\Data\\a.txt", "D:\\Data\\missing", "D:\\Data\\big.bin."}) {
    for (std::uint32_t from : offsets) {
      for (std::uint32_t to : {0u, 10u, 200000u, 0x80000000u}) {
        const std::string dir = "D:\\work\\cut";
        File(dir + "\\dst.bin", "destination");
        const int result = CutBlockFromFileToFile(Expand(source).c_str(), from, (dir + "\\dst.bin").c_str(), to, 0);
        Line("CutBlockFromFileToFile(" + Quote(source) + ", " + Number(from) + ", dst.bin, " + Number(to) +
             ")\t= " + Number(result) + ", dst.bin " + Digest(dir + "\\dst.bin"));
      }
    }
  }
}

void Profiles() {
  const char *const files[] = {"D:\\cfg\\odd.ini", "d:\\CFG\\ODD.INI", "D:\\cfg\\odd.ini.", "D:\\cfg.\\odd.ini ",
                               "\\\\.\\D:\\cfg\\odd.ini", "D:\\cfg\\missing.ini", "D:\\cfg\\.dot.ini",
                               "D:\\cfg\\\xC3\xA4PFEL.INI", "D:\\cfg\\nul.ini", "D:\\cfg\\odd.ini\\",
                               "D:\\cfg\\a<b.ini", "odd.ini", "D:odd.ini", ""};
  const char *const keys[][2] = {
      {"Main", "Name"},       {"MAIN", "name"},      {"main", "Extra"},      {"Main", "Extra"},
      {"Main", "Count"},      {"Main", "Negative"},  {"Main", "Hex"},        {"Main", "Big"},
      {"Main", "Empty"},      {"Main", "Quoted"},    {"Main", "Spaced Key"}, {"Main", "  Spaced Key  "},
      {"Main", "NoEquals"},   {"Padded", "k"},       {" Padded ", "k"},      {"\xC3\xA4PFEL", "sorte"},
      {"with]bracket", "k"},  {"with", "k"},         {"", "nameless"},       {"Semi", ";hidden"},
      {"Semi", "visible"},    {"Last", "k"},         {"s", "k"},             {"None", "k"},
      {"Main", "None"},
  };
  for (const char *file : files) {
    for (const auto &key : keys) {
      PathBuffer name(Expand(file));
      char value[kPath];
      std::memset(value, '#', sizeof value);
      std::strcpy(value, "untouched");
      const int result =
          GetUserProfile(Ansi(key[0]).c_str(), Ansi(key[1]).c_str(), value, "default", name.bytes);
      PathBuffer intName(Expand(file));
      const int number = GetIntFromProfile(Ansi(key[0]).c_str(), Ansi(key[1]).c_str(), -1, intName.bytes);
      Line("GetUserProfile(" + Quote(key[0]) + ", " + Quote(key[1]) + ", " + Quote(file) + ")\t= " +
           Number(result) + " " + Quote(Shown(value)) + " file " + Quote(Shown(name.str())) +
           ", GetIntFromProfile = " + Number(number));
    }
  }
  // Writes, each followed by the file as it then is.
  struct Write {
    const char *section, *key, *value;
  };
  const Write writes[] = {
      {"Main", "Name", "changed"},  {"MAIN", "NAME", "again"},  {"Main", "New", "new value"},
      {"New Section", "k", "v"},    {"Main", "Count", nullptr}, {"main", nullptr, nullptr},
      {"Padded", "k", " blanks "},  {"\xC3\x84pfel", "Sorte", "Elstar"}, {"Main", "Empty", ""},
      {"with]bracket", "k", "w"},   {"Semi", ";hidden", "3"},   {"Last", "k", "now with an end"},
      {"Main", "line\nbreak", "x"}, {"Main", "k", "line\nbreak"},
  };
  for (const char *file : {"D:\\cfg\\work.ini", "d:\\cfg\\WORK.INI.", "D:\\cfg\\.dot.ini", "D:\\cfg\\ro.ini",
                           "D:\\cfg\\nul.ini", "D:\\cfg\\new\\x.ini", "D:\\cfg\\created.ini"}) {
    File("D:\\cfg\\work.ini", Ansi(kProfile));
    for (const Write &w : writes) {
      PathBuffer name(Expand(file));
      const int result = WriteUserProfile(Ansi(w.section).c_str(), w.key ? Ansi(w.key).c_str() : nullptr,
                                          w.value ? Ansi(w.value).c_str() : nullptr, name.bytes);
      Line("WriteUserProfile(" + Quote(w.section) + ", " + (w.key ? Quote(w.key) : "null") + ", " +
           (w.value ? Quote(w.value) : "null") + ", " + Quote(file) + ")\t= " + Number(result) + " file " +
           Quote(Shown(name.str())));
    }
    for (int value : {0, -5, 2147483647, -2147483647 - 1}) {
      PathBuffer name(Expand(file));
      const int result = WriteIntToProfile("Numbers", "int", value, name.bytes);
      PathBuffer longName(Expand(file));
      const int longResult = WriteLongToProfile("Numbers", "long", value, longName.bytes);
      PathBuffer readName(Expand(file));
      const int read = GetIntFromProfile("Numbers", "int", 7, readName.bytes);
      PathBuffer readLongName(Expand(file));
      const std::int32_t readLong = GetLongFromProfile("Numbers", "long", 7, readLongName.bytes);
      Line("WriteIntToProfile/WriteLongToProfile(" + Number(value) + ", " + Quote(file) + ")\t= " +
           Number(result) + "/" + Number(longResult) + ", read back " + Number(read) + "/" + Number(readLong));
    }
    Line("file " + Quote(file) + "\tholds " + Quote(Shown(Content(Expand(file)))));
  }
  File("D:\\cfg\\.dot.ini", "[s]\r\nk=dotted\r\n");
}

}  // namespace

int main() {
  tavtest::Sandbox box;
  sandbox = &box;
  hostD = box.MakeDir("d");
  box.MapDrive('d', hostD);
  PathBuffer windows;
  if (GetWinPath(windows.bytes) == 0) SetupFailed("no Windows directory");
  windowsDir = windows.str();
  PathBuffer app;
  if (GetAppPath(app.bytes) != 0) SetupFailed("no program directory");
  appDir = app.str();
  BuildWorld();

  Names();
  Locations();
  Numbers();
  Lists();
  Maintenance();
  Profiles();
  SetPath("C:\\");
  std::fprintf(stderr, "differential_calls: %ld lines\n", lines);
  return 0;
}
