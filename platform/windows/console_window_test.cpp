// The program in a real Windows console: a pseudo console that the test
// attaches to, whose cells and attributes it reads back after the run
// (ReadConsoleOutputW) and compares with the screen model of the same run,
// the model the Linux build shows in a terminal. And the console window
// closing in the middle of a run.

// Pseudo consoles came with Windows 10 1809; the program itself needs none.
#define NTDDI_VERSION 0x0A000006  // NOLINT: must come before any Windows header
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dos/cp437.h"
#include "testing/bbs_tree.h"
#include "testing/tree_run.h"

#ifndef KEMBRIX_CONSOLE_KEEPER
#error "KEMBRIX_CONSOLE_KEEPER names the program that holds a console for the test"
#endif

namespace kembrix {

namespace {

namespace fs = std::filesystem;

std::wstring windowsPath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return std::wstring(path.begin(), path.end());
}

// A handle closed when it goes.
struct Handle {
  HANDLE value = nullptr;
  Handle() = default;
  explicit Handle(HANDLE h) : value(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (value != nullptr && value != INVALID_HANDLE_VALUE) ::CloseHandle(value);
  }
};

// Starts `commandLine` in `directory` with the given standard handles
// (inherited); the caller waits for it.
PROCESS_INFORMATION start(std::wstring commandLine, const fs::path& directory, HANDLE input,
                          HANDLE output, HANDLE error, DWORD flags = 0) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = error;
  PROCESS_INFORMATION child{};
  const std::wstring where = directory.wstring();
  if (::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                       where.c_str(), &startup, &child) == 0) {
    throw std::runtime_error("CreateProcess failed: " + std::to_string(::GetLastError()));
  }
  ::CloseHandle(child.hThread);
  return child;
}

std::wstring programLine(const std::string& argument) {
  return L"\"" + windowsPath(KEMBRIX_BINARY) + L"\" " +
         std::wstring(argument.begin(), argument.end());
}

