/*
 * Plays an IPP printer server on the loopback address and spoils its answers in one way fixed at
 * construction. The constructor opens a listening socket and a wake pipe, then starts a thread
 * running Serve, whose poll loop accepts connections, takes in requests through ReadRequest and
 * hands each to Answer. Answer either sends bytes at once or leaves them in the connection's drip
 * buffer, which the loop empties byte by byte. Connections belong to that thread alone, while
 * requests_ is atomic because tests read it from outside. The Ipp functions build the message
 * bodies and work without a server.
 */
#include "support/ipp_misbehaving_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <utility>

namespace tavtest {
namespace {

using namespace ipp;

// Two bytes big-endian, the form of IPP's name and value lengths: 300 becomes 0x01 0x2C. Only the
// low 16 bits are kept, so a length must stay below 65536.
std::string Short(std::size_t n) {
  return {static_cast<char>((n >> 8) & 0xFF), static_cast<char>(n & 0xFF)};
}

// Repeats until everything is sent, as send may take only part. A failure ends it silently, and
// MSG_NOSIGNAL keeps a peer that has gone from killing the test process with SIGPIPE.
void SendAll(int fd, const std::string &bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

std::string HttpOk(std::size_t length) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(length) +
         "\r\nConnection: Keep-Alive\r\n\r\n";
}

// Reads one HTTP request: its headers and a body of Content-Length bytes. Answers an Expect:
// 100-continue as a scheduler does. False when the peer closed or sent something else.
bool ReadRequest(int fd, std::string *pending) {
  std::size_t end;
  // *pending may already hold bytes that came in with the previous request, so it is searched
  // before anything is received.
  while ((end = pending->find("\r\n\r\n")) == std::string::npos) {
    char chunk[4096];
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    pending->append(chunk, static_cast<std::size_t>(n));
  }
  std::string headers = pending->substr(0, end);
  // HTTP header names ignore case, so a lowered copy is searched.
  for (char &c : headers) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::size_t length = 0;
  if (const std::size_t at = headers.find("content-length:"); at != std::string::npos)
    length = std::strtoul(headers.c_str() + at + 15, nullptr, 10);
  // A client that sent this header may hold its body back until the interim answer comes, so it
  // goes out before the body is awaited.
  if (headers.find("expect: 100-continue") != std::string::npos) SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
  // The 4 is the blank line's "\r\n\r\n". With headers ending at 100 and a length of 50, reading
  // goes on until 154 bytes are there.
  while (pending->size() < end + 4 + length) {
    char chunk[4096];
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    pending->append(chunk, static_cast<std::size_t>(n));
  }
  // Bytes beyond this request stay in *pending for the next call.
  pending->erase(0, end + 4 + length);
  return true;
}

}  // namespace

std::string IppInteger(std::int32_t value) {
  // Unsigned, so that the shifts are well defined for negative values too: -1 becomes four 0xFF
  // bytes.
  const auto v = static_cast<std::uint32_t>(value);
  return {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 8) & 0xFF),
          static_cast<char>(v & 0xFF)};
}

std::string IppAnswer(const std::vector<IppAttribute> &attributes, std::uint16_t status) {
  std::string out = {2, 0, static_cast<char>(status >> 8), static_cast<char>(status & 0xFF)};
  out += IppInteger(1);
  std::vector<IppAttribute> all = {{kOperationGroup, kCharset, "attributes-charset", {"utf-8"}},
                                   {kOperationGroup, kLanguage, "attributes-natural-language", {"en"}}};
  all.insert(all.end(), attributes.begin(), attributes.end());
  // Matches no group tag, so the first attribute always writes its own.
  int group = -1;
  for (const IppAttribute &a : all) {
    // A group tag is written only where the group changes, so attributes of one group must stand
    // together in the list or the group is opened again.
    if (a.group != group) out += static_cast<char>(group = a.group);
    for (std::size_t i = 0; i < a.values.size(); ++i) {
      out += static_cast<char>(a.valueTag);
      const std::string name = i == 0 ? a.name : std::string();  // further values carry no name
      out += Short(name.size()) + name + Short(a.values[i].size()) + a.values[i];
    }
  }
  out += static_cast<char>(kEndTag);
  return out;
}

std::string IppPrinterAnswer(const std::string &name, const std::vector<IppAttribute> &extra) {
  std::vector<IppAttribute> attributes = {{kPrinterGroup, kName, "printer-name", {name}},
                                          {kPrinterGroup, kEnum, "printer-state", {IppInteger(3)}},
                                          {kPrinterGroup, kKeyword, "printer-state-reasons", {"none"}}};
  attributes.insert(attributes.end(), extra.begin(), extra.end());
  return IppAnswer(attributes);
}

MisbehavingIppServer::MisbehavingIppServer(Behaviour behaviour, std::string answer)
    : behaviour_(behaviour), answer_(answer.empty() ? IppPrinterAnswer("office") : std::move(answer)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port left at 0 makes bind pick a free one, which getsockname then reads back. Each step
  // needs the one before it, and the first failure skips the rest.
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size) != 0 ||
      pipe2(wake_, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  port_ = ntohs(address.sin_port);
  // Started last, because Serve uses the listener and the pipe from its first round. Clients can
  // connect even before it runs, as the socket already listens.
  thread_ = std::thread([this] { Serve(); });
}

MisbehavingIppServer::~MisbehavingIppServer() {
  (void)!write(wake_[1], "x", 1);
  // Serve uses the descriptors until it returns, so they are closed only after the join.
  thread_.join();
  close(listener_);
  close(wake_[0]);
  close(wake_[1]);
}

std::string MisbehavingIppServer::PrinterName(const std::string &queue) const {
  return "\\\\127.0.0.1:" + std::to_string(port_) + "\\" + queue;
}

