#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/standard_error.h"
#include "platform/viewer_host.h"

namespace kembrix {

// A descriptor read in order (a file, a pipe, standard input); EINTR is
// retried until a stop is asked for, which reads as the end. Closes a
// descriptor it owns when destroyed.
class DescriptorSource : public ByteSource {
 public:
  DescriptorSource(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~DescriptorSource() override;
  DescriptorSource(const DescriptorSource&) = delete;
  DescriptorSource& operator=(const DescriptorSource&) = delete;

  HostResult<std::size_t> read(std::span<char> buffer) override;

 private:
  int fd_;
  bool owned_;
};

// Standard output, every byte handed on: EINTR retried, a full non-blocking
// descriptor waited for, any other refusal reported.
class StandardOutputSink : public ByteSink {
 public:
  HostStatus write(std::string_view bytes) override;
};

// The controlling terminal (/dev/tty) as the pause's keyboard: one key at a
// time with echo and line mode off just for the wait; signals still come.
class TtyKeyboard : public PauseKeyboard {
 public:
  // Nothing when the process has no controlling terminal.
  static std::unique_ptr<TtyKeyboard> open();
  ~TtyKeyboard() override;
  TtyKeyboard(const TtyKeyboard&) = delete;
  TtyKeyboard& operator=(const TtyKeyboard&) = delete;

  std::optional<char> waitForKey() override;

 private:
  explicit TtyKeyboard(int fd) : fd_(fd) {}
  int fd_;
};

// The viewer on a POSIX host. Constructing it installs handlers for SIGINT,
// SIGTERM and SIGHUP that only note the request (and interrupt a wait for a
// key); they stay until the process exits.
class PosixViewerHost : public ViewerHost {
 public:
  PosixViewerHost();

  HostResult<std::unique_ptr<ByteSource>> openFile(const std::string& path) override;
  ByteSource& standardInput() override { return input_; }
  ByteSink& standardOutput() override { return output_; }
  DiagnosticChannel& standardError() override { return error_; }
  bool outputIsTerminal() override;
  PauseKeyboard* keyboard() override;
  std::optional<std::string> environmentValue(const std::string& name) override;
  bool stopRequested() override;

 private:
  DescriptorSource input_{0, false};
  StandardOutputSink output_;
  StandardError error_;
  std::unique_ptr<TtyKeyboard> keyboard_;
  bool keyboardOpened_ = false;
};

}  // namespace kembrix