// A pseudo console of the given size, held by a keeper process and attached
// to this one, its buffer filled with 'x' in attribute 0x1E (what a shell
// showed before) and the cursor at row 3, column 5. The process's console
// is this one for the object's lifetime.
class PseudoConsole {
 public:
  PseudoConsole(short columns, short rows) {
    HANDLE inputRead = nullptr;
    HANDLE outputWrite = nullptr;
    if (::CreatePipe(&inputRead, &inputWrite_.value, nullptr, 0) == 0 ||
        ::CreatePipe(&outputRead_.value, &outputWrite, nullptr, 0) == 0) {
      throw std::runtime_error("CreatePipe failed");
    }
    Handle ownedInputRead(inputRead);
    Handle ownedOutputWrite(outputWrite);
    if (FAILED(::CreatePseudoConsole(COORD{columns, rows}, inputRead, outputWrite, 0, &console_))) {
      throw std::runtime_error("CreatePseudoConsole failed");
    }
    // What the pseudo console renders is not looked at, but must be read.
    drain_ = std::thread([this] {
      char buffer[4096];
      DWORD got = 0;
      while (::ReadFile(outputRead_.value, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
      }
    });
    startKeeper();
    ::FreeConsole();
    if (::AttachConsole(keeper_.dwProcessId) == 0) throw std::runtime_error("AttachConsole failed");
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    output_.value =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inherit, OPEN_EXISTING, 0, nullptr);
    input_.value =
        ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inherit, OPEN_EXISTING, 0, nullptr);
    if (output_.value == INVALID_HANDLE_VALUE || input_.value == INVALID_HANDLE_VALUE) {
      throw std::runtime_error("the console's buffers cannot be opened");
    }
    const COORD size = bufferSize();
    const DWORD cells = static_cast<DWORD>(size.X) * static_cast<DWORD>(size.Y);
    DWORD done = 0;
    ::FillConsoleOutputCharacterW(output_.value, L'x', cells, COORD{0, 0}, &done);
    ::FillConsoleOutputAttribute(output_.value, 0x1E, cells, COORD{0, 0}, &done);
    ::SetConsoleTextAttribute(output_.value, 0x1E);
    ::SetConsoleCursorPosition(output_.value, COORD{4, 2});
    CONSOLE_CURSOR_INFO cursor{40, TRUE};
    ::SetConsoleCursorInfo(output_.value, &cursor);
  }
  PseudoConsole(const PseudoConsole&) = delete;
  PseudoConsole& operator=(const PseudoConsole&) = delete;
  ~PseudoConsole() {
    ::FreeConsole();
    ::CloseHandle(keeperInput_.value);  // the keeper's input ends: it exits
    keeperInput_.value = nullptr;
    ::WaitForSingleObject(keeper_.hProcess, 10000);
    ::CloseHandle(keeper_.hProcess);
    ::ClosePseudoConsole(console_);
    ::CloseHandle(outputRead_.value);
    outputRead_.value = nullptr;
    if (drain_.joinable()) drain_.detach();  // it ends with the pipe
  }

  // Runs the program in this console with `argument` and waits until it has
  // exited; its standard error goes nowhere. Returns its exit status.
  DWORD run(const fs::path& directory, const std::string& argument, HANDLE output = nullptr) {
    PROCESS_INFORMATION child = begin(directory, argument, output);
    ::WaitForSingleObject(child.hProcess, 30000);
    DWORD status = 1;
    ::GetExitCodeProcess(child.hProcess, &status);
    ::CloseHandle(child.hProcess);
    return status;
  }

  // Starts the program in this console and leaves it running.
  PROCESS_INFORMATION begin(const fs::path& directory, const std::string& argument,
                            HANDLE output = nullptr) {
    return start(programLine(argument), directory, input_.value,
                 output != nullptr ? output : output_.value, nullptr);
  }
  // The window grows, as with `mode con` (a pseudo console under Wine
  // takes no ResizePseudoConsole): first the buffer, then the window.
  void grow(short columns, short rows) {
    ::SetConsoleScreenBufferSize(output_.value, COORD{columns, rows});
    const SMALL_RECT window{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    ::SetConsoleWindowInfo(output_.value, TRUE, &window);
  }
  // Waits, at most `limit` milliseconds, until the cell shows `glyph`.
  bool shows(int row, int column, wchar_t glyph, DWORD limit) {
    const ULONGLONG deadline = ::GetTickCount64() + limit;
    while (cell(row, column).Char.UnicodeChar != glyph) {
      if (::GetTickCount64() >= deadline) return false;
      // The console tells nobody when its cells change: it is looked at again.
      ::Sleep(20);
    }
    return true;
  }

  COORD bufferSize() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(output_.value, &info);
    return info.dwSize;
  }
  CHAR_INFO cell(int row, int column) {  // 1-based
    CHAR_INFO read{};
    SMALL_RECT region{static_cast<SHORT>(column - 1), static_cast<SHORT>(row - 1),
                      static_cast<SHORT>(column - 1), static_cast<SHORT>(row - 1)};
    ::ReadConsoleOutputW(output_.value, &read, COORD{1, 1}, COORD{0, 0}, &region);
    return read;
  }
  COORD cursorPosition() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(output_.value, &info);
    return info.dwCursorPosition;
  }
  CONSOLE_CURSOR_INFO cursor() {
    CONSOLE_CURSOR_INFO info{};
    ::GetConsoleCursorInfo(output_.value, &info);
    return info;
  }
  DWORD inputMode() {
    DWORD mode = 0;
    ::GetConsoleMode(input_.value, &mode);
    return mode;
  }
  DWORD outputMode() {
    DWORD mode = 0;
    ::GetConsoleMode(output_.value, &mode);
    return mode;
  }
  // The console's buffer opened for writing only: it cannot be read back.
  HANDLE writeOnlyOutput() {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    writeOnly_.value = ::CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherit, OPEN_EXISTING, 0, nullptr);
    return writeOnly_.value;
  }

 private:
  void startKeeper() {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE upRead = nullptr;
    HANDLE upWrite = nullptr;
    HANDLE waitRead = nullptr;
    ::CreatePipe(&upRead, &upWrite, &inherit, 0);
    ::CreatePipe(&waitRead, &keeperInput_.value, &inherit, 0);
    ::SetHandleInformation(upRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(keeperInput_.value, HANDLE_FLAG_INHERIT, 0);
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> list(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
    ::InitializeProcThreadAttributeList(attributes, 1, 0, &size);
    ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console_,
                                sizeof console_, nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = waitRead;
    startup.StartupInfo.hStdOutput = upWrite;
    startup.StartupInfo.hStdError = upWrite;
    startup.lpAttributeList = attributes;
    std::wstring line = L"\"" + windowsPath(KEMBRIX_CONSOLE_KEEPER) + L"\"";
    const BOOL started =
        ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT,
                         nullptr, nullptr, &startup.StartupInfo, &keeper_);
    ::DeleteProcThreadAttributeList(attributes);
    ::CloseHandle(upWrite);
    ::CloseHandle(waitRead);
    if (started == 0) {
      ::CloseHandle(upRead);
      throw std::runtime_error("the console keeper did not start");
    }
    ::CloseHandle(keeper_.hThread);
    char up[2];
    DWORD got = 0;
    ::ReadFile(upRead, up, sizeof up, &got, nullptr);  // it is attached to the console now
    ::CloseHandle(upRead);
  }

  HPCON console_{};
  Handle inputWrite_;
  Handle outputRead_;
  Handle keeperInput_;
  Handle output_;
  Handle input_;
  Handle writeOnly_;
  PROCESS_INFORMATION keeper_{};
  std::thread drain_;
};

