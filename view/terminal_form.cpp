#include "view/terminal_form.h"

#include "dos/cp437.h"

namespace kembrix {

namespace {

// The terminal's colour number for each of the PC's 8 base colours: the PC
// counts blue as 1 and red as 4, the terminal the other way round.
constexpr int kTerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::string_view kPrompt = "More?";
constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kClear = "\x1b[H\x1b[2J";
constexpr char kEnter = '\r';
constexpr char kNewLine = '\n';
constexpr char kInterrupt = 3;  // Ctrl+C where the terminal passes it as a key

}  // namespace

std::string attributeSequence(unsigned char attribute, bool marked) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  const int base = kTerminalColour[foreground & 0x07];
  std::string sequence = "\x1b[0;";
  sequence += std::to_string(foreground >= 8 ? 90 + base : 30 + base);
  sequence += ';';
  sequence += std::to_string(40 + kTerminalColour[background]);
  if ((attribute & 0x80) != 0) sequence += ";5";
  if (marked) sequence += ";7";
  sequence += 'm';
  return sequence;
}

void TerminalForm::newScreen() {
  resetAttributes();
  out_.append(kClear);
  row_ = 0;
  column_ = 0;
}

void TerminalForm::resetAttributes() {
  if (colours_ && shownAttribute_ != -1) out_.append(kReset);
  shownAttribute_ = -1;
  shownMarked_ = false;
}

void TerminalForm::selectAttributes(const ShownCell& cell) {
  if (!colours_) return;
  if (shownAttribute_ == cell.attribute && shownMarked_ == cell.marked) return;
  out_.append(attributeSequence(cell.attribute, cell.marked));
  shownAttribute_ = cell.attribute;
  shownMarked_ = cell.marked;
}

void TerminalForm::moveTo(int row, int column) {
  if (row > row_) {
    // A new row scrolled in takes the current background on many
    // terminals: the defaults are put back first.
    resetAttributes();
    for (; row_ < row; ++row_) out_.append("\r\n");
    column_ = 0;
  }
  if (column < column_) {
    out_.append('\r');
    column_ = 0;
  }
  if (column > column_) {
    out_.append("\x1b[" + std::to_string(column - column_) + "C");
    column_ = column;
  }
}

void TerminalForm::put(int row, int column, const ShownCell& cell) {
  moveTo(row, column);
  selectAttributes(cell);
  std::string glyph;
  appendGlyphUtf8(glyph, cell.code);
  out_.append(glyph);
  ++column_;
}

bool TerminalForm::pause(int row, int column) {
  if (keyboard_ == nullptr) return true;
  // The prompt stays on the row, inside its 80 columns.
  const int promptWidth = static_cast<int>(kPrompt.size());
  moveTo(row, column <= kCallerColumns - promptWidth ? column : kCallerColumns - promptWidth);
  resetAttributes();
  out_.append(kPrompt);
  out_.flush();
  const bool goOn = waitForAnswer();
  // The prompt is taken away again, as the BBS does; the cursor is back
  // where it was.
  const std::string back(kPrompt.size(), '\b');
  out_.append(back + std::string(kPrompt.size(), ' ') + back);
  return goOn;
}

bool TerminalForm::waitForAnswer() {
  for (;;) {
    const std::optional<char> key = keyboard_->waitForKey();
    if (!key || *key == 'q' || *key == 'Q' || *key == kInterrupt) return false;
    if (*key == kEnter || *key == kNewLine) return true;
  }
}

void TerminalForm::finish() {
  resetAttributes();
  if (column_ != 0) out_.append("\r\n");
  out_.flush();
}

}  // namespace kembrix
