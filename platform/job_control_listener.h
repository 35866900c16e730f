#pragma once

namespace kembrix {

// What the owner of a terminal does about job control. The calls come from
// JobControlSignals' own thread, so the owner serialises them with its
// output.
class JobControlListener {
 public:
  virtual ~JobControlListener() = default;
  // Ctrl+Z (SIGTSTP): the process stops as soon as this returns.
  virtual void suspending() = 0;
  // The process goes on after a stop (SIGCONT).
  virtual void continued() = 0;
  // The terminal's size changed (SIGWINCH).
  virtual void resized() = 0;
};

}  // namespace kembrix
