/*
 * Tests how AreaFile walks an area database: which records it lists under a level limit, how it
 * numbers them, how its text fields decode, and what happens when the file is empty, absent or cut
 * short. A test builds database bytes, writes them into a temporary BBS tree and calls walk(),
 * which repeats the walk at several block sizes and compares the results. The passes come back as
 * the return value, while the listed records gather in the fixture's `records`, where the test
 * reads them afterwards.
 */
#include "areas/area_file.h"

#include <gtest/gtest.h>

#include "testing/area_record_bytes.h"
#include "testing/bbs_tree.h"
#include "testing/tree_run.h"

namespace kembrix {

namespace {

// What one call of next() gave, with atEnd() asked straight after it, since a walk can be over on
// a pass that still listed or skipped something.
struct Pass {
  PassResult result;
  std::int64_t number;  // of a listed record, else 0
  bool atEnd;
};

class AreaFileWalk : public ::testing::Test {
 protected:
  void SetUp() override { tree.makeStandardBbs(); }
  void writeDatabase(const std::string& bytes) { tree.writeFile("BBS/mwork/farea.dat", bytes); }
  std::string record(std::int16_t level, const std::string& name = "Area") {
    return areaRecordBytes(level, name, "BBS\\FILES", "BBS\\FILES\\FILES.BBS");
  }
  // Walks as the run does and notes every pass; a reader of blocks of
  // records must give the same passes and records at every block size.
  std::vector<Pass> walk(std::int16_t limit) {
    // One record per read is the reference for the other sizes. walkReading() appends to
    // `records`, so a test that walks twice must clear it in between if the first walk listed
    // anything; otherwise the leftovers make the comparison below fail.
    std::vector<Pass> passes = walkReading(limit, 1);
    const std::vector<AreaRecord> byField = records;
    for (const std::size_t recordsPerRead : {std::size_t{2}, std::size_t{3}, std::size_t{32}}) {
      records.clear();
      const std::vector<Pass> byBlock = walkReading(limit, recordsPerRead);
      const std::string label = std::to_string(recordsPerRead) + " records per read";
      EXPECT_EQ(byBlock.size(), passes.size()) << label;
      // The shorter length bounds the loop, so a differing number of passes is reported above
      // without reading past either vector.
      for (std::size_t i = 0; i < std::min(byBlock.size(), passes.size()); ++i) {
        EXPECT_EQ(byBlock[i].result, passes[i].result) << label << ", pass " << i;
        EXPECT_EQ(byBlock[i].number, passes[i].number) << label << ", pass " << i;
        EXPECT_EQ(byBlock[i].atEnd, passes[i].atEnd) << label << ", pass " << i;
      }
      EXPECT_EQ(records, byField) << label;
    }
    records = byField;
    return passes;
  }
  std::vector<Pass> walkReading(std::int16_t limit, std::size_t recordsPerRead) {
    AreaFile areas(fs, recordsPerRead);
    RunSettings settings;
    settings.bbsRoot = "BBS\\";
    areas.open(settings, PathStarts{});
    std::vector<Pass> passes;
    // The bound turns a walk that never ends into a failing test instead of a hang; it must stay
    // above the longest database used here, 40000 records.
    for (int guard = 0; guard < 1000000; ++guard) {
      AreaRecord rec;
      PassResult result = areas.next(limit, rec);
      passes.push_back({result, result == PassResult::listed ? rec.number : 0, areas.atEnd()});
      if (result == PassResult::listed) records.push_back(rec);
      // Both conditions are needed: a negative limit finishes with a skip at the end of the file,
      // and a record cut at 47 or 48 bytes gives an end while atEnd() is still false.
      if (result == PassResult::end || areas.atEnd()) break;
    }
    areas.close();
    return passes;
  }
  // Declared before `fs`, which is built from it: members are initialised in order of declaration.
  BbsTree tree;
  TreeFileSystem fs{tree};
  std::vector<AreaRecord> records;
};

constexpr auto kListed = PassResult::listed;
constexpr auto kSkipped = PassResult::skipped;
constexpr auto kEnd = PassResult::end;

void expectPasses(const std::vector<Pass>& actual, const std::vector<Pass>& expected) {
  // A fatal failure leaves only this helper, not the calling test, but it keeps the loop from
  // indexing past `expected`.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(actual[i].result, expected[i].result) << "pass " << i;
    EXPECT_EQ(actual[i].number, expected[i].number) << "pass " << i;
    EXPECT_EQ(actual[i].atEnd, expected[i].atEnd) << "pass " << i;
  }
}

TEST_F(AreaFileWalk, WholeRecordsAreListedOrSkippedThenOneMorePassEnds) {
  writeDatabase(record(10) + record(50) + record(20));
  // The limit is inclusive, so level 20 is listed, and skipped records count too: the third record
  // keeps number 3.
  expectPasses(walk(20),
               {{kListed, 1, false}, {kSkipped, 0, false}, {kListed, 3, false}, {kEnd, 0, true}});
}

TEST_F(AreaFileWalk, NegativeLimitEndsTheExtraPassWithASkip) {
  writeDatabase(record(0) + record(-1) + record(-5));
  expectPasses(
      walk(-1),
      {{kSkipped, 0, false}, {kListed, 2, false}, {kListed, 3, false}, {kSkipped, 0, true}});
}

TEST_F(AreaFileWalk, EmptyAndMissingDatabasesListNothing) {
  expectPasses(walk(10), {{kEnd, 0, true}});
  std::filesystem::remove(tree.path("BBS/mwork/farea.dat"));
  expectPasses(walk(10), {{kEnd, 0, true}});
  expectPasses(walk(-3), {{kSkipped, 0, true}});
  // Walking an absent database must not create it.
  EXPECT_FALSE(tree.exists("BBS/mwork/farea.dat"));
}

TEST_F(AreaFileWalk, LevelFieldIsSignedLittleEndian) {
  std::string minusOne = record(0);
  // Both bytes 0xFF make -1 when signed, which is within limit 0; read as unsigned they would be
  // 65535 and the record would be skipped.
  minusOne[0] = '\xFF';
  minusOne[1] = '\xFF';
  writeDatabase(minusOne + record(10000) + record(9999));
  expectPasses(walk(0),
               {{kListed, 1, false}, {kSkipped, 0, false}, {kSkipped, 0, false}, {kEnd, 0, true}});
  EXPECT_EQ(records[0].level, -1);
}

struct PartialCase {
  std::size_t r;       // bytes of the last, partial record
  std::int16_t level;  // its level
  std::vector<Pass> passes;
};

class PartialRecord : public AreaFileWalk, public ::testing::WithParamInterface<PartialCase> {};

TEST_P(PartialRecord, FollowsTheTable) {
  const PartialCase& c = GetParam();
  // The whole first record has level 5, so under limit 10 each row begins with record 1 listed.
  writeDatabase(record(5) + record(c.level).substr(0, c.r));
  expectPasses(walk(10), c.passes);
}

// At r = 1 only the low byte of the level exists. For 200 the pass is a skip, so the absent high
// byte counts as zero; were it filled with ones, the level would be -56 and within the limit. A
// skipped partial record with a whole level leaves atEnd() false, so one more pass is needed to
// end.
INSTANTIATE_TEST_SUITE_P(
    Rows, PartialRecord,
    ::testing::Values(
        // r = 1: one byte of level
        PartialCase{1, 10, {{kListed, 1, false}, {kEnd, 0, true}}},
        PartialCase{1, 200, {{kListed, 1, false}, {kSkipped, 0, true}}},
        // r = 2 to 48: the level is whole; within the limit step 4 ends
        PartialCase{2, 10, {{kListed, 1, false}, {kEnd, 0, true}}},
        PartialCase{2, 11, {{kListed, 1, false}, {kSkipped, 0, false}, {kEnd, 0, true}}},
        PartialCase{47, 10, {{kListed, 1, false}, {kEnd, 0, false}}},
        PartialCase{48, 10, {{kListed, 1, false}, {kEnd, 0, false}}},
        PartialCase{48, 11, {{kListed, 1, false}, {kSkipped, 0, false}, {kEnd, 0, true}}},
        // r = 49 to 289: listed, cut short, and the walk is over after it
        PartialCase{49, 10, {{kListed, 1, false}, {kListed, 2, true}}},
        PartialCase{100, 10, {{kListed, 1, false}, {kListed, 2, true}}},
        PartialCase{289, 10, {{kListed, 1, false}, {kListed, 2, true}}},
        // r = 290 to 1279: all fields whole; the next pass ends the walk
        PartialCase{290, 10, {{kListed, 1, false}, {kListed, 2, false}, {kEnd, 0, true}}},
        PartialCase{1279, 10, {{kListed, 1, false}, {kListed, 2, false}, {kEnd, 0, true}}}),
    [](const auto& param) {
      // Test names must be unique within the suite, so two rows may not share both r and level.
      return "r" + std::to_string(param.param.r) + "_level" + std::to_string(param.param.level);
    });

// Blocks of records end within a record's fields, at a record's end and
// at the file's end; walk() holds every block size to the field reads.
TEST_F(AreaFileWalk, ManyRecordsReadInBlocksPassAsFieldByField) {
  for (const std::size_t cut : std::vector<std::size_t>{0, 1, 48, 49, 289, 290}) {
    std::string database;
    // 65 leaves a remainder at each block size: 1 for blocks of 2 or 32, and 2 for blocks of 3.
    for (int i = 0; i < 65; ++i) {
      database +=
          record(static_cast<std::int16_t>(i % 3 == 0 ? 50 : 5), "Area " + std::to_string(i));
    }
    database += record(5, "Last").substr(0, cut);
    writeDatabase(database);
    records.clear();
    const std::vector<Pass> passes = walk(10);
    ASSERT_FALSE(passes.empty()) << "cut " << cut;
    EXPECT_TRUE(passes.back().atEnd || passes.back().result == kEnd) << "cut " << cut;
    // The multiples of 3 from 0 to 63 are 22 records at level 50, leaving 43 of 65 listed. The
    // partial record adds one from 49 bytes on.
    EXPECT_EQ(records.size(), cut > 48 ? 44u : 43u) << "cut " << cut;
  }
}

TEST_F(AreaFileWalk, CutRecordKeepsTheFieldBytesTheFileHolds) {
  // The directory starts at byte 47, so a cut at 100 leaves 53 of its 81 bytes and nothing of the
  // listing path.
  std::string cut = areaRecordBytes(1, "Uploads", std::string(81, 'D'), "L.BBS").substr(0, 100);
  writeDatabase(record(5) + cut);
  walk(10);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].name, "Uploads");
  EXPECT_EQ(records[1].directory, std::string(53, 'D'));
  EXPECT_EQ(records[1].listingPath, "");
}

