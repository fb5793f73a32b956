// The default spooler backend: printers are queues of a CUPS scheduler, reached over IPP with libcups
// (spooler/cups/library.h), through the transport of spooler/cups/transport.h; answers become descriptions in
// spooler/cups/description.cpp. Every open asks the scheduler afresh, and so does every read but one: the open's
// answer serves a read of the handle that comes right after it. Besides that answer, held by its handle
// only, only the connection to a scheduler is kept for the next request in the process.
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "text/case_fold.h"
#include "spooler/cups/description.h"
#include "spooler/cups/library.h"
#include "spooler/cups/status.h"
#include "spooler/cups/transport.h"
#include "platform/posix/errors.h"
#include "core/layer.h"
#include "spooler/backend.h"

namespace win::posix {
namespace {

using cups::Ipp;
using cups::Target;

// The open's answer serves the handle's first read only when that read comes within this time of it.
constexpr auto kOpenAnswerFreshFor = std::chrono::seconds(1);

// Get-Printer-Attributes on the queue `uri` for the attributes the description is made of.
ipp_t *DescriptionRequest(const char *uri) {
  ipp_t *request = cups::PrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, uri);
  cups::ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(cups::kDescriptionAttributeCount), nullptr, cups::kDescriptionAttributes);
  return request;
}

// Asks the target's scheduler about its queue: one Get-Printer-Attributes on the queue itself, never a
// destination lookup, which browses the network on a miss and may answer with another printer. Returns
// 0 and the answer, which describes the queue asked about, or a last-error code.
DWORD AskQueue(const Target &t, const char *uri, Ipp *answer) {
  DWORD code = cups::Exchange(t, [uri] { return DescriptionRequest(uri); }, "/", true, answer);
  if (code != ERROR_SUCCESS) return code;
  // The scheduler answers for the queue asked about, or not at all.
  if (!cups::Text(answer->get(), "printer-name")) return ERROR_INVALID_DATA;
  return ERROR_SUCCESS;
}

class CupsPrinter final : public BackendPrinter {
 public:
  CupsPrinter(Target target, const char *uri, Ipp opened)
      : target_(std::move(target)), uri_(uri), opened_(std::move(opened)), openedAt_(Clock::now()) {}

  DWORD Describe(PrinterDescription *out) override {
    Ipp answer = TakeOpenAnswer();
    if (!answer) {
      if (DWORD code = AskQueue(target_, uri_.c_str(), &answer); code != ERROR_SUCCESS) return code;
    }
    return cups::DescriptionOf(answer.get(), target_.server, out);
  }

  DWORD Control(DWORD command) override {
    TakeOpenAnswer();  // a read after a command asks again
    ipp_op_t op;
    switch (command) {
      case PRINTER_CONTROL_PAUSE:
        op = IPP_OP_PAUSE_PRINTER;
        break;
      case PRINTER_CONTROL_RESUME:
        op = IPP_OP_RESUME_PRINTER;
        break;
      case PRINTER_CONTROL_PURGE:
        op = IPP_OP_PURGE_JOBS;
        break;
      default:
        return ERROR_INVALID_PARAMETER;
    }
    // Pause-Printer, Resume-Printer or Purge-Jobs on the queue, at the scheduler's administrative resource.
    Ipp answer;
    return cups::Exchange(
        target_, [&] { return cups::PrinterRequest(op, uri_.c_str()); }, "/admin/", false, &answer);
  }

 private:
  using Clock = std::chrono::steady_clock;

  // The open's answer, when this is the handle's first call and it comes right after the open; null
  // otherwise. Every later call finds none.
  Ipp TakeOpenAnswer() {
    std::lock_guard<std::mutex> guard(lock_);
    Ipp answer = std::move(opened_);
    if (answer && Clock::now() - openedAt_ > kOpenAnswerFreshFor) answer.reset();
    return answer;
  }

  Target target_;
  std::string uri_;
  std::mutex lock_;
  Ipp opened_;
  Clock::time_point openedAt_;
};

// True when the target's scheduler is the one libcups picks for a local name, so that its queues are
// the destinations of the user's lpoptions file. Names are compared as given, without resolving them.
bool IsDefaultScheduler(const Target &t) {
  return t.port == cups::ippPort() && SameIgnoringCase(cups::cupsServer(), t.host);
}

