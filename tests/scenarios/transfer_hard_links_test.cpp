// Hard links (second names of one file, which DOS has not): a copy onto a
// second name of its source is refused, one under another name or linked
// to the other source is an ordinary copy that never writes through.
#include <gtest/gtest.h>

#include <unistd.h>

#include "harness.h"
#include "transfer_test.h"

namespace {

using namespace transfer_test;

// A hard link makes one file appear in two directories, or under two names
// in one: creating the destination would empty the source. Every copy a
// transfer would make is checked before anything is cleared or created.
TEST_F(Transfer, ACopyOntoAHardLinkOfItsSourceIsRefusedWithNothingTouched) {
    SKIP_WHERE_DOS_CANNOT(HostNames);
    struct Case {
        const char* word;
        const char* linked;  // the source file linked, below DATA
        const char* link;    // its second name
        const char* message;
    };
    const Case cases[] = {
        {"COPY", "BUDGET.FMT", "SAVE/BUDGET.FMT",
         "BUDGET.WK3 not copied: C:\\DATA\\BUDGET.FMT and C:\\SAVE\\BUDGET.FMT are the same file."},
        {"MOVE", "BUDGET.FMT", "SAVE/BUDGET.FMT",
         "BUDGET.WK3 not moved: C:\\DATA\\BUDGET.FMT and C:\\SAVE\\BUDGET.FMT are the same file."},
        {"COPY", "BUDGET.WK3", "SAVE/BUDGET.WK3",
         "BUDGET.WK3 not copied: C:\\DATA\\BUDGET.WK3 and C:\\SAVE\\BUDGET.WK3 are the same file."},
        {"MOVE", "BUDGET.WK3", "SAVE/BUDGET.WK3",
         "BUDGET.WK3 not moved: C:\\DATA\\BUDGET.WK3 and C:\\SAVE\\BUDGET.WK3 are the same file."},
        {"DUPL", "BUDGET.FMT", "DATA/PLAN.FMT",
         "BUDGET.WK3 not duplicated: C:\\DATA\\BUDGET.FMT and C:\\DATA\\PLAN.FMT are the same file."},
        {"DUPL", "BUDGET.WK3", "DATA/PLAN.WK3",
         "BUDGET.WK3 not duplicated: C:\\DATA\\BUDGET.WK3 and C:\\DATA\\PLAN.WK3 are the same file."},
    };
    for (const Case& k : cases) {
        const std::string word = k.word;
        SCOPED_TRACE(word + " " + k.link);
        TempTree t;
        t.file("DATA/BUDGET.WK3", PseudoRandomBytes(5000, 20));
        t.file("DATA/BUDGET.FMT", PseudoRandomBytes(3000, 21));
        t.dir("SAVE");
        ASSERT_EQ(link((t / ("DATA/" + std::string(k.linked))).c_str(), (t / k.link).c_str()), 0);
        auto data = Snapshot(t, "DATA"), save = Snapshot(t, "SAVE");

        const bool asked = word != "DUPL" && std::string(k.linked) == "BUDGET.WK3";
        RunResult r = RunBudget(t, word, asked ? "y\n" : "\n");

        std::vector<std::string> lines;
        if (asked) lines = Question("BUDGET.WK3", "C:\\SAVE");
        for (const std::string& l : {std::string(""), std::string(k.message), std::string(""),
                                     std::string("Press enter to exit.")})
            lines.push_back(l);
        EXPECT_EQ(r.screen, VarnhlpScreen(lines));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.keysLeft, 0u);
        EXPECT_FALSE(t.exists("RES.OK"));
        EXPECT_EQ(Snapshot(t, "DATA"), data);
        EXPECT_EQ(Snapshot(t, "SAVE"), save);
    }
}