enum class Scene { finish, failure, notSetUp };

struct SceneCase {
  const char* label;
  Scene scene;
  short columns;
  short rows;
};

void buildScene(BbsTree& tree, Scene scene) {
  if (scene == Scene::notSetUp) return;  // no KEMBRIX.CFG at all
  tree.makeStandardBbs("Sam");
  tree.addAreaWithFiles(10, "Games", "GAMES", {"DOOM.ZIP  a game"}, {{"DOOM.ZIP", 1000}});
  tree.addAreaWithFiles(10, "Utilities", "UTILS", {"ARJ.EXE  a packer"}, {{"ARJ.EXE", 200}});
  if (scene == Scene::failure) fs::remove_all(tree.path("BBS/display"));
}

class ConsoleScreens : public ::testing::TestWithParam<SceneCase> {};

// The console shows the model's cells with their attributes (blink shown
// steady) in the window's top-left corner, and keeps every other cell as it
// was; afterwards the cursor is visible in its old shape on a fresh row and
// echo is on again.
TEST_P(ConsoleScreens, ShowTheScreenModelCellForCell) {
  const SceneCase& scene = GetParam();
  BbsTree tree;
  buildScene(tree, scene.scene);
  const Screen model = runInTree(tree, "10").screen;
  PseudoConsole console(scene.columns, scene.rows);
  const DWORD echo = console.inputMode() & ENABLE_ECHO_INPUT;
  const DWORD outputMode = console.outputMode();
  ASSERT_EQ(console.run(tree.top(), "10"), 0U) << scene.label;
  for (int row = 1; row <= scene.rows; ++row) {
    for (int column = 1; column <= scene.columns; ++column) {
      const CHAR_INFO shown = console.cell(row, column);
      const std::string where = std::string(scene.label) + ": row " + std::to_string(row) +
                                ", column " + std::to_string(column);
      if (row > Screen::kRows || column > Screen::kColumns) {
        ASSERT_EQ(shown.Char.UnicodeChar, L'x') << where;
        ASSERT_EQ(shown.Attributes, 0x1E) << where;
        continue;
      }
      const Cell& cell = model.at(row, column);
      ASSERT_EQ(static_cast<char32_t>(shown.Char.UnicodeChar), cp437Glyph(cell.code)) << where;
      ASSERT_EQ(shown.Attributes, cell.attribute & 0x7F) << where;
    }
  }
  // Every scene leaves the model's cursor in column 1 of a row that holds
  // text (the area label, the error report) or below the finish box.
  const int promptRow = scene.scene == Scene::finish ? model.row : model.row + 1;
  EXPECT_EQ(console.cursorPosition().X, 0) << scene.label;
  EXPECT_EQ(console.cursorPosition().Y, promptRow - 1) << scene.label;
  EXPECT_TRUE(console.cursor().bVisible) << scene.label;
  EXPECT_EQ(console.cursor().dwSize, 40U) << scene.label;
  EXPECT_EQ(console.inputMode() & ENABLE_ECHO_INPUT, echo) << scene.label;
  EXPECT_EQ(console.outputMode(), outputMode) << scene.label;
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, ConsoleScreens,
    ::testing::Values(SceneCase{"a normal finish, 80x25", Scene::finish, 80, 25},
                      SceneCase{"a failure, 80x25", Scene::failure, 80, 25},
                      SceneCase{"not set up, 80x25", Scene::notSetUp, 80, 25},
                      SceneCase{"a normal finish, 100x30", Scene::finish, 100, 30},
                      SceneCase{"a normal finish, 60x20", Scene::finish, 60, 20},
                      SceneCase{"a failure, 40x10", Scene::failure, 40, 10}));

// A console whose cells cannot be read back (its buffer opened for writing
// only) cannot be drawn in place: it gets the plain transcript as text.
TEST(ConsoleScreen, AConsoleThatCannotShowCellsGetsTheTranscript) {
  BbsTree tree;
  buildScene(tree, Scene::finish);
  PseudoConsole console(80, 25);
  ASSERT_EQ(console.run(tree.top(), "10", console.writeOnlyOutput()), 0U);
  // The transcript starts at the cursor (row 3, column 5) with the box's top.
  EXPECT_EQ(console.cell(3, 4).Char.UnicodeChar, L'x');
  EXPECT_EQ(console.cell(3, 5).Char.UnicodeChar, L'\u2554');
  EXPECT_EQ(console.cell(3, 6).Char.UnicodeChar, L'\u2550');
  EXPECT_EQ(console.cell(3, 5).Attributes, 0x1E);  // plain text in the console's colours
}

