/*
 * Writes screens as plain UTF-8 lines, ignoring attributes and marks, so coloured blanks at a
 * row's end go too.
 */
#include "view/text_form.h"

#include <string>

#include "dos/cp437.h"

namespace kembrix {

bool isBlankCode(unsigned char code) { return code == ' ' || code == 0; }

void TextForm::showScreen(const ShownScreen& screen) {
  // Written before each later screen, so none follows the last.
  if (!first_) out_.append('\n');
  first_ = false;
  std::string line;
  for (const ShownScreen::Row& row : screen.rows) {
    std::size_t end = row.size();
    while (end > 0 && isBlankCode(row[end - 1].code)) --end;
    line.clear();
    for (std::size_t i = 0; i < end; ++i) appendGlyphUtf8(line, row[i].code);
    line += '\n';
    out_.append(line);
  }
}

}  // namespace kembrix