// A hard link of the source under another name is just another file: the
// copy goes ahead, and the completion file comes with both copies whole.
TEST_F(Transfer, AHardLinkUnderAnotherNameIsAnotherFile) {
    SKIP_WHERE_DOS_CANNOT(HostNames);
    const std::string sheet = PseudoRandomBytes(5000, 22), format = PseudoRandomBytes(3000, 23);
    c.file("DATA/BUDGET.WK3", sheet);
    c.file("DATA/BUDGET.FMT", format);
    c.dir("SAVE");
    ASSERT_EQ(link((c / "DATA/BUDGET.FMT").c_str(), (c / "SAVE/OTHER.FMT").c_str()), 0);
    RunResult r = Run("MOVE", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"});
    EXPECT_EQ(r.screen, VarnhlpScreen({"", "working" + Dots(5000), Dots(3000), "BUDGET.WK3 moved from C:\\DATA to C:\\SAVE", "",
                                kReturning}));
    EXPECT_EQ(c.read("RES.OK"), "MOVE procedure completed successfully\r\n");
    EXPECT_EQ(c.read("SAVE/BUDGET.WK3"), sheet);
    EXPECT_EQ(c.read("SAVE/BUDGET.FMT"), format);
    EXPECT_EQ(c.read("SAVE/OTHER.FMT"), format);
    EXPECT_TRUE(c.list("DATA").empty());
}

// A destination name that is a hard link of the OTHER source file (the
// worksheet's destination linked to the format file, or the other way
// round) is no copy onto itself, so it is not refused: the copy gives that
// name a file of its own, and the source it was linked to keeps its bytes.
// Each run is an ordinary success with every file as it should be.
TEST_F(Transfer, ADestinationLinkedToTheOtherSourceIsNeverWrittenThrough) {
    SKIP_WHERE_DOS_CANNOT(HostNames);
    struct Case {
        const char* word;
        const char* base;      // the worksheet's base name
        const char* format;    // the companion's extension
        const char* linked;    // the source linked, below SRC
        const char* link;      // its second name, below the tree
        const char* destDir;   // below the tree
        const char* destBase;  // the copies' base name
        const char* done;      // the last line but the closing
    };
    const Case cases[] = {
        {"DUPL", "BUDGET", "FM3", "BUDGET.FM3", "SRC/PLAN.WK3", "SRC", "PLAN", "BUDGET.WK3 duplicated as PLAN.WK3"},
        {"DUPL", "BUDGET", "FM3", "BUDGET.WK3", "SRC/PLAN.FM3", "SRC", "PLAN", "BUDGET.WK3 duplicated as PLAN.WK3"},
        {"C", "A", "FMT", "A.WK3", "DST/A.FMT", "DST", "A", "A.WK3 copied from C:\\SRC to C:\\DST"},
        {"MOVE", "A", "FMT", "A.WK3", "DST/A.FMT", "DST", "A", "A.WK3 moved from C:\\SRC to C:\\DST"},
    };
    for (const Case& k : cases) {
        const std::string word = k.word, base = k.base, format = k.format, destBase = k.destBase;
        SCOPED_TRACE(word + " " + k.link);
        TempTree t;
        const std::string sheet = PseudoRandomBytes(5000, 40), companion = PseudoRandomBytes(3000, 41);
        t.file("SRC/" + base + ".WK3", sheet);
        t.file("SRC/" + base + "." + format, companion);
        t.dir("DST");
        ASSERT_EQ(link((t / ("SRC/" + std::string(k.linked))).c_str(), (t / k.link).c_str()), 0);
        const auto sources = Snapshot(t, "SRC");

        const bool dupl = word == "DUPL";
        RunResult r = dupl ? RunIn(t, word, {"C:\\SRC", base, destBase, "WK3"})
                           : RunIn(t, word, {"C:\\SRC", "C:\\DST", base, "WK3"});

        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.screen, VarnhlpScreen({"", "working" + Dots(5000), Dots(3000), k.done, "", kReturning}));
        EXPECT_EQ(t.read("RES.OK"), (dupl ? "DUPL" : word == "C" ? "COPY" : "MOVE") +
                                        std::string(" procedure completed successfully\r\n"));
        const std::string dest = std::string(k.destDir) + "/" + destBase;
        EXPECT_EQ(t.read(dest + ".WK3"), sheet);
        EXPECT_EQ(t.read(dest + "." + format), companion);
        if (word == "MOVE") {
            EXPECT_TRUE(t.list("SRC").empty());
            continue;
        }
        // Both sources as they were, byte for byte, with mode and date.
        auto after = Snapshot(t, "SRC");
        for (const std::string& source : {base + ".WK3", base + "." + format})
            EXPECT_TRUE(after[source] == sources.at(source)) << source;
        EXPECT_EQ(t.read("SRC/" + base + ".WK3"), sheet);
    }
}

// COPYDIR copies through the same transfer, so a linked entry is refused
// the same way and ends the run before its destination is cleared.
TEST_F(Transfer, ACopyDirEntryOntoAHardLinkOfItsSourceIsRefused) {
    SKIP_WHERE_DOS_CANNOT(HostNames);
    c.file("DATA/BUDGET.WK3", PseudoRandomBytes(5000, 24));
    c.file("DATA/BUDGET.FM3", PseudoRandomBytes(300, 25));
    c.dir("SAVE");
    ASSERT_EQ(link((c / "DATA/BUDGET.FM3").c_str(), (c / "SAVE/BUDGET.FM3").c_str()), 0);
    auto data = snapshot("DATA");
    RunResult r = Run("D", {"C:\\DATA", "C:\\SAVE", "WK3", "X"}, "1\n\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.keysLeft, 0u);
    EXPECT_EQ(LastScreen(r.screen).substr(LastScreen(r.screen).rfind("1\n")),
              Lines({"1", "", "", "BUDGET.WK3 not copied: C:\\DATA\\BUDGET.FM3 and C:\\SAVE\\BUDGET.FM3 are the same file.",
                     "", "Press enter to exit."}));
    EXPECT_FALSE(c.exists("RES.OK"));
    EXPECT_EQ(snapshot("DATA"), data);
    EXPECT_EQ(c.list("SAVE"), std::vector<std::string>{"BUDGET.FM3"});
}

}  // namespace
