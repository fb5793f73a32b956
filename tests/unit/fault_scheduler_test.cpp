// The printer status query against a scheduler that misbehaves (tests/support/ipp_misbehaving_server.h):
// one that never answers, answers garbage, closes in the middle of its answer, or describes a printer
// too large for the 10000-byte description. GetPrinterStatus gives 0 within the layer's bound of
// seconds, IfPrinterPaused false, and SpoolPeek ends with exit code 0; nothing hangs or crashes.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "support/ipp_misbehaving_server.h"
#include "support/process.h"
#include "tavutils.h"

namespace {

using Behaviour = tavtest::MisbehavingIppServer::Behaviour;

// What the layer promises for one request: a connection within 5 s and an answer within 5 s; an open
// and a read are two requests. Far below a plain socket's minutes, with room for a loaded machine.
constexpr auto kBound = std::chrono::seconds(25);

struct Case {
  const char *name;
  Behaviour behaviour;
};

const Case kCases[] = {
    {"Silent", Behaviour::kSilent},
    {"Garbage", Behaviour::kGarbage},
    {"GarbageBody", Behaviour::kGarbageBody},
    {"CloseMidAnswer", Behaviour::kCloseMidAnswer},
    {"HugeAttribute", Behaviour::kHugeAttribute},
};

void PrintTo(const Case &c, std::ostream *os) {
  *os << c.name;
}

class MisbehavingScheduler : public testing::TestWithParam<Case> {};

TEST_P(MisbehavingScheduler, GetPrinterStatusGivesZeroWithinTheBound) {
  tavtest::MisbehavingIppServer server(GetParam().behaviour);
  const std::string name = server.PrinterName();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(GetPrinterStatus(name.c_str()), 0);
  EXPECT_FALSE(IfPrinterPaused(name.c_str()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2 * kBound);
  EXPECT_GE(server.Requests(), 1) << "the scheduler was never asked";
}

TEST_P(MisbehavingScheduler, SpoolPeekExitsWithZero) {
  tavtest::MisbehavingIppServer server(GetParam().behaviour);
  const auto start = std::chrono::steady_clock::now();
  const tavtest::ChildResult run = tavtest::RunProgram({SPOOLPEEK_BINARY, server.PrinterName()}, {}, 60);
  EXPECT_EQ(run.signal, 0) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("\n Program returned 0."), std::string::npos) << run.out;
  EXPECT_LT(std::chrono::steady_clock::now() - start, kBound);
}

INSTANTIATE_TEST_SUITE_P(Behaviours, MisbehavingScheduler, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) {
                           return std::string(info.param.name);
                         });

// The server itself is understood when it behaves: a ready printer gives 5, a paused one 1, so the
// zeros above come from the misbehaviour and not from a server nobody can read.
TEST(MisbehavingSchedulerControl, AWellFormedAnswerIsUnderstood) {
  tavtest::MisbehavingIppServer ready(Behaviour::kAnswer);
  EXPECT_EQ(GetPrinterStatus(ready.PrinterName().c_str()), 5);
  tavtest::MisbehavingIppServer paused(
      Behaviour::kAnswer, tavtest::IppAnswer({{0x04, 0x42, "printer-name", {"office"}},
                                              {0x04, 0x23, "printer-state", {tavtest::IppInteger(5)}},
                                              {0x04, 0x44, "printer-state-reasons", {"paused"}}}));
  EXPECT_EQ(GetPrinterStatus(paused.PrinterName().c_str()), 1);
  EXPECT_TRUE(IfPrinterPaused(paused.PrinterName().c_str()));
}

// A resolution whose units byte is neither dots per inch (3) nor per centimetre (4) once made the
// answer's mapping read an invalid ipp_res_t (undefined behaviour, reported by the sanitizer build).
// The resolution is left out of the device mode; the printer is still described.
TEST(MisbehavingSchedulerControl, AResolutionInUnknownUnitsIsLeftOut) {
  const std::string resolution = tavtest::IppInteger(600) + tavtest::IppInteger(600) + std::string(1, '\x58');
  tavtest::MisbehavingIppServer server(
      Behaviour::kAnswer,
      tavtest::IppPrinterAnswer("office", {{0x04, 0x32, "printer-resolution-default", {resolution}}}));
  EXPECT_EQ(GetPrinterStatus(server.PrinterName().c_str()), 5);
}

}  // namespace
