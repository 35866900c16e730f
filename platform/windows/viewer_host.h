#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/standard_error.h"
#include "platform/viewer_host.h"

namespace kembrix {

// A Windows handle read in order (a file, a pipe, standard input); a pipe
// whose writer has gone reads as the end. Closes a handle it owns.
class HandleSource : public ByteSource {
 public:
  HandleSource(void* handle, bool owned) : handle_(handle), owned_(owned) {}
  ~HandleSource() override;
  HandleSource(const HandleSource&) = delete;
  HandleSource& operator=(const HandleSource&) = delete;

  HostResult<std::size_t> read(std::span<char> buffer) override;

 private:
  void* handle_;
  bool owned_;
};

// Standard output: UTF-8 shown as UTF-16 on a console, bytes as they are to
// a file or a pipe; a refusal is reported. On a console it turns on the
// virtual-terminal sequences for its lifetime and puts the mode back.
class StandardOutputSink : public ByteSink {
 public:
  StandardOutputSink();
  ~StandardOutputSink() override;
  StandardOutputSink(const StandardOutputSink&) = delete;
  StandardOutputSink& operator=(const StandardOutputSink&) = delete;

  HostStatus write(std::string_view bytes) override;
  // A console that takes the sequences.
  bool isTerminal() const { return terminal_; }

 private:
  void* handle_;
  bool console_ = false;
  bool terminal_ = false;
  std::optional<unsigned long> savedMode_;
  std::string unfinished_;
};

// The console's keyboard (CONIN$) for the pause: one key press at a time,
// whatever the console's line mode.
class ConsoleKeyboard : public PauseKeyboard {
 public:
  // Nothing when the process has no console.
  static std::unique_ptr<ConsoleKeyboard> open();
  ~ConsoleKeyboard() override;
  ConsoleKeyboard(const ConsoleKeyboard&) = delete;
  ConsoleKeyboard& operator=(const ConsoleKeyboard&) = delete;

  std::optional<char> waitForKey() override;

 private:
  explicit ConsoleKeyboard(void* handle) : handle_(handle) {}
  void* handle_;
};

// The viewer on Windows. Constructing it installs a console control handler
// that only notes Ctrl+C, Ctrl+Break and the console's closing.
class WindowsViewerHost : public ViewerHost {
 public:
  WindowsViewerHost();

  HostResult<std::unique_ptr<ByteSource>> openFile(const std::string& path) override;
  ByteSource& standardInput() override { return input_; }
  ByteSink& standardOutput() override { return output_; }
  DiagnosticChannel& standardError() override { return error_; }
  bool outputIsTerminal() override { return output_.isTerminal(); }
  PauseKeyboard* keyboard() override;
  std::optional<std::string> environmentValue(const std::string& name) override;
  bool stopRequested() override;

 private:
  HandleSource input_;
  StandardOutputSink output_;
  StandardError error_;
  std::unique_ptr<ConsoleKeyboard> keyboard_;
  bool keyboardOpened_ = false;
};

// The program's arguments as typed, in UTF-8 (the narrow argv holds them in
// the ANSI code page).
std::vector<std::string> viewerArguments();

}  // namespace kembrix
