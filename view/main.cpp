#include <string>
#include <vector>

#include "platform/standard_error.h"
#include "view/viewer.h"
#if defined(_WIN32)
#include "platform/windows/viewer_host.h"
#else
#include "platform/posix/viewer_host.h"
#endif

int main(int argc, char** argv) {
  // The file shown must never land on descriptor 1 or 2, where the output
  // would be written into it.
  kembrix::keepStandardDescriptorsOpen();
#if defined(_WIN32)
  (void)argc;
  (void)argv;
  // The narrow argv holds the ANSI code page; the board name and the file's
  // name are taken as typed.
  const std::vector<std::string> words = kembrix::viewerArguments();
  kembrix::WindowsViewerHost host;
#else
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  kembrix::PosixViewerHost host;
#endif
  return kembrix::runViewer(words, host);
}
