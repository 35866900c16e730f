// Writes the manual page's list of location numbers, from the program's own
// table in dos/locations.h: every location with its words, in order, as
// man(7) tagged paragraphs. The build puts the list into the page, so the
// page can never name a location the program lacks or miss one it has.
//   kembrix_location_table OUTPUT
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "dos/locations.h"

namespace {

// Words as roff text: a backslash is roff's escape character.
std::string roffText(std::string_view words) {
  std::string text;
  for (char c : words) {
    if (c == '\\') {
      text += "\\e";
    } else {
      text += c;
    }
  }
  return text;
}

std::string locationList() {
  std::string list;
  for (int number = 1; number < 1000; ++number) {
    std::string_view words = kembrix::locationWords(static_cast<kembrix::Location>(number));
    if (words.empty()) continue;
    list += ".TP\n.B " + std::to_string(number) + "\n" + roffText(words) + "\n";
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: kembrix_location_table OUTPUT\n", stderr);
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << locationList();
  out.close();
  if (!out) {
    std::fprintf(stderr, "kembrix_location_table: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
