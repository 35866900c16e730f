#include "dos/directory_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kembrix {

namespace {

struct SearchCase {
  const char* label;
  std::vector<std::string> names;  // the directory, in the order it is read
  std::string dosName;
  std::optional<std::string> found;
};

class IndexSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(IndexSearch, FindsWhatTheRulesSay) {
  const SearchCase& c = GetParam();
  const DirectoryIndex index(c.names);
  EXPECT_EQ(index.search(c.dosName), c.found);
  EXPECT_EQ(index.empty(), c.names.empty());
}

// "\x84" is a-umlaut in code page 437, "\xC3\xA4" in UTF-8; "\x8E" is
// A-umlaut, "\xC3\x84".
INSTANTIATE_TEST_SUITE_P(
    Cases, IndexSearch,
    ::testing::Values(
        SearchCase{"emptyDirectory", {}, "A.ZIP", std::nullopt},
        SearchCase{"exactName", {"b.zip", "A.ZIP"}, "A.ZIP", "A.ZIP"},
        SearchCase{"otherCase", {"b.zip", "a.zip"}, "A.ZIP", "a.zip"},
        SearchCase{"noMatch", {"b.zip", "a.zip"}, "C.ZIP", std::nullopt},
        SearchCase{"prefixIsNoMatch", {"a.zip2", "a.zi"}, "A.ZIP", std::nullopt},
        SearchCase{"firstInByteOrder", {"a.Zip", "a.zip", "A.zIp"}, "A.ZIP", "A.zIp"},
        SearchCase{"exactAmongSeveral", {"a.zip", "A.Zip", "A.zip"}, "A.zip", "A.zip"},
        SearchCase{"exactOfAGroupLast", {"a.zip", "A.zip", "a.ZIP"}, "a.zip", "a.zip"},
        SearchCase{"onlyAsciiFolds", {"\x84.zip"}, "\x8E.ZIP", std::nullopt},
        SearchCase{"utf8Form", {"b", "\xC3\xA4.zip"}, "\x84.ZIP", "\xC3\xA4.zip"},
        SearchCase{"utf8FormExact", {"\xC3\xA4.ZIP", "\x84.zip"}, "\x84.ZIP", "\xC3\xA4.ZIP"},
        SearchCase{"bytesExactWinOverUtf8", {"\xC3\xA4.ZIP", "\x84.ZIP"}, "\x84.ZIP", "\x84.ZIP"},
        SearchCase{"firstOfBothForms", {"\xC3\xA4.zip", "\x84.zip"}, "\x84.ZIP", "\x84.zip"},
        SearchCase{"highBytesSortAfterAscii", {"\x84x", "ax"}, "AX", "ax"},
        SearchCase{"sameLettersOtherLengths", {"ab", "a", "abc"}, "AB", "ab"},
        SearchCase{"longNames", {std::string(300, 'x') + "1", std::string(300, 'X') + "1"},
                   std::string(300, 'X') + "1", std::string(300, 'X') + "1"}),
    [](const auto& param) { return std::string(param.param.label); });

TEST(IndexSearch, ManyNamesEachFoundInAnyCase) {
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) names.push_back("file" + std::to_string(i) + ".zip");
  const DirectoryIndex index(names);
  for (int i = 0; i < 3000; i += 7) {
    const std::string name = "file" + std::to_string(i) + ".zip";
    EXPECT_EQ(index.search("FILE" + std::to_string(i) + ".ZIP"), name) << name;
    EXPECT_EQ(index.search(name), name) << name;
  }
  EXPECT_EQ(index.search("FILE3000.ZIP"), std::nullopt);
}

}  // namespace

}  // namespace kembrix
