// cmdSetDefaultPrinter over the in-memory spooler, in a sandbox whose win.ini is the user's settings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "support/memory_spooler.h"
#include "support/process.h"
#include "support/sandbox.h"
#include "tavutils.h"

namespace {

using Names = std::vector<std::string>;

class DefaultPrinter : public ::testing::Test {
 protected:
  // The user's settings file and its "device" entry.
  std::string UserSettings() const { return sandbox.Prefix() + "/drive_c/WINDOWS/win.ini"; }
  static std::string Device() {
    char value[1024] = "";
    win::GetPrivateProfileStringA("windows", "device", "(none)", value, sizeof value, "win.ini");
    return value;
  }
  bool UserSettingsExist() const {
    struct stat st;
    return stat(UserSettings().c_str(), &st) == 0;
  }

  tavtest::Sandbox sandbox;
  tavtest::ScopedMemorySpooler spooler;
};

TEST_F(DefaultPrinter, WritesNameWinspoolAndPortAndAnnouncesIt) {
  spooler->Add("P").description.portName = "LPT1:";
  EXPECT_TRUE(cmdSetDefaultPrinter("P", false));
  EXPECT_EQ(tavtest::Sandbox::ReadFile(UserSettings()), "[windows]\r\ndevice=P,WINSPOOL,LPT1:\r\n");
  EXPECT_EQ(spooler->Connections(), Names{"P"});
  // The layer hands the new default on to the spooler's own setting.
  EXPECT_EQ(spooler->UserDefaults(), Names{"P"});
  EXPECT_EQ(spooler->Opens(), 1);
  EXPECT_EQ(spooler->LiveHandles(), 0);
}

TEST_F(DefaultPrinter, ANetworkPrinterIsConnectedByTheCallersNameAndEnteredByTheSpoolers) {
  // The spooler reports the name in a form of its own, and a list of ports.
  tavtest::MemorySpooler::Printer &printer = spooler->Add("\\\\srv\\laser");
  printer.description.printerName = "\\\\SRV.example\\Laser";
  printer.description.portName = "Ne01:,Ne02:";
  EXPECT_TRUE(cmdSetDefaultPrinter("\\\\srv\\laser", true));
  EXPECT_EQ(spooler->Connections(), Names{"\\\\srv\\laser"});
  EXPECT_EQ(Device(), "\\\\SRV.example\\Laser,WINSPOOL,Ne01:,Ne02:");
  EXPECT_EQ(spooler->UserDefaults(), Names{"\\\\SRV.example\\Laser"});
}

TEST_F(DefaultPrinter, AFailedConnectionStillWritesTheEntry) {
  spooler->Add("P");
  // The printer stops answering once it has been described.
  spooler->AfterDescribe(
      [this](const std::string &name) { spooler->Find(name)->openError = win::ERROR_ACCESS_DENIED; });
  EXPECT_TRUE(cmdSetDefaultPrinter("P", true));
  EXPECT_EQ(spooler->Connections(), Names{"P"});
  EXPECT_EQ(Device(), "P,WINSPOOL,file:///dev/null");
}

TEST_F(DefaultPrinter, AFailedReadGivesFalseAndChangesNothing) {
  spooler->Add("open fails").openError = win::RPC_S_SERVER_UNAVAILABLE;
  spooler->Add("read fails").describeError = win::ERROR_ACCESS_DENIED;
  const struct {
    const char *name;
    std::string text;
  } rows[] = {
      {"missing", "The printer name is invalid.\r\n"},
      {"open fails", "The RPC server is unavailable.\r\n"},
      {"read fails", "Access is denied.\r\n"},
  };
  char caption[TAVUTILS_PATH_SIZE] = "";
  win::GetModuleFileNameA(nullptr, caption, sizeof caption);
  for (const auto &row : rows) {
    for (bool show : {false, true}) {
      // The process goes on after the call, box or no box.
      tavtest::ChildResult r =
          tavtest::RunInChild([&] { return cmdSetDefaultPrinter(row.name, show) ? 1 : 7; });
      EXPECT_EQ(r.exitCode, 7) << row.name << " " << show;
      EXPECT_EQ(r.err, show ? "\n" + std::string(caption) + "\n" + row.text : "") << row.name << " " << show;
      EXPECT_EQ(r.out, "");
    }
  }
  EXPECT_FALSE(UserSettingsExist());
  // In the child processes nothing was connected either; here, once more in this process:
  EXPECT_FALSE(cmdSetDefaultPrinter("missing", false));
  EXPECT_TRUE(spooler->Connections().empty());
  EXPECT_TRUE(spooler->UserDefaults().empty());
}

TEST_F(DefaultPrinter, AFailedProfileWriteStillGivesTrue) {
  spooler->Add("P");
  // A folder where the settings file should be: the write fails.
  std::filesystem::create_directories(UserSettings());
  ASSERT_EQ(win::WriteProfileStringA("windows", "device", "x"), 0);
  EXPECT_TRUE(cmdSetDefaultPrinter("P", true));
  EXPECT_TRUE(spooler->UserDefaults().empty());  // nothing was written, so nothing is handed on
}

TEST_F(DefaultPrinter, ASpoolerThatCannotStoreTheDefaultFailsTheWriteButNotTheCall) {
  spooler->Add("P");
  spooler->userDefaultError = win::ERROR_ACCESS_DENIED;
  win::SetLastError(0);
  EXPECT_EQ(win::WriteProfileStringA("windows", "device", "P,WINSPOOL,x"), 0);
  EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
  EXPECT_TRUE(cmdSetDefaultPrinter("P", true));
  EXPECT_EQ(Device(), "P,WINSPOOL,file:///dev/null");  // the file keeps the new value
}

// Printer names and ports that make device values of 254, 255 and 256 characters, and names that the
// entry cannot carry.
TEST_F(DefaultPrinter, AValueThatWouldNameAnotherPrinterIsNotWritten) {
  const std::string kDriver = ",WINSPOOL,";
  const struct {
    std::string name;
    std::string port;
    bool fits;
  } rows[] = {
      {std::string(240, 'n'), std::string(4, 'p'), true},   // 254 characters
      {std::string(240, 'n'), std::string(5, 'p'), true},   // 255
      {std::string(240, 'n'), std::string(6, 'p'), false},  // 256
      {"P", std::string(244, 'p'), true},                   // 255
      {"P", std::string(245, 'p'), false},                  // 256
      {std::string(300, 'n'), "LPT1:", false},
      {"P", std::string(300, 'p'), false},
      {"a,b", "LPT1:", false},  // readers would take "a" for the printer
  };
  for (const auto &row : rows) {
    tavtest::ScopedMemorySpooler fresh;
    tavtest::MemorySpooler::Printer &printer = fresh->Add("Q");
    printer.description.printerName = row.name;
    printer.description.portName = row.port;
    const std::string value = row.name + kDriver + row.port;
    const bool fits = row.fits;
    EXPECT_EQ(cmdSetDefaultPrinter("Q", false), fits) << value.size() << " characters: " << row.name;
    EXPECT_EQ(Device(), fits ? value : "(none)") << value.size();
    EXPECT_EQ(fresh->Connections().empty(), !fits) << value.size();
    if (fits) {
      ASSERT_NE(win::WriteProfileStringA("windows", "device", nullptr), 0);
    }
  }
}

TEST_F(DefaultPrinter, ADescriptionWithoutANameIsNotWrittenAndAMissingPortIsEmpty) {
  tavtest::MemorySpooler::Printer &nameless = spooler->Add("Nameless");
  nameless.description.printerName.reset();
  EXPECT_FALSE(cmdSetDefaultPrinter("Nameless", false));
  spooler->Add("Empty").description.printerName = "";
  EXPECT_FALSE(cmdSetDefaultPrinter("Empty", false));
  EXPECT_EQ(Device(), "(none)");
  spooler->Add("Portless").description.portName.reset();
  EXPECT_TRUE(cmdSetDefaultPrinter("Portless", false));
  EXPECT_EQ(Device(), "Portless,WINSPOOL,");
}

// The layer's side: a write of the entry, however it is spelled, hands the printer field on to the
// spooler; other entries do not.
TEST_F(DefaultPrinter, OnlyTheDeviceEntryOfWindowsReachesTheSpooler) {
  ASSERT_NE(win::WriteProfileStringA("Windows", " Device ", "\"Office ,winspool,IPP:\""), 0);
  ASSERT_NE(win::WriteProfileStringA("windows", "devices", "Other,winspool,IPP:"), 0);
  ASSERT_NE(win::WriteProfileStringA("Devices", "device", "Other,winspool,IPP:"), 0);
  ASSERT_NE(win::WriteProfileStringA("windows", "device", ",winspool,IPP:"), 0);
  ASSERT_NE(win::WriteProfileStringA("windows", "device", nullptr), 0);
  ASSERT_NE(win::WritePrivateProfileStringA("windows", "device", "Private,winspool,IPP:", "C:\\other.ini"),
            0);
  EXPECT_EQ(spooler->UserDefaults(), Names{"Office"});
}

TEST(SettingsChangeBroadcast, ReachesNoWindowAndSucceeds) {
  win::DWORD_PTR answer = 77;
  win::SetLastError(0);
  EXPECT_NE(win::SendMessageTimeoutA(win::HWND_BROADCAST, win::WM_WININICHANGE, 0, 0, win::SMTO_NORMAL, 1000,
                                     &answer),
            0);
  EXPECT_EQ(answer, 0u);
  EXPECT_NE(win::SendMessageTimeoutA(win::HWND_BROADCAST, win::WM_SETTINGCHANGE, 0, 0, win::SMTO_NORMAL, 1000,
                                     nullptr),
            0);
  EXPECT_EQ(win::GetLastError(), 0u);
  // Any single window is one that does not exist here.
  EXPECT_EQ(win::SendMessageTimeoutA(reinterpret_cast<win::HWND>(0x1234), win::WM_WININICHANGE, 0, 0,
                                     win::SMTO_NORMAL, 1000, &answer),
            0);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace
