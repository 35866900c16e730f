#pragma once

#include <string_view>

// The process's standard output as the screen device.
class TerminalDevice {
 public:
  virtual ~TerminalDevice() = default;
  // True when standard output is a terminal that takes cursor sequences.
  virtual bool isTerminal() = 0;
  // Sends bytes to standard output. The screen has nobody to report a
  // failure to, so a refusal (a closed pipe, a hung-up terminal) is dropped.
  virtual void send(std::string_view bytes) = 0;
  // Discards key presses waiting on a terminal on standard input.
  virtual void discardPendingInput() = 0;
};

class StandardOutputTerminal : public TerminalDevice {
 public:
  StandardOutputTerminal();
  bool isTerminal() override { return isTerminal_; }
  void send(std::string_view bytes) override;
  void discardPendingInput() override;

 private:
  bool isTerminal_;
};
