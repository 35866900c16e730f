/*
 * Tests the name search of a directory index and the sharing of such indexes between holders and
 * threads. The search rules are a table of small directories, backed by one large directory for
 * the ordering. The sharing tests count how often the directory is read, since a second read is
 * the visible sign that an index was not shared or not kept. Holds are opened, moved and dropped
 * in a deliberate order, because that order decides which index survives.
 */
#include "dos/directory_index.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kembrix {

namespace {

struct SearchCase {
  const char* label;
  std::vector<std::string> names;  // the directory, in the order it is read
  // The order matters to the cases: it differs from the sorted order in several of them, so a
  // result cannot come from simply taking the first match read.
  std::string dosName;
  std::optional<std::string> found;
};

class IndexSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(IndexSearch, FindsWhatTheRulesSay) {
  const SearchCase& c = GetParam();
  // The constructor takes its own copy, so c.names is still whole for the comparison with empty()
  // below.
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
        SearchCase{"longNames",
                   {std::string(300, 'x') + "1", std::string(300, 'X') + "1"},
                   std::string(300, 'X') + "1",
                   std::string(300, 'X') + "1"}),
    [](const auto& param) { return std::string(param.param.label); });

// Numbers without leading zeros sort by their characters, file10.zip before file2.zip, so the
// binary search meets an order unlike the one the names were added in.
TEST(IndexSearch, ManyNamesEachFoundInAnyCase) {
  std::vector<std::string> names;
  names.reserve(3000);
  for (int i = 0; i < 3000; ++i) names.push_back("file" + std::to_string(i) + ".zip");
  const DirectoryIndex index(names);
  for (int i = 0; i < 3000; i += 7) {
    const std::string name = "file" + std::to_string(i) + ".zip";
    EXPECT_EQ(index.search("FILE" + std::to_string(i) + ".ZIP"), name) << name;
    EXPECT_EQ(index.search(name), name) << name;
  }
  // The numbers end at 2999. This name would sort between file300.zip and file301.zip, so the
  // search stops at a near neighbour and has to reject it.
  EXPECT_EQ(index.search("FILE3000.ZIP"), std::nullopt);
}

// The names a directory read gives, counting the reads.
struct CountedRead {
  std::vector<std::string> names;
  int reads = 0;
  // Returns a copy, so every later read yields the same names.
  std::vector<std::string> operator()() {
    ++reads;
    return names;
  }
};

TEST(SharedIndexes, HoldersOfOneDirectoryShareOneRead) {
  SharedIndexes indexes;
  CountedRead games{{"a.zip"}};
  SharedIndexes::Hold first = indexes.hold("BBS/FILES/GAMES");
  SharedIndexes::Hold second = indexes.hold("BBS/FILES/GAMES");
  SharedIndexes::Hold other = indexes.hold("BBS/FILES/UTILS");
  // The lambda refers to `games`. Passed directly, the object would be copied into the
  // std::function and the count would rise in the copy.
  const auto read = [&] { return games(); };
  EXPECT_EQ(first.index(read).search("A.ZIP"), "a.zip");
  EXPECT_EQ(second.index(read).search("A.ZIP"), "a.zip");
  EXPECT_EQ(games.reads, 1);
  // This directory holds only b.zip, so finding nothing shows that the other path did not get the
  // index of GAMES.
  EXPECT_EQ(other.index([] { return std::vector<std::string>{"b.zip"}; }).search("A.ZIP"),
            std::nullopt);
  // Three claims on two paths make two indexes.
  EXPECT_EQ(indexes.built(), 2u);
  EXPECT_EQ(indexes.alive(), 2u);
}

TEST(SharedIndexes, OnlyTheLatestLetGoIsKept) {
  SharedIndexes indexes;
  CountedRead games{{"a.zip"}};
  const auto read = [&] { return games(); };
  {
    SharedIndexes::Hold a = indexes.hold("A");
    SharedIndexes::Hold b = indexes.hold("B");
    a.index(read);
    b.index(read);
  }
  // B went first (the holds end in the reverse of their making): A, let go
  // last, stays and is not read again; B is read again.
  EXPECT_EQ(indexes.alive(), 1u);
  SharedIndexes::Hold a = indexes.hold("A");
  a.index(read);
  // Still the two reads made inside the block: the new hold on A found the kept index.
  EXPECT_EQ(games.reads, 2);
  SharedIndexes::Hold b = indexes.hold("B");
  b.index(read);
  EXPECT_EQ(games.reads, 3);
  // A hold moved keeps its claim; the one moved from holds none.
  SharedIndexes::Hold moved = std::move(a);
  // The move neither adds a claim nor gives one up, so A and B each still have one holder and
  // neither counts as idle.
  EXPECT_EQ(indexes.alive(), 2u);
}

TEST(SharedIndexes, AReadThatThrowsLeavesTheIndexToTheNextHolder) {
  SharedIndexes indexes;
  SharedIndexes::Hold first = indexes.hold("A");
  SharedIndexes::Hold second = indexes.hold("A");
  // The exception leaves before the index is stored or counted, and unwinding frees the slot's
  // lock. Were the lock kept, the second holder's call below would wait forever.
  EXPECT_THROW(first.index([]() -> std::vector<std::string> { throw std::runtime_error("EIO"); }),
               std::runtime_error);
  EXPECT_EQ(indexes.built(), 0u);
  // Both holds share one slot, so this call finds it empty and fills it with its own read.
  EXPECT_EQ(second.index([] { return std::vector<std::string>{"a.zip"}; }).search("A.ZIP"),
            "a.zip");
  EXPECT_EQ(indexes.built(), 1u);
}

// One read is the result however the threads are scheduled: those that arrive during the build
// wait for it, and one that starts after all the others have let go finds the index kept as the
// latest idle one.
TEST(SharedIndexes, ThreadsWaitForTheOneReadOfADirectory) {
  SharedIndexes indexes;
  std::atomic<int> reads{0};
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      SharedIndexes::Hold hold = indexes.hold("A");
      const DirectoryIndex& index = hold.index([&] {
        ++reads;
        // Keeps the build going long enough for other threads to arrive while the slot is locked.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::vector<std::string>{"a.zip"};
      });
      // The reference is used while `hold` is still in scope, because the claim is what keeps the
      // index alive.
      EXPECT_EQ(index.search("A.ZIP"), "a.zip");
    });
  }
  // Joining comes before the count is read and before `indexes` and `reads`, which the threads use
  // by reference, go out of scope.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(reads.load(), 1);
}

}  // namespace

}  // namespace kembrix
