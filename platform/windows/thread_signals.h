#pragma once

namespace kembrix {

// Windows delivers the break key to a thread of its own (the console's
// control handler), never to a worker, so a worker has nothing to hold back:
// the object only keeps the program's shape the same on every host.
class SignalsBlockedHere {
 public:
  SignalsBlockedHere();
  ~SignalsBlockedHere();
  SignalsBlockedHere(const SignalsBlockedHere&) = delete;
  SignalsBlockedHere& operator=(const SignalsBlockedHere&) = delete;
};

}  // namespace kembrix