struct DecodeCase {
  std::string field;
  std::string decoded;
};

class TextFieldDecoding : public AreaFileWalk, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(TextFieldDecoding, StopsAtNulAndDropsTrailingBlanks) {
  // The same bytes in every field, each cut to its size.
  const std::string& field = GetParam().field;
  writeDatabase(areaRecordBytes(0, field, field, field));
  walk(0);
  ASSERT_EQ(records.size(), 1u);
  // The name field holds 41 bytes, so longer text is expected cut there. A new row with a blank as
  // its 41st character and text after it would not fit this expectation, because the blank would
  // then be trailing and dropped.
  EXPECT_EQ(records[0].name, GetParam().decoded.substr(0, 41));
  EXPECT_EQ(records[0].directory, GetParam().decoded);
  EXPECT_EQ(records[0].listingPath, GetParam().decoded);
}

// Strings holding a NUL need their length given, or the constructor would stop at it: "Uploads",
// NUL and "junk" make 12. Only trailing spaces go; a tab stays, and so do leading spaces.
INSTANTIATE_TEST_SUITE_P(Fields, TextFieldDecoding,
                         ::testing::Values(DecodeCase{std::string("Uploads\0junk", 12), "Uploads"},
                                           DecodeCase{std::string("Uploads   \0", 11), "Uploads"},
                                           DecodeCase{std::string("\0Uploads", 8), ""},
                                           DecodeCase{"  Lead\t ", "  Lead\t"},
                                           DecodeCase{"C:\\FILES\\NEW          ", "C:\\FILES\\NEW"},
                                           DecodeCase{std::string(81, 'X'), std::string(81, 'X')},
                                           DecodeCase{std::string(40, 'X') + std::string(41, ' '),
                                                      std::string(40, 'X')}));

TEST_F(AreaFileWalk, NameFieldWithoutNulIsTakenWhole) {
  writeDatabase(areaRecordBytes(0, std::string(41, 'N'), "D", "L"));
  walk(0);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].name, std::string(41, 'N'));
}

TEST_F(AreaFileWalk, NumbersStayExactPastSixteenBits) {
  std::string bytes;
  // Only the last record is within limit 0. Its number, 40000, would turn into -25536 in a signed
  // 16-bit counter.
  for (int i = 0; i < 40000; ++i) bytes += record(i == 39999 ? 0 : 100);
  writeDatabase(bytes);
  walk(0);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].number, 40000);
}

}  // namespace

}  // namespace kembrix
