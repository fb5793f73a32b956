// The CUPS backend's mapping of a Get-Printer-Attributes answer to the level-2 description: one row per
// attribute the description is made of, each answer built byte by byte, no scheduler involved.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "spooler/cups/answer.h"
#include "platform/win32.h"
#include "support/ipp_misbehaving_server.h"

namespace {

using tavtest::IppAttribute;
using tavtest::IppInteger;
using win::posix::PrinterDescription;

using namespace tavtest::ipp;
constexpr char kDotsPerInch = 3;
constexpr char kDotsPerCm = 4;

IppAttribute Printer(std::uint8_t tag, const char *name, std::vector<std::string> values) {
  return {kPrinterGroup, tag, name, std::move(values)};
}

std::string Resolution(std::int32_t x, std::int32_t y, char units) {
  return IppInteger(x) + IppInteger(y) + units;
}

const win::DEVMODEA &Mode(const PrinterDescription &d) {
  static const win::DEVMODEA none{};
  return d.devMode ? *d.devMode : none;
}

struct DescriptionCase {
  const char *what;
  std::vector<IppAttribute> extra;  // added to a ready printer named "office"
  std::string server;
  std::function<void(const PrinterDescription &)> check;
};

const DescriptionCase kCases[] = {
    {"a bare local printer",
     {},
     "",
     [](const PrinterDescription &d) {
       EXPECT_FALSE(d.serverName.has_value());
       EXPECT_EQ(d.printerName, "office");
       EXPECT_EQ(d.shareName, "");
       EXPECT_EQ(d.portName, "");
       EXPECT_EQ(d.datatype, "RAW");
       EXPECT_EQ(d.status, 0u);
       EXPECT_EQ(d.cJobs, 0u);
       EXPECT_EQ(d.attributes, win::PRINTER_ATTRIBUTE_QUEUED | win::PRINTER_ATTRIBUTE_LOCAL);
       EXPECT_STREQ(reinterpret_cast<const char *>(Mode(d).dmDeviceName), "office");
       EXPECT_EQ(Mode(d).dmFields, 0u);
     }},
    {"a network printer",
     {},
     "host:8631",
     [](const PrinterDescription &d) {
       EXPECT_EQ(d.serverName, "\\\\host:8631");
       EXPECT_EQ(d.printerName, "\\\\host:8631\\office");
       EXPECT_EQ(d.attributes, win::PRINTER_ATTRIBUTE_QUEUED | win::PRINTER_ATTRIBUTE_NETWORK);
     }},
    {"a shared printer",
     {Printer(kBoolean, "printer-is-shared", {std::string(1, '\1')})},
     "",
     [](const PrinterDescription &d) {
       EXPECT_EQ(d.shareName, "office");
       EXPECT_NE(d.attributes & win::PRINTER_ATTRIBUTE_SHARED, 0u);
     }},
    {"texts",
     {Printer(kText, "printer-info", {"Front desk"}), Printer(kText, "printer-location", {"Room 1"}),
      Printer(kText, "printer-make-and-model", {"Generic PS"})},
     "",
     [](const PrinterDescription &d) {
       EXPECT_EQ(d.comment, "Front desk");
       EXPECT_EQ(d.location, "Room 1");
       EXPECT_EQ(d.driverName, "Generic PS");
     }},
    {"a port with credentials",
     {Printer(kUri, "device-uri", {"ipp://alice:secret@printer.example:631/queue"})},
     "",
     [](const PrinterDescription &d) { EXPECT_EQ(d.portName, "ipp://printer.example:631/queue"); }},
    {"a port that does not parse",
     {Printer(kUri, "device-uri", {"no uri at all"})},
     "",
     [](const PrinterDescription &d) { EXPECT_EQ(d.portName, ""); }},
    {"a negative job count",
     {Printer(kInteger, "queued-job-count", {IppInteger(-5)})},
     "",
     [](const PrinterDescription &d) { EXPECT_EQ(d.cJobs, 0u); }},
    {"the job defaults",
     {Printer(kInteger, "copies-default", {IppInteger(0)}),
      Printer(kEnum, "orientation-requested-default", {IppInteger(4)}),
      Printer(kKeyword, "media-default", {"iso_a4_210x297mm"}),
      Printer(kKeyword, "sides-default", {"two-sided-long-edge"}),
      Printer(kKeyword, "print-color-mode-default", {"monochrome"}),
      Printer(kResolution, "printer-resolution-default", {Resolution(600, 300, kDotsPerInch)})},
     "",
     [](const PrinterDescription &d) {
       const win::DEVMODEA &m = Mode(d);
       EXPECT_EQ(m.dmFields, win::DM_COPIES | win::DM_ORIENTATION | win::DM_PAPERSIZE | win::DM_FORMNAME |
                                 win::DM_DUPLEX | win::DM_COLOR | win::DM_PRINTQUALITY | win::DM_YRESOLUTION);
       EXPECT_EQ(m.u.printer.dmCopies, 1);  // raised to the least count
       EXPECT_EQ(m.u.printer.dmOrientation, win::DMORIENT_LANDSCAPE);
       EXPECT_EQ(m.u.printer.dmPaperSize, win::DMPAPER_A4);
       EXPECT_STREQ(reinterpret_cast<const char *>(m.dmFormName), "A4");
       EXPECT_EQ(m.dmDuplex, win::DMDUP_VERTICAL);
       EXPECT_EQ(m.dmColor, win::DMCOLOR_MONOCHROME);
       EXPECT_EQ(m.u.printer.dmPrintQuality, 600);
       EXPECT_EQ(m.dmYResolution, 300);
     }},
    {"job defaults the device mode has no value for",
     {Printer(kEnum, "orientation-requested-default", {IppInteger(7)}),
      Printer(kKeyword, "media-default", {"custom_9x9in"}),
      Printer(kKeyword, "sides-default", {"three-sided"}),
      Printer(kResolution, "printer-resolution-default", {Resolution(600, 600, kDotsPerCm)})},
     "",
     [](const PrinterDescription &d) { EXPECT_EQ(Mode(d).dmFields, 0u); }},
    {"a paused printer",
     {Printer(kEnum, "printer-state", {IppInteger(5)}), Printer(kKeyword, "printer-state-reasons", {"paused"})},
     "",
     [](const PrinterDescription &d) { EXPECT_EQ(d.status, win::PRINTER_STATUS_PAUSED); }},
};

TEST(CupsDescription, TableOfAttributes) {
  for (const DescriptionCase &c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<IppAttribute> attributes = {Printer(kName, "printer-name", {"office"})};
    // A row's own printer-state comes first, so that the answer's first value is the row's.
    bool stateGiven = false;
    for (const IppAttribute &a : c.extra) stateGiven = stateGiven || a.name == "printer-state";
    if (!stateGiven) attributes.push_back(Printer(kEnum, "printer-state", {IppInteger(3)}));
    attributes.insert(attributes.end(), c.extra.begin(), c.extra.end());
    PrinterDescription d;
    ASSERT_EQ(win::posix::DescriptionFromCupsAnswer(tavtest::IppAnswer(attributes), c.server, &d), 0u);
    c.check(d);
  }
}

TEST(CupsDescription, AnswersThatDescribeNoPrinter) {
  const struct {
    const char *what;
    std::string answer;
    win::DWORD code;
  } rows[] = {
      {"no IPP message", "HTTP/1.1 200 OK", win::RPC_S_SERVER_UNAVAILABLE},
      {"not found", tavtest::IppAnswer({}, 0x0406), win::ERROR_INVALID_PRINTER_NAME},
      {"forbidden", tavtest::IppAnswer({}, 0x0401), win::ERROR_ACCESS_DENIED},
      {"no printer-state", tavtest::IppAnswer({Printer(kName, "printer-name", {"office"})}),
       win::ERROR_INVALID_DATA},
      {"no printer-name", tavtest::IppAnswer({Printer(kEnum, "printer-state", {IppInteger(3)})}),
       win::ERROR_INVALID_DATA},
      {"a state no printer has",
       tavtest::IppAnswer({Printer(kName, "printer-name", {"office"}), Printer(kEnum, "printer-state", {IppInteger(9)})}),
       win::ERROR_INVALID_DATA},
  };
  for (const auto &row : rows) {
    PrinterDescription d;
    EXPECT_EQ(win::posix::DescriptionFromCupsAnswer(row.answer, "", &d), row.code) << row.what;
  }
}

}  // namespace
