#include "display/display_file.h"

#include "display/program_text.h"
#include "platform/errors.h"

namespace {
constexpr std::int16_t kHeaderLines = 6;
constexpr std::int16_t kLastPageLine = 20;
constexpr unsigned char kDoubleRule = 205;
}  // namespace

std::string DisplayFile::pathFor(const RunSettings& settings) {
  return settings.bbsRoot + "display\\dirs" + settings.levelTag + ".bbs";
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
    writePageHeader();
  });
  pageLines_ = kHeaderLines;
}

void DisplayFile::addArea(const AreaRecord& record, const AreaTotals& totals, bool databaseAtEnd) {
  ++pageLines_;
  aboutTheFile([&] {
    writeAreaLine(record, totals);
    if (pageLines_ == kLastPageLine && !databaseAtEnd) {
      writePageBreak();
      writePageHeader();
      pageLines_ = kHeaderLines;
    }
  });
}

void DisplayFile::close() {
  aboutTheFile([&] {
    writeFooter();
    writer_.close();
  });
}

void DisplayFile::writeRuleLine() {
  writer_.writeText("@X0F");
  writer_.writeRepeated(kDoubleRule, 79);
}

void DisplayFile::writePageHeader() {
  writer_.writeText("@MOREON@@CLS@");
  writeRuleLine();
  writer_.endLine();
  writer_.writeText(" @X0E@BOARDNAME@ File Areas");
  writer_.advanceToColumn(41);
  writer_.writeText("Sysop: ");
  writer_.writeText(sysopName_);
  writer_.endLine();
  writeRuleLine();
  writer_.endLine();
  writer_.writeText(" @X0F");
  writer_.writeText("@X0AArea ");
  writer_.writeText(" ");
  writer_.writeText("@X0BDescription");
  writer_.advanceToColumn(54);
  writer_.writeText("@X0CFiles");
  writer_.advanceToColumn(75);
  writer_.writeText("@X0DBytes");
  writer_.endLine();
  writeRuleLine();
  writer_.endLine();
}

void DisplayFile::writeAreaLine(const AreaRecord& record, const AreaTotals& totals) {
  writer_.writeText(" @X0A");
  writer_.writeNumberField(record.number, 3);
  writer_.writeText("@X0B   ");
  writer_.writeText(record.name);
  writer_.advanceToColumn(51);
  writer_.writeText("@X0C");
  writer_.writeNumberField(totals.fileCount, 4);
  writer_.writeText("@X0D");
  writer_.advanceToColumn(70);
  writer_.writeNumberField(totals.byteTotal, 10);
  writer_.writeText("@X0F");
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
  writer_.advanceToColumn(14);
  writer_.writeText("@X0A");
  writer_.writeText(kTitleText);
  writer_.writeText(" - v");
  writer_.writeText(kVersionText);
  writer_.writeText("@X0E");
  writer_.endLine();
  writer_.advanceToColumn(11);
  writer_.writeText("@X0C");
  writer_.writeText(kNoticeLine);
  writer_.writeText("@X0E");
  writer_.endLine();
  writeRuleLine();
  writer_.endLine();
}
