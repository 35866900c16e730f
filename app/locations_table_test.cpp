// The manual page's list of location numbers, as the build writes it from
// the code's own table: every location with its words, nothing more.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <utility>
#include <vector>

#include "dos/locations.h"

namespace kembrix {

namespace {

using Table = std::vector<std::pair<int, std::string>>;

// Every location number with its words, in ascending order. A number that is
// not a location has no words, and the compiler refuses a location without.
Table locationsInTheCode() {
  Table table;
  for (int number = 1; number < 1000; ++number) {
    std::string_view words = locationWords(static_cast<Location>(number));
    if (!words.empty()) table.emplace_back(number, std::string(words));
  }
  return table;
}

std::vector<std::string> linesOfBuiltFile(const std::string& relative) {
  std::ifstream in(std::string(KEMBRIX_BUILD_DIR) + "/" + relative);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The ".TP / .B 110 / words" entries of the manual page's LOCATIONS section.
Table manualTable() {
  static const std::regex number(R"(\.B ([0-9]+))");
  Table table;
  bool inSection = false;
  std::vector<std::string> lines = linesOfBuiltFile("kembrix.1");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(".SH", 0) == 0) inSection = lines[i] == ".SH LOCATIONS";
    std::smatch match;
    if (inSection && i + 1 < lines.size() && std::regex_match(lines[i], match, number)) {
      table.emplace_back(std::stoi(match[1]), lines[i + 1]);
    }
  }
  return table;
}

TEST(LocationTable, ManualPageListsEveryLocationWithItsWords) {
  ASSERT_FALSE(locationsInTheCode().empty());
  EXPECT_EQ(manualTable(), locationsInTheCode());
}

TEST(LocationTable, EveryLocationHasWordsOfItsOwn) {
  Table table = locationsInTheCode();
  for (std::size_t i = 0; i < table.size(); ++i) {
    for (std::size_t j = i + 1; j < table.size(); ++j) {
      EXPECT_NE(table[i].second, table[j].second) << table[i].first << " and " << table[j].first;
    }
  }
}

}  // namespace

}  // namespace kembrix
