// Samba's read-only, kept in the attribute word of its binary
// user.DOSATTRIB value with the mode left alone: such a file is read-only
// to COPY, MOVE and DUPL as well.
#include <gtest/gtest.h>

#include "harness.h"
#include "transfer_test.h"

namespace {

using namespace transfer_test;

// Samba keeps read-only in the attribute word of its binary value and
// leaves the mode alone: such a worksheet is read-only here too, so a MOVE
// copies it and then ends in the fatal error 5, the source kept.
TEST_F(Transfer, MoveOfASambaReadOnlyWorksheetEndsFatallyWithCompleteCopies) {
    SKIP_WHERE_DOS_CANNOT(SambaAttributes);
    for (unsigned version : {3u, 4u, 5u}) {
        SCOPED_TRACE(version);
        TempTree t;
        const std::string sheet = PseudoRandomBytes(9000, 4), format = PseudoRandomBytes(2500, 5);
        t.file("DATA/BUDGET.WK3", sheet);
        t.file("DATA/BUDGET.FM3", format);
        const std::string value = SambaDosAttrib(version, 0x21);
        t.rawattr("DATA/BUDGET.WK3", value);
        t.dir("SAVE");
        RunResult r = RunIn(t, "M", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"});
        EXPECT_EQ(r.exitCode, 5);
        EXPECT_EQ(r.screen, VarnhlpScreen({"", "working" + Dots(9000), Dots(2500), "File error 5: access denied - program ended."}));
        EXPECT_FALSE(t.exists("RES.OK"));
        EXPECT_EQ(t.read("SAVE/BUDGET.WK3"), sheet);
        EXPECT_EQ(t.read("SAVE/BUDGET.FM3"), format);
        EXPECT_EQ(t.read("DATA/BUDGET.WK3"), sheet);
        EXPECT_EQ(t.read("DATA/BUDGET.FM3"), format);
        EXPECT_EQ(t.rawattr("DATA/BUDGET.WK3"), value);
        // The copy is an ordinary file: archive, in the hex text.
        EXPECT_EQ(t.rawattr("SAVE/BUDGET.WK3"), "0x20");
    }
}

// Nor is such a file written over: not by a DUPL onto its name, not by a
// COPY whose format file it is in the destination.
TEST_F(Transfer, ASambaReadOnlyFileIsNeverWrittenOver) {
    SKIP_WHERE_DOS_CANNOT(SambaAttributes);
    for (unsigned version : {3u, 4u, 5u}) {
        SCOPED_TRACE(version);
        TempTree t;
        t.file("DATA/BUDGET.WK3", "sheet");
        t.file("DATA/BUDGET.FM3", "format");
        t.file("DATA/PLAN.WK3", "taken");
        t.rawattr("DATA/PLAN.WK3", SambaDosAttrib(version, 0x21));
        auto before = Snapshot(t, "DATA");
        RunResult r = RunIn(t, "DUPL", {"C:\\DATA", "BUDGET", "PLAN", "WK3"}, "Q");
        EXPECT_EQ(r.screen, VarnhlpScreen({""}) + "working\f" + Lines({"", "C:\\DATA could not be written to.  Press enter to exit."}));
        EXPECT_FALSE(t.exists("RES.OK"));
        EXPECT_EQ(Snapshot(t, "DATA"), before);
        EXPECT_EQ(t.rawattr("DATA/PLAN.WK3"), SambaDosAttrib(version, 0x21));

        // A WK3 clears only FM3 files in the destination; its FMT companion
        // meets the read-only FMT there.
        TempTree u;
        u.file("DATA/BUDGET.WK3", "sheet");
        u.file("DATA/BUDGET.FMT", "new format");
        u.file("SAVE/BUDGET.FMT", "old format");
        u.rawattr("SAVE/BUDGET.FMT", SambaDosAttrib(version, 0x01));
        RunResult copy = RunIn(u, "C", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}, "\n\n");
        EXPECT_NE(copy.screen.find("could not be written to"), std::string::npos) << copy.screen;
        EXPECT_FALSE(u.exists("RES.OK"));
        EXPECT_EQ(u.read("SAVE/BUDGET.FMT"), "old format");
        EXPECT_EQ(u.rawattr("SAVE/BUDGET.FMT"), SambaDosAttrib(version, 0x01));
        EXPECT_EQ(u.read("DATA/BUDGET.FMT"), "new format");
    }
}

}  // namespace
