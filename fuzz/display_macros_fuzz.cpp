// Any bytes as a display file, through every form: never a crash, and
// nothing of the file reaches the output as a control: the text form holds
// line ends as its only control bytes, the terminal form only the sequences
// it makes itself (CSI, CR, LF, backspace), the web page no control byte
// but LF and every element it opens closed. The first byte picks the
// answers at the pauses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "view/buffered_output.h"
#include "view/caller_screen.h"
#include "view/display_macros.h"
#include "view/html_form.h"
#include "view/terminal_form.h"
#include "view/text_form.h"

using namespace kembrix;

namespace {

class StringSink : public ByteSink {
 public:
  HostStatus write(std::string_view bytes) override {
    text.append(bytes);
    return HostStatus::success(Done{});
  }
  std::string text;
};

// Enter at each pause until the pattern's bits say q.
class PatternKeys : public PauseKeyboard {
 public:
  explicit PatternKeys(unsigned pattern) : pattern_(pattern) {}
  std::optional<char> waitForKey() override {
    const bool stop = (pattern_ & 1U) != 0;
    pattern_ = pattern_ >> 1U | 0x80U;  // after eight pauses, always q
    return stop ? 'q' : '\r';
  }

 private:
  unsigned pattern_;
};

template <typename Form, typename... Extra>
std::string shown(std::string_view file, Extra... extra) {
  StringSink sink;
  BufferedOutput out(sink);
  Form form(out, extra...);
  CallerScreen screen(form, file.size() % 2 == 0 ? "" : "Fuzz");
  MacroDecoder decoder(screen);
  for (char c : file) {
    if (screen.stopped()) break;
    decoder.feed(static_cast<unsigned char>(c));
  }
  decoder.finish();
  screen.finish();
  if (!out.close().ok()) std::abort();
  return sink.text;
}

std::size_t count(std::string_view text, std::string_view piece) {
  std::size_t found = 0;
  for (auto at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) {
    ++found;
  }
  return found;
}

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);

  for (char c : shown<TextForm>(file)) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n') std::abort();
  }

  PatternKeys keys(data[0]);
  const std::string drawn = shown<TerminalForm>(file, static_cast<PauseKeyboard*>(&keys), true);
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const char c = drawn[i];
    if (c == '\x1b' && (i + 1 >= drawn.size() || drawn[i + 1] != '[')) std::abort();
    if (static_cast<unsigned char>(c) < 0x20 && c != '\x1b' && c != '\r' && c != '\n' &&
        c != '\b') {
      std::abort();
    }
  }

  const std::string page = shown<HtmlForm>(file, std::string("fuzz"));
  for (char c : page) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n') std::abort();
  }
  if (count(page, "<pre") != count(page, "</pre>")) std::abort();
  if (count(page, "<span") != count(page, "</span>")) std::abort();
  if (count(page, "<mark") != count(page, "</mark>")) std::abort();
  if (count(page, "<") != count(page, ">")) std::abort();
  return 0;
}
