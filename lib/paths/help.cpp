// The program's help page: ShowHtmlHelp.
#include "common/bounded.h"
#include "platform/win32.h"
#include "tavutils.h"

namespace {

constexpr const char *kHelpPage = "\\Help\\index.html";
// What the help call hands the shell besides the page.
constexpr const char *kHelpParameters = "#3.1";
constexpr const char *kHelpWorkingDirectory = "c:\\";

}  // namespace

extern "C" void ShowHtmlHelp(const char * /*text: not used*/) {
  char page[tav::kPathSize];
  // Without the program directory there is no page to open; a page whose name would not fit is none.
  if (GetAppPath(page) != 0 || !tav::BoundedAppend(page, kHelpPage)) return;
  win::ShellExecuteA(nullptr, nullptr, page, kHelpParameters, kHelpWorkingDirectory, win::SW_HIDE);
}
