#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/viewer_host.h"

namespace kembrix {

// Bytes held in memory, handed out a few at a time so that codes arrive
// split over reads, as they do from a pipe.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string bytes, std::size_t piece = 7)
      : bytes_(std::move(bytes)), piece_(piece) {}
  HostResult<std::size_t> read(std::span<char> buffer) override;
  // A refusal once `failAt` bytes have been read.
  std::optional<std::size_t> failAt;

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

// The viewer's host in memory: files by path, standard input, output and
// error as strings, keys for the pauses. Defaults: no terminal, no
// keyboard, no environment.
class FakeViewerHost : public ViewerHost, public ByteSink, public DiagnosticChannel {
 public:
  HostResult<std::unique_ptr<ByteSource>> openFile(const std::string& path) override;
  ByteSource& standardInput() override { return input; }
  ByteSink& standardOutput() override { return *this; }
  DiagnosticChannel& standardError() override { return *this; }
  bool outputIsTerminal() override { return terminal; }
  PauseKeyboard* keyboard() override { return hasKeyboard ? &keys_ : nullptr; }
  std::optional<std::string> environmentValue(const std::string& name) override;
  bool stopRequested() override { return stop; }

  HostStatus write(std::string_view bytes) override;
  void send(std::string_view bytes) override { errors += bytes; }

  std::map<std::string, std::string> files;
  std::set<std::string> directories;
  std::map<std::string, HostError> unreadable;
  StringSource input{""};
  std::map<std::string, std::string> environment;
  bool terminal = false;
  bool hasKeyboard = false;
  std::deque<char> keys;  // answers to the pauses, in order; none left: no key comes
  bool stop = false;
  std::optional<HostError> outputRefusal;

  std::string output;
  std::string errors;
  int pausesAnswered = 0;

 private:
  class Keys : public PauseKeyboard {
   public:
    explicit Keys(FakeViewerHost& host) : host_(host) {}
    std::optional<char> waitForKey() override;

   private:
    FakeViewerHost& host_;
  };
  Keys keys_{*this};
};

}  // namespace kembrix
