// check_printer: the monitoring plugin. It reads each queue's level-2 description the way the library does
// (open without an access request, read, close, each call judged by the last-error code read right after it)
// and turns the status word and the job count into a plugin state; one run checks one printer, or several
// queues of one print server, and answers with one line and the worst state.
#include "check_printer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"

#ifndef CHECK_PRINTER_VERSION
#error "the build defines CHECK_PRINTER_VERSION, the project's version"
#endif

namespace {

using win::DWORD;

// The plugin states and their exit codes.
enum State { kOk = 0, kWarning = 1, kCritical = 2, kUnknown = 3 };

constexpr const char *kStateNames[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

// How bad a state is, for the worst of several: CRITICAL, then UNKNOWN, then WARNING, then OK.
int Severity(State s) {
  constexpr int kSeverity[] = {0, 1, 3, 2};
  return kSeverity[s];
}

State Worse(State a, State b) { return Severity(b) > Severity(a) ? b : a; }

// The time limit: the first request to a scheduler may take the library's connect limit and then its answer
// limit (5 s each), so a limit below their sum plus a second would report a slow server as no answer at all.
constexpr int kDefaultTimeoutSeconds = 15;
constexpr int kMinimumTimeoutSeconds = 11;

// The level-2 description is read into a buffer of the library's size first; a larger description is read
// again into a buffer of the size the spooler asked for, since the queue exists and answered.
constexpr std::size_t kDescriptionSize = 10000;
// A description that claims more than this is not read again: no queue's strings and device mode come near
// it, and a size a server made up must not exhaust the memory.
constexpr std::size_t kLargestDescription = 16 * 1024 * 1024;

// Last-error codes that say the print server cannot be reached or does not answer, on either platform.
// Those the platform seam does not name are given by their numbers.
constexpr DWORD kBadNetPath = 53;                // ERROR_BAD_NETPATH
constexpr DWORD kCallFailed = 1726;              // RPC_S_CALL_FAILED
constexpr DWORD kCallFailedNotExecuted = 1727;   // RPC_S_CALL_FAILED_DNE
constexpr DWORD kUnreachableErrors[] = {kBadNetPath, win::ERROR_TIMEOUT, win::RPC_S_SERVER_UNAVAILABLE,
                                        kCallFailed, kCallFailedNotExecuted};

// What each bit of the status word makes of a queue. An activity is what the queue is doing ("Office is
// printing"); a condition is listed after it ("Office is paused: paper jam"). Every bit that is not listed
// is a condition of its own, WARNING, named by its value.
struct StatusBit {
  DWORD bit;
  const char *words;
  State state;
  bool activity;
};

constexpr StatusBit kStatusBits[] = {
    {win::PRINTER_STATUS_PAUSED, "paused", kWarning, true},
    {win::PRINTER_STATUS_PRINTING, "printing", kOk, true},
    {win::PRINTER_STATUS_PROCESSING, "processing", kOk, true},
    {win::PRINTER_STATUS_BUSY, "busy", kOk, true},
    {win::PRINTER_STATUS_WARMING_UP, "warming up", kOk, true},
    {win::PRINTER_STATUS_INITIALIZING, "initializing", kOk, true},
    {win::PRINTER_STATUS_WAITING, "waiting", kOk, true},
    {win::PRINTER_STATUS_IO_ACTIVE, "active", kOk, true},
    {win::PRINTER_STATUS_POWER_SAVE, "in power save", kOk, true},
    {win::PRINTER_STATUS_ERROR, "error", kCritical, false},
    {win::PRINTER_STATUS_PAPER_JAM, "paper jam", kCritical, false},
    {win::PRINTER_STATUS_PAPER_OUT, "paper out", kCritical, false},
    {win::PRINTER_STATUS_PAPER_PROBLEM, "paper problem", kCritical, false},
    {win::PRINTER_STATUS_NO_TONER, "no toner", kCritical, false},
    {win::PRINTER_STATUS_DOOR_OPEN, "door open", kCritical, false},
    {win::PRINTER_STATUS_OFFLINE, "offline", kCritical, false},
    {win::PRINTER_STATUS_NOT_AVAILABLE, "not available", kCritical, false},
    {win::PRINTER_STATUS_USER_INTERVENTION, "user intervention", kCritical, false},
    {win::PRINTER_STATUS_OUTPUT_BIN_FULL, "output bin full", kCritical, false},
    {win::PRINTER_STATUS_OUT_OF_MEMORY, "out of memory", kCritical, false},
    {win::PRINTER_STATUS_TONER_LOW, "toner low", kWarning, false},
    {win::PRINTER_STATUS_MANUAL_FEED, "manual feed", kWarning, false},
    {win::PRINTER_STATUS_PAGE_PUNT, "page punt", kWarning, false},
    {win::PRINTER_STATUS_PENDING_DELETION, "pending deletion", kWarning, false},
    {win::PRINTER_STATUS_SERVER_UNKNOWN, "status unknown", kUnknown, false},
};

// A range of the plugin rules: [@][START:]END, START may be ~ (no lower end), END may be left out after the
// colon (no upper end). A value outside the range alerts; with @, a value inside it.
struct Range {
  bool set = false;
  bool inside = false;
  double low = 0;
  double high = 0;
  bool noLow = false;
  bool noHigh = false;
  std::string text;

  bool Alerts(double value) const {
    if (!set) return false;
    const bool within = (noLow || value >= low) && (noHigh || value <= high);
    return inside ? within : !within;
  }
};

// A whole decimal number, as the rules allow (sign, fraction); false for anything else.
bool ParseNumber(const std::string &text, double *value) {
  if (text.empty()) return false;
  char *end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(*value) &&
         text.find_first_not_of("+-.0123456789") == std::string::npos;
}

bool ParseRange(const std::string &text, Range *range) {
  Range r;
  r.set = true;
  r.text = text;
  std::string rest = text;
  if (!rest.empty() && rest[0] == '@') {
    r.inside = true;
    rest.erase(0, 1);
  }
  const std::size_t colon = rest.find(':');
  std::string start = colon == std::string::npos ? "" : rest.substr(0, colon);
  std::string end = colon == std::string::npos ? rest : rest.substr(colon + 1);
  if (start == "~") {
    r.noLow = true;
  } else if (!start.empty() && !ParseNumber(start, &r.low)) {
    return false;
  }
  if (end.empty()) {
    if (colon == std::string::npos) return false;
    r.noHigh = true;
  } else if (!ParseNumber(end, &r.high)) {
    return false;
  }
  if (!r.noLow && !r.noHigh && r.low > r.high) return false;
  *range = r;
  return true;
}

struct Options {
  int timeoutSeconds = kDefaultTimeoutSeconds;
  Range warning;
  Range critical;
  State unreachable = kUnknown;
  std::string server;  // -H: the names are queues of this print server
  std::vector<std::string> names;
};

constexpr const char kUsage[] =
    "check_printer [-t SECONDS] [-w RANGE] [-c RANGE] [-u unknown|critical] PRINTER... | -H SERVER QUEUE...";

constexpr const char kHelp[] =
    "check_printer: a monitoring plugin for print queues (Nagios, Icinga and engines that follow their\n"
    "plugin rules). It asks the print spooler about each queue (on Linux, a CUPS scheduler) and answers\n"
    "with one line, performance data and the plugin state as its exit code.\n"
    "\n"
    "Usage: check_printer [OPTION...] PRINTER...\n"
    "       check_printer [OPTION...] -H SERVER QUEUE...\n"
    "\n"
    "  PRINTER              a local queue, or \\\\SERVER\\QUEUE for a queue of another print server\n"
    "  -H, --hostname=SERVER  the QUEUEs are queues of SERVER (host or host:port): one run, one answer\n"
    "  -w, --warning=RANGE  WARNING when a queue's job count is outside RANGE\n"
    "  -c, --critical=RANGE CRITICAL when a queue's job count is outside RANGE\n"
    "                       RANGE is [@][START:]END: 10 means 0 to 10, 10: at least 10, ~:10 at most 10,\n"
    "                       @10:20 alerts inside 10 to 20 instead\n"
    "  -u, --unreachable=unknown|critical\n"
    "                       the state when the print server cannot be reached (default unknown)\n"
    "  -t, --timeout=SECONDS  the whole run's limit (default 15, at least 11: the spooler's own limits\n"
    "                       are 5 s to connect and 5 s for an answer); then UNKNOWN\n"
    "  -h, --help           this text\n"
    "  -V, --version        the version\n"
    "\n"
    "States of a queue, from its status word:\n"
    "  OK        ready; printing, processing, busy, warming up, initializing, waiting, active, power save\n"
    "  WARNING   paused (alone); toner low, manual feed, page punt, pending deletion, any other status bit\n"
    "  CRITICAL  error, paper jam, paper out, paper problem, no toner, door open, offline, not available,\n"
    "            user intervention, output bin full, out of memory, paused or not\n"
    "  UNKNOWN   status unknown\n"
    "And from the answer:\n"
    "  CRITICAL  no such printer\n"
    "  UNKNOWN   print server cannot be reached or does not answer (CRITICAL with -u critical),\n"
    "            access denied, any other failure, no answer within the time limit, a usage error\n"
    "The job count then raises a queue's state to WARNING or CRITICAL by -w and -c. With several queues\n"
    "the line names every queue that is not OK, and the state is the worst: CRITICAL, then UNKNOWN,\n"
    "then WARNING. Performance data: jobs=N;WARN;CRIT;0 for one queue, QUEUE=N;WARN;CRIT;0 for each of\n"
    "several.\n";

// Printable text for the one line: control characters, and the bar that would begin the performance data,
// are left out.
std::string Shown(const std::string &text) {
  std::string out;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '|') continue;
    out += c;
  }
  return out;
}

