/*
 * Checks the bytes DisplayWriter produces and the moment they reach the host. The fixture tests
 * create OUT.BBS, write, and compare the finished file through written(). The DisplayWriterHost
 * tests build their own tree and writer, so that they can look at the temporary file before
 * close(), count host calls or make a chosen call fail.
 */
#include "display/display_writer.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "dos/errors.h"
#include "testing/bbs_tree.h"
#include "testing/fault_injecting_file_system.h"
#include "testing/tree_run.h"

namespace kembrix {

namespace {

class DisplayWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { writer.create("OUT.BBS", PathStarts{}); }
  // What the file holds once put in place.
  std::string written() {
    // close() gives up the writer's file, so it may run only once however often a test reads the
    // result.
    if (!closed) {
      EXPECT_TRUE(writer.close().ok());
    }
    closed = true;
    return tree.read("OUT.BBS");
  }
  bool closed = false;
  BbsTree tree;
  TreeFileSystem fs{tree};
  // Declared last so that it is destroyed first, while fs and tree still exist for removing an
  // unfinished file.
  DisplayWriter writer{fs};
};

struct AdvanceCase {
  std::size_t before;  // bytes already on the line
  int column;
  std::string added;
};

class AdvanceToColumn : public DisplayWriterTest,
                        public ::testing::WithParamInterface<AdvanceCase> {};

TEST_P(AdvanceToColumn, PadsOrEndsTheLine) {
  writer.writeText(std::string(GetParam().before, 'x'));
  writer.advanceToColumn(GetParam().column);
  EXPECT_EQ(written(), std::string(GetParam().before, 'x') + GetParam().added)
      << GetParam().before << " bytes, column " << GetParam().column;
}

// 50 bytes before column 51 need no padding, 25 need 25 blanks, and 55 need a new line first.
// Columns 257, 0 and -5 are out of range and act as column 1: nothing is added to an empty line,
// and a started one is ended.
INSTANTIATE_TEST_SUITE_P(Cases, AdvanceToColumn,
                         ::testing::Values(AdvanceCase{50, 51, ""},
                                           AdvanceCase{25, 51, std::string(25, ' ')},
                                           AdvanceCase{55, 51, "\r\n" + std::string(50, ' ')},
                                           AdvanceCase{0, 1, ""}, AdvanceCase{3, 1, "\r\n"},
                                           AdvanceCase{0, 256, std::string(255, ' ')},
                                           AdvanceCase{0, 257, ""}, AdvanceCase{2, 0, "\r\n"},
                                           AdvanceCase{2, -5, "\r\n"}));

// 300 bytes in a row show that no line is wrapped. The explicit length 7 keeps the NUL inside the
// string, and byte 0x1A, the DOS end-of-file mark, must pass through like any other. A repeat
// count of 0 and an empty text add nothing.
TEST_F(DisplayWriterTest, WritesBytesVerbatimWithoutLineWidthOrEndMark) {
  writer.writeText(std::string(300, 'a'));
  writer.endLine();
  writer.writeText(std::string("@X0C\0\x1A\xCD", 7));
  writer.writeRepeated(205, 3);
  writer.writeRepeated(65, 0);
  writer.writeText("");
  writer.endLine();
  EXPECT_EQ(written(),
            std::string(300, 'a') + "\r\n" + std::string("@X0C\0\x1A\xCD", 7) + "\xCD\xCD\xCD\r\n");
}

TEST_F(DisplayWriterTest, NumberFieldsCountTowardsTheColumn) {
  writer.writeNumberField(std::int64_t{1000}, 3);  // "%1000": five columns
  writer.writeNumberField(std::uint64_t{7}, 10);   // ten more
  writer.advanceToColumn(17);                      // so one blank reaches column 17
  writer.writeText("|");
  EXPECT_EQ(written(), "%1000         7 |");
}

// Reads the temporary name after each operation to show that the bytes are already there, while
// OUT.BBS keeps its old content up to close().
TEST(DisplayWriterHost, EveryOperationReachesTheNewFileAtOnceAndTheNameOnlyAtClose) {
  BbsTree tree;
  tree.writeFile("OUT.BBS", "yesterday");
  TreeFileSystem fs(tree);
  DisplayWriter writer(fs);
  writer.create("OUT.BBS", PathStarts{});
  writer.writeText("abc");
  EXPECT_EQ(tree.read(".out.bbs.kembrix-new"), "abc");  // no buffer in between
  writer.advanceToColumn(6);
  EXPECT_EQ(tree.read(".out.bbs.kembrix-new"), "abc  ");
  EXPECT_EQ(tree.read("OUT.BBS"), "yesterday");
  EXPECT_TRUE(writer.close().ok());
  EXPECT_EQ(tree.read("OUT.BBS"), "abc  ");
  EXPECT_FALSE(tree.exists(".out.bbs.kembrix-new"));
}

TEST(DisplayWriterHost, GatheredBytesReachTheFileInOneWriteAtFlush) {
  BbsTree tree;
  TreeFileSystem fs(tree);
  FaultInjectingFileSystem counted(fs);
  DisplayWriter writer(counted);
  writer.create("OUT.BBS", PathStarts{});
  writer.writeText("a");
  writer.gather();
  // Taken after gather(), so an unchanged count proves that the four operations below made no host
  // call.
  const long before = counted.calls();
  writer.writeText("bc");
  // "a" went out directly and "bc" is still in memory, yet both count: 3 bytes, so two blanks
  // reach column 6.
  writer.advanceToColumn(6);  // the gathered bytes count towards the column
  writer.writeNumberField(std::uint64_t{7}, 2);
  writer.endLine();
  EXPECT_EQ(counted.calls(), before);
  EXPECT_EQ(tree.read(".out.bbs.kembrix-new"), "a");
  writer.flush();
  EXPECT_EQ(counted.calls(), before + 1);
  EXPECT_EQ(tree.read(".out.bbs.kembrix-new"), "abc   7\r\n");
  writer.writeText("d");  // directly again
  EXPECT_EQ(tree.read(".out.bbs.kembrix-new"), "abc   7\r\nd");

  // A full disk is the flush's failure, as it is a direct write's.
  counted.failCall(counted.calls() + 1, HostError::noSpace);
  // "e" stays in memory and uses up no host call, so the call set to fail is the one flush()
  // makes.
  writer.gather();
  writer.writeText("e");
  try {
    writer.flush();
    FAIL() << "no failure";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.errorNumber(), 61);
    EXPECT_EQ(failure.location(), Location::displayWrite);
  }
}

