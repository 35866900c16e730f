/*
 * Turns characters and macro calls into cells at a row and column, and postpones both the wrap
 * after column 80 and the pause of a full screen until something more arrives. Every cell goes
 * through putGlyph and every step down through nextRow. Both take a due pause first and look at
 * stopped_ only afterwards, since that very pause may have set it.
 */
#include "view/caller_screen.h"

#include <string_view>

namespace kembrix {

namespace {
constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kLineFeed = 10;
constexpr std::string_view kBoardNameMacro = "@BOARDNAME@";
}  // namespace

void CallerScreen::character(unsigned char code) {
  if (stopped_) return;
  if (code == kCarriageReturn) {
    column_ = 0;
  } else if (code == kLineFeed) {
    nextRow();
  } else {
    putGlyph(code, false);
  }
}

void CallerScreen::colour(unsigned char attribute) { attribute_ = attribute; }

void CallerScreen::clearScreen() {
  if (stopped_) return;
  sink_.newScreen();
  row_ = 0;
  column_ = 0;
  rowsSincePause_ = 0;
  // What filled the old screen is gone with it: nothing is left to read.
  pausePending_ = false;
}

void CallerScreen::pause() {
  if (stopped_) return;
  pauseHere();
}

void CallerScreen::pauseWhereScreenFills() { pausesOn_ = true; }

void CallerScreen::boardName() {
  if (stopped_) return;
  if (!boardName_.empty()) {
    for (char c : boardName_) putGlyph(static_cast<unsigned char>(c), false);
    return;
  }
  showedUnnamedBoard_ = true;
  for (char c : kBoardNameMacro) putGlyph(static_cast<unsigned char>(c), true);
}

void CallerScreen::finish() { sink_.finish(); }

void CallerScreen::putGlyph(unsigned char code, bool marked) {
  if (column_ == kCallerColumns) nextRow();
  takePendingPause();
  if (stopped_) return;
  sink_.put(row_, column_, ShownCell{code, attribute_, marked});
  ++column_;
}

void CallerScreen::nextRow() {
  takePendingPause();
  if (stopped_) return;
  ++row_;
  column_ = 0;
  // The count reaches 24 on entering row 24, counted from 0. Only a flag is set here, so a file
  // that ends at this point gets no pause.
  if (pausesOn_ && ++rowsSincePause_ == kCallerRows - 1) pausePending_ = true;
}

void CallerScreen::takePendingPause() {
  if (pausePending_) pauseHere();
}

void CallerScreen::pauseHere() {
  pausePending_ = false;
  rowsSincePause_ = 0;
  if (!sink_.pause(row_, column_)) stopped_ = true;
}

}  // namespace kembrix
