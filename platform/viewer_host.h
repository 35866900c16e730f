#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/diagnostic_channel.h"
#include "platform/host_result.h"

namespace kembrix {

// Bytes read in order from one open file, pipe or standard input. Owns what
// it reads from and releases it when destroyed.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to buffer.size() bytes; 0 at the end. An interrupted read is retried
  // unless a stop was asked for.
  virtual HostResult<std::size_t> read(std::span<char> buffer) = 0;
};

// Where output goes, byte for byte. A refusal (a full disk, a closed pipe)
// is reported to the caller, who says so and stops.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual HostStatus write(std::string_view bytes) = 0;
};

// The keyboard of the person at the terminal, for a pause's answer. Keys are
// read one at a time, unechoed, and the terminal's modes are back as they
// were when waitForKey returns.
class PauseKeyboard {
 public:
  virtual ~PauseKeyboard() = default;
  // The next key pressed; nothing when no key can come any more (the
  // terminal went away, or a stop was asked for while waiting).
  virtual std::optional<char> waitForKey() = 0;
};

// What the viewer needs of its host, for one run. The host owns every
// device it hands out; they live as long as the host.
class ViewerHost {
 public:
  virtual ~ViewerHost() = default;
  // Opens a file by its host path for reading; a directory is
  // HostError::isADirectory.
  virtual HostResult<std::unique_ptr<ByteSource>> openFile(const std::string& path) = 0;
  virtual ByteSource& standardInput() = 0;
  virtual ByteSink& standardOutput() = 0;
  virtual DiagnosticChannel& standardError() = 0;
  // Whether standard output is a terminal that takes escape sequences.
  virtual bool outputIsTerminal() = 0;
  // The keyboard of the terminal the viewer runs in; null when it has none.
  virtual PauseKeyboard* keyboard() = 0;
  // An environment variable's value; nothing when it is not set.
  virtual std::optional<std::string> environmentValue(const std::string& name) = 0;
  // Whether the user asked the program to stop (Ctrl+C, a terminating
  // signal) since it started.
  virtual bool stopRequested() = 0;
};

// The viewer's host for this process: files opened by their host path, the
// standard streams, the keyboard of the terminal or console it runs in, and
// the stop request. Constructing it installs the host's handlers for a stop,
// which only note it (and end a wait for a key): SIGINT, SIGTERM and SIGHUP
// on POSIX, Ctrl+C, Ctrl+Break and the console's closing on Windows; they
// stay until the process exits. On Windows a console on standard output
// takes terminal sequences while the host lives, and gets its mode back
// after. The host's devices live in the adapter, allocated once by the
// constructor. One per process.
class ProcessViewerHost : public ViewerHost {
 public:
  ProcessViewerHost();
  ~ProcessViewerHost() override;
  ProcessViewerHost(const ProcessViewerHost&) = delete;
  ProcessViewerHost& operator=(const ProcessViewerHost&) = delete;

  HostResult<std::unique_ptr<ByteSource>> openFile(const std::string& path) override;
  ByteSource& standardInput() override;
  ByteSink& standardOutput() override;
  DiagnosticChannel& standardError() override;
  bool outputIsTerminal() override;
  PauseKeyboard* keyboard() override;
  std::optional<std::string> environmentValue(const std::string& name) override;
  bool stopRequested() override;

 private:
  // The standard streams and the keyboard in the host's own terms, defined
  // by each host's adapter.
  struct Devices;
  std::unique_ptr<Devices> devices_;
};

// The program's arguments after its name, as typed, in UTF-8. On Windows the
// narrow `argv` holds them in the ANSI code page, so they are read again
// from the process's command line and `argv` is not used.
[[nodiscard]] std::vector<std::string> viewerArguments(int argc, char** argv);

}  // namespace kembrix
