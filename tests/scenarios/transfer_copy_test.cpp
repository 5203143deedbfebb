// COPY of a worksheet with its format file, run as whole commands over a
// temporary drive: the screen, the copies and their dates, the
// completion file; a destination that cannot be cleared, and a source
// that cannot be read.
#include <gtest/gtest.h>

#include "disk_faults.h"
#include "harness.h"
#include "transfer_test.h"

namespace {

using namespace transfer_test;

TEST_F(Transfer, CopyCarriesTheWorksheetAndItsFormatFileWithTheirDates) {
    SKIP_WHERE_DOS_CANNOT(SetDates);
    const std::string sheet = PseudoRandomBytes(5000, 1), format = PseudoRandomBytes(100, 2);
    c.file("DATA/BUDGET.WK3", sheet);
    c.file("DATA/BUDGET.FM3", format);
    c.mtime("DATA/BUDGET.WK3", 1994, 6, 30, 17, 45, 10);
    c.mtime("DATA/BUDGET.FM3", 1993, 1, 2, 3, 4, 6);
    c.dir("SAVE");
    auto before = snapshot("DATA");

    RunResult r = Run("C", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"});

    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, VarnhlpScreen({"", "working" + Dots(5000), Dots(100), "BUDGET.WK3 copied from C:\\DATA to C:\\SAVE",
                                "", kReturning}));
    EXPECT_EQ(r.pauses, std::vector<unsigned>{2000});
    EXPECT_FALSE(r.inputEnded);
    EXPECT_EQ(c.read("RES.OK"), "COPY procedure completed successfully\r\n");
    EXPECT_EQ(c.list("SAVE"), (std::vector<std::string>{"BUDGET.FM3", "BUDGET.WK3"}));
    EXPECT_EQ(c.read("SAVE/BUDGET.WK3"), sheet);
    EXPECT_EQ(c.read("SAVE/BUDGET.FM3"), format);
    EXPECT_EQ(MTime(c, "SAVE/BUDGET.WK3"), MTime(c, "DATA/BUDGET.WK3"));
    EXPECT_EQ(MTime(c, "SAVE/BUDGET.FM3"), MTime(c, "DATA/BUDGET.FM3"));
    EXPECT_EQ(snapshot("DATA"), before);
}

// What a cut copy left under the copies' temporary names (VARNCOPY.$$$
// for the worksheet, VARNCOP2.$$$ for its format file), read-only and
// hidden or an empty directory of that name too, is taken over by the
// next copy into that directory: it is gone afterwards, and the copy is
// whole.
TEST_F(Transfer, WhatACutCopyLeftUnderATemporaryNameIsTakenOver) {
    enum Left { kOrdinary, kProtected, kDirectory };
    for (Left left : {kOrdinary, kProtected, kDirectory}) {
        if (left == kProtected && DosSkipsCase(DosLimit::HostAttributes)) continue;
        SCOPED_TRACE(left);
        TempTree t;
        t.file("DATA/BUDGET.WK3", "sheet");
        t.file("DATA/BUDGET.FM3", "format");
        if (left == kOrdinary) t.file("SAVE/VARNCOPY.$$$", "a cut copy");
        if (left == kProtected) t.file("SAVE/VARNCOPY.$$$", "a cut copy", FileAttr::Hidden | FileAttr::ReadOnly);
        if (left == kDirectory) t.dir("SAVE/VARNCOPY.$$$");
        t.file("SAVE/VARNCOP2.$$$", "a cut format file");
        RunResult r = RunIn(t, "COPY", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"});
        EXPECT_EQ(r.exitCode, 0) << r.screen;
        EXPECT_EQ(r.screen, VarnhlpScreen({"", "working" + Dots(5), Dots(6), "BUDGET.WK3 copied from C:\\DATA to C:\\SAVE",
                                           "", kReturning}));
        EXPECT_EQ(t.list("SAVE"), (std::vector<std::string>{"BUDGET.FM3", "BUDGET.WK3"}));
        EXPECT_EQ(t.read("SAVE/BUDGET.WK3"), "sheet");
        EXPECT_EQ(t.read("SAVE/BUDGET.FM3"), "format");
    }
}

// One dot per 2048-byte block plus the final empty read; the copy keeps
// the date but not the read-only attribute.
TEST_F(Transfer, DotsCountTheBlocksAndTheCopyIsAnOrdinaryFile) {
    SKIP_WHERE_DOS_CANNOT(SetDates);
    for (size_t size : {0, 1, 2047, 2048, 2049, 4096, 10000}) {
        SCOPED_TRACE(size);
        TempTree t;
        const std::string sheet = PseudoRandomBytes(size, (unsigned)size);
        t.file("DATA/NOTES.PRN", sheet);
        t.mtime("DATA/NOTES.PRN", 2001, 9, 8, 7, 6, 4);
        t.readOnly("DATA/NOTES.PRN");
        t.dir("OUT");
        RunResult r = RunIn(t, "COPY", {"C:\\DATA", "C:\\OUT", "NOTES", "PRN"});
        EXPECT_EQ(r.screen, VarnhlpScreen({"", "working" + Dots(size), "NOTES.PRN copied from C:\\DATA to C:\\OUT", "", kReturning}));
        EXPECT_EQ(t.read("OUT/NOTES.PRN"), sheet);
        EXPECT_EQ(MTime(t, "OUT/NOTES.PRN"), MTime(t, "DATA/NOTES.PRN"));
        EXPECT_TRUE(Writable(t, "OUT/NOTES.PRN"));
    }
}

TEST_F(Transfer, ADestinationWorksheetThatCannotBeDeletedEndsTheRun) {
    SKIP_WHERE_DOS_CANNOT(HostFaults);
    c.file("DATA/BUDGET.WK3", "new");
    c.file("DATA/BUDGET.FM3", "new format");
    c.file("SAVE/BUDGET.WK3", "old");
    c.file("SAVE/BUDGET.FM3", "old format");
    Immutable stuck(c / "SAVE/BUDGET.WK3");
    if (!stuck.set()) GTEST_SKIP() << "the immutable flag is not available here";

    RunResult r = Run("C", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}, "yZ");

    std::vector<std::string> lines = Question("BUDGET.WK3", "C:\\SAVE");
    lines.push_back("");
    EXPECT_EQ(r.screen, VarnhlpScreen(lines) + "working\f" + Lines({"", "C:\\SAVE could not be written to.  Press enter to exit."}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.keysLeft, 0u);
    EXPECT_TRUE(r.pauses.empty());
    EXPECT_FALSE(c.exists("RES.OK"));
    EXPECT_EQ(c.read("SAVE/BUDGET.WK3"), "old");
    EXPECT_EQ(c.read("SAVE/BUDGET.FM3"), "old format") << "nothing is cleared after the worksheet";
}

// A destination companion that cannot be deleted is a fatal file error.
TEST_F(Transfer, ADestinationCompanionThatCannotBeDeletedIsFatal) {
    SKIP_WHERE_DOS_CANNOT(HostFaults);
    c.file("DATA/BUDGET.WK1", "new");
    c.file("SAVE/BUDGET.FMT", "old format");
    c.file("SAVE/BUDGET.ALL", "old allways");
    Immutable stuck(c / "SAVE/BUDGET.FMT");
    if (!stuck.set()) GTEST_SKIP() << "the immutable flag is not available here";
    RunResult r = Run("C", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK1"});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.screen, VarnhlpScreen({"", "working", "File error 5: access denied - program ended."}));
    EXPECT_FALSE(c.exists("RES.OK"));
    EXPECT_TRUE(c.exists("SAVE/BUDGET.ALL"));
    EXPECT_FALSE(c.exists("SAVE/BUDGET.WK1"));
}

// A source or companion that cannot be opened ends the run before
// anything in the destination is touched: no empty copy is left to pass
// for the worksheet, and the earlier copy there (which the COPY would
// clear) stays as it was. Run as an unprivileged user, so that reading is
// really refused.
TEST_F(Transfer, AnUnreadableSourceOrCompanionKeepsTheEarlierCopy) {
    SKIP_WHERE_DOS_CANNOT(OtherUser);
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv missing";
    for (const char* unreadable : {"DATA/BUDGET.WK3", "DATA/BUDGET.FM3"}) {
        SCOPED_TRACE(unreadable);
        TempTree t;
        t.file("DATA/BUDGET.WK3", "sheet");
        t.file("DATA/BUDGET.FM3", "format");
        t.file("SAVE/BUDGET.WK3", "earlier sheet");
        t.file("SAVE/BUDGET.FM3", "earlier format");
        chmod(t.path().c_str(), 0777);
        chmod((t / "SAVE").c_str(), 0777);
        chmod((t / "SAVE/BUDGET.WK3").c_str(), 0666);
        chmod((t / "SAVE/BUDGET.FM3").c_str(), 0666);
        chmod((t / unreadable).c_str(), 0);
        ProcessResult p = RunProcess("/usr/bin/setpriv",
                                     {"--reuid=65534", "--regid=65534", "--clear-groups", VARNHLP_BIN, "X", "C",
                                      "C:\\RES", "C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"},
                                     t.path(), "C=" + t.path(), "y\n");
        EXPECT_EQ(p.exitCode, 0) << p.err;
        // After the replace question: no dot, the screen cleared at once.
        const std::string end = "\nworking\f" + Lines({"", "C:\\SAVE could not be written to.  Press enter to exit."});
        EXPECT_EQ(p.out.substr(p.out.size() - std::min(p.out.size(), end.size())), end) << p.out;
        EXPECT_EQ(t.list("SAVE"), (std::vector<std::string>{"BUDGET.FM3", "BUDGET.WK3"}));
        EXPECT_EQ(t.read("SAVE/BUDGET.WK3"), "earlier sheet");
        EXPECT_EQ(t.read("SAVE/BUDGET.FM3"), "earlier format");
        EXPECT_FALSE(t.exists("RES.OK"));
        chmod((t / unreadable).c_str(), 0644);
        EXPECT_EQ(t.read("DATA/BUDGET.WK3"), "sheet");
        EXPECT_EQ(t.read("DATA/BUDGET.FM3"), "format");
    }
}

}  // namespace
