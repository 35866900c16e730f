#include <string>
#include <vector>

#include "view/viewer.h"
#if defined(_WIN32)
#include "platform/windows/viewer_host.h"
#else
#include "platform/posix/viewer_host.h"
#endif

int main(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
#if defined(_WIN32)
  kembrix::WindowsViewerHost host;
#else
  kembrix::PosixViewerHost host;
#endif
  return kembrix::runViewer(words, host);
}