// A label of the performance data: its characters as shown, '=' and the quote replaced (the rules allow
// neither in a label), in quotes when it holds anything but letters, digits and . _ -.
std::string Label(const std::string &name) {
  std::string label = Shown(name);
  bool plain = !label.empty();
  for (char &c : label) {
    if (c == '=' || c == '\'') c = '_';
    const unsigned char u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) && u < 0x80) && c != '.' && c != '_' && c != '-') plain = false;
  }
  return plain ? label : "'" + label + "'";
}

// The print server a name belongs to: SERVER of \\SERVER\QUEUE, or empty for the scheduler a local name
// goes to.
std::string ServerOf(const std::string &name) {
  if (name.size() < 2 || name[0] != '\\' || name[1] != '\\') return "";
  const std::size_t slash = name.find('\\', 2);
  return name.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
}

std::string ServerText(const std::string &server) {
  return server.empty() ? "local print server" : "print server " + Shown(server);
}

struct Answer {
  DWORD error = 0;
  DWORD status = 0;
  DWORD jobs = 0;
};

// The description read: open without an access request, level-2 read, close. Each call is judged by the
// last-error code read right after it, which is cleared before the call so that no earlier code is taken
// for its failure. The handle is closed whenever the open gave one.
Answer ReadDescription(const std::string &name) {
  std::vector<char> printerName(name.begin(), name.end());
  printerName.push_back('\0');
  Answer answer;
  win::HANDLE printer = nullptr;
  win::SetLastError(0);
  win::OpenPrinterA(printerName.data(), &printer, nullptr);
  answer.error = win::GetLastError();
  if (answer.error == 0) {
    std::vector<win::BYTE> description(kDescriptionSize);
    for (int attempt = 0; attempt < 2; ++attempt) {
      DWORD needed = 0;
      win::SetLastError(0);
      win::GetPrinterA(printer, 2, description.data(), static_cast<DWORD>(description.size()), &needed);
      answer.error = win::GetLastError();
      if (answer.error != win::ERROR_INSUFFICIENT_BUFFER || needed <= description.size() ||
          needed > kLargestDescription)
        break;
      description.resize(needed);
    }
    if (answer.error == 0) {
      const auto *info = reinterpret_cast<const win::PRINTER_INFO_2A *>(description.data());
      answer.status = info->Status;
      answer.jobs = info->cJobs;
    }
  }
  if (printer) win::ClosePrinter(printer);
  return answer;
}

