#include "platform/caller_relay.h"

namespace kembrix {

RelayAction relayActionFor(const RelayedSignal& signal) {
  switch (signal.kind) {
    case RelayedSignal::Kind::childChanged:
      return RelayAction::lookAtChild;
    case RelayedSignal::Kind::report:
      // The report's signal from anyone else is just another signal.
      if (signal.fromTheChild && signal.sentByAProcess) return RelayAction::endAsReported;
      break;
    case RelayedSignal::Kind::stop:
      // The terminal's Ctrl+Z reached the child too; a process's request
      // named the parent alone. Either way the parent stops after the child.
      if (signal.fromTheChild) return RelayAction::leave;
      return signal.sentByAProcess || signal.beforeTheChild ? RelayAction::passOnAndStopAfterChild
                                                            : RelayAction::stopAfterChild;
    case RelayedSignal::Kind::terminating:
      break;
  }
  if (signal.fromTheChild) return RelayAction::leave;
  // One that came before the child existed reached no child: passing it on
  // may give the child a second copy of a group's signal, which a break
  // takes as the same request, but never none.
  if (signal.beforeTheChild) return RelayAction::passOn;
  // The terminal (Ctrl+C, a hang-up) signals the whole foreground group, the
  // child included; a process that names the parent reaches only it.
  return signal.sentByAProcess ? RelayAction::passOn : RelayAction::leave;
}

}  // namespace kembrix
