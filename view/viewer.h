#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/viewer_host.h"

namespace kembrix {

// Exit statuses of kembrix-view.
constexpr int kViewShown = 0;
constexpr int kViewFailed = 1;     // the file could not be read, or the output not written
constexpr int kViewBadUsage = 2;   // the command line is not one the program takes
constexpr int kViewStopped = 130;  // Ctrl+C or a terminating signal

enum class ViewForm { terminal, html, text };

// What the command line asks for.
struct ViewRequest {
  ViewForm form = ViewForm::terminal;
  std::string boardName;  // as typed (UTF-8); empty when none was given
  std::string file;       // a host path, or "-" for standard input
  bool help = false;
  bool version = false;
};

// The request, or the words of what is wrong with the command line.
struct ParsedRequest {
  ViewRequest request;
  std::string problem;  // empty when the command line is good
};
ParsedRequest parseViewArguments(const std::vector<std::string>& words);

// A board name typed on the host's command line (UTF-8) in code page 437:
// each character that the code page has becomes its code, one that it has
// not becomes "?", and a byte that is no UTF-8 is taken as code page 437.
std::string boardNameCodes(const std::string& utf8);

// Shows one display file as the command line asks, on the host's standard
// output; what goes wrong is said on its standard error. Returns the exit
// status. Never writes to the file it shows.
int runViewer(const std::vector<std::string>& words, ViewerHost& host);

}  // namespace kembrix