bool Unreachable(DWORD error) {
  return std::find(std::begin(kUnreachableErrors), std::end(kUnreachableErrors), error) !=
         std::end(kUnreachableErrors);
}

std::string Jobs(DWORD jobs) { return std::to_string(jobs) + (jobs == 1 ? " job" : " jobs"); }

// One line's part: a queue's state and what it says.
struct Finding {
  State state;
  std::string text;
};

// A queue that answered: its state and text from the status word, then the job count against the ranges.
Finding Judge(const std::string &shown, const Answer &answer, const Options &options) {
  State state = kOk;
  std::vector<std::string> activities;
  std::vector<std::string> conditions;
  DWORD known = 0;
  for (const StatusBit &b : kStatusBits) {
    known |= b.bit;
    if ((answer.status & b.bit) == 0) continue;
    state = Worse(state, b.state);
    (b.activity ? activities : conditions).push_back(b.words);
  }
  if (DWORD other = answer.status & ~known) {
    char value[16];
    std::snprintf(value, sizeof value, "0x%X", static_cast<unsigned>(other));
    conditions.push_back(std::string("status bits ") + value);
    state = Worse(state, kWarning);
  }
  std::string text = shown + " is ";
  if (activities.empty()) {
    text += conditions.empty() ? "ready" : "idle";
  } else {
    for (std::size_t i = 0; i < activities.size(); ++i) text += (i ? " and " : "") + activities[i];
  }
  for (std::size_t i = 0; i < conditions.size(); ++i) text += (i ? ", " : ": ") + conditions[i];

  std::string jobs;
  if (answer.jobs > 0) jobs = Jobs(answer.jobs);
  const Range *alerting = nullptr;
  if (options.critical.Alerts(answer.jobs)) {
    alerting = &options.critical;
    state = Worse(state, kCritical);
  } else if (options.warning.Alerts(answer.jobs)) {
    alerting = &options.warning;
    state = Worse(state, kWarning);
  }
  if (alerting) {
    jobs = Jobs(answer.jobs) + (alerting->inside ? ", inside the " : ", outside the ") +
           (alerting == &options.critical ? "critical" : "warning") + " range " + Shown(alerting->text);
  }
  if (!jobs.empty()) text += " (" + jobs + ")";
  return {state, text};
}

