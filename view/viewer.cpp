/*
 * Carries a run from the command line to the exit status. The words are parsed into a request, the
 * source is opened and a form is chosen. Bytes then pass from the source through the decoder to
 * the caller's screen, which drives the form, and the form writes to the buffered output. Problems
 * travel back as words or a host status, and runViewer alone turns them into messages and an exit
 * status.
 */
#include "view/viewer.h"

#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "dos/cp437.h"
#include "dos/errors.h"
#include "view/buffered_output.h"
#include "view/caller_screen.h"
#include "view/display_macros.h"
#include "view/html_form.h"
#include "view/terminal_form.h"
#include "view/text_form.h"

namespace kembrix {

namespace {

constexpr std::string_view kProgram = "kembrix-view";
constexpr std::string_view kUsage =
    "usage: kembrix-view [--html | --text] [--board-name NAME] FILE\n"
    "Shows a display file of the BBS as callers see it: on the terminal (the\n"
    "default), as one web page (--html) or as plain text (--text). FILE \"-\"\n"
    "reads standard input. NAME stands in for @BOARDNAME@.\n";
constexpr std::size_t kReadSize = 1 << 16;

void say(ViewerHost& host, const std::string& line) {
  host.standardError().send(std::string(kProgram) + ": " + line + "\n");
}

// Takes the value of an option given as "--name VALUE" or "--name=VALUE".
bool takeValue(const std::vector<std::string>& words, std::size_t& i, std::string_view name,
               std::string& value, std::string& problem) {
  // True means that the word was this option, even when its value is missing; that case is told
  // through `problem`. False leaves the word for the caller to refuse.
  const std::string& word = words[i];
  // The "=" must come right after the name, so a longer option that merely begins with it does not
  // match. "--board-name=" is accepted and gives an empty value.
  if (word.size() > name.size() && word.starts_with(name) && word[name.size()] == '=') {
    value = word.substr(name.size() + 1);
    return true;
  }
  if (word != name) return false;
  if (i + 1 >= words.size()) {
    problem = std::string(name) + " needs a name after it";
    return true;
  }
  // Moves the caller's index onto the value, so that its loop does not take the value for a file.
  value = words[++i];
  return true;
}

// The terminal form means that nothing was chosen yet, since no option selects it. Giving the same
// option twice is therefore accepted, and only two different ones clash.
void chooseForm(ViewRequest& request, ViewForm form, std::string& problem) {
  if (request.form != ViewForm::terminal && request.form != form) {
    problem = "--html and --text cannot both be given";
  }
  request.form = form;
}

// The name the page's title gives the file: its last path component.
std::string fileTitle(const std::string& file) {
  if (file == "-") return "standard input";
  std::size_t start = file.find_last_of("/\\");
  // Both kinds of slash end a directory, so "lists/a.bbs" and "lists\a.bbs" both give "a.bbs".
  start = start == std::string::npos ? 0 : start + 1;
  return displayableUtf8(file.substr(start));
}

// A code point and the number of bytes it took, which is how far boardNameCodes moves on.
struct DecodedCharacter {
  char32_t point = 0;
  std::size_t length = 0;
};

// The character whose UTF-8 form starts at `at`; nothing when the bytes
// there are no UTF-8.
std::optional<DecodedCharacter> decodeUtf8At(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  DecodedCharacter decoded;
  if (lead < 0x80) return DecodedCharacter{lead, 1};
  if ((lead & 0xE0) == 0xC0) {
    decoded = {static_cast<char32_t>(lead & 0x1F), 2};
  } else if ((lead & 0xF0) == 0xE0) {
    decoded = {static_cast<char32_t>(lead & 0x0F), 3};
  } else if ((lead & 0xF8) == 0xF0) {
    decoded = {static_cast<char32_t>(lead & 0x07), 4};
  } else {
    // Continuation bytes (0x80 to 0xBF) and 0xF8 upward cannot start a character.
    return std::nullopt;
  }
  // Checked before the loop, which would otherwise read past the end of a character cut short.
  if (at + decoded.length > text.size()) return std::nullopt;
  // Each further byte adds six bits. For E2 95 90 the point goes from 2 to 0x95 and then to
  // 0x2550.
  for (std::size_t k = 1; k < decoded.length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    decoded.point = decoded.point << 6 | (next & 0x3F);
  }
  return decoded;
}

// The code page 437 code whose glyph is `point` ("?" when none is): printable
// ASCII stands for itself, the rest is looked up in the glyph table, so "♥"
// is code 3 and "é" code 130.
unsigned char cp437CodeFor(char32_t point) {
  if (point >= 0x20 && point < 0x7F) return static_cast<unsigned char>(point);
  // Codes are tried in rising order, so the lowest one with this glyph wins.
  for (int code = 0; code < 256; ++code) {
    if (cp437Glyph(static_cast<unsigned char>(code)) == point) {
      return static_cast<unsigned char>(code);
    }
  }
  return '?';
}

std::string fileWords(const std::string& file) {
  return file == "-" ? "standard input" : displayableUtf8(file);
}

std::unique_ptr<CallerScreenSink> formFor(const ViewRequest& request, ViewerHost& host,
                                          BufferedOutput& out, const std::string& boardCodes) {
  ViewForm form = request.form;
  // Output that is no terminal gets no escape sequence and no pause.
  if (form == ViewForm::terminal && !host.outputIsTerminal()) form = ViewForm::text;
  switch (form) {
    case ViewForm::html: {
      std::string title = fileTitle(request.file);
      // The name is converted back from its codes rather than taken as typed, so the title agrees
      // with the screens, "?" included.
      if (!boardCodes.empty()) title = cp437TextToUtf8(boardCodes) + ": " + title;
      return std::make_unique<HtmlForm>(out, title);
    }
    case ViewForm::text:
      return std::make_unique<TextForm>(out);
    case ViewForm::terminal:
      break;
  }
  // Colours go off only when the variable has a value; set but empty counts as not set.
  const std::optional<std::string> noColour = host.environmentValue("NO_COLOR");
  return std::make_unique<TerminalForm>(out, host.keyboard(), !noColour || noColour->empty());
}

// Reads the file through the decoder into the screen, byte by byte, until
// its end, a refusal, a stop at a pause or a stop asked for. The words of a
// refusal, or "".
std::string showAll(ByteSource& source, MacroDecoder& decoder, CallerScreen& screen,
                    BufferedOutput& out, ViewerHost& host) {
  std::array<char, kReadSize> buffer;
  for (;;) {
    // Tested before each read. A stop or a refused output returns "" because neither is a read
    // failure: runViewer learns of them from the host and from closing the output.
    if (host.stopRequested() || screen.stopped() || out.failed()) return "";
    const HostResult<std::size_t> got = source.read(buffer);
    if (!got.ok()) return hostReasonWords(got.error, got.hostCode);
    if (got.value == 0) return "";
    // The stop is tested before each byte, as a pause can be refused in the middle of a buffer and
    // the rest must not be shown.
    for (std::size_t i = 0; i < got.value && !screen.stopped(); ++i) {
      decoder.feed(static_cast<unsigned char>(buffer[i]));
    }
  }
}

}  // namespace

ParsedRequest parseViewArguments(const std::vector<std::string>& words) {
  ParsedRequest parsed;
  ViewRequest& request = parsed.request;
  std::string& problem = parsed.problem;
  bool filesOnly = false;
  std::vector<std::string> files;
  // Ends at the first problem, so that one is reported and no later word can replace it.
  for (std::size_t i = 0; i < words.size() && problem.empty(); ++i) {
    const std::string& word = words[i];
    // A lone "-" names standard input although it starts like an option, and after "--" every word
    // is a file.
    if (filesOnly || word == "-" || !word.starts_with("-")) {
      files.push_back(word);
    } else if (word == "--") {
      filesOnly = true;
    } else if (word == "--html") {
      chooseForm(request, ViewForm::html, problem);
    } else if (word == "--text") {
      chooseForm(request, ViewForm::text, problem);
    } else if (word == "--help" || word == "-h") {
      request.help = true;
    } else if (word == "--version") {
      request.version = true;
    } else if (!takeValue(words, i, "--board-name", request.boardName, problem)) {
      problem = "unknown option " + displayableUtf8(word);
    }
  }
  // Help and version need no file, so they return before the files are counted. The whole line has
  // been read by then, so "--help --colour" is still a problem.
  if (!problem.empty() || request.help || request.version) return parsed;
  if (files.empty()) {
    problem = "no file named (\"-\" reads standard input)";
  } else if (files.size() > 1) {
    problem = "one file at a time, not " + std::to_string(files.size());
  } else {
    request.file = files.front();
  }
  return parsed;
}

std::string boardNameCodes(const std::string& utf8) {
  std::string codes;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const std::optional<DecodedCharacter> decoded = decodeUtf8At(utf8, at);
    if (!decoded) {  // no UTF-8: the byte is the code itself
      // Moves on by one byte only, so a good character right after a bad byte is still recognised.
      codes += utf8[at++];
      continue;
    }
    at += decoded->length;
    codes += static_cast<char>(cp437CodeFor(decoded->point));
  }
  return codes;
}

