#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/cell_console.h"
#include "platform/terminal_device.h"

namespace kembrix {

// The process's standard output as the screen device, on the host the
// program is built for.
//
// On POSIX it is a terminal that takes sequences when standard output is a
// tty, and echo is the terminal's (see TerminalDevice for the foreground
// rule); it offers no cell console. On Windows a console is drawn cell by
// cell through the console API (cellConsole()), never with sequences: some
// consoles accept virtual-terminal mode and still print the sequences as
// text, and every console takes cells. It is then never a terminal in the
// sequence sense (isTerminal() is false); a console whose cells cannot be
// read, a file or a pipe gets the plain transcript, UTF-8 shown as UTF-16
// on a console and the bytes unchanged elsewhere. Echo is the console
// input's, line input kept; taking the cell console over keeps the cursor's
// shape and visibility it finds, and the destructor puts back whatever is
// still changed.
//
// The standard handles are the process's own, borrowed and never closed.
// The host's state (saved modes, handles) lives in the adapter, allocated
// once by the constructor.
class StandardOutputTerminal : public TerminalDevice {
 public:
  StandardOutputTerminal();
  ~StandardOutputTerminal() override;
  StandardOutputTerminal(const StandardOutputTerminal&) = delete;
  StandardOutputTerminal& operator=(const StandardOutputTerminal&) = delete;

  bool isTerminal() override;
  // Lives as long as this terminal; nothing on a host or an output without one.
  CellConsole* cellConsole() override;
  void send(std::string_view bytes) override;
  void discardPendingInput() override;
  std::optional<TerminalSize> size() override;
  void silenceEcho() override;
  void restoreModes() override;

 private:
  // The device in the host's own terms, defined by each host's adapter.
  struct Device;
  std::unique_ptr<Device> device_;
};

}  // namespace kembrix