// A queue that did not answer, by the last-error code of the failed call.
Finding Failure(const std::string &shown, DWORD error) {
  if (error == win::ERROR_INVALID_PRINTER_NAME) return {kCritical, "no such printer: " + shown};
  if (error == win::ERROR_ACCESS_DENIED) return {kUnknown, "access to " + shown + " denied"};
  return {kUnknown, shown + " cannot be checked (error " + std::to_string(error) + ")"};
}

// The watchdog: once the time limit has passed, it prints the UNKNOWN line and ends the process, unless the
// run has printed its own line first. Whichever comes first holds the output.
class Watchdog {
 public:
  Watchdog(int seconds, const std::vector<std::string> &shown)
      : seconds_(seconds), shown_(shown), deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(seconds)) {
    thread_ = std::thread([this] { Watch(); });
  }
  ~Watchdog() {
    Finish();
    thread_.join();
  }
  Watchdog(const Watchdog &) = delete;
  Watchdog &operator=(const Watchdog &) = delete;

  // The queue asked about next.
  void Asking(std::size_t index) { asking_ = index; }
  // Takes the output for the run's own line: the watchdog no longer fires. Returns with the lock held by
  // the caller's guard.
  std::unique_lock<std::mutex> TakeOutput() {
    std::unique_lock<std::mutex> guard(lock_);
    finished_ = true;
    wake_.notify_all();
    return guard;
  }

 private:
  void Finish() { TakeOutput(); }

  void Watch() {
    std::unique_lock<std::mutex> guard(lock_);
    if (wake_.wait_until(guard, deadline_, [this] { return finished_; })) return;
    const std::size_t asking = asking_;
    std::string line = "PRINTER UNKNOWN - no answer about " + shown_[asking] + " within " +
                       std::to_string(seconds_) + " seconds";
    if (shown_.size() > 1)
      line += " (" + std::to_string(asking) + " of " + std::to_string(shown_.size()) + " queues checked)";
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
    std::_Exit(kUnknown);
  }

  const int seconds_;
  const std::vector<std::string> &shown_;
  const std::chrono::steady_clock::time_point deadline_;
  std::atomic<std::size_t> asking_{0};
  std::mutex lock_;
  std::condition_variable wake_;
  bool finished_ = false;
  std::thread thread_;
};

