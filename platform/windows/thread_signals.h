#pragma once

namespace kembrix {

// Windows delivers the break key to a thread of its own (the console's
// control handler), never to a worker, so a worker has nothing to hold back:
// the object only keeps the program's shape the same on every host.
class SignalsBlockedHere {
 public:
  // Out of line, so that holding one is never taken for an unused variable.
  SignalsBlockedHere();
  ~SignalsBlockedHere() = default;
  SignalsBlockedHere(const SignalsBlockedHere&) = delete;
  SignalsBlockedHere& operator=(const SignalsBlockedHere&) = delete;
};

}  // namespace kembrix
