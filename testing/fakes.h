#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/text_console.h"
#include "platform/diagnostic_channel.h"
#include "platform/terminal_device.h"

namespace kembrix {

// A clock that only moves when it is waited on: tests never wait.
class FakeClock : public Clock {
 public:
  explicit FakeClock(std::int64_t start = 1'000'000'000) : now_(start) {}
  std::int64_t now() override { return now_; }
  void sleepUntil(std::int64_t deadline) override {
    if (onSleep) onSleep(deadline);
    if (deadline > now_) now_ = deadline;
    sleeps.push_back(deadline);
  }
  void advance(std::int64_t nanoseconds) { now_ += nanoseconds; }

  std::vector<std::int64_t> sleeps;
  std::function<void(std::int64_t)> onSleep;

 private:
  std::int64_t now_;
};

// A break key that tests press by setting `pending`.
class FakeBreaks : public BreakSource {
 public:
  bool takeRequest() override { return pressed.exchange(false); }
  bool pending() override { return pressed; }
  void discardWaitingKeys() override { ++discards; }
  // Set by a test, also from a host call on a worker thread.
  std::atomic<bool> pressed{false};
  int discards = 0;
};

// Standard error kept in memory.
class MemoryDiagnostics : public DiagnosticChannel {
 public:
  void send(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

// A terminal device that records what it is sent and each mode change, in
// order, and reports the size a test gives it.
class FakeTerminal : public TerminalDevice {
 public:
  bool isTerminal() override { return true; }
  void send(std::string_view bytes) override {
    output += bytes;
    events.emplace_back(bytes);
  }
  void discardPendingInput() override { events.emplace_back("[input discarded]"); }
  std::optional<TerminalSize> size() override { return terminalSize; }
  void silenceEcho() override {
    if (echoOff) return;
    echoOff = true;
    events.emplace_back("[echo off]");
  }
  void restoreModes() override {
    if (!echoOff) return;
    echoOff = false;
    events.emplace_back("[modes restored]");
  }

  std::string output;               // every byte sent
  std::vector<std::string> events;  // sends and mode changes, in order
  std::optional<TerminalSize> terminalSize;
  bool echoOff = false;
};

// A screen shown nowhere: the model alone (tests).
class NoScreen : public ScreenSink {
 public:
  void opened() override {}
  void cellsChanged(const Screen&, int, int, int) override {}
  void screenChanged(const Screen&) override {}
  void toneStarted() override { ++tones; }
  void closed(const Screen&) override {}
  int tones = 0;
};

}  // namespace kembrix
