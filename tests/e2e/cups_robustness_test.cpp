// The CUPS backend against schedulers that misbehave: answers dripped out byte by byte, a kept
// connection closed or frozen under it, a name server that never answers, a libcups that cannot be
// loaded at first, a scheduler that refuses a user it recognises, and SpoolPeek's exit code when nobody
// reads its output. Every bound here is the backend's own 5 s answer time with room for
// a loaded machine, never a figure to meet.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "spooler/cups/answer.h"
#include "platform/win32.h"
#include "support/cups_scheduler.h"
#include "support/ipp_misbehaving_server.h"
#include "support/process.h"

namespace {

using Clock = std::chrono::steady_clock;
using tavtest::CupsScheduler;
using tavtest::MisbehavingIppServer;

// One request gives up after 5 s; this leaves room for a loaded machine, and is well below two of them.
constexpr auto kOneRequest = std::chrono::seconds(8);

win::DWORD OpenCode(const std::string &name, win::HANDLE *h, win::ACCESS_MASK access = 0) {
  win::PRINTER_DEFAULTSA defaults{nullptr, nullptr, access};
  *h = nullptr;
  win::SetLastError(0);
  win::OpenPrinterA(const_cast<char *>(name.c_str()), h, access ? &defaults : nullptr);
  return win::GetLastError();
}

win::DWORD ReadCode(win::HANDLE h) {
  std::vector<win::BYTE> buffer(10000);
  win::DWORD needed = 0;
  win::SetLastError(0);
  win::GetPrinterA(h, 2, buffer.data(), static_cast<win::DWORD>(buffer.size()), &needed);
  return win::GetLastError();
}

TEST(DrippingServer, EachRequestGivesUpWithinItsTimeAndSpoolPeekSaysNoPrinter) {
  for (auto behaviour :
       {MisbehavingIppServer::Behaviour::kDripStatusLine, MisbehavingIppServer::Behaviour::kDripHeader,
        MisbehavingIppServer::Behaviour::kDripBody}) {
    MisbehavingIppServer server(behaviour);
    const auto start = Clock::now();
    tavtest::ChildResult run = tavtest::RunProgram({SPOOLPEEK_BINARY, server.PrinterName()});
    const auto took = Clock::now() - start;
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 0) << static_cast<int>(behaviour);
    EXPECT_NE(run.out.find("Program returned 0."), std::string::npos) << run.out;
    EXPECT_LT(took, kOneRequest) << static_cast<int>(behaviour);
    EXPECT_EQ(server.Requests(), 1) << "a request that ran out of time is not sent again";
  }
}

TEST(HalfAnswer, FailsAsSoonAsTheServerHasClosed) {
  MisbehavingIppServer server(MisbehavingIppServer::Behaviour::kCloseMidAnswer);
  win::HANDLE h;
  const auto start = Clock::now();
  EXPECT_EQ(OpenCode(server.PrinterName(), &h), win::RPC_S_SERVER_UNAVAILABLE);
  // Nothing more can come: the call does not wait for the rest until its time is up.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
}

TEST(KeptConnection, ClosedByTheServerAfterAGoodAnswerIsTriedAfresh) {
  MisbehavingIppServer server(MisbehavingIppServer::Behaviour::kCloseAfterAnswer);
  for (int i = 0; i < 3; ++i) {
    win::HANDLE h;
    EXPECT_EQ(OpenCode(server.PrinterName(), &h), 0u) << i;
    if (h) win::ClosePrinter(h);
  }
  EXPECT_EQ(server.Requests(), 3);
}

TEST(ChunkedAnswer, IsReadWholeOnEveryRequestOfAKeptConnection) {
  MisbehavingIppServer server(MisbehavingIppServer::Behaviour::kChunked);
  win::HANDLE h;
  ASSERT_EQ(OpenCode(server.PrinterName(), &h), 0u);
  EXPECT_EQ(ReadCode(h), 0u);  // the open's answer
  EXPECT_EQ(ReadCode(h), 0u);  // asked again on the kept connection
  win::ClosePrinter(h);
  EXPECT_EQ(server.Requests(), 2);
}