// Makes queue `queue` of the target's scheduler the user's default destination as lpoptions -d does:
// the destinations libcups lists (the scheduler's queues with the user's saved options and instances)
// are written back with that one as the default, so every saved option and instance is kept. The file
// is the user's lpoptions file, wherever libcups keeps it (~/.cups/lpoptions).
DWORD MakeDefaultDestination(const Target &t, const std::string &queue) {
  return cups::WithConnection(t, [&queue](http_t *http) -> cups::ConnectionUse {
    cups_dest_t *dests = nullptr;
    const int count = cups::cupsGetDests2(http, &dests);
    const std::unique_ptr<cups_dest_t, std::function<void(cups_dest_t *)>> owned(
        dests, [count](cups_dest_t *d) { cups::cupsFreeDests(count, d); });
    if (count == 0 && cups::cupsLastError() >= IPP_STATUS_REDIRECTION_OTHER_SITE)
      return {ErrorFromIppStatus(cups::cupsLastError()), cups::ConnectionUse::kBroken};
    cups_dest_t *chosen = cups::cupsGetDest(queue.c_str(), nullptr, count, dests);
    if (!chosen) return {ERROR_INVALID_PRINTER_NAME, cups::ConnectionUse::kKeep};
    for (int i = 0; i < count; ++i) dests[i].is_default = 0;
    chosen->is_default = 1;
    errno = 0;
    const int written = cups::cupsSetDests2(http, count, dests);
    const int error = errno;
    if (written != 0) {
      if (cups::cupsLastError() >= IPP_STATUS_REDIRECTION_OTHER_SITE)
        return {ErrorFromIppStatus(cups::cupsLastError()), cups::ConnectionUse::kClose};
      return {error != 0 ? ErrorFromErrno(error) : ERROR_WRITE_FAULT, cups::ConnectionUse::kClose};
    }
    return {ERROR_SUCCESS, cups::ConnectionUse::kKeep};
  });
}

// Resolves a printer name and asks its scheduler about the queue (AskQueue): 0 with the target, the
// queue's printer-uri and the answer, or the last-error code of the name or of the answer.
DWORD ResolveAndAsk(const std::string &name, Target *target, char (&uri)[cups::kUriSize], Ipp *answer) {
  const DWORD code = cups::Resolve(name, target, uri);
  return code != ERROR_SUCCESS ? code : AskQueue(*target, uri, answer);
}

class CupsSpooler final : public SpoolerBackend {
 public:
  DWORD Open(const std::string &name, ACCESS_MASK, std::unique_ptr<BackendPrinter> *out) override {
    // The rights the access asks for are the scheduler's to judge, operation by operation: a refused
    // command fails with ERROR_ACCESS_DENIED when it is sent.
    Target target;
    char uri[cups::kUriSize];
    Ipp answer;
    if (const DWORD code = ResolveAndAsk(name, &target, uri, &answer); code != ERROR_SUCCESS) return code;
    *out = std::make_unique<CupsPrinter>(std::move(target), uri, std::move(answer));
    return ERROR_SUCCESS;
  }

  // A network printer that answers is recorded as the user's connection; a local queue needs none and
  // only has to exist.
  DWORD AddConnection(const std::string &name) override {
    Target target;
    char uri[cups::kUriSize];
    Ipp answer;
    const DWORD code = ResolveAndAsk(name, &target, uri, &answer);
    if (code != ERROR_SUCCESS || target.server.empty()) return code;
    return RecordPrinterConnection(name);
  }

  // Only a queue of the scheduler libcups picks can be the user's default destination: a local name, or
  // \\SERVER\PRINTER where SERVER is that scheduler. Any other printer, and a name no queue of it has
  // (also while it does not answer), stays the default of the user's Windows settings alone.
  DWORD SetUserDefault(const std::string &name) override {
    Target target;
    char uri[cups::kUriSize];
    if (cups::Resolve(name, &target, uri) != ERROR_SUCCESS) return ERROR_SUCCESS;
    if (!target.server.empty() && !IsDefaultScheduler(target)) return ERROR_SUCCESS;
    const DWORD code = MakeDefaultDestination(target, target.queue);
    return code == ERROR_INVALID_PRINTER_NAME || code == RPC_S_SERVER_UNAVAILABLE ? ERROR_SUCCESS : code;
  }
};

}  // namespace

SpoolerBackend &DefaultSpoolerBackend() {
  static CupsSpooler *spooler = new CupsSpooler;  // never destroyed: handles may outlive static teardown
  return *spooler;
}

}  // namespace win::posix
