// libcups, loaded when the first printer is asked for rather than when a program starts: a program that
// never prints does not pay for the library and its own dependencies (TLS, Kerberos, DNS-SD). Every
// function the CUPS backend calls is reached as cups::NAME once Load() has succeeded.
#ifndef PLATFORM_POSIX_CUPS_LIBRARY_H
#define PLATFORM_POSIX_CUPS_LIBRARY_H

#include <cups/cups.h>
#include <cups/http.h>
#include <cups/ipp.h>

#include <cstddef>
#include <memory>
#include <string>

// The libcups functions the backend calls.
#define TAV_CUPS_FUNCTIONS(X) \
  X(cupsDoRequest)            \
  X(cupsEncryption)           \
  X(cupsFreeDests)            \
  X(cupsGetDest)              \
  X(cupsGetDests2)            \
  X(cupsLastError)            \
  X(cupsServer)               \
  X(cupsSetDests2)            \
  X(cupsSetPasswordCB2)       \
  X(cupsUser)                 \
  X(httpAddrFreeList)         \
  X(httpAddrGetList)          \
  X(httpAssembleURI)          \
  X(httpClearFields)          \
  X(httpClose)                \
  X(httpConnect2)             \
  X(httpError)                \
  X(httpFlush)                \
  X(httpFlushWrite)           \
  X(httpGetFd)                \
  X(httpInitialize)           \
  X(httpIsEncrypted)          \
  X(httpPost)                 \
  X(httpRead2)                \
  X(httpSeparateURI)          \
  X(httpSetField)             \
  X(httpSetLength)            \
  X(httpSetTimeout)           \
  X(httpUpdate)               \
  X(ippAddString)             \
  X(ippAddStrings)            \
  X(ippDelete)                \
  X(ippFindAttribute)         \
  X(ippGetBoolean)            \
  X(ippGetCount)              \
  X(ippGetInteger)            \
  X(ippGetResolution)         \
  X(ippGetStatusCode)         \
  X(ippGetString)             \
  X(ippLength)                \
  X(ippNew)                   \
  X(ippNewRequest)            \
  X(ippPort)                  \
  X(ippReadIO)                \
  X(ippWrite)

namespace win::posix::cups {

// The largest URI libcups makes or takes apart, with its NUL.
constexpr std::size_t kUriSize = HTTP_MAX_URI;

#define TAV_CUPS_DECLARE(name) extern decltype(&::name) name;
TAV_CUPS_FUNCTIONS(TAV_CUPS_DECLARE)
#undef TAV_CUPS_DECLARE

// Loads libcups and finds every function. False when it cannot be loaded or lacks a function: then no
// scheduler can be reached, and the next call tries again. Once loaded, the library stays loaded for the
// life of the process. Safe to call from any thread.
bool Load();

struct HttpClose {
  void operator()(http_t *http) const { httpClose(http); }
};
// A connection to a scheduler, closed when released.
using Connection = std::unique_ptr<http_t, HttpClose>;

struct IppDelete {
  void operator()(ipp_t *ipp) const { ippDelete(ipp); }
};
// An IPP message, freed when released.
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// Decodes `bytes`, an IPP message as it arrives in an HTTP body; the end of the bytes is the end of the
// message. Null when they are no whole IPP message.
Ipp DecodeIpp(const std::string &bytes);

}  // namespace win::posix::cups

#endif  // PLATFORM_POSIX_CUPS_LIBRARY_H
