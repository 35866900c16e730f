/*
 * Draws the screens of a run by sending moves, colours and text to the console it was given. The
 * banner clears the screen and lays out fixed labels; area numbers, the not-set-up message and the
 * finish box then write at fixed places within that layout, so they count on the banner having
 * been drawn first. The error report differs: it starts from wherever the cursor stands.
 */
#include "console/progress_screen.h"

#include <string>

#include "display/box_glyphs.h"
#include "display/number_field.h"
#include "display/program_text.h"
#include "dos/errors.h"

namespace kembrix {

namespace {
constexpr int kLightCyan = 11;
constexpr int kYellow = 14;
constexpr int kLightGrey = 7;
// 16 added to a foreground makes it blink: 31 is 16 + 15, which the screen holds as attribute
// 0x8F.
constexpr int kBlinkingWhite = 31;
constexpr int kBlack = 0;

// The boxes span the screen's 80 columns: a corner, 78 rule glyphs, a corner.
constexpr std::size_t kBoxRuleLength = 78;
constexpr int kBoxRightColumn = 80;
}  // namespace

void ProgressScreen::drawBox(int topRow) {
  drawBoxEdge(topRow, kTopLeftCorner, kTopRightCorner);
  console_.moveTo(topRow + 1, 1);
  console_.write(glyphRun(kDoubleVerticalLine));
  console_.moveTo(topRow + 1, kBoxRightColumn);
  console_.write(glyphRun(kDoubleVerticalLine));
  console_.endLine();
  drawBoxEdge(topRow + 2, kBottomLeftCorner, kBottomRightCorner);
}

void ProgressScreen::drawBoxEdge(int row, unsigned char leftCorner, unsigned char rightCorner) {
  console_.moveTo(row, 1);
  console_.write(glyphRun(leftCorner));
  console_.write(glyphRun(kDoubleHorizontalLine, kBoxRuleLength));
  console_.write(glyphRun(rightCorner));
  console_.endLine();
}

void ProgressScreen::showBanner(std::string_view levelText) {
  console_.setColours(kLightCyan, kBlack);
  console_.clear();
  drawBox(1);
  console_.moveTo(2, 15);
  console_.setColours(kYellow, kBlack);
  console_.write(kTitleText);
  console_.write(" - v");
  console_.write(kVersionText);
  console_.setColours(kYellow, kBlack);
  console_.moveTo(5, 24);
  console_.write("Processing Security Level ");
  console_.setColours(kLightCyan, kBlack);
  console_.moveTo(5, 50);
  console_.write(levelText);
  console_.setColours(kYellow, kBlack);
  console_.moveTo(6, 27);
  console_.write("Processing File Area ");
}

void ProgressScreen::showAreaNumber(std::int64_t number) {
  console_.setForeground(kLightCyan);
  console_.moveTo(6, 49);
  console_.write(formatNumberField(number, 3));
}

void ProgressScreen::showNotSetUp() {
  console_.beep();
  console_.setForeground(kBlinkingWhite);
  // The 26 characters cover columns 27 to 52 of the security level line, so "Pro" of its label
  // stays visible, as does level text from column 53 on.
  console_.moveTo(5, 27);
  console_.write("Please set up the program!");
  console_.endLine();
  console_.setForeground(kLightGrey);
  console_.pause(3);
}

void ProgressScreen::showFinish() {
  console_.setForeground(kLightCyan);
  drawBox(8);
  console_.setColours(kYellow, kBlack);
  console_.moveTo(9, 11);
  console_.write(kNoticeLine);
  console_.moveTo(12, 1);
  console_.setColours(kLightGrey, kBlack);
}

void ProgressScreen::showError(int errorNumber, Location location) {
  console_.setColours(kLightGrey, kBlack);
  // Ending the line first puts the report at the start of a fresh row, which scrolls the screen
  // when the cursor is on row 25.
  console_.endLine();
  console_.write(errorReportText(errorNumber, location));
}

}  // namespace kembrix