TEST(DisplayWriterHost, CreateCutsALongerFile) {
  BbsTree tree;
  tree.writeFile("OUT.BBS", std::string(1000, 'z'));
  TreeFileSystem fs(tree);
  DisplayWriter writer(fs);
  // The lower-case name must find the existing OUT.BBS, and none of its 1000 bytes may outlast the
  // three new ones.
  writer.create("out.bbs", PathStarts{});
  writer.writeText("new");
  EXPECT_TRUE(writer.close().ok());
  EXPECT_EQ(tree.read("OUT.BBS"), "new");
}

TEST(DisplayWriterHost, FullDiskIsError61AndKeepsTheOldFile) {
  BbsTree tree;
  TreeFileSystem fs(tree);
  tree.writeFile("FULL.BBS", "old");
  FaultInjectingFileSystem full(fs);
  DisplayWriter writer(full);
  writer.create("FULL.BBS", PathStarts{});
  // Armed after create(), whose own host calls would otherwise move the count; the next call is
  // the write of "x".
  full.failCall(full.calls() + 1, HostError::noSpace);
  try {
    writer.writeText("x");
    FAIL() << "no failure";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.errorNumber(), 61);
    EXPECT_EQ(failure.location(), Location::displayWrite);
  }

  {
    // Here the host reports no error but stores too little, so the failure has to come from the
    // writer's size comparison. The block ends partial's life before the checks below, which
    // expect its temporary file to be removed.
    FaultInjectingFileSystem shortWrites(fs);
    DisplayWriter partial(shortWrites);
    partial.create("SHORT.BBS", PathStarts{});
    partial.writeText("first");
    shortWrites.failCall(shortWrites.calls() + 1, HostError::none,
                         FaultInjectingFileSystem::Mode::shortWrite);
    EXPECT_THROW(partial.writeText("second"), RunFailure);
  }
  // The writers are gone without a close: neither name holds a part.
  EXPECT_EQ(tree.read("FULL.BBS"), "old");
  EXPECT_FALSE(tree.exists("SHORT.BBS"));
  EXPECT_FALSE(tree.exists(".short.bbs.kembrix-new"));
}

}  // namespace

}  // namespace kembrix
