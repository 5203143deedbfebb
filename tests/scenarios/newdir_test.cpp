// NEWDIR, and the reports of a COPY, MOVE, DUPL or RENAME whose source
// file or destination directory is missing; whole runs over a temporary
// drive.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "harness.h"

namespace {

RunResult RunCommand(const TempTree& t, std::vector<std::string> args, const std::string& keys = "") {
    args.insert(args.begin(), "X");
    return RunVarnhlp(RunOn(t).words(args).keys(keys));
}

bool IsDir(const TempTree& t, const std::string& rel) {
    struct stat st;
    return stat((t / rel).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ------------------------------------------------------------- NEWDIR

TEST(NewDir, CreatesADirectoryUnderAnExistingOne) {
    TempTree t;
    t.dir("DATA");
    RunResult r = RunCommand(t, {"NEWDIR", "C:\\RES", "C:\\DATA\\NEW"});
    EXPECT_EQ(r.screen, VarnhlpScreen({"Directory C:\\DATA\\NEW created", "", kReturning}));
    EXPECT_EQ(r.pauses, std::vector<unsigned>{2000});
    EXPECT_FALSE(r.inputEnded);
    EXPECT_TRUE(IsDir(t, "DATA/NEW"));
    EXPECT_EQ(t.read("RES.OK"), "NEWDIR procedure completed successfully\r\n");
}

TEST(NewDir, ADirectoryThatCannotBeMadeIsExplained) {
    // Parent missing, a drive root (it has no entry, so creation is tried),
    // names DOS refuses (a character it does not take, wildcards, a second
    // dot, no base name), also as the last name of a longer path. A
    // wildcard is refused before anything is looked for.
    for (const char* target : {"C:\\NO\\NEW", "C:\\", "C:\\DA+TA", "C:\\A?B", "C:\\DA*", "C:\\A.B.C", "C:\\.DATA",
                               "C:\\DATA\\..\\A?B", "C:\\A?B\\.", "C:A=B"}) {
        SCOPED_TRACE(target);
        TempTree t;
        auto before = t.list();
        RunResult r = RunCommand(t, {"NEWDIR", "C:\\RES", target}, "\n");
        EXPECT_EQ(r.screen, HoldsWildcard(target) ? WildcardRefusedScreen(target)
                                                  : VarnhlpScreen({std::string("Can not create directory ") + target,
                                                                   "", "Press enter to exit"}));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.keysLeft, 0u);
        EXPECT_FALSE(r.inputEnded);
        EXPECT_TRUE(r.pauses.empty());
        EXPECT_EQ(t.list(), before);
        EXPECT_FALSE(t.exists("RES.OK"));
    }
}

// A directory given with a final backslash (or slash) names no entry, as
// on DOS: it is not found, whether it exists or not, and DOS does not
// create it either.
TEST(NewDir, ADirectoryWithAFinalBackslashIsNeitherFoundNorCreated) {
    for (const char* target : {"C:\\DATA\\PLANS\\", "C:\\DATA\\NEW\\", "C:\\DATA\\NEW/", "C:NEW\\"}) {
        SCOPED_TRACE(target);
        TempTree t;
        t.dir("DATA/PLANS");
        auto before = t.list(), data = t.list("DATA");
        RunResult r = RunCommand(t, {"NEWDIR", "C:\\RES", target}, "\n");
        EXPECT_EQ(r.screen, VarnhlpScreen({std::string("Can not create directory ") + target, "", "Press enter to exit"}));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.keysLeft, 0u);
        EXPECT_EQ(t.list(), before);
        EXPECT_EQ(t.list("DATA"), data);
        EXPECT_FALSE(t.exists("RES.OK"));
    }
}

// Any entry of that name, a plain or hidden file included, is "already
// there"; nothing is made.
TEST(NewDir, AnExistingEntryIsReportedWithAdvice) {
    SKIP_WHERE_DOS_CANNOT(HostAttributes);
    struct Case {
        const char* what;
        void (*make)(const TempTree&);
    };
    const Case cases[] = {
        {"directory", [](const TempTree& t) { t.dir("DATA/NEW"); }},
        {"file", [](const TempTree& t) { t.file("DATA/NEW", "a file"); }},
        {"hidden file", [](const TempTree& t) {
             t.file("DATA/NEW", "a file", FileAttr::Hidden);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TempTree t;
        k.make(t);
        bool wasDir = IsDir(t, "DATA/NEW");
        RunResult r = RunCommand(t, {"NEWDIR", "C:\\RES", "C:\\DATA\\NEW"}, "\n");
        EXPECT_EQ(r.screen, VarnhlpScreen({"Directory C:\\DATA\\NEW already exists.", "",
                                    "Check the directories listed in the section for this directory",
                                    "If you do not find it, Change the options in the section heading",
                                    "to search for subdirectories, and to display empty subdirectories.",
                                    "Then, run the UPDATE option on menu two.", "", "Press enter to exit."}));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.keysLeft, 0u);
        EXPECT_TRUE(r.pauses.empty());
        EXPECT_EQ(IsDir(t, "DATA/NEW"), wasDir);
        EXPECT_FALSE(t.exists("RES.OK"));
    }
}

// ---------------------------------------------------- not-found reports

// A destination directory given with a final backslash is not found, as
// on DOS, although the directory is there; nothing is copied or moved.
TEST(NotFound, ADestinationWithAFinalBackslashIsNotFound) {
    const std::string press = "Press enter to continue.";
    for (const char* command : {"COPY", "MOVE"}) {
        for (const char* dest : {"C:\\SAVE\\", "C:\\SAVE/"}) {
            SCOPED_TRACE(std::string(command) + " " + dest);
            TempTree t;
            t.file("DATA/BUDGET.WK3", "s");
            t.dir("SAVE");
            RunResult r = RunCommand(t, {command, "C:\\RES", "C:\\DATA", dest, "BUDGET", "WK3"}, "\n");
            EXPECT_EQ(r.screen,
                      VarnhlpScreen({std::string("Directory ") + dest + " not found.", "",
                                     std::string(command) == "COPY" ? "No file copied." : "No file moved.", "", press,
                                     "", kReturning}));
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(t.list("DATA"), std::vector<std::string>{"BUDGET.WK3"});
            EXPECT_TRUE(t.list("SAVE").empty());
        }
    }
}

TEST(NotFound, EachMissingPartHasItsSectionAndKey) {
    struct Case {
        std::vector<std::string> args;  // after argument 1
        bool sourceThere, destThere;
        std::vector<std::string> screen;
    };
    const std::string press = "Press enter to continue.";
    const Case cases[] = {
        {{"C", "C:\\RES", "C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}, false, false,
         {"BUDGET.WK3 not found in directory C:\\DATA", "", "No file copied", "", press, "Directory C:\\SAVE not found.", "",
          "No file copied.", "", press}},
        {{"COPY", "C:\\RES", "C:\\DATA", "C:\\SAVE", "BUDGET", "NOTYPE"}, false, true,
         {"BUDGET. not found in directory C:\\DATA", "", "No file copied", "", press}},
        {{"M", "C:\\RES", "C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}, false, true,
         {"BUDGET.WK3 not found in directory C:\\DATA", "", "No file moved", "", press}},
        {{"MOVE", "C:\\RES", "C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}, true, false,
         {"Directory C:\\SAVE not found.", "", "No file moved.", "", press}},
        {{"C", "C:\\RES", "C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}, true, false,
         {"Directory C:\\SAVE not found.", "", "No file copied.", "", press}},
        {{"DUPL", "C:\\RES", "C:\\DATA", "BUDGET", "PLAN", "WK3"}, false, true,
         {"BUDGET.WK3 not found in directory C:\\DATA", "", "", press}},
        {{"DUPL", "C:\\RES", "C:\\GONE", "BUDGET", "PLAN", "WK3"}, false, true,
         {"BUDGET.WK3 not found in directory C:\\GONE", "", "", press, "Directory C:\\GONE not found.", "", "", press}},
        {{"RENAME", "C:\\RES", "C:\\DATA", "BUDGET", "PLAN", "WK3"}, false, true,
         {"BUDGET.WK3 not found in directory C:\\DATA", "", "No file renamed", "", press}},
        // RENAME takes NOTYPE as the extension itself.
        {{"RENAME", "C:\\RES", "C:\\DATA", "BUDGET", "PLAN", "NOTYPE"}, false, true,
         {"BUDGET.NOTYPE not found in directory C:\\DATA", "", "No file renamed", "", press}},
    };
    for (const Case& k : cases) {
        std::string trace;
        for (auto& a : k.args) trace += a + " ";
        SCOPED_TRACE(trace + (k.sourceThere ? "source there" : "no source") + ", " + (k.destThere ? "dest there" : "no dest"));
        TempTree t;
        t.dir("DATA");
        if (k.sourceThere) t.file("DATA/BUDGET.WK3", "s");
        if (k.destThere) t.dir("SAVE");
        auto data = t.list("DATA");
        size_t keys = 0;
        for (auto& l : k.screen) keys += l == press;
        RunResult r = RunCommand(t, k.args, std::string(keys, '\n'));
        std::vector<std::string> expected = k.screen;
        expected.push_back("");
        expected.push_back(kReturning);
        EXPECT_EQ(r.screen, VarnhlpScreen(expected));
        EXPECT_EQ(r.keysLeft, 0u);
        EXPECT_FALSE(r.inputEnded);
        EXPECT_EQ(r.pauses, std::vector<unsigned>{2000});
        EXPECT_FALSE(t.exists("RES.OK"));
        EXPECT_EQ(t.list("DATA"), data);
    }
}

}  // namespace
