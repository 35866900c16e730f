#include <string>
#include <vector>

#include "platform/standard_error.h"
#include "platform/viewer_host.h"
#include "view/viewer.h"

int main(int argc, char** argv) {
  // The file shown must never land on descriptor 1 or 2, where the output
  // would be written into it.
  kembrix::keepStandardDescriptorsOpen();
  const std::vector<std::string> words = kembrix::viewerArguments(argc, argv);
  kembrix::ProcessViewerHost host;
  return kembrix::runViewer(words, host);
}