int Usage(const std::string &why) {
  std::printf("PRINTER UNKNOWN - %s; usage: %s\n", Shown(why).c_str(), kUsage);
  std::fflush(stdout);
  return kUnknown;
}

// Reads the options and names. Returns -1 when the run goes on, else the exit code of a run that has
// answered already (help, version, usage error).
int ParseArguments(int argc, char **argv, Options *options) {
  bool namesOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i] ? argv[i] : "";
    if (namesOnly || arg.size() < 2 || arg[0] != '-') {
      options->names.push_back(arg);
      continue;
    }
    if (arg == "--") {
      namesOnly = true;
      continue;
    }
    // The option's short letter and its value, if it takes one: attached (-t15, --timeout=15) or the next
    // argument.
    char letter = 0;
    std::string value;
    bool attached = false;
    if (arg[1] == '-') {
      const std::size_t equals = arg.find('=');
      const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      struct LongOption {
        const char *name;
        char letter;
      };
      constexpr LongOption kLong[] = {{"timeout", 't'},  {"warning", 'w'},     {"critical", 'c'},
                                      {"hostname", 'H'}, {"host", 'H'},        {"unreachable", 'u'},
                                      {"help", 'h'},     {"version", 'V'}};
      for (const LongOption &o : kLong)
        if (name == o.name) letter = o.letter;
      if (!letter) return Usage("unknown option " + arg);
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
        attached = true;
      }
    } else {
      letter = arg[1];
      if (arg.size() > 2) {
        value = arg.substr(2);
        attached = true;
      }
    }
    if (letter == 'h' || letter == 'V') {
      if (attached) return Usage("option " + arg + " takes no value");
      std::fputs(letter == 'h' ? kHelp : "check_printer (SpoolPeek " CHECK_PRINTER_VERSION ")\n", stdout);
      std::fflush(stdout);
      return kOk;
    }
    if (std::strchr("twcHu", letter) == nullptr) return Usage("unknown option " + arg);
    if (!attached) {
      if (i + 1 >= argc || !argv[i + 1]) return Usage("option " + arg + " needs a value");
      value = argv[++i];
    }
    switch (letter) {
      case 't': {
        if (value.empty() || value.size() > 6 || value.find_first_not_of("0123456789") != std::string::npos ||
            std::atoi(value.c_str()) == 0)
          return Usage("the time limit is a whole number of seconds, not " + value);
        options->timeoutSeconds = std::max(std::atoi(value.c_str()), kMinimumTimeoutSeconds);
        break;
      }
      case 'w':
      case 'c':
        if (!ParseRange(value, letter == 'w' ? &options->warning : &options->critical))
          return Usage("not a range: " + value);
        break;
      case 'H':
        if (value.empty() || value.find('\\') != std::string::npos) return Usage("not a print server: " + value);
        options->server = value;
        break;
      case 'u':
        if (value == "unknown") {
          options->unreachable = kUnknown;
        } else if (value == "critical") {
          options->unreachable = kCritical;
        } else {
          return Usage("-u takes unknown or critical, not " + value);
        }
        break;
    }
  }
  if (options->names.empty()) return Usage(options->server.empty() ? "no printer named" : "no queue named");
  for (const std::string &name : options->names)
    if (name.empty()) return Usage("an empty printer name");
  return -1;
}

