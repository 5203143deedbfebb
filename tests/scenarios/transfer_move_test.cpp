// MOVE of a worksheet with its format file: what it takes, and a source
// that cannot be deleted after it was copied.
#include <gtest/gtest.h>

#include "harness.h"
#include "transfer_test.h"

namespace {

using namespace transfer_test;

TEST_F(Transfer, MoveTakesTheWorksheetAndTheCarriedCompanionOnly) {
    const std::string sheet = PseudoRandomBytes(3000, 3);
    c.file("DATA/BUDGET.WK3", sheet);
    c.file("DATA/BUDGET.FM3", "wysiwyg");
    c.file("DATA/BUDGET.FMT", "older format");
    c.dir("SAVE");
    RunResult r = Run("MOVE", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"});
    EXPECT_EQ(r.screen, VarnhlpScreen({"", "working" + Dots(3000), Dots(7), "BUDGET.WK3 moved from C:\\DATA to C:\\SAVE", "",
                                kReturning}));
    EXPECT_EQ(c.read("RES.OK"), "MOVE procedure completed successfully\r\n");
    EXPECT_EQ(c.list("SAVE"), (std::vector<std::string>{"BUDGET.FM3", "BUDGET.WK3"}));
    EXPECT_EQ(c.read("SAVE/BUDGET.WK3"), sheet);
    EXPECT_EQ(c.read("SAVE/BUDGET.FM3"), "wysiwyg");
    EXPECT_EQ(c.list("DATA"), std::vector<std::string>{"BUDGET.FMT"});
}

// The read-only source cannot be deleted: a fatal file error, but only
// after both copies are complete in the destination.
TEST_F(Transfer, MoveOfAReadOnlyWorksheetEndsFatallyWithCompleteCopies) {
    SKIP_WHERE_DOS_CANNOT(ReadOnlyRefusal);
    const std::string sheet = PseudoRandomBytes(9000, 4), format = PseudoRandomBytes(2500, 5);
    c.file("DATA/BUDGET.WK3", sheet);
    c.file("DATA/BUDGET.FM3", format);
    c.readOnly("DATA/BUDGET.WK3");
    c.dir("SAVE");
    RunResult r = Run("M", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.screen, VarnhlpScreen({"", "working" + Dots(9000), Dots(2500), "File error 5: access denied - program ended."}));
    EXPECT_TRUE(r.pauses.empty());
    EXPECT_FALSE(c.exists("RES.OK"));
    EXPECT_EQ(c.read("SAVE/BUDGET.WK3"), sheet);
    EXPECT_EQ(c.read("SAVE/BUDGET.FM3"), format);
    EXPECT_EQ(c.read("DATA/BUDGET.WK3"), sheet);
    EXPECT_EQ(c.read("DATA/BUDGET.FM3"), format);
}

}  // namespace
