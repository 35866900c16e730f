// runProgram on Windows: the built program started with CreateProcess, its
// standard output and standard error read through pipes of their own.
#include <windows.h>

#include <stdexcept>
#include <thread>

#include "testing/run_program.h"

#ifndef KEMBRIX_BINARY
#error "KEMBRIX_BINARY names the built program"
#endif

namespace kembrix {

namespace {

// Converts in two passes: the first call only measures, the second fills a string of exactly that
// length. The byte count is passed explicitly, so no terminator is counted or written. Empty text
// returns early because MultiByteToWideChar treats a source length of 0 as an error.
std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), length);
  return text;
}

// One word of a command line, quoted so that the C runtime's parser gives
// it back unchanged: backslashes count only before a quote.
void appendQuoted(std::wstring& line, const std::wstring& word) {
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes held back before a quote are doubled, plus one to escape the quote itself: for
    // a\"b the count is 1, so 1 * 2 + 1 = 3 backslashes go out before the quote. Before other
    // characters they go out as counted.
    if (c == L'"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

std::wstring windowsPath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return wide(path);
}

struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

// Both ends start out inheritable, then the read end is taken back. The caller owns both handles
// and has to close its write end once the child has started, or reading never comes to an end.
Pipe inheritedPipe() {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Pipe pipe;
  if (::CreatePipe(&pipe.read, &pipe.write, &inherit, 0) == 0) {
    throw std::runtime_error("CreatePipe failed");
  }
  // Only the child's end is inherited.
  ::SetHandleInformation(pipe.read, HANDLE_FLAG_INHERIT, 0);
  return pipe;
}

// Runs on a thread of its own per pipe. ReadFile fails once the last write handle is closed and
// the pipe is drained, which is the normal way out of the loop.
void readToEnd(HANDLE from, std::string& into) {
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(from, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
    into.append(buffer, got);
  }
}

}  // namespace

ProgramRun runProgram(const std::filesystem::path& directory, const std::vector<std::string>& args,
                      const ProgramOptions& options) {
  // Checked before a handle or process exists, so a refused call leaves nothing to clean up.
  if (options.openFileLimit > 0 || options.fileSizeLimit >= 0 || options.addressSpaceLimit > 0 ||
      options.signal != 0 || options.slowNonBlockingOutput ||
      options.standardError == ProgramOptions::StandardError::full) {
    throw std::logic_error("runProgram: an option that only a POSIX host has");
  }
  const std::wstring program = windowsPath(KEMBRIX_BINARY);
  std::wstring line;
  appendQuoted(line, program);
  for (const std::string& arg : args) {
    line += L' ';
    appendQuoted(line, wide(arg));
  }
  Pipe output = inheritedPipe();
  Pipe error = inheritedPipe();
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE nothing = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing;
  startup.hStdOutput = output.write;
  startup.hStdError =
      options.standardError == ProgramOptions::StandardError::closed ? nullptr : error.write;
  PROCESS_INFORMATION child{};
  const std::wstring where = directory.wstring();
  // CreateProcessW may write into the command line, hence the mutable line.data(). The program is
  // named apart from it as well, so it is not searched for by splitting the line. Handle
  // inheritance must be on for the three standard handles to reach the child.
  const BOOL started = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, where.c_str(), &startup, &child);
  ::CloseHandle(output.write);
  ::CloseHandle(error.write);
  ::CloseHandle(nothing);
  ProgramRun run;
  if (started == 0) {
    ::CloseHandle(output.read);
    ::CloseHandle(error.read);
    throw std::runtime_error("CreateProcess failed");
  }
  ::CloseHandle(child.hThread);
  // Both pipes are drained while this thread waits for the process: a program that filled an
  // unread pipe would block in its write and run into the deadline.
  std::thread outputReader(readToEnd, output.read, std::ref(run.output));
  std::thread errorReader(readToEnd, error.read, std::ref(run.standardError));
  const auto deadline = static_cast<DWORD>(options.deadline.count());
  if (::WaitForSingleObject(child.hProcess, deadline) == WAIT_TIMEOUT) {
    ::TerminateProcess(child.hProcess, 1);
    // Termination is only requested by the call above; the wait that follows lets the process
    // really end, which releases its pipe handles so that the readers can finish.
    run.timedOut = true;
    ::WaitForSingleObject(child.hProcess, INFINITE);
  }
  // The readers append to strings inside run, so they are joined before it is returned and before
  // their handles are closed.
  outputReader.join();
  errorReader.join();
  ::CloseHandle(output.read);
  ::CloseHandle(error.read);
  DWORD status = 0;
  ::GetExitCodeProcess(child.hProcess, &status);
  ::CloseHandle(child.hProcess);
  // A timed-out run keeps -1 instead of the 1 passed to TerminateProcess. A crash shows up here as
  // a negative status, not in killedBy: 0xC0000005 becomes -1073741819.
  if (!run.timedOut) run.exitStatus = static_cast<int>(status);
  return run;
}

}  // namespace kembrix
