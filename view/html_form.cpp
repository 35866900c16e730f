/*
 * Renders each finished screen as a pre element in a single page. Neighbouring cells of equal look
 * share one span, whose classes from the style sheet give the text colour, the background and the
 * blink. A row is gathered in line_ by openRun, appendCellText and closeRun, then goes out in one
 * append. Cells in the start attribute get no span, because the pre element's own colours stand
 * for it.
 */
#include "view/html_form.h"

#include <cstddef>

#include "dos/cp437.h"
#include "view/text_form.h"

namespace kembrix {

namespace {

// The PC's 16 text colours as the VGA shows them.
constexpr const char* kPalette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

std::string styleSheet() {
  std::string css =
      "body{margin:16px;background:#202020;color:#aaaaaa}"
      // Fonts that hold every glyph of code page 437, so that each cell is
      // one character wide; a fallback font for one glyph would break the
      // grid.
      ".s{display:block;box-sizing:content-box;width:80ch;margin:0 0 16px;padding:0;"
      "background:#000000;color:#aaaaaa;"
      "font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",Consolas,\"Courier New\",monospace;"
      "font-size:16px;line-height:19px;white-space:pre;overflow:hidden}"
      ".k{animation:k 1s steps(1,end) infinite}"
      "@keyframes k{50%{color:transparent}}"
      "@media (prefers-reduced-motion:reduce){.k{animation:none;text-decoration:underline}}"
      "mark{background:inherit;color:inherit;outline:1px dashed #ff5555}";
  // Text takes all 16 colours but backgrounds only the first 8, as openRun reads three background
  // bits and treats the fourth as blink.
  for (int i = 0; i < 16; ++i) {
    css += ".f" + std::to_string(i) + "{color:" + kPalette[i] + "}";
  }
  for (int i = 0; i < 8; ++i) {
    css += ".b" + std::to_string(i) + "{background:" + kPalette[i] + "}";
  }
  return css;
}

// A plain cell needs no tags at all, so showScreen calls openRun and closeRun only for the others.
bool isPlainCell(const ShownCell& cell) {
  return cell.attribute == kStartAttribute && !cell.marked;
}

// A trailing cell that shows only the screen's own black.
bool showsNothing(const ShownCell& cell) {
  // Text colour and blink do not matter on a blank, so only the background bits are tested: a
  // blank in 0x0C is dropped, one in 0x17 stays for its blue.
  return isBlankCode(cell.code) && (cell.attribute & 0x70) == 0 && !cell.marked;
}

// The mark counts as well as the attribute, so a marked cell starts a new run even where the
// colours stay the same.
bool sameRun(const ShownCell& a, const ShownCell& b) {
  return a.attribute == b.attribute && a.marked == b.marked;
}

void appendCellText(std::string& out, unsigned char code) {
  switch (code) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    default:
      appendGlyphUtf8(out, code);
  }
}

}  // namespace

// Going byte by byte is enough for UTF-8: the bytes of a longer character are all 0x80 or above
// and match none of these four.
std::string htmlEscaped(std::string_view utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

HtmlForm::HtmlForm(BufferedOutput& out, const std::string& title) : out_(out) {
  out_.append("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
  out_.append("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
  out_.append("<title>" + htmlEscaped(title) + "</title>\n");
  out_.append("<style>" + styleSheet() + "</style>\n</head>\n<body>\n<main>\n");
}

void HtmlForm::openRun(const ShownCell& cell) {
  if (cell.marked) line_ += "<mark title=\"no board name given\">";
  if (cell.attribute == kStartAttribute) return;
  // Attribute 0x9E gives foreground 14 and background 1, and its top bit adds the blink class:
  // "f14 b1 k".
  const int foreground = cell.attribute & 0x0F;
  const int background = (cell.attribute >> 4) & 0x07;
  line_ += "<span class=\"f" + std::to_string(foreground) + " b" + std::to_string(background);
  if ((cell.attribute & 0x80) != 0) line_ += " k";
  line_ += "\">";
}

// Takes a cell of the run that ends, not of the one that begins, since its attribute and mark tell
// which tags are open. The span was opened last, so it is closed first.
void HtmlForm::closeRun(const ShownCell& cell) {
  if (cell.attribute != kStartAttribute) line_ += "</span>";
  if (cell.marked) line_ += "</mark>";
}

void HtmlForm::showScreen(const ShownScreen& screen) {
  // A line end right after <pre> is dropped by every HTML parser: this one
  // is that line end, so an empty first row stays.
  out_.append("<pre class=\"s\">\n");
  for (const ShownScreen::Row& row : screen.rows) {
    // A row that shows nothing ends at 0 and leaves just its line end, which keeps the rows below
    // in place.
    std::size_t end = row.size();
    while (end > 0 && showsNothing(row[end - 1])) --end;
    line_.clear();
    for (std::size_t i = 0; i < end; ++i) {
      const ShownCell& cell = row[i];
      if (i == 0 || !sameRun(row[i - 1], cell)) {
        if (i > 0 && !isPlainCell(row[i - 1])) closeRun(row[i - 1]);
        if (!isPlainCell(cell)) openRun(cell);
      }
      appendCellText(line_, cell.code);
    }
    // The loop closes a run when the next one starts, so the last run of the row is still open
    // here.
    if (end > 0 && !isPlainCell(row[end - 1])) closeRun(row[end - 1]);
    line_ += '\n';
    out_.append(line_);
  }
  out_.append("</pre>\n");
}

void HtmlForm::showEnd(int screensShown) {
  // An empty file still shows its one, empty screen.
  if (screensShown == 0) out_.append("<pre class=\"s\"></pre>\n");
  out_.append("</main>\n</body>\n</html>\n");
}

}  // namespace kembrix
