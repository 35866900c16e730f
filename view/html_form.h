#pragma once

#include <string>

#include "view/buffered_output.h"
#include "view/screen_pages.h"

namespace kembrix {

// The web page: one self-contained HTML5 document (inline style sheet, no
// script, no font or file from elsewhere) with every screen in turn, each an
// 80-column grid of monospace cells in the PC's 16 colours, blinking where
// the background is 8 to F. `title` is UTF-8, already the page's title text
// (escaped here). The head is written at construction, the rest as screens
// come, the end at `finish`.
class HtmlForm : public ScreenPages {
 public:
  HtmlForm(BufferedOutput& out, const std::string& title);

 protected:
  void showScreen(const ShownScreen& screen) override;
  void showEnd(int screensShown) override;

 private:
  void openRun(const ShownCell& cell);
  void closeRun(const ShownCell& cell);

  BufferedOutput& out_;
  std::string line_;
};

// Text for an HTML page: "&", "<", ">" and '"' as their references.
std::string htmlEscaped(std::string_view utf8);

}  // namespace kembrix
