// DUPL of a worksheet with its format file under a new name in its own
// directory, and the names it cannot write.
#include <gtest/gtest.h>

#include "harness.h"
#include "transfer_test.h"

namespace {

using namespace transfer_test;

TEST_F(Transfer, DuplicateCopiesUnderTheNewNameWithoutAsking) {
    SKIP_WHERE_DOS_CANNOT(SetDates);
    for (const char* companion : {"FM3", "FMT", "ALL"}) {
        SCOPED_TRACE(companion);
        TempTree t;
        const std::string sheet = PseudoRandomBytes(2100, 6);
        t.file("DATA/BUDGET.WK3", sheet);
        t.file(std::string("DATA/BUDGET.") + companion, "format");
        t.file("DATA/PLAN.WK3", "taken");
        t.mtime("DATA/BUDGET.WK3", 1999, 12, 31, 23, 59, 58);

        RunResult r = RunIn(t, "DUPL", {"C:\\DATA", "BUDGET", "PLAN", "WK3"});

        EXPECT_EQ(r.screen, VarnhlpScreen({"", "working" + Dots(2100), Dots(6), "BUDGET.WK3 duplicated as PLAN.WK3", "", kReturning}));
        EXPECT_EQ(t.read("RES.OK"), "DUPL procedure completed successfully\r\n");
        EXPECT_EQ(t.read("DATA/PLAN.WK3"), sheet);
        EXPECT_EQ(t.read(std::string("DATA/PLAN.") + companion), "format");
        EXPECT_EQ(MTime(t, "DATA/PLAN.WK3"), MTime(t, "DATA/BUDGET.WK3"));
        EXPECT_EQ(t.read("DATA/BUDGET.WK3"), sheet);
        EXPECT_EQ(t.list("DATA").size(), 4u);
    }
}

// A duplicate name DOS refuses (wildcards, a character DOS does not take,
// a second dot) cannot be created: nothing is made, not even a file that
// DOS could not name alone.
TEST_F(Transfer, ADuplicateNameThatDosRefusesCannotBeWritten) {
    c.file("DATA/BUDGET.WK3", "sheet");
    c.file("DATA/BUDGET.FM3", "format");
    auto before = snapshot("DATA");
    for (const char* name : {"?", "PL?N", "PL*", "P+N", "P;N", "P[N]", "PL.AN"}) {
        SCOPED_TRACE(name);
        RunResult r = Run("DUPL", {"C:\\DATA", "BUDGET", name, "WK3"}, "Q");
        // A wildcard is refused before the copy begins.
        EXPECT_EQ(r.screen, HoldsWildcard(name) ? WildcardRefusedScreen(name)
                                                : VarnhlpScreen({""}) + "working\f" +
                                                      Lines({"", "C:\\DATA could not be written to.  Press enter to exit."}));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.keysLeft, 0u);
        EXPECT_FALSE(c.exists("RES.OK"));
        EXPECT_EQ(snapshot("DATA"), before);
    }
}

TEST_F(Transfer, DuplicateOverAReadOnlyNameCannotBeWritten) {
    SKIP_WHERE_DOS_CANNOT(ReadOnlyRefusal);
    c.file("DATA/BUDGET.WK3", "sheet");
    c.file("DATA/BUDGET.FM3", "format");
    c.file("DATA/PLAN.WK3", "taken", FileAttr::ReadOnly);
    auto before = snapshot("DATA");
    RunResult r = Run("DUPL", {"C:\\DATA", "BUDGET", "PLAN", "WK3"}, "Q");
    EXPECT_EQ(r.screen, VarnhlpScreen({""}) + "working\f" + Lines({"", "C:\\DATA could not be written to.  Press enter to exit."}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.keysLeft, 0u);
    EXPECT_FALSE(r.inputEnded);
    EXPECT_TRUE(r.pauses.empty());
    EXPECT_FALSE(c.exists("RES.OK"));
    EXPECT_EQ(snapshot("DATA"), before);
}

}  // namespace
