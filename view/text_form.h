#pragma once

#include "view/buffered_output.h"
#include "view/screen_pages.h"

namespace kembrix {

// The plain form, for mail, FTP listings, screen readers and output that is
// no terminal: every row of every screen as UTF-8 glyphs, its trailing
// blanks removed, ended by LF; one empty line between screens. No code, no
// colour, no escape sequence.
class TextForm : public ScreenPages {
 public:
  explicit TextForm(BufferedOutput& out) : out_(out) {}

 protected:
  void showScreen(const ShownScreen& screen) override;
  void showEnd(int /*screensShown*/) override {}

 private:
  BufferedOutput& out_;
  bool first_ = true;
};

// Whether a cell shows nothing but its background: a blank, code 0 or 32.
bool isBlankCode(unsigned char code);

}  // namespace kembrix
