#include "display/display_file.h"

#include <initializer_list>
#include <string_view>

#include "display/box_glyphs.h"
#include "display/program_text.h"
#include "dos/errors.h"

namespace kembrix {

// The layout of the file. A page header and one area line as the file holds
// them (sysop "Sam Sysop"; area 7, "Games Area", 123 files, 4567890 bytes);
// every line ends in CR LF, and "═"x79 stands for 79 bytes of code 205:
//
//            1         2         3         4         5         6         7         8
//   12345678901234567890123456789012345678901234567890123456789012345678901234567890123
//   @MOREON@@CLS@@X0F"═"x79
//    @X0E@BOARDNAME@ File Areas             Sysop: Sam Sysop
//   @X0F"═"x79
//    @X0F@X0AArea  @X0BDescription                       @X0CFiles            @X0DBytes
//   @X0F"═"x79
//    @X0A  7@X0B   Games Area                         @X0C 123@X0D          4567890@X0F
//
// The BBS expands the @ macros as it shows the file; the columns here count
// the file's bytes, macros included, as the writer does.
namespace {
constexpr std::int16_t kHeaderLines = 6;
constexpr std::int16_t kLastPageLine = 20;
constexpr std::size_t kRuleLength = 79;

// The colour macros, named by what each colours. The footer's two lines
// borrow the colours of the area number and the file count columns.
constexpr std::string_view kRuleColour = "@X0F";         // white: rule lines, closing area lines
constexpr std::string_view kBoardNameColour = "@X0E";    // yellow: the board name line, footer ends
constexpr std::string_view kAreaNumberColour = "@X0A";   // light green: area numbers, footer title
constexpr std::string_view kDescriptionColour = "@X0B";  // light cyan: area descriptions
constexpr std::string_view kFileCountColour = "@X0C";    // light red: file counts, footer notice
constexpr std::string_view kByteTotalColour = "@X0D";    // light magenta: byte totals

// Where things start (1-based columns of the file's bytes).
constexpr int kSysopColumn = 41;         // "Sysop: " on the board name line
constexpr int kFilesHeadingColumn = 54;  // the file count colour, then "Files"
constexpr int kBytesHeadingColumn = 75;  // the byte total colour, then "Bytes"
constexpr int kAreaNameColumn = 16;      // the area's name, kAreaNameWidth wide
// the file count colour, then the count
constexpr int kFileCountColumn = kAreaNameColumn + static_cast<int>(kAreaNameWidth);
constexpr int kByteTotalColumn = 70;     // the byte total, right-aligned in 10
constexpr int kFooterTitleColumn = 14;   // the program's title and version
constexpr int kFooterNoticeColumn = 11;  // the notice line

constexpr int kAreaNumberWidth = 3;
constexpr int kFileCountWidth = 4;
constexpr int kByteTotalWidth = 10;

// The pieces as one text. Each text goes to the file in one write, and the
// writes fall where they always have: a refused or short write stops the
// file at a write's edge.
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) text += piece;
  return text;
}
}  // namespace

std::string DisplayFile::nameFor(const RunSettings& settings) {
  return "dirs" + settings.levelTag + ".bbs";
}

std::string DisplayFile::pathFor(const RunSettings& settings) {
  return settings.bbsRoot + "display\\" + nameFor(settings);
}

template <typename Step>
void DisplayFile::aboutTheFile(Step step) {
  try {
    step();
  } catch (RunFailure& failure) {
    FailureSubject file;
    file.dosPath = dosPath_;
    file.hostPath = writer_.hostPath();
    addMissingDetails(failure.subject(), file);
    throw;
  }
}

void DisplayFile::open(const RunSettings& settings, const PathStarts& starts) {
  sysopName_ = settings.sysopName;
  dosPath_ = pathFor(settings);
  aboutTheFile([&] {
    writer_.create(dosPath_, starts);
    writer_.gather();
    writePageHeader();
    writer_.flush();
  });
  pageLines_ = kHeaderLines;
}

void DisplayFile::addArea(const AreaRecord& record, const AreaTotals& totals, bool databaseAtEnd) {
  ++pageLines_;
  aboutTheFile([&] {
    // One write for the line, and the page break after it: a board of a
    // thousand small areas wrote a field at a time.
    writer_.gather();
    writeAreaLine(record, totals);
    if (pageLines_ == kLastPageLine && !databaseAtEnd) {
      writePageBreak();
      writePageHeader();
      pageLines_ = kHeaderLines;
    }
    writer_.flush();
  });
}

HostStatus DisplayFile::close() {
  HostStatus directorySynced;
  aboutTheFile([&] {
    writer_.gather();
    writeFooter();
    writer_.flush();
    directorySynced = writer_.close();
  });
  return directorySynced;
}

void DisplayFile::writeRuleLine() {
  writer_.writeText(kRuleColour);
  writer_.writeRepeated(kDoubleHorizontalLine, kRuleLength);
}

void DisplayFile::writePageHeader() {
  writer_.writeText("@MOREON@@CLS@");
  writeRuleLine();
  writer_.endLine();
  writer_.writeText(joined({" ", kBoardNameColour, "@BOARDNAME@ File Areas"}));
  writer_.advanceToColumn(kSysopColumn);
  writer_.writeText("Sysop: ");
  writer_.writeText(sysopName_);
  writer_.endLine();
  writeRuleLine();
  writer_.endLine();
  writer_.writeText(joined({" ", kRuleColour}));
  writer_.writeText(joined({kAreaNumberColour, "Area "}));
  writer_.writeText(" ");
  writer_.writeText(joined({kDescriptionColour, "Description"}));
  writer_.advanceToColumn(kFilesHeadingColumn);
  writer_.writeText(joined({kFileCountColour, "Files"}));
  writer_.advanceToColumn(kBytesHeadingColumn);
  writer_.writeText(joined({kByteTotalColour, "Bytes"}));
  writer_.endLine();
  writeRuleLine();
  writer_.endLine();
}

void DisplayFile::writeAreaLine(const AreaRecord& record, const AreaTotals& totals) {
  writer_.writeText(joined({" ", kAreaNumberColour}));
  writer_.writeNumberField(record.number, kAreaNumberWidth);
  writer_.writeText(joined({kDescriptionColour, "   "}));
  writer_.writeText(record.name);
  writer_.advanceToColumn(kFileCountColumn);
  writer_.writeText(kFileCountColour);
  writer_.writeNumberField(totals.fileCount, kFileCountWidth);
  writer_.writeText(kByteTotalColour);
  writer_.advanceToColumn(kByteTotalColumn);
  writer_.writeNumberField(totals.byteTotal, kByteTotalWidth);
  writer_.writeText(kRuleColour);
  writer_.endLine();
}

void DisplayFile::writePageBreak() {
  writer_.endLine();
  writer_.writeText("@MORE@");
  writer_.endLine();
}

void DisplayFile::writeFooter() {
  writeRuleLine();
  writer_.endLine();
  writer_.advanceToColumn(kFooterTitleColumn);
  writer_.writeText(kAreaNumberColour);
  writer_.writeText(kTitleText);
  writer_.writeText(" - v");
  writer_.writeText(kVersionText);
  writer_.writeText(kBoardNameColour);
  writer_.endLine();
  writer_.advanceToColumn(kFooterNoticeColumn);
  writer_.writeText(kFileCountColour);
  writer_.writeText(kNoticeLine);
  writer_.writeText(kBoardNameColour);
  writer_.endLine();
  writeRuleLine();
  writer_.endLine();
}

}  // namespace kembrix
