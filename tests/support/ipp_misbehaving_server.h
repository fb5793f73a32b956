// A scheduler that misbehaves: a loopback IPP server of the tests' own that accepts connections and then
// answers wrongly in one chosen way, for the spooler's failure paths no real scheduler walks. It needs no
// CUPS installation: it speaks just enough HTTP and IPP to be asked about a printer.
#ifndef TESTS_SUPPORT_IPP_MISBEHAVING_SERVER_H
#define TESTS_SUPPORT_IPP_MISBEHAVING_SERVER_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace tavtest {

// Group and value tags of IPP messages.
namespace ipp {
// clang-format off
enum Tag : std::uint8_t {
  kOperationGroup = 0x01, kEndTag = 0x03, kPrinterGroup = 0x04, kInteger = 0x21, kBoolean = 0x22,
  kEnum = 0x23, kResolution = 0x32, kText = 0x41, kName = 0x42, kKeyword = 0x44, kUri = 0x45,
  kCharset = 0x47, kLanguage = 0x48,
};
// clang-format on
}  // namespace ipp

// One attribute of an IPP message: its group tag (0x04 printer attributes), value tag (0x41 text, 0x42
// name, 0x44 keyword, 0x23 enum, 0x21 integer, 0x32 resolution ...), name and the values as they go on
// the wire (an integer or enum as 4 bytes big-endian: see IppInteger).
struct IppAttribute {
  std::uint8_t group;
  std::uint8_t valueTag;
  std::string name;
  std::vector<std::string> values;
};

// 4 bytes big-endian, the wire form of an IPP integer or enum.
std::string IppInteger(std::int32_t value);

// The bytes of an IPP answer: version 2.0, `status` (0 successful-ok), request id 1, the operation
// attributes charset and natural language, then `attributes` in order, then the end tag.
std::string IppAnswer(const std::vector<IppAttribute> &attributes, std::uint16_t status = 0);

// A Get-Printer-Attributes answer for a ready printer named `name`, with `extra` attributes added.
std::string IppPrinterAnswer(const std::string &name, const std::vector<IppAttribute> &extra = {});

class MisbehavingIppServer {
 public:
  enum class Behaviour {
    kSilent,            // reads the request and never answers, holding the connection open
    kGarbage,           // answers with bytes that are no HTTP at all
    kGarbageBody,       // answers HTTP 200 application/ipp with a body that is no IPP message
    kCloseMidAnswer,    // sends the headers and the first part of a correct answer, then closes
    kHugeAttribute,     // answers correctly, for a printer whose strings take more than 10000 bytes
    kAnswer,            // answers every request with the answer given (by default a ready printer)
    kDripStatusLine,    // answers correctly, one byte every kDripInterval from the status line on
    kDripHeader,        // sends the status line at once, then the rest one byte every kDripInterval
    kCloseAfterAnswer,  // answers each request correctly, then closes the connection
    kDripBody,  // sends the status line and headers at once, then the body one byte every kDripInterval
    kChunked,   // answers correctly, the body in chunks (Transfer-Encoding: chunked) sent apart
  };

  // Dripped bytes come this far apart: each within a client's per-read wait, none of them in time for
  // a whole answer.
  static constexpr int kDripIntervalMs = 1500;

  // Listens on a free port of 127.0.0.1 and serves every connection the chosen way until destroyed;
  // kAnswer sends `answer` (an IPP message, see IppAnswer), or a ready printer when it is empty.
  explicit MisbehavingIppServer(Behaviour behaviour, std::string answer = std::string());
  ~MisbehavingIppServer();
  MisbehavingIppServer(const MisbehavingIppServer &) = delete;
  MisbehavingIppServer &operator=(const MisbehavingIppServer &) = delete;

  int Port() const { return port_; }
  // \\127.0.0.1:PORT\queue: the network printer name of a queue on this server.
  std::string PrinterName(const std::string &queue = "office") const;
  // Requests read so far (a request is counted once its headers and body have arrived).
  int Requests() const { return requests_.load(); }

 private:
  void Serve();
  // Answers the request just read on `fd`; bytes to drip go to *drip.
  void Answer(int fd, std::string *drip);

  Behaviour behaviour_;
  std::string answer_;
  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};  // a byte here stops Serve()
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace tavtest

#endif  // TESTS_SUPPORT_IPP_MISBEHAVING_SERVER_H
