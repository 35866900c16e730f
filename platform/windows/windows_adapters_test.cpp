// The Windows program run as a sysop runs it, against what a Windows host
// has and a POSIX one does not: sharing modes, the read-only attribute,
// junctions, files held open by another process.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <winioctl.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "dos/replacing_file.h"
#include "platform/break_signal.h"
#include "testing/bbs_tree.h"
#include "testing/run_program.h"
#include "testing/tree_run.h"

namespace kembrix {

namespace {

namespace fs = std::filesystem;

constexpr char kDisplayName[] = "BBS/display/dirs10.bbs";

class WindowsProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.makeStandardBbs("Sam");
    tree.addAreaWithFiles(10, "Games", "GAMES", {"DOOM.ZIP  a game"}, {{"DOOM.ZIP", 1000}});
    tree.writeFile(kDisplayName, "yesterday's list");
  }
  ProgramRun run() {
    ProgramRun result = runProgram(tree.top(), {"10"});
    EXPECT_EQ(result.exitStatus, 0);
    return result;
  }
  // The old list stands, and no new file is left beside it.
  void expectOldListKept() {
    EXPECT_EQ(tree.read(kDisplayName), "yesterday's list");
    EXPECT_FALSE(tree.exists("BBS/display/.dirs10.bbs.kembrix-new"));
  }
  HANDLE hold(const std::string& relative, DWORD access, DWORD share) {
    return ::CreateFileW(tree.path(relative).wstring().c_str(), access, share, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  }
  BbsTree tree;
};

TEST_F(WindowsProgram, AHealthyRunReplacesTheList) {
  ProgramRun result = run();
  EXPECT_EQ(reportLine(result.output), "");
  EXPECT_EQ(result.standardError, "");
  EXPECT_NE(tree.read(kDisplayName).find("Games"), std::string::npos);
  EXPECT_FALSE(tree.exists("BBS/display/.dirs10.bbs.kembrix-new"));
}

// DOS paths are Windows paths: a drive that no line maps is that Windows
// drive, so a BBS root given with its drive letter needs no drive line.
TEST_F(WindowsProgram, AnUnmappedDriveIsTheWindowsDrive) {
  const std::u8string root = tree.path("BBS").u8string();
  tree.writeConfiguration(std::string(root.begin(), root.end()), "Sam");
  ProgramRun result = run();
  EXPECT_EQ(reportLine(result.output), "");
  EXPECT_EQ(result.standardError, "");
  EXPECT_NE(tree.read(kDisplayName).find("Games"), std::string::npos);
}

TEST_F(WindowsProgram, AReadOnlyDisplayFileIs75AndStays) {
  const std::wstring name = tree.path(kDisplayName).wstring();
  ASSERT_NE(::SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY), 0);
  ProgramRun result = run();
  ::SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(reportLine(result.output), "Error 75 at pgm-ctr: 410");
  EXPECT_NE(result.standardError.find("dirs10.bbs is read-only"), std::string::npos)
      << result.standardError;
  expectOldListKept();
}

