// The printer description of a scheduler's answer (spooler/cups/description.h): every attribute read here is one
// the description request asks for; strings are copied as they come, numbers checked against the
// range of the field that receives them.
#include "spooler/cups/description.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include "spooler/cups/answer.h"
#include "spooler/cups/status.h"

namespace win::posix::cups {

// The attributes a description is made of.
const char *const kDescriptionAttributes[] = {
    "printer-name",
    "printer-state",
    "printer-state-reasons",
    "queued-job-count",
    "printer-info",
    "printer-location",
    "printer-make-and-model",
    "device-uri",
    "printer-is-shared",
    "copies-default",
    "orientation-requested-default",
    "media-default",
    "sides-default",
    "print-color-mode-default",
    "printer-resolution-default",
};

const std::size_t kDescriptionAttributeCount = std::size(kDescriptionAttributes);

std::optional<std::string> Text(ipp_t *ipp, const char *name) {
  ipp_attribute_t *attr = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
  if (!attr) return std::nullopt;
  const char *value = ippGetString(attr, 0, nullptr);
  if (!value) return std::nullopt;
  return std::string(value);
}

namespace {

// The parts of a device URI, each with its NUL: a scheme, the user information, a host name (libcups'
// limit) and a resource (no longer than the whole URI). A part that does not fit fails the parse.
constexpr std::size_t kUriSchemeSize = 32;
constexpr std::size_t kUriUserSize = 256;
constexpr std::size_t kUriHostSize = HTTP_MAX_HOST;
constexpr std::size_t kUriResourceSize = HTTP_MAX_URI;

std::optional<int> Number(ipp_t *ipp, const char *name, ipp_tag_t tag) {
  ipp_attribute_t *attr = ippFindAttribute(ipp, name, tag);
  if (!attr || ippGetCount(attr) < 1) return std::nullopt;
  return ippGetInteger(attr, 0);
}

// The device URI without any user name or password; a URI that does not parse is left out rather than
// shown, as it might hold credentials in a form not recognised.
std::string PortWithoutCredentials(const std::string &deviceUri) {
  char scheme[kUriSchemeSize], user[kUriUserSize], host[kUriHostSize], resource[kUriResourceSize];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_NONE, deviceUri.c_str(), scheme, sizeof scheme, user, sizeof user,
                      host, sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
    return std::string();
  char uri[kUriSize];
  if (httpAssembleURI(HTTP_URI_CODING_NONE, uri, sizeof uri, scheme, nullptr, host[0] ? host : nullptr,
                      port, resource) != HTTP_URI_STATUS_OK)
    return std::string();
  return uri;
}

struct MediaForm {
  const char *keyword;
  short paper;
  const char *form;
};

constexpr MediaForm kMediaForms[] = {
    {"na_letter_8.5x11in", DMPAPER_LETTER, "Letter"}, {"na_legal_8.5x14in", DMPAPER_LEGAL, "Legal"},
    {"iso_a3_297x420mm", DMPAPER_A3, "A3"},           {"iso_a4_210x297mm", DMPAPER_A4, "A4"},
    {"iso_a5_148x210mm", DMPAPER_A5, "A5"},
};

template <std::size_t N>
void CopyName(BYTE (&field)[N], const std::string &value) {
  const std::size_t n = std::min(value.size(), N - 1);  // the platform cuts device and form names
  std::memcpy(field, value.data(), n);
  field[n] = '\0';
}

// The device mode from the queue's job defaults, each field flagged in dmFields only when the
// scheduler reports its default.
DEVMODEA DeviceMode(ipp_t *ipp, const std::string &queue) {
  DEVMODEA mode{};
  CopyName(mode.dmDeviceName, queue);
  mode.dmSpecVersion = DM_SPECVERSION;
  if (auto copies = Number(ipp, "copies-default", IPP_TAG_INTEGER)) {
    mode.u.printer.dmCopies = static_cast<short>(std::clamp(*copies, 1, 32767));
    mode.dmFields |= DM_COPIES;
  }
  if (auto orientation = Number(ipp, "orientation-requested-default", IPP_TAG_ENUM)) {
    // 3 portrait, 4 landscape, 5 reverse-landscape, 6 reverse-portrait
    if (*orientation >= 3 && *orientation <= 6) {
      mode.u.printer.dmOrientation =
          (*orientation == 4 || *orientation == 5) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
      mode.dmFields |= DM_ORIENTATION;
    }
  }
  if (auto media = Text(ipp, "media-default")) {
    for (const MediaForm &m : kMediaForms) {
      if (*media == m.keyword) {
        mode.u.printer.dmPaperSize = m.paper;
        CopyName(mode.dmFormName, m.form);
        mode.dmFields |= DM_PAPERSIZE | DM_FORMNAME;
      }
    }
  }
  if (auto sides = Text(ipp, "sides-default")) {
    const short duplex = *sides == "one-sided"              ? DMDUP_SIMPLEX
                         : *sides == "two-sided-long-edge"  ? DMDUP_VERTICAL
                         : *sides == "two-sided-short-edge" ? DMDUP_HORIZONTAL
                                                            : 0;
    if (duplex) {
      mode.dmDuplex = duplex;
      mode.dmFields |= DM_DUPLEX;
    }
  }
  if (auto color = Text(ipp, "print-color-mode-default")) {
    const short value = *color == "monochrome" ? DMCOLOR_MONOCHROME : *color == "color" ? DMCOLOR_COLOR : 0;
    if (value) {
      mode.dmColor = value;
      mode.dmFields |= DM_COLOR;
    }
  }
  if (ipp_attribute_t *res = ippFindAttribute(ipp, "printer-resolution-default", IPP_TAG_RESOLUTION)) {
    int y = 0;
    // The units come from the wire as any byte: they are held as a number, never as an ipp_res_t,
    // which cannot hold a value outside its enumeration.
    std::underlying_type_t<ipp_res_t> units = IPP_RES_PER_INCH;
    const int x = ippGetResolution(res, 0, &y, reinterpret_cast<ipp_res_t *>(&units));
    if (units == IPP_RES_PER_INCH && x > 0 && x <= 32767 && y > 0 && y <= 32767) {
      mode.u.printer.dmPrintQuality = static_cast<short>(x);
      mode.dmYResolution = static_cast<short>(y);
      mode.dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
    }
  }
  return mode;
}

}  // namespace

DWORD DescriptionOf(ipp_t *ipp, const std::string &server, PrinterDescription *out) {
  const std::optional<int> state = Number(ipp, "printer-state", IPP_TAG_ENUM);
  const std::optional<std::string> name = Text(ipp, "printer-name");
  if (!state || !name) return ERROR_INVALID_DATA;
  std::vector<std::string> reasons;
  if (ipp_attribute_t *attr = ippFindAttribute(ipp, "printer-state-reasons", IPP_TAG_KEYWORD)) {
    for (int i = 0; i < ippGetCount(attr); ++i)
      if (const char *reason = ippGetString(attr, i, nullptr)) reasons.emplace_back(reason);
  }
  const std::optional<DWORD> status = CupsStatusWord(*state, reasons);
  if (!status) return ERROR_INVALID_DATA;

  PrinterDescription d;
  const bool network = !server.empty();
  d.serverName = network ? std::optional<std::string>("\\\\" + server) : std::nullopt;
  d.printerName = network ? "\\\\" + server + "\\" + *name : *name;
  ipp_attribute_t *shared = ippFindAttribute(ipp, "printer-is-shared", IPP_TAG_BOOLEAN);
  const bool isShared = shared && ippGetBoolean(shared, 0);
  d.shareName = isShared ? *name : std::string();
  d.portName = PortWithoutCredentials(Text(ipp, "device-uri").value_or(std::string()));
  d.driverName = Text(ipp, "printer-make-and-model").value_or(std::string());
  d.comment = Text(ipp, "printer-info").value_or(std::string());
  d.location = Text(ipp, "printer-location").value_or(std::string());
  d.sepFile = std::string();
  d.printProcessor = std::string();
  d.datatype = std::string("RAW");
  d.parameters = std::string();
  d.devMode = DeviceMode(ipp, *name);
  d.attributes = PRINTER_ATTRIBUTE_QUEUED |
                 (network ? PRINTER_ATTRIBUTE_NETWORK : PRINTER_ATTRIBUTE_LOCAL) |
                 (isShared ? PRINTER_ATTRIBUTE_SHARED : 0);
  d.priority = 1;
  d.defaultPriority = 1;
  d.status = *status;
  d.cJobs = static_cast<DWORD>(std::max(0, Number(ipp, "queued-job-count", IPP_TAG_INTEGER).value_or(0)));
  *out = std::move(d);
  return ERROR_SUCCESS;
}

}  // namespace win::posix::cups

namespace win::posix {

DWORD DescriptionFromCupsAnswer(const std::string &answer, const std::string &server,
                                PrinterDescription *out) {
  if (!cups::Load()) return RPC_S_SERVER_UNAVAILABLE;
  cups::Ipp response = cups::DecodeIpp(answer);
  if (!response) return RPC_S_SERVER_UNAVAILABLE;
  const DWORD code = ErrorFromIppStatus(cups::ippGetStatusCode(response.get()));
  if (code != ERROR_SUCCESS) return code;
  return cups::DescriptionOf(response.get(), server, out);
}

}  // namespace win::posix