// One thread serves every connection in turn through poll, so a silent or dripping connection holds
// nothing up and every connection is closed when the server stops.
void MisbehavingIppServer::Serve() {
  using Clock = std::chrono::steady_clock;
  struct Connection {
    std::string pending;  // bytes read and not yet taken as a request
    std::string drip;     // bytes still to send, one at a time
    Clock::time_point next;
  };
  const auto interval = std::chrono::milliseconds(kDripIntervalMs);
  std::map<int, Connection> connections;
  for (;;) {
    // Rebuilt each round with the pipe at index 0, the listener at 1 and the connections from 2
    // on.
    std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    // -1 waits without limit when nothing drips. Otherwise the nearest due time counts: drips due
    // in 900 and 400 ms give 400, and an overdue one gives 0.
    int timeout = -1;
    const auto now = Clock::now();
    for (const auto &c : connections) {
      fds.push_back({c.first, POLLIN, 0});
      if (c.second.drip.empty()) continue;
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(c.second.next - now).count();
      const int ms = wait < 0 ? 0 : static_cast<int>(wait);
      timeout = timeout < 0 ? ms : std::min(timeout, ms);
    }
    if (poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) connections.emplace(fd, Connection());
    }
    for (auto &c : connections) {
      Connection &connection = c.second;
      if (connection.drip.empty() || Clock::now() < connection.next) continue;
      SendAll(c.first, connection.drip.substr(0, 1));
      connection.drip.erase(0, 1);
      // Counted from the due time and not from now, so a late round does not shift the bytes that
      // follow.
      connection.next += interval;
    }
    // Walks the polled list and not the map: a connection accepted in this round has no poll
    // result yet, and erasing from the map below cannot upset the loop.
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      const int fd = fds[i].fd;
      Connection &connection = connections[fd];
      // A peer's close also wakes poll; ReadRequest then returns false and the connection is
      // dropped.
      bool keep = ReadRequest(fd, &connection.pending);
      if (keep) {
        // Counted before the answer goes out, so a client holding an answer finds its request in
        // the count.
        ++requests_;
        Answer(fd, &connection.drip);
        connection.next = Clock::now() + interval;
        keep = behaviour_ != Behaviour::kGarbage && behaviour_ != Behaviour::kGarbageBody &&
               behaviour_ != Behaviour::kCloseMidAnswer && behaviour_ != Behaviour::kCloseAfterAnswer;
      }
      if (!keep) {
        close(fd);
        connections.erase(fd);
      }
    }
  }
  for (const auto &c : connections) close(c.first);
}

void MisbehavingIppServer::Answer(int fd, std::string *drip) {
  switch (behaviour_) {
    case Behaviour::kSilent:
      return;
    case Behaviour::kGarbage:
      // The length is given because the literal contains a zero byte, where a plain C string would
      // end.
      SendAll(fd, std::string("\x16\x03\x01\x00\xa5garbage, not HTTP\r\n\r\n\xff\xfe", 27));
      return;
    case Behaviour::kGarbageBody: {
      const std::string body = "\x02\x00 this is no IPP message \xff\xff\xff\xff";
      SendAll(fd, HttpOk(body.size()) + body);
      return;
    }
    case Behaviour::kCloseMidAnswer: {
      const std::string answer = IppPrinterAnswer("office");
      // Content-Length promises the whole message but half of it follows, so the client meets the
      // end of the stream early.
      SendAll(fd, HttpOk(answer.size()) + answer.substr(0, answer.size() / 2));
      return;
    }
    case Behaviour::kHugeAttribute: {
      // Two strings of 6000 bytes: each fits an IPP value, together they do not fit the 10000-byte
      // description buffer.
      const std::string answer =
          IppPrinterAnswer("office", {{kPrinterGroup, kText, "printer-info", {std::string(6000, 'i')}},
                                      {kPrinterGroup, kText, "printer-location", {std::string(6000, 'l')}}});
      SendAll(fd, HttpOk(answer.size()) + answer);
      return;
    }
    case Behaviour::kAnswer:
    case Behaviour::kCloseAfterAnswer:
      // Both send the same bytes; Serve closes the connection afterwards for kCloseAfterAnswer
      // only.
      SendAll(fd, HttpOk(answer_.size()) + answer_);
      return;
    case Behaviour::kDripStatusLine:
      *drip = HttpOk(answer_.size()) + answer_;
      return;
    case Behaviour::kDripHeader: {
      const std::string whole = HttpOk(answer_.size()) + answer_;
      // The 2 keeps the line's "\r\n" with the part sent at once.
      const std::size_t statusLine = whole.find("\r\n") + 2;
      SendAll(fd, whole.substr(0, statusLine));
      *drip = whole.substr(statusLine);
      return;
    }
    case Behaviour::kDripBody:
      SendAll(fd, HttpOk(answer_.size()));
      *drip = answer_;
      return;
    case Behaviour::kChunked: {
      // The head and the first half of the body, then the rest a moment later: the answer's reader
      // cannot tell from the first bytes where the answer ends.
      const std::size_t half = answer_.size() / 2;
      // Puts the size in hexadecimal before the bytes: 200 bytes start with "c8\r\n". An empty
      // chunk would read as the end of the body, so both halves need at least one byte.
      const auto chunk = [](const std::string &bytes) {
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
        return size + bytes + "\r\n";
      };
      const std::string head =
          "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nTransfer-Encoding: chunked\r\n"
          "Connection: Keep-Alive\r\n\r\n";
      SendAll(fd, head + chunk(answer_.substr(0, half)));
      // This sleeps on the serving thread, so other connections wait as well.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      SendAll(fd, chunk(answer_.substr(half)) + "0\r\n\r\n");
      return;
    }
  }
}

}  // namespace tavtest
