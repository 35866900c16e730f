#pragma once

#include <string>

namespace kembrix {

// What a display file asks of the caller's screen, one piece at a time.
class MacroTarget {
 public:
  virtual ~MacroTarget() = default;
  // One byte to show: a code page 437 character, or a control code (CR, LF
  // and every other byte below 32 alike; the screen decides what each does).
  virtual void character(unsigned char code) = 0;
  // "@Xbf": background b and foreground f, the PC's text attribute byte.
  virtual void colour(unsigned char attribute) = 0;
  virtual void clearScreen() = 0;            // "@CLS@"
  virtual void pause() = 0;                  // "@MORE@"
  virtual void pauseWhereScreenFills() = 0;  // "@MOREON@"
  virtual void boardName() = 0;              // "@BOARDNAME@"
};

// Reads the display-macro language byte by byte and hands each code, and
// every byte between codes, to a MacroTarget as soon as it is known. A
// macro is recognised only whole and exactly as the BBS writes it; anything
// else that starts with "@" ("@X" before a byte that is no hex digit, "@USER@",
// a code cut short by the end of the file) is shown as the bytes it is.
//
// The decoder holds at most one unfinished macro (11 bytes); `finish` hands
// over what is left of it at the end of the file.
class MacroDecoder {
 public:
  explicit MacroDecoder(MacroTarget& target) : target_(target) {}

  void feed(unsigned char byte);
  void finish();

 private:
  // What the pending bytes are: a whole macro, the start of one, or neither.
  enum class Match { whole, prefix, none };
  Match matchPending() const;
  void actOnWholeMacro();
  // Shows the first pending byte as text and reads the rest again, since an
  // "@" among them may start a macro of its own ("@@X0A").
  void releaseFirstPendingByte();

  MacroTarget& target_;
  std::string pending_;
};

}  // namespace kembrix
