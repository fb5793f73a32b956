// SpoolPeek as a process against the private CUPS scheduler: exit codes for its queues, for names that
// no queue can have, and for servers that refuse, never answer, answer garbage or hang up mid-answer.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/cups_scheduler.h"
#include "support/process.h"

namespace {

using tavtest::CupsScheduler;

// A failed query must come back well within the backend's connect and answer timeouts (5 s each).
constexpr auto kBound = std::chrono::seconds(12);

// The bytes of a literal, NULs included.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

struct ToolRun {
  int code;
  std::string out;
  std::chrono::steady_clock::duration took;
};

ToolRun SpoolPeek(const std::string &name) {
  const auto start = std::chrono::steady_clock::now();
  tavtest::ChildResult r =
      tavtest::RunProgram({SPOOLPEEK_BINARY, name}, {"CUPS_SERVER=" + CupsScheduler::Server()});
  EXPECT_EQ(r.signal, 0) << name;
  return {r.exitCode, r.out, std::chrono::steady_clock::now() - start};
}

// A loopback socket bound to a port of its own: listening when asked, else only holding the port.
class LoopbackSocket {
 public:
  explicit LoopbackSocket(bool listening) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&address), size), 0);
    EXPECT_EQ(getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &size), 0);
    port_ = ntohs(address.sin_port);
    if (listening) {
      EXPECT_EQ(listen(fd_, 8), 0);
    }
  }
  ~LoopbackSocket() { Close(); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }
  std::string Name(const std::string &queue) const {
    return "\\\\127.0.0.1:" + std::to_string(port_) + "\\" + queue;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Answers every connection with `reply` once the request has arrived, then hangs up.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::string reply) : socket_(true), reply_(std::move(reply)) {
    thread_ = std::thread([this] {
      while (!stop_) {
        int client = accept(socket_.fd(), nullptr, nullptr);
        if (client < 0) return;
        char request[4096];
        (void)!read(client, request, sizeof request);
        (void)!write(client, reply_.data(), reply_.size());
        close(client);
      }
    });
  }
  ~ScriptedServer() {
    stop_ = true;
    shutdown(socket_.fd(), SHUT_RDWR);
    thread_.join();
  }
  std::string Name(const std::string &queue) const { return socket_.Name(queue); }

 private:
  LoopbackSocket socket_;
  std::string reply_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class Tool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(CupsScheduler::Attach()); }
};

TEST_F(Tool, ExitCodesOfTheSchedulersQueues) {
  const struct {
    std::string name;
    int code;
  } rows[] = {
      {"ready", 1},
      {"paused", 2},
      {"jobs", 1},
      {"locked", 1},
      {"private", 0},  // reading it needs credentials, and the tool never asks for any
      {"no-such-queue", 0},
      {CupsScheduler::NetworkName("ready"), 1},
      {CupsScheduler::NetworkName("paused"), 2},
      {CupsScheduler::NetworkName("no-such-queue"), 0},
  };
  for (const auto &row : rows) {
    ToolRun run = SpoolPeek(row.name);
    EXPECT_EQ(run.code, row.code) << row.name;
    EXPECT_NE(run.out.find("\n Program returned " + std::to_string(row.code) + "."), std::string::npos)
        << row.name;
  }
}

// libcups is loaded when the first printer is asked for: one that lacks its functions reaches no
// scheduler, and the queue that is ready with the real one is then no printer.
TEST_F(Tool, AnUnusableLibcupsReachesNoScheduler) {
  tavtest::ChildResult r = tavtest::RunProgram(
      {SPOOLPEEK_BINARY, "ready"},
      {"CUPS_SERVER=" + CupsScheduler::Server(), std::string("LD_LIBRARY_PATH=") + STAND_IN_CUPS_DIR});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("\n Program returned 0."), std::string::npos);
}

// Names that no queue can have reach the scheduler as one name and are no printer, never another one.
TEST_F(Tool, NamesNoQueueHasAreNoPrinter) {
  const std::string names[] = {
      "",
      "ready x",
      "ready\"",
      "'ready'",
      "ready/x",
      "paused/../ready",
      "ready?x",
      "ready#x",
      "ready%20",
      "%72eady",  // "ready", percent-encoded by the caller: still a name of its own
      "ready@localhost",
      "r\xc3\xa9"
      "ady",
      "ready\xff",
      std::string(255, 'r'),
      "\\\\" + CupsScheduler::Server() + "\\",
      "\\\\" + CupsScheduler::Server(),
      "\\\\" + CupsScheduler::Server() + "\\ready\\x",
      "\\\\" + CupsScheduler::Server() + "x\\ready",
      "\\\\\\ready",
      "\\\\127.0.0.1:99999\\ready",
      "\\\\127.0.0.1:\\ready",
  };
  for (const std::string &name : names) EXPECT_EQ(SpoolPeek(name).code, 0) << name;
}

TEST_F(Tool, ServerWhereNothingListensIsNoPrinter) {
  LoopbackSocket unused(false);
  const std::string name = unused.Name("ready");
  unused.Close();
  ToolRun run = SpoolPeek(name);
  EXPECT_EQ(run.code, 0);
  EXPECT_LT(run.took, kBound);
}

TEST_F(Tool, ServerThatNeverAnswersIsNoPrinterWithinTheBound) {
  LoopbackSocket silent(true);  // the kernel completes the connection; nobody ever reads or answers
  ToolRun run = SpoolPeek(silent.Name("ready"));
  EXPECT_EQ(run.code, 0);
  EXPECT_LT(run.took, kBound);
}

TEST_F(Tool, GarbageAndHalfAnswersAreNoPrinter) {
  const std::string replies[] = {
      Bytes(""),
      Bytes("garbage\r\n\r\n"),
      // An IPP answer cut off in its first attribute, then the connection closed.
      Bytes("HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: 64\r\n\r\n"
            "\x02\x00\x00\x00\x00\x00\x00\x01\x01\x47\xff\xff"),
      // A well-formed answer without the printer's attributes.
      Bytes("HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: 9\r\n\r\n"
            "\x02\x00\x00\x00\x00\x00\x00\x01\x03"),
      // A length that claims more than the whole answer.
      Bytes("HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: 9\r\n\r\n"
            "\x02\x00\x00\x00\x00\x00\x00\x01\x01\x47\x00\x12"
            "attributes-charset\x7f\xff"),
  };
  for (const std::string &reply : replies) {
    ScriptedServer server(reply);
    ToolRun run = SpoolPeek(server.Name("ready"));
    EXPECT_EQ(run.code, 0) << testing::PrintToString(reply);
    EXPECT_LT(run.took, kBound);
  }
}

}  // namespace
