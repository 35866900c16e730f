#pragma once

#include <string>

#include "view/display_macros.h"

namespace kembrix {

constexpr int kCallerColumns = 80;
constexpr int kCallerRows = 25;
constexpr unsigned char kStartAttribute = 0x07;  // light grey on black

// One character cell as a caller's screen shows it. `attribute` is the PC's
// text attribute: background in the high nibble (8 to F: background b - 8,
// blinking), foreground in the low one. `marked` flags a board-name macro
// left as it stands because no name was given.
struct ShownCell {
  unsigned char code = ' ';
  unsigned char attribute = kStartAttribute;
  bool marked = false;
};

// Where a caller's screen goes, in the order the BBS draws it. Rows count
// from 0 at the top of the current screen and only ever rise within one
// screen; they are not limited to 25, since a screen that runs on scrolls.
class CallerScreenSink {
 public:
  virtual ~CallerScreenSink() = default;
  // "@CLS@": the cells after this belong to a fresh, empty screen.
  virtual void newScreen() = 0;
  virtual void put(int row, int column, const ShownCell& cell) = 0;
  // A "More?" pause with the cursor at (row, column). False stops the
  // display there.
  virtual bool pause(int row, int column) = 0;
  // The file is over (or the display was stopped).
  virtual void finish() = 0;
};

// The caller's 80-column terminal: follows the file's characters and codes
// the way the BBS shows them, and hands the cells to a CallerScreenSink.
//
// CR goes to column 1, LF to column 1 of the next row (a lone LF as a CR LF,
// as the BBS sends it); every other byte, control codes included, is a
// glyph. A character in column 80 leaves the cursor there, and the next one
// starts the next row, so a line of exactly 80 characters and its CR LF take
// one row. After "@MOREON@" the display pauses whenever 24 rows have gone by
// since the screen was cleared or the last pause, before anything lands on
// the 25th; "@MORE@" pauses where it stands; "@CLS@" forgets both counts.
class CallerScreen : public MacroTarget {
 public:
  // `boardName` is in code page 437; empty leaves the macro visible and
  // marked. The sink must outlive the screen.
  CallerScreen(CallerScreenSink& sink, std::string boardName)
      : sink_(sink), boardName_(std::move(boardName)) {}

  void character(unsigned char code) override;
  void colour(unsigned char attribute) override;
  void clearScreen() override;
  void pause() override;
  void pauseWhereScreenFills() override;
  void boardName() override;

  // The end of the file.
  void finish();
  // Whether the person at a pause asked to stop; nothing more is shown.
  bool stopped() const { return stopped_; }
  // Whether a board-name macro was shown as it stands.
  bool showedUnnamedBoard() const { return showedUnnamedBoard_; }

 private:
  void putGlyph(unsigned char code, bool marked);
  void nextRow();
  void takePendingPause();
  void pauseHere();

  CallerScreenSink& sink_;
  std::string boardName_;
  unsigned char attribute_ = kStartAttribute;
  int row_ = 0;
  int column_ = 0;         // 0-based; kCallerColumns while a wrap is pending
  bool pausesOn_ = false;  // "@MOREON@" was seen
  int rowsSincePause_ = 0;
  bool pausePending_ = false;  // the screen is full; pause before the next cell or row
  bool stopped_ = false;
  bool showedUnnamedBoard_ = false;
};

}  // namespace kembrix
