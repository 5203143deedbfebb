// COPY, MOVE and DUPL onto a disk that fills up (a tiny tmpfs drive): no
// partial copy is left, nor a worksheet copy whose format file did not
// fit, and the room of a cleared destination is used.
#include <gtest/gtest.h>

#include <memory>

#include "disk_faults.h"
#include "harness.h"
#include "transfer_test.h"

namespace {

using namespace transfer_test;

struct FullDisk : Transfer {
    std::unique_ptr<SmallDisk> disk;
    void SetUp() override {
        disk.reset(new SmallDisk(c / "A", "64k"));
        if (!disk->mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
        otherDrives = {{'A', c / "A"}};
    }
    void TearDown() override { disk.reset(); }
};

// The worksheet copy runs out of room: the partial copy is deleted, the
// run closes normally without a completion file, and no key is awaited.
TEST_F(FullDisk, AWorksheetThatDoesNotFitIsNotLeftBehind) {
    for (const char* word : {"COPY", "MOVE"}) {
        SCOPED_TRACE(word);
        c.file("DATA/BUDGET.WK3", PseudoRandomBytes(100 * 1024, 8));
        c.file("DATA/BUDGET.FM3", PseudoRandomBytes(1000, 9));
        c.dir("A/SAVE");
        auto before = snapshot("DATA");

        RunResult r = Run(word, {"C:\\DATA", "A:\\SAVE", "BUDGET", "WK3"});

        auto lines = SplitLines(r.screen);
        ASSERT_EQ(lines.size(), 7u) << r.screen;
        EXPECT_EQ(lines[0], std::string("\f") + kRelease);
        EXPECT_EQ(lines[2], "");
        EXPECT_EQ(lines[3].substr(0, 7), "working");
        EXPECT_TRUE(AllDots(lines[3].substr(7))) << lines[3];
        EXPECT_LT(lines[3].size() - 7, Dots(100 * 1024).size()) << "the copy stops where the disk is full";
        EXPECT_EQ(lines[4], "FILE BUDGET.WK3 NOT COPIED - There may be insufficient room");
        EXPECT_EQ(lines[5], "");
        EXPECT_EQ(lines[6], kReturning);
        EXPECT_FALSE(r.inputEnded);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_FALSE(c.exists("RES.OK"));
        EXPECT_TRUE(c.list("A/SAVE").empty());
        EXPECT_EQ(snapshot("DATA"), before);
    }
}

// The worksheet fits but its companion does not: the companion's partial
// copy and the worksheet copy both go, after one key; the sources of a
// move stay complete.
TEST_F(FullDisk, ACompanionThatDoesNotFitTakesTheWorksheetCopyWithIt) {
    for (const char* word : {"COPY", "MOVE"}) {
        SCOPED_TRACE(word);
        c.file("DATA/BUDGET.WK3", PseudoRandomBytes(16 * 1024, 10));
        c.file("DATA/BUDGET.FM3", PseudoRandomBytes(80 * 1024, 11));
        c.dir("A/SAVE");
        auto before = snapshot("DATA");

        RunResult r = Run(word, {"C:\\DATA", "A:\\SAVE", "BUDGET", "WK3"}, "\n");

        auto lines = SplitLines(r.screen);
        ASSERT_EQ(lines.size(), 12u) << r.screen;
        EXPECT_EQ(lines[3], "working" + Dots(16 * 1024));
        EXPECT_TRUE(AllDots(lines[4])) << lines[4];
        std::vector<std::string> tail(lines.begin() + 5, lines.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"FILE BUDGET.FM3 NOT COPIED - There may be insufficient room", "",
                                                  "File not copied - The format file could not be copied", "",
                                                  "Press enter to continue.", "", kReturning}));
        EXPECT_EQ(r.keysLeft, 0u);
        EXPECT_FALSE(r.inputEnded);
        EXPECT_FALSE(c.exists("RES.OK"));
        EXPECT_TRUE(c.list("A/SAVE").empty());
        EXPECT_EQ(snapshot("DATA"), before);
    }
}

// Nor does the worksheet copy outlast a run that ends while that key is
// awaited (here the keys run out): it has gone before the question.
TEST_F(FullDisk, ARunEndedAtTheKeyAfterACompanionThatDidNotFitLeavesNoWorksheetCopy) {
    c.file("DATA/BUDGET.WK3", PseudoRandomBytes(16 * 1024, 10));
    c.file("DATA/BUDGET.FM3", PseudoRandomBytes(80 * 1024, 11));
    c.dir("A/SAVE");
    auto before = snapshot("DATA");

    RunResult r = Run("COPY", {"C:\\DATA", "A:\\SAVE", "BUDGET", "WK3"}, "");

    EXPECT_TRUE(r.inputEnded);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.screen.find("Press enter to continue."), std::string::npos) << r.screen;
    EXPECT_FALSE(c.exists("RES.OK"));
    EXPECT_TRUE(c.list("A/SAVE").empty());
    EXPECT_EQ(snapshot("DATA"), before);
}

TEST_F(FullDisk, ADuplicateWhoseCompanionDoesNotFitIsUndone) {
    c.file("A/DATA/BUDGET.WK3", PseudoRandomBytes(4096, 12));
    c.file("A/DATA/BUDGET.FM3", PseudoRandomBytes(30000, 13));
    auto before = snapshot("A/DATA");
    RunResult r = Run("DUPL", {"A:\\DATA", "BUDGET", "PLAN", "WK3"}, "\n");
    auto lines = SplitLines(r.screen);
    ASSERT_EQ(lines.size(), 12u) << r.screen;
    EXPECT_EQ(lines[3], "working" + Dots(4096));
    EXPECT_EQ(lines[5], "FILE BUDGET.FM3 NOT COPIED - There may be insufficient room");
    EXPECT_EQ(lines[7], "File not copied - The format file could not be copied");
    EXPECT_EQ(r.keysLeft, 0u);
    EXPECT_FALSE(c.exists("RES.OK"));
    EXPECT_EQ(snapshot("A/DATA"), before);
}

// After the old destination worksheet is cleared its room is free again:
// a copy that only fits in that room succeeds.
TEST_F(FullDisk, ClearingTheDestinationFreesItsRoomFirst) {
    const std::string sheet = PseudoRandomBytes(40 * 1024, 14);
    c.file("DATA/BUDGET.WK3", sheet);
    c.file("A/BUDGET.WK3", PseudoRandomBytes(40 * 1024, 15));
    RunResult r = Run("C", {"C:\\DATA", "A:\\", "BUDGET", "WK3"}, "y");
    std::vector<std::string> lines = Question("BUDGET.WK3", "A:\\");
    for (const std::string& l : {std::string(""), "working" + Dots(sheet.size()), std::string("BUDGET.WK3 copied from C:\\DATA to A:\\"),
                                 std::string(""), std::string(kReturning)})
        lines.push_back(l);
    EXPECT_EQ(r.screen, VarnhlpScreen(lines));
    EXPECT_EQ(c.read("A/BUDGET.WK3"), sheet);
}

}  // namespace