// Waits, at most `limit` milliseconds, until the tree holds `relative`,
// woken by the directory's changes.
bool appears(const BbsTree& tree, const std::string& relative, const std::string& inDirectory,
             DWORD limit) {
  Handle change(::FindFirstChangeNotificationW(tree.path(inDirectory).wstring().c_str(), FALSE,
                                               FILE_NOTIFY_CHANGE_FILE_NAME));
  const ULONGLONG deadline = ::GetTickCount64() + limit;
  while (!tree.exists(relative)) {
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline || change.value == INVALID_HANDLE_VALUE) return tree.exists(relative);
    ::WaitForSingleObject(change.value, static_cast<DWORD>(deadline - now));
    ::FindNextChangeNotification(change.value);
  }
  return true;
}

// Delivers a console control event as Windows does: CtrlRoutine, which
// calls the process's handlers, on a thread of the process's own. True once
// the handlers have returned.
bool deliverControlEvent(HANDLE process, DWORD event) {
  const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine")));
  if (routine == nullptr) return false;
  // The thread's parameter is the event's number, as Windows passes it.
  void* const parameter = reinterpret_cast<void*>(  // NOLINT(performance-no-int-to-ptr)
      static_cast<ULONG_PTR>(event));
  Handle thread(::CreateRemoteThread(process, nullptr, 0, routine, parameter, 0, nullptr));
  return thread.value != nullptr && ::WaitForSingleObject(thread.value, 10000) == WAIT_OBJECT_0;
}

// A BBS whose one area has a listing that takes long to read (3 GiB,
// sparse), and yesterday's list.
void buildSlowBbs(BbsTree& tree) {
  tree.makeStandardBbs("Sam");
  tree.makeDirectory("BBS/FILES/SLOW");
  tree.writeFile("BBS/FILES/SLOW/FILES.BBS", "");
  fs::resize_file(tree.path("BBS/FILES/SLOW/FILES.BBS"), 3ULL << 30);
  tree.addArea(10, "Slow", "BBS\\FILES\\SLOW", "BBS\\FILES\\SLOW\\FILES.BBS");
  tree.writeFile("BBS/display/dirs10.bbs", "yesterday's list");
}

// Windows tells a process that its console window is closing by running
// CtrlRoutine with CTRL_CLOSE_EVENT on a thread of the process's own, and
// ends the process as soon as that returns. So does this test, in the
// middle of an area whose listing takes long to read.
TEST(ConsoleWindow, ClosingItRemovesTheNewListBeforeTheProcessEnds) {
  BbsTree tree;
  buildSlowBbs(tree);
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle nothing(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                               nullptr));
  const std::string newList = "BBS/display/.dirs10.bbs.kembrix-new";
  PROCESS_INFORMATION child = start(programLine("10"), tree.top(), nothing.value, nothing.value,
                                    nothing.value, CREATE_NO_WINDOW);
  Handle process(child.hProcess);
  ASSERT_TRUE(appears(tree, newList, "BBS/display", 20000)) << "the run never began its list";
  ASSERT_TRUE(deliverControlEvent(process.value, CTRL_CLOSE_EVENT));
  ::TerminateProcess(process.value, 0xC000013A);  // STATUS_CONTROL_C_EXIT, as Windows ends it
  ::WaitForSingleObject(process.value, 10000);
  EXPECT_FALSE(tree.exists(newList));
  EXPECT_EQ(tree.read("BBS/display/dirs10.bbs"), "yesterday's list");
}

// A window made larger while the run measures an area: the screen is drawn
// again whole, as in a terminal pane; Ctrl+Break then ends the run quietly.
TEST(ConsoleWindow, AResizedWindowIsDrawnAgain) {
  BbsTree tree;
  buildSlowBbs(tree);
  PseudoConsole console(60, 20);
  PROCESS_INFORMATION child = console.begin(tree.top(), "10");
  Handle process(child.hProcess);
  ASSERT_TRUE(console.shows(6, 51, L'1', 20000)) << "the area number never came";
  EXPECT_EQ(console.cell(1, 60).Char.UnicodeChar, L'\u2550');  // the box's top, cut off
  console.grow(80, 25);                                        // grows while the listing is read
  EXPECT_TRUE(console.shows(1, 80, L'\u2557', 5000)) << "the box's corner was not drawn";
  EXPECT_EQ(console.cell(2, 80).Char.UnicodeChar, L'\u2551');
  EXPECT_EQ(console.cell(2, 80).Attributes, 0x0B);
  ASSERT_TRUE(deliverControlEvent(process.value, CTRL_BREAK_EVENT));
  ASSERT_EQ(::WaitForSingleObject(process.value, 10000), WAIT_OBJECT_0);
  DWORD status = 1;
  ::GetExitCodeProcess(process.value, &status);
  EXPECT_EQ(status, 0U);
  EXPECT_EQ(tree.read("BBS/display/dirs10.bbs"), "yesterday's list");
  EXPECT_TRUE(console.cursor().bVisible);
}

}  // namespace

}  // namespace kembrix