// Standard error names host paths as Windows does, with backslashes only,
// and asks for no drive line where an unmapped letter is that drive: a
// missing listing (a warning) and a missing area directory (a failure).
TEST(WindowsStandardError, SpeaksInWindowsTerms) {
  struct Case {
    const char* label;
    std::string directory;  // below the BBS root
    std::string listing;
    std::string expected;  // "@" stands for the BBS root
  };
  for (const Case& c :
       {Case{"missingListing", "\\FILES\\GAMES", "\\FILES\\GAMES\\NONE.BBS",
             "kembrix: warning: area 1 \"Gone\" is left out: its listing @\\FILES\\GAMES\\NONE.BBS "
             "(@\\FILES\\GAMES\\NONE.BBS) does not exist\n"},
        Case{"missingAreaDirectory", "\\GONE", "\\L.BBS",
             "kembrix: error 76 at pgm-ctr: 350: opening the area's directory: area 1 \"Gone\": "
             "@\\GONE: @\\GONE does not exist\n"}}) {
    BbsTree tree;
    tree.makeStandardBbs("Sam");
    tree.writeFile("BBS/FILES/GAMES/FILES.BBS", "");
    tree.writeFile("BBS/L.BBS", "A.ZIP\r\n");
    const std::u8string wide = tree.path("BBS").u8string();
    const std::string root(wide.begin(), wide.end());  // "C:\\...\\BBS"
    tree.writeConfiguration(root, "Sam");
    tree.addArea(10, "Gone", root + c.directory, root + c.listing);
    ProgramRun result = runProgram(tree.top(), {"10"});
    std::string expected;
    for (char ch : c.expected) expected += ch == '@' ? root : std::string(1, ch);
    EXPECT_EQ(result.standardError, expected) << c.label;
  }
}

// The BBS holds a listing open and shares it with nobody: that area's
// listing cannot be read, which is the lock's refusal on every host.
TEST_F(WindowsProgram, AListingHeldByAnotherProcessIs70) {
  HANDLE held = hold("BBS/FILES/GAMES/FILES.BBS", GENERIC_READ, 0);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ProgramRun result = run();
  ::CloseHandle(held);
  EXPECT_EQ(reportLine(result.output), "Error 70 at pgm-ctr: 320");
  expectOldListKept();
}

