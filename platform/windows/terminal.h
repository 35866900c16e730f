#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal_device.h"

namespace kembrix {

// The process's standard output as the screen device on Windows.
//
// A console that takes virtual-terminal sequences is a terminal: the
// screen's UTF-8 is written to it as UTF-16 (so the glyphs show whatever
// the console's code page), and its output mode is put back when the object
// goes. A console that refuses those sequences (a Windows before 10), a
// file or a pipe is not a terminal: it gets the plain transcript, byte for
// byte as sent. Echo is the console input's echo, line input kept. The
// handles are the process's own, borrowed and never closed.
class StandardOutputTerminal : public TerminalDevice {
 public:
  StandardOutputTerminal();
  ~StandardOutputTerminal() override;
  StandardOutputTerminal(const StandardOutputTerminal&) = delete;
  StandardOutputTerminal& operator=(const StandardOutputTerminal&) = delete;

  bool isTerminal() override { return isTerminal_; }
  void send(std::string_view bytes) override;
  void discardPendingInput() override;
  std::optional<TerminalSize> size() override;
  void silenceEcho() override;
  void restoreModes() override;

 private:
  void* output_;
  void* input_;
  bool isTerminal_ = false;
  std::optional<unsigned long> savedOutputMode_;  // set while VT sequences are on by our doing
  std::optional<unsigned long> savedInputMode_;   // set while echo is off by our doing
  std::string unfinished_;  // the start of a UTF-8 sequence that the next send completes
};

// Writes UTF-8 to a console as UTF-16, or the bytes unchanged to anything
// else. `unfinished` carries an incomplete sequence at the end of `bytes`
// over to the next call. False when the handle refused the bytes.
bool writeUtf8(void* handle, bool console, std::string_view bytes, std::string& unfinished);

}  // namespace kembrix