TEST(OpenAnswer, ServesOnlyTheReadRightAfterTheOpen) {
  MisbehavingIppServer server(MisbehavingIppServer::Behaviour::kAnswer);
  win::HANDLE h;
  ASSERT_EQ(OpenCode(server.PrinterName(), &h, win::PRINTER_ALL_ACCESS), 0u);
  EXPECT_EQ(server.Requests(), 1);
  EXPECT_EQ(ReadCode(h), 0u);
  EXPECT_EQ(server.Requests(), 1) << "the first read is the open's answer";
  EXPECT_EQ(ReadCode(h), 0u);
  EXPECT_EQ(server.Requests(), 2) << "a second read asks again";
  win::ClosePrinter(h);

  // A command comes between: the read after it asks again.
  ASSERT_EQ(OpenCode(server.PrinterName(), &h, win::PRINTER_ALL_ACCESS), 0u);
  EXPECT_NE(win::SetPrinterA(h, 0, nullptr, win::PRINTER_CONTROL_PAUSE), 0);
  const int before = server.Requests();
  EXPECT_EQ(ReadCode(h), 0u);
  EXPECT_EQ(server.Requests(), before + 1);
  win::ClosePrinter(h);

  // A read that comes long after the open asks again.
  ASSERT_EQ(OpenCode(server.PrinterName(), &h), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  const int opened = server.Requests();
  EXPECT_EQ(ReadCode(h), 0u);
  EXPECT_EQ(server.Requests(), opened + 1);
  win::ClosePrinter(h);
}

TEST(Loader, ALoadThatFailedIsTriedAgainAtTheNextCall) {
  MisbehavingIppServer server(MisbehavingIppServer::Behaviour::kAnswer);
  const std::string name = server.PrinterName();
  const std::string answer = tavtest::IppPrinterAnswer("office");
  // The child ends with _exit: the server's thread is the parent's, and a leak check at exit would take
  // what it holds for leaks.
  tavtest::ChildResult r = tavtest::RunInChild([&name, &answer]() -> int {
    _exit([&name, &answer] {
      if (dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD)) return 10;  // loaded already: no test
      // Every descriptor taken: libcups cannot even be opened. The first call is the one that reads an
      // answer held in memory, which loads libcups as every printer call does and needs nothing else
      // (the sanitizers' own checks need descriptors of their own).
      rlimit limit{64, 64};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 11;
      std::vector<int> taken;
      for (int fd; (fd = dup(0)) >= 0;) taken.push_back(fd);
      win::posix::PrinterDescription description;
      const win::DWORD first = win::posix::DescriptionFromCupsAnswer(answer, "", &description);
      for (int fd : taken) close(fd);
      if (first != win::RPC_S_SERVER_UNAVAILABLE) return 12;
      win::HANDLE h;
      if (OpenCode(name, &h) != 0) return 13;
      win::ClosePrinter(h);
      return 0;
    }());
  });
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// A private scheduler of the test's own, which it may freeze without disturbing the other suites. With
// `localSocket` it also listens on a local domain socket and has the queue "system" (see
// cups_scheduler.sh).
class OwnScheduler {
 public:
  explicit OwnScheduler(bool localSocket = false) {
    dir_ = ::testing::TempDir() + "own-scheduler-" + std::to_string(getpid());
    ok_ = std::system(("bash " TAVTEST_SOURCE_DIR "/tests/support/cups_scheduler.sh start '" + dir_ +
                       "' --demo --owner " + std::to_string(getpid()) +
                       (localSocket ? " --local-socket" : "") + " >/dev/null 2>&1")
                          .c_str()) == 0;
    std::ifstream(dir_ + "/port") >> port_;
    std::ifstream(dir_ + "/pid") >> pid_;
  }
  ~OwnScheduler() {
    if (pid_ > 0) kill(pid_, SIGCONT);
    (void)std::system(
        ("bash " TAVTEST_SOURCE_DIR "/tests/support/cups_scheduler.sh stop '" + dir_ + "'").c_str());
  }
  bool ok() const { return ok_ && port_ > 0 && pid_ > 0; }
  pid_t pid() const { return pid_; }
  const std::string &dir() const { return dir_; }
  std::string Name(const std::string &queue) const {
    return "\\\\127.0.0.1:" + std::to_string(port_) + "\\" + queue;
  }

 private:
  std::string dir_;
  bool ok_ = false;
  int port_ = 0;
  pid_t pid_ = 0;
};

TEST(FrozenScheduler, AKeptConnectionThatTimesOutIsNotTriedAgain) {
  OwnScheduler scheduler;
  ASSERT_TRUE(scheduler.ok());
  const std::string name = scheduler.Name("ready");
  const pid_t cupsd = scheduler.pid();
  tavtest::ChildResult r = tavtest::RunInChild([&name, cupsd] {
    win::HANDLE h;
    if (OpenCode(name, &h) != 0) return 10;  // the connection is kept from here on
    win::ClosePrinter(h);
    kill(cupsd, SIGSTOP);
    const auto start = Clock::now();
    const win::DWORD code = OpenCode(name, &h);
    const auto took = Clock::now() - start;
    kill(cupsd, SIGCONT);
    if (code != win::RPC_S_SERVER_UNAVAILABLE) return 11;
    if (took >= kOneRequest) return 12;
    // Thawed, the scheduler answers again on a fresh connection.
    if (OpenCode(name, &h) != 0) return 13;
    win::ClosePrinter(h);
    return 0;
  });
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// printer_admin and the library it loads, copied into a folder of `copies` that every user may enter: the
// build folder may be closed to other users (a checkout in a private temporary folder), and the client
// must run as a user outside the system group. Returns the copy of printer_admin.
std::string SharedAdminCopy(const std::string &copies) {
  namespace fs = std::filesystem;
  fs::create_directories(copies);
  fs::permissions(copies, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  const std::string program = copies + "/printer_admin";
  fs::copy_file(PRINTER_ADMIN_BINARY, program, fs::copy_options::overwrite_existing);
  fs::copy_file(TAVUTILS_LIBRARY_FILE, copies + "/libtavutils.so.1", fs::copy_options::overwrite_existing);
  return program;
}

// Runs the copy `program` of printer_admin with `command` on the queue "system" of the scheduler at the
// local socket `socket`, as the user `uid` (group `gid`, no others).
tavtest::ChildResult AdminAs(uid_t uid, gid_t gid, const std::string &program, const std::string &socket,
                             const char *command) {
  return tavtest::RunInChild([&] {
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) return 20;
    setenv("CUPS_SERVER", socket.c_str(), 1);
    const std::string folder = program.substr(0, program.rfind('/'));
    setenv("LD_LIBRARY_PATH", folder.c_str(), 1);
    execl(program.c_str(), program.c_str(), command, "system", static_cast<char *>(nullptr));
    return 21;
  });
}

TEST(SystemGroup, AUserTheSchedulerRecognisesAndRefusesIsDeniedAccess) {
  if (getuid() != 0) GTEST_SKIP() << "running a client as another user needs root";
  const passwd *nobody = getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "no user nobody";
  OwnScheduler scheduler(true);
  ASSERT_TRUE(scheduler.ok());
  const std::string socket = scheduler.dir() + "/socket";
  const std::string copies = ::testing::TempDir() + "admin-copy-" + std::to_string(getpid());
  const std::string program = SharedAdminCopy(copies);
  for (const char *command : {"pause", "purge"}) {
    tavtest::ChildResult r = AdminAs(nobody->pw_uid, nobody->pw_gid, program, socket, command);
    EXPECT_EQ(r.exitCode, 255) << command << ": " << r.out << r.err;
    EXPECT_EQ(r.out, std::string(command) + " system: ");
    EXPECT_NE(r.err.find("\nAccess is denied.\r\n"), std::string::npos) << r.err;
  }
  // The scheduler knew the user from the socket and refused it, which is no authentication failure.
  std::ifstream log(scheduler.dir() + "/log/access_log");
  int refused = 0;
  for (std::string line; std::getline(log, line);)
    if (line.find(" nobody ") != std::string::npos && line.find("\" 403 ") != std::string::npos) ++refused;
  EXPECT_EQ(refused, 2);
  // A member of the system group is let through the same way.
  tavtest::ChildResult r = AdminAs(0, 0, program, socket, "pause");
  EXPECT_EQ(r.out, "pause system: true\n") << r.err;
  std::filesystem::remove_all(copies);
}

// A name server on a loopback address of its own that never answers: its socket takes the resolver's
// questions and nobody reads them, so no answer comes, nor the refusal of a closed port that would end
// the wait at once.
class SilentNameServer {
 public:
  SilentNameServer() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    for (unsigned i = 1; i < 250 && fd_ >= 0; ++i) {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(53);
      address.sin_addr.s_addr =
          htonl(0x7F000000u | 83u << 16 | (static_cast<unsigned>(getpid()) % 250u) << 8 | i);
      if (bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        char text[INET_ADDRSTRLEN];
        address_ = inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        break;
      }
    }
  }
  ~SilentNameServer() {
    if (fd_ >= 0) close(fd_);
  }
  SilentNameServer(const SilentNameServer &) = delete;
  SilentNameServer &operator=(const SilentNameServer &) = delete;
  // Empty when no loopback address could be taken.
  const std::string &address() const { return address_; }

 private:
  int fd_ = -1;
  std::string address_;
};

TEST(NameLookup, AServerWhoseNameNeverResolvesIsUnreachableWithinTheConnectTime) {
  if (getuid() != 0) GTEST_SKIP() << "a mount namespace of the test's own needs root";
  SilentNameServer nameServer;
  ASSERT_FALSE(nameServer.address().empty());
  // The resolver asks only that server, and would wait for it 30 s at each of 3 tries.
  const std::string resolv = ::testing::TempDir() + "silent-resolv-" + std::to_string(getpid());
  const std::string nss = ::testing::TempDir() + "silent-nsswitch-" + std::to_string(getpid());
  std::ofstream(resolv) << "nameserver " << nameServer.address() << "\noptions timeout:30 attempts:3\n";
  std::ofstream(nss) << "hosts: files dns\n";
  const auto start = Clock::now();
  tavtest::ChildResult run = tavtest::RunInChild([&] {
    // Only this child sees the two files in place of the host's.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(resolv.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0 ||
        mount(nss.c_str(), "/etc/nsswitch.conf", nullptr, MS_BIND, nullptr) != 0)
      return 20;
    execl(SPOOLPEEK_BINARY, SPOOLPEEK_BINARY, "\\\\spoolpeek-lookup.test\\ready",
          static_cast<char *>(nullptr));
    return 21;
  });
  const auto took = Clock::now() - start;
  std::remove(resolv.c_str());
  std::remove(nss.c_str());
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("\n Program returned 0."), std::string::npos) << run.out;
  EXPECT_LT(took, kOneRequest);
}

TEST(BrokenPipe, SpoolPeekKeepsItsExitCodeWhenNobodyReads) {
  ASSERT_TRUE(CupsScheduler::Attach());
  tavtest::ChildResult r = tavtest::RunInChild([] {
    int fds[2];
    if (pipe(fds) != 0) return 10;
    close(fds[0]);  // the reader has gone, as in SpoolPeek paused | true
    dup2(fds[1], 1);
    close(fds[1]);
    execl(SPOOLPEEK_BINARY, SPOOLPEEK_BINARY, "paused", static_cast<char *>(nullptr));
    return 11;
  });
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitCode, 2);
}

}  // namespace
