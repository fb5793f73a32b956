// libcups, loaded on first use (spooler/cups/library.h).
#include "spooler/cups/library.h"

#include <dlfcn.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace win::posix::cups {

#define TAV_CUPS_DEFINE(name) decltype(&::name) name = nullptr;
TAV_CUPS_FUNCTIONS(TAV_CUPS_DEFINE)
#undef TAV_CUPS_DEFINE

namespace {

// The library's file name with its interface version: libcups 2 of any release.
constexpr const char *kLibrary = "libcups.so.2";

// Hands bytes held in memory to ippReadIO; the end of the data reads as the end of the message.
struct MemoryReader {
  const std::string *data;
  std::size_t offset;

  static ssize_t Read(void *context, ipp_uchar_t *buffer, std::size_t bytes) {
    auto *self = static_cast<MemoryReader *>(context);
    const std::size_t n = std::min(bytes, self->data->size() - self->offset);
    std::memcpy(buffer, self->data->data() + self->offset, n);
    self->offset += n;
    return static_cast<ssize_t>(n);
  }
};

}  // namespace

bool Load() {
  static std::mutex lock;
  static std::atomic<bool> loaded{false};
  if (loaded.load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> guard(lock);
  if (loaded.load(std::memory_order_relaxed)) return true;
  // Bound lazily: the library's dependencies have many symbols the backend never reaches, and each
  // function it does call is checked here.
  void *library = dlopen(kLibrary, RTLD_LAZY | RTLD_LOCAL);
  // A load that failed is tried again at the next call: the reason (no free descriptor, for
  // instance) may have passed.
  if (!library) return false;
  bool all = true;
#define TAV_CUPS_FIND(name)                                       \
  name = reinterpret_cast<decltype(name)>(dlsym(library, #name)); \
  all = all && name != nullptr;
  TAV_CUPS_FUNCTIONS(TAV_CUPS_FIND)
#undef TAV_CUPS_FIND
  if (all) {
    // libcups ignores SIGPIPE for the whole process the first time it sets up its network part, on hosts
    // where a socket cannot be spared the signal by itself. It is set up here, and the program's own
    // disposition of the signal put back at once: the transport spares the layer's writes the signal on
    // the thread that makes them, and the program keeps what it chose. (A program that uses libcups
    // itself and set it up before has had the change from libcups already; nothing changes then.)
    struct sigaction own;
    const bool saved = sigaction(SIGPIPE, nullptr, &own) == 0;
    httpInitialize();
    if (saved) (void)sigaction(SIGPIPE, &own, nullptr);
  }
  // A library that lacks a function stays loaded (dlclose would not unload what libcups' own
  // dependencies hold) but is never used; a later call finds it again and fails the same way.
  loaded.store(all, std::memory_order_release);
  return all;
}

Ipp DecodeIpp(const std::string &bytes) {
  MemoryReader reader{&bytes, 0};
  Ipp message(ippNew());
  if (ippReadIO(&reader, MemoryReader::Read, 1, nullptr, message.get()) != IPP_STATE_DATA) return nullptr;
  return message;
}

}  // namespace win::posix::cups