// Between the queues of one line: a semicolon would not survive, engines take it for a field separator.
constexpr const char kBetweenQueues[] = " / ";

std::string Thresholds(const Options &options) {
  return ";" + options.warning.text + ";" + options.critical.text + ";0";
}

}  // namespace

int CheckPrinterMain(int argc, char **argv) {
  Options options;
  if (int answered = ParseArguments(argc, argv, &options); answered >= 0) return answered;

  const std::size_t count = options.names.size();
  std::vector<std::string> shown;
  for (const std::string &name : options.names) shown.push_back(Shown(name));

  std::vector<Finding> findings;       // one per queue that answered or failed alone
  std::vector<std::string> perfdata;   // one per queue that answered
  std::vector<std::string> downServers;
  std::vector<std::size_t> notChecked;  // queues of each server in downServers that were not asked
  DWORD totalJobs = 0;
  {
    Watchdog watchdog(options.timeoutSeconds, shown);
    for (std::size_t i = 0; i < count; ++i) {
      const std::string &name = options.names[i];
      const std::string full = options.server.empty() ? name : "\\\\" + options.server + "\\" + name;
      const std::string server = options.server.empty() ? ServerOf(name) : options.server;
      const auto down = std::find(downServers.begin(), downServers.end(), server);
      if (down != downServers.end()) {
        ++notChecked[down - downServers.begin()];
        continue;
      }
      watchdog.Asking(i);
      const Answer answer = ReadDescription(full);
      if (Unreachable(answer.error)) {
        downServers.push_back(server);
        notChecked.push_back(1);
        continue;
      }
      if (answer.error != 0) {
        findings.push_back(Failure(shown[i], answer.error));
        continue;
      }
      findings.push_back(Judge(shown[i], answer, options));
      totalJobs += answer.jobs;
      perfdata.push_back((count == 1 ? std::string("jobs") : Label(name)) + "=" + std::to_string(answer.jobs) +
                         Thresholds(options));
    }
    for (std::size_t s = 0; s < downServers.size(); ++s) {
      std::string text = ServerText(downServers[s]) + " cannot be reached";
      if (count > 1) text += " (" + std::to_string(notChecked[s]) + (notChecked[s] == 1 ? " queue" : " queues") +
                             " not checked)";
      findings.push_back({options.unreachable, text});
    }

    State state = kOk;
    for (const Finding &f : findings) state = Worse(state, f.state);
    std::string line;
    if (count == 1) {
      line = findings.front().text;
    } else {
      line = std::to_string(count) + " queues";
      if (!options.server.empty()) line += " on " + Shown(options.server);
      std::stable_sort(findings.begin(), findings.end(),
                       [](const Finding &a, const Finding &b) { return Severity(a.state) > Severity(b.state); });
      std::size_t fine = 0;
      std::string problems;
      for (const Finding &f : findings) {
        if (f.state == kOk) {
          ++fine;
        } else {
          problems += (problems.empty() ? ": " : kBetweenQueues) + f.text;
        }
      }
      line += problems;
      if (fine > 0) line += (problems.empty() ? ": " : kBetweenQueues) + std::to_string(fine) + " OK";
      if (problems.empty()) line += " (" + Jobs(totalJobs) + ")";
    }
    line = std::string("PRINTER ") + kStateNames[state] + " - " + line;
    if (!perfdata.empty()) {
      line += " |";
      for (const std::string &p : perfdata) line += " " + p;
    }
    const std::unique_lock<std::mutex> output = watchdog.TakeOutput();
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
    return state;
  }
}
