/*
 * Passes screen bytes straight to standard output, unbuffered, and flushes input only where it is
 * a terminal.
 */
#include "platform/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

StandardOutputTerminal::StandardOutputTerminal() : isTerminal_(::isatty(STDOUT_FILENO) == 1) {}

void StandardOutputTerminal::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    // write may take fewer bytes than offered; the loop sends the rest.
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void StandardOutputTerminal::discardPendingInput() {
  if (::isatty(STDIN_FILENO) == 1) ::tcflush(STDIN_FILENO, TCIFLUSH);
}
