#pragma once

#include <termios.h>

#include <optional>
#include <string_view>

#include "platform/terminal_device.h"

namespace kembrix {

class StandardOutputTerminal : public TerminalDevice {
 public:
  // The descriptors are those of the process (tests pass others); they are
  // borrowed, never closed.
  explicit StandardOutputTerminal(int outputFd = 1, int inputFd = 0);
  bool isTerminal() override { return isTerminal_; }
  void send(std::string_view bytes) override;
  void discardPendingInput() override;
  std::optional<TerminalSize> size() override;
  void silenceEcho() override;
  void restoreModes() override;

 private:
  int outputFd_;
  int inputFd_;
  bool isTerminal_;
  std::optional<struct termios> savedModes_;  // set while echo is off by our doing
};

}  // namespace kembrix