int runViewer(const std::vector<std::string>& words, ViewerHost& host) {
  const ParsedRequest parsed = parseViewArguments(words);
  if (!parsed.problem.empty()) {
    say(host, parsed.problem);
    host.standardError().send(kUsage);
    return kViewBadUsage;
  }
  const ViewRequest& request = parsed.request;
  BufferedOutput out(host.standardOutput());
  if (request.help || request.version) {
    out.append(request.help ? std::string(kUsage)
                            : std::string(kProgram) + " " + KEMBRIX_VIEW_VERSION + "\n");
    // Even the help text can fail to be written, and the result of closing the output decides the
    // status.
    const HostStatus written = out.close();
    if (written.ok()) return kViewShown;
    say(host, "standard output: " + hostReasonWords(written.error, written.hostCode));
    return kViewFailed;
  }

  // Owns an opened file until the run ends. It stays null for standard input, which belongs to the
  // host.
  std::unique_ptr<ByteSource> opened;
  if (request.file != "-") {
    HostResult<std::unique_ptr<ByteSource>> file = host.openFile(request.file);
    if (!file.ok()) {
      say(host, fileWords(request.file) + ": " + hostReasonWords(file.error, file.hostCode));
      return kViewFailed;
    }
    opened = std::move(file.value);
  }
  ByteSource& source = opened ? *opened : host.standardInput();

  const std::string boardCodes = boardNameCodes(request.boardName);
  // The chain is built from the output end: the form writes to `out`, the screen to the form and
  // the decoder to the screen. The later objects use the earlier ones, so the order of these
  // declarations matters.
  std::unique_ptr<CallerScreenSink> form = formFor(request, host, out, boardCodes);
  CallerScreen screen(*form, boardCodes);
  MacroDecoder decoder(screen);
  const std::string readProblem = showAll(source, decoder, screen, out, host);
  // The decoder is finished only if reading met no error and no stop was asked for. The screen is
  // finished in any case, and before the output is closed, so that the form's ending still goes
  // out.
  if (readProblem.empty() && !host.stopRequested()) decoder.finish();
  screen.finish();
  const HostStatus written = out.close();

  // A read problem and a write problem are both reported when both occur, and either one outranks
  // a stop.
  int status = kViewShown;
  if (!readProblem.empty()) {
    say(host, fileWords(request.file) + ": " + readProblem);
    status = kViewFailed;
  }
  if (!written.ok()) {
    say(host, "standard output: " + hostReasonWords(written.error, written.hostCode));
    status = kViewFailed;
  }
  if (status == kViewShown && host.stopRequested()) return kViewStopped;
  // The hint is given only after a full success, so it never hides among error messages. Leaving
  // at a pause with q also counts as success.
  if (status == kViewShown && screen.showedUnnamedBoard()) {
    say(host, "@BOARDNAME@ is shown as it stands; --board-name NAME shows the board's name");
  }
  return status;
}

}  // namespace kembrix