// A caller viewing the list (opened to read, sharing reads and renames):
// Windows 10 replaces it under the caller, who goes on reading the old
// bytes; an older Windows (or Wine) cannot, and the run then ends at the
// rename. Either way no caller ever meets a part of a list.
TEST_F(WindowsProgram, AListThatACallerViewsIsReplacedWholeOrKept) {
  HANDLE viewer = hold(kDisplayName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
  ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
  ProgramRun result = run();
  char bytes[9] = {};
  DWORD got = 0;
  ::ReadFile(viewer, bytes, sizeof bytes, &got, nullptr);
  ::CloseHandle(viewer);
  EXPECT_EQ(std::string(bytes, got), "yesterday");
  const std::string report = reportLine(result.output);
  if (report.empty()) {
    EXPECT_NE(tree.read(kDisplayName).find("Games"), std::string::npos);
  } else {
    EXPECT_TRUE(report == "Error 70 at pgm-ctr: 480" || report == "Error 75 at pgm-ctr: 480")
        << report;
    expectOldListKept();
  }
}

// Held open by a program that lets nobody rename it: Windows cannot replace
// it; the run ends with its report at the rename and the old list stays.
TEST_F(WindowsProgram, AListHeldAgainstRenamingStaysAsItWas) {
  HANDLE held = hold(kDisplayName, GENERIC_READ, FILE_SHARE_READ);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ProgramRun result = run();
  ::CloseHandle(held);
  const std::string report = reportLine(result.output);
  EXPECT_TRUE(report == "Error 70 at pgm-ctr: 480" || report == "Error 75 at pgm-ctr: 480")
      << report;
  expectOldListKept();
}

TEST_F(WindowsProgram, ASecondRunIs70AndChangesNothing) {
  TreeFileSystem fileSystem(tree);
  const ReplaceLocations locations{Location::displayCreate, Location::displayLock,
                                   Location::displayOwnership, Location::displaySync,
                                   Location::displayReplace};
  std::optional<ReplacingFile> first;
  first.emplace(
      ReplacingFile::begin(fileSystem, PathStarts{}, "BBS\\display\\dirs10.bbs", locations));
  ProgramRun second = run();
  EXPECT_EQ(reportLine(second.output), "Error 70 at pgm-ctr: 440");
  EXPECT_EQ(tree.read(kDisplayName), "yesterday's list");
  first.reset();  // the first run fails too: its new file goes
  expectOldListKept();
}

// A junction (or a directory symbolic link) at the display name: never
// followed, refused with 75, left as it was.
bool makeJunction(const fs::path& at, const fs::path& target) {
  if (!fs::create_directory(at)) return false;
  HANDLE dir = ::CreateFileW(at.wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return false;
  const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
  const std::wstring print = fs::absolute(target).wstring();
  const std::size_t pathBytes = (substitute.size() + print.size() + 2) * sizeof(wchar_t);
  std::vector<unsigned char> buffer(8 + 8 + pathBytes);
  auto word = [&](std::size_t offset, std::size_t value) {
    buffer[offset] = static_cast<unsigned char>(value & 0xFF);
    buffer[offset + 1] = static_cast<unsigned char>(value >> 8);
  };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(buffer.data(), &tag, sizeof tag);
  word(4, 8 + pathBytes);                               // ReparseDataLength
  word(8, 0);                                           // SubstituteNameOffset
  word(10, substitute.size() * sizeof(wchar_t));        // SubstituteNameLength
  word(12, (substitute.size() + 1) * sizeof(wchar_t));  // PrintNameOffset
  word(14, print.size() * sizeof(wchar_t));             // PrintNameLength
  std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
  std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
              (print.size() + 1) * sizeof(wchar_t));
  DWORD returned = 0;
  const BOOL made =
      ::DeviceIoControl(dir, FSCTL_SET_REPARSE_POINT, buffer.data(),
                        static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
  ::CloseHandle(dir);
  return made != 0;
}

TEST_F(WindowsProgram, AJunctionAtTheDisplayNameIs75AndLeftAsItWas) {
  fs::remove(tree.path(kDisplayName));
  tree.makeDirectory("outside");
  if (!makeJunction(tree.path(kDisplayName), tree.path("outside"))) {
    GTEST_SKIP() << "this host makes no junctions";
  }
  ProgramRun result = run();
  EXPECT_EQ(reportLine(result.output), "Error 75 at pgm-ctr: 410");
  EXPECT_TRUE(fs::is_empty(tree.path("outside")));
  EXPECT_FALSE(tree.exists("BBS/display/.dirs10.bbs.kembrix-new"));
}

TEST_F(WindowsProgram, ASymbolicLinkAtTheDisplayNameIs75AndLeftAsItWas) {
  tree.writeFile("outside/secret", "keep");
  fs::remove(tree.path(kDisplayName));
  std::error_code failed;
  fs::create_symlink(tree.path("outside/secret"), tree.path(kDisplayName), failed);
  if (failed) GTEST_SKIP() << "this host makes no symbolic links here: " << failed.message();
  ProgramRun result = run();
  EXPECT_EQ(reportLine(result.output), "Error 75 at pgm-ctr: 410");
  EXPECT_EQ(tree.read("outside/secret"), "keep");
}

// A network share for the test, served by Wine's dosdevices\unc folder:
// \\KEMBRIXSRV\<name> is <prefix>/dosdevices/unc/kembrixsrv/<name>. Removed
// again when the object goes. Only Wine serves one this way.
class ShareUnderWine {
 public:
  explicit ShareUnderWine(const std::string& name) {
    const char* prefix = std::getenv("WINEPREFIX");
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (prefix == nullptr || ntdll == nullptr ||
        ::GetProcAddress(ntdll, "wine_get_version") == nullptr) {
      return;
    }
    // Wine's drive Z: is the Unix root.
    const fs::path server = fs::path("Z:" + std::string(prefix)) / "dosdevices/unc/kembrixsrv";
    std::error_code failed;
    fs::create_directories(server / name, failed);
    if (failed) return;
    folder_ = server / name;
    unc_ = "\\\\KEMBRIXSRV\\" + name;
  }
  ~ShareUnderWine() {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }
  ShareUnderWine(const ShareUnderWine&) = delete;
  ShareUnderWine& operator=(const ShareUnderWine&) = delete;

  bool served() const { return !unc_.empty() && fs::is_directory(fs::path(unc_)); }
  const fs::path& folder() const { return folder_; }
  const std::string& unc() const { return unc_; }

 private:
  fs::path folder_;
  std::string unc_;
};

// A BBS on a network share, named on line 1 or by a drive line: the run
// reads and writes it there, and a share that is not there is 76, named.
TEST(WindowsShares, ABbsOnAShareIsReadAndWrittenThere) {
  ShareUnderWine share("bbs" + std::to_string(::GetCurrentProcessId()));
  if (!share.served()) GTEST_SKIP() << "needs a share: Wine's dosdevices\\unc, under Wine";
  BbsTree tree;
  tree.makeStandardBbs("Sam");
  // Paths from the root, with no drive: on the BBS root's share.
  tree.writeFile("BBS/FILES/GAMES/FILES.BBS", "DOOM.ZIP  a game\r\n");
  tree.writeFile("BBS/FILES/GAMES/DOOM.ZIP", std::string(1000, 'x'));
  tree.addArea(10, "Games", "\\BBS\\FILES\\GAMES", "\\BBS\\FILES\\GAMES\\FILES.BBS");
  fs::copy(tree.path("BBS"), share.folder() / "BBS", fs::copy_options::recursive);
  fs::remove_all(tree.path("BBS"));
  struct Case {
    const char* label;
    std::string configuration;  // KEMBRIX.CFG
  };
  for (const Case& c : {Case{"onLine1", share.unc() + "\\BBS\r\nSam\r\n"},
                        Case{"byADriveLine", "C:\\BBS\r\nSam\r\nC: " + share.unc() + "\r\n"}}) {
    tree.writeFile("KEMBRIX.CFG", c.configuration);
    fs::remove(share.folder() / "BBS/display/dirs10.bbs");
    ProgramRun result = runProgram(tree.top(), {"10"});
    EXPECT_EQ(reportLine(result.output), "") << c.label;
    EXPECT_EQ(result.standardError, "") << c.label;
    std::ifstream written(share.folder() / "BBS/display/dirs10.bbs", std::ios::binary);
    const std::string list{std::istreambuf_iterator<char>(written), {}};
    EXPECT_NE(list.find("Games"), std::string::npos) << c.label;
    EXPECT_NE(list.find(" 1000"), std::string::npos) << c.label;
  }
  tree.writeFile("KEMBRIX.CFG", "\\\\KEMBRIXSRV\\NOSUCH\\BBS\r\nSam\r\n");
  ProgramRun missing = runProgram(tree.top(), {"10"});
  EXPECT_EQ(reportLine(missing.output).rfind("Error 76 at pgm-ctr: ", 0), 0U)
      << reportLine(missing.output);
  EXPECT_NE(missing.standardError.find(": \\\\KEMBRIXSRV\\NOSUCH does not exist"),
            std::string::npos)
      << missing.standardError;
}

TEST(WindowsBreak, CtrlCAndCtrlBreakAreBreakRequestsAndSayWhich) {
  BreakSignal watcher;
  EXPECT_FALSE(BreakSignal::takeRequest());
  for (auto [event, words] :
       {std::pair<DWORD, const char*>{CTRL_C_EVENT, "Ctrl+C"},
        std::pair<DWORD, const char*>{CTRL_BREAK_EVENT, "Ctrl+Break"},
        std::pair<DWORD, const char*>{CTRL_CLOSE_EVENT, "the console window closing"}}) {
    BreakSignal::noteRequest(static_cast<int>(event));
    EXPECT_TRUE(BreakSignal::pending()) << words;
    EXPECT_EQ(BreakSignal::latestSignalWords(), words);
    EXPECT_TRUE(BreakSignal::takeRequest()) << words;
    EXPECT_FALSE(BreakSignal::takeRequest()) << words;  // taken and cleared in one step
  }
}

}  // namespace

}  // namespace kembrix
