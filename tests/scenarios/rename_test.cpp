// RENAME of a worksheet with its format files, as whole runs over a
// temporary drive: which files follow, the rollback when a format file
// cannot follow (each failure made real on the file system), every
// message and the completion file.
#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

#include "disk_faults.h"
#include "harness.h"

namespace {

const char kDone[] = "RENAME procedure completed successfully\r\n";

// Name -> content of the plain files in a directory; directories show as
// "<dir>".
std::map<std::string, std::string> Contents(const TempTree& t, const std::string& rel) {
    std::map<std::string, std::string> out;
    for (auto& name : t.list(rel)) {
        struct stat st;
        std::string file = rel + "/" + name;
        if (stat((t / file).c_str(), &st) != 0) continue;
        out[name] = S_ISDIR(st.st_mode) ? "<dir>" : t.read(file);
    }
    return out;
}

RunResult RunRename(const TempTree& t, const std::string& from, const std::string& to, const std::string& type,
                    const std::string& keys = "") {
    return RunVarnhlp(RunOn(t).words({"X", "RENAME", "C:\\RES", "C:\\DATA", from, to, type}).keys(keys));
}

// The files of a case: "NAME.EXT" -> content, "NAME.EXT/" a directory.
void Make(const TempTree& t, const std::map<std::string, std::string>& files) {
    for (auto& f : files) {
        if (f.first.back() == '/') t.dir("DATA/" + f.first.substr(0, f.first.size() - 1));
        else t.file("DATA/" + f.first, f.second);
    }
}

// ------------------------------------------------------ row E: success

TEST(Rename, TheWorksheetAndTheCompanionsOfItsTypeFollow) {
    struct Case {
        const char* type;
        std::map<std::string, std::string> before;
        std::map<std::string, std::string> after;
    };
    const Case cases[] = {
        {"WK3", {{"BUDGET.WK3", "s"}, {"BUDGET.FM3", "f"}}, {{"PLAN.WK3", "s"}, {"PLAN.FM3", "f"}}},
        // A stray format file under the new name goes, even with no old one.
        {"WK3", {{"BUDGET.WK3", "s"}, {"PLAN.FM3", "stray"}}, {{"PLAN.WK3", "s"}}},
        {"WK3", {{"BUDGET.WK3", "s"}, {"BUDGET.FM3", "f"}, {"PLAN.FM3", "stray"}}, {{"PLAN.WK3", "s"}, {"PLAN.FM3", "f"}}},
        // Only the worksheet's own release follows.
        {"WK3", {{"BUDGET.WK3", "s"}, {"BUDGET.FMT", "t"}, {"BUDGET.ALL", "a"}},
         {{"PLAN.WK3", "s"}, {"BUDGET.FMT", "t"}, {"BUDGET.ALL", "a"}}},
        {"WK4", {{"BUDGET.WK4", "s"}, {"BUDGET.FM4", "f"}, {"BUDGET.FM3", "3"}},
         {{"PLAN.WK4", "s"}, {"PLAN.FM4", "f"}, {"BUDGET.FM3", "3"}}},
        {"WK1", {{"BUDGET.WK1", "s"}, {"BUDGET.FMT", "t"}, {"BUDGET.ALL", "a"}},
         {{"PLAN.WK1", "s"}, {"PLAN.FMT", "t"}, {"PLAN.ALL", "a"}}},
        {"WKS", {{"BUDGET.WKS", "s"}, {"BUDGET.ALL", "a"}, {"PLAN.FMT", "stray"}}, {{"PLAN.WKS", "s"}, {"PLAN.ALL", "a"}}},
        // Any other type is renamed alone.
        {"PRN", {{"BUDGET.PRN", "s"}, {"BUDGET.ALL", "a"}}, {{"PLAN.PRN", "s"}, {"BUDGET.ALL", "a"}}},
        {"wk3", {{"BUDGET.WK3", "s"}, {"BUDGET.FM3", "f"}}, {{"PLAN.WK3", "s"}, {"BUDGET.FM3", "f"}}},
    };
    for (const Case& k : cases) {
        std::string trace = k.type;
        for (auto& f : k.before) trace += " " + f.first;
        SCOPED_TRACE(trace);
        TempTree t;
        Make(t, k.before);
        RunResult r = RunRename(t, "BUDGET", "PLAN", k.type);
        std::string type = k.type;
        EXPECT_EQ(r.screen, VarnhlpScreen({"BUDGET." + type + " renamed to PLAN." + type, "", kReturning}));
        EXPECT_EQ(r.pauses, std::vector<unsigned>{2000});
        EXPECT_FALSE(r.inputEnded);
        EXPECT_EQ(Contents(t, "DATA"), k.after);
        EXPECT_EQ(t.read("RES.OK"), kDone);
    }
}

TEST(Rename, AHiddenCompanionIsNotFollowedNorAHiddenStrayDeleted) {
    TempTree t;
    Make(t, {{"BUDGET.WK3", "s"}, {"BUDGET.FM3", "hidden old"}, {"PLAN.FM3", "hidden stray"}});
    t.dosattr("DATA/BUDGET.FM3", 0x2);
    t.dosattr("DATA/PLAN.FM3", 0x2);
    RunResult r = RunRename(t, "BUDGET", "PLAN", "WK3");
    EXPECT_EQ(r.screen, VarnhlpScreen({"BUDGET.WK3 renamed to PLAN.WK3", "", kReturning}));
    EXPECT_EQ(Contents(t, "DATA"),
              (std::map<std::string, std::string>{{"PLAN.WK3", "s"}, {"BUDGET.FM3", "hidden old"}, {"PLAN.FM3", "hidden stray"}}));
}

// --------------------------------------------- row A: worksheet not renamed

TEST(Rename, AWorksheetThatCannotTakeTheNewNameIsLeftAsItWas) {
    struct Case {
        const char* newName;
        std::map<std::string, std::string> before;
    };
    const Case cases[] = {
        {"PLAN", {{"BUDGET.WK3", "s"}, {"BUDGET.FM3", "f"}, {"PLAN.WK3", "taken"}, {"PLAN.FM3", "stray"}}},
        {"PLAN", {{"BUDGET.WK3", "s"}, {"BUDGET.FM3", "f"}, {"PLAN.WK3/", ""}}},
        {"PL+N", {{"BUDGET.WK3", "s"}, {"BUDGET.FM3", "f"}}},
        // Names DOS refuses: nothing is renamed, the format file neither
        // (a wildcard is refused before anything is looked at).
        {"?", {{"BUDGET.WK3", "s"}, {"BUDGET.FM3", "f"}}},
        {"B?C", {{"BUDGET.WK3", "s"}, {"BUDGET.FM3", "f"}}},
        {"PL*", {{"BUDGET.WK3", "s"}, {"BUDGET.FM3", "f"}}},
        {"PL,N", {{"BUDGET.WK3", "s"}, {"BUDGET.FM3", "f"}}},
        {"PL.AN", {{"BUDGET.WK3", "s"}, {"BUDGET.FM3", "f"}}},
        {"BUDGET", {{"BUDGET.WK3", "s"}, {"BUDGET.FM3", "f"}}},
        {"budget", {{"BUDGET.WK3", "s"}, {"BUDGET.FM3", "f"}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.newName);
        TempTree t;
        Make(t, k.before);
        auto before = Contents(t, "DATA");
        RunResult r = RunRename(t, "BUDGET", k.newName, "WK3", "\n");
        EXPECT_EQ(r.screen, HoldsWildcard(k.newName)
                                ? WildcardRefusedScreen(k.newName)
                                : VarnhlpScreen({"BUDGET not renamed.  Some possible reasons are:",
                                                 "     - a file by the same name may already exists,",
                                                 "     - the new file name may be invalid,",
                                                 "     - there may be a problem with the file or disk.", "",
                                                 "Press enter to exit."}));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.keysLeft, 0u);
        EXPECT_FALSE(r.inputEnded);
        EXPECT_TRUE(r.pauses.empty());
        EXPECT_EQ(Contents(t, "DATA"), before);
        EXPECT_FALSE(t.exists("RES.OK"));
    }
}

// ------------------------------------------ rows B and C: rolled back

const std::vector<std::string> kRolledBackFormat = {"The worksheet could not be renamed due to a problem renaming the",
                                                    "WYSIWYG format file.  No files renamed.", "", "Press enter to exit."};
const std::vector<std::string> kRolledBackAllways = {"The worksheet could not be renamed due to a problem renaming the",
                                                     "format file.  No files renamed.", "", "Press enter to exit."};

// The format file cannot take the new name because a directory bears it.
TEST(Rename, AFormatFileThatCannotFollowRollsTheWorksheetBack) {
    TempTree t;
    Make(t, {{"BUDGET.WK3", "s"}, {"BUDGET.FM3", "f"}, {"PLAN.FM3/", ""}});
    auto before = Contents(t, "DATA");
    RunResult r = RunRename(t, "BUDGET", "PLAN", "WK3", "\n");
    EXPECT_EQ(r.screen, VarnhlpScreen(kRolledBackFormat));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.keysLeft, 0u);
    EXPECT_TRUE(r.pauses.empty());
    EXPECT_EQ(Contents(t, "DATA"), before);
    EXPECT_FALSE(t.exists("RES.OK"));
}

// An immutable old FMT cannot be renamed: the ALL file is not tried (the
// stray PLAN.ALL stays), the worksheet goes back, and the stray PLAN.FMT
// deleted on the way stays deleted.
TEST(Rename, AnFmtThatCannotFollowStopsBeforeTheAllFile) {
    SKIP_WHERE_DOS_CANNOT(HostFaults);
    TempTree t;
    Make(t, {{"BUDGET.WK1", "s"}, {"BUDGET.FMT", "t"}, {"BUDGET.ALL", "a"}, {"PLAN.FMT", "stray"}, {"PLAN.ALL", "stray all"}});
    Immutable stuck(t / "DATA/BUDGET.FMT");
    if (!stuck.set()) GTEST_SKIP() << "the immutable flag is not available here";
    RunResult r = RunRename(t, "BUDGET", "PLAN", "WK1", "\n");
    EXPECT_EQ(r.screen, VarnhlpScreen(kRolledBackFormat));
    EXPECT_EQ(Contents(t, "DATA"), (std::map<std::string, std::string>{
                                       {"BUDGET.WK1", "s"}, {"BUDGET.FMT", "t"}, {"BUDGET.ALL", "a"}, {"PLAN.ALL", "stray all"}}));
    EXPECT_FALSE(t.exists("RES.OK"));
}

TEST(Rename, AnAllwaysFileThatCannotFollowRollsTheWorksheetBack) {
    TempTree t;
    Make(t, {{"BUDGET.WKS", "s"}, {"BUDGET.ALL", "a"}, {"PLAN.ALL/", ""}});
    auto before = Contents(t, "DATA");
    RunResult r = RunRename(t, "BUDGET", "PLAN", "WKS", "\n");
    EXPECT_EQ(r.screen, VarnhlpScreen(kRolledBackAllways));
    EXPECT_EQ(r.keysLeft, 0u);
    EXPECT_EQ(Contents(t, "DATA"), before);
    EXPECT_FALSE(t.exists("RES.OK"));
}

// The rollback itself fails when the old name has meanwhile come to stand
// for another file: the host directory holds a second file that DOS sees
// under the worksheet's old name once the worksheet has left it. The
// worksheet keeps its new name and the completion file says so.
TEST(Rename, ARollbackThatFailsLeavesTheNewNameAndSaysSo) {
    SKIP_WHERE_DOS_CANNOT(HostNames);
    struct Case {
        const char* type;
        const char* companion;
        const char* line;
    };
    const Case cases[] = {
        {"WK3", "FM3", "However, the WYSIWYG format file could not be renamed."},
        {"WKS", "ALL", "However, the ALLWAYS format file could not be renamed."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        TempTree t;
        std::string type = k.type, companion = k.companion, lower = type;
        for (auto& ch : lower) ch = (char)tolower((unsigned char)ch);
        Make(t, {{"BUDGET." + type, "s"}, {"BUDGET." + companion, "f"}, {"PLAN." + companion + "/", ""},
                 {"budget." + lower, "second"}});
        RunResult r = RunRename(t, "BUDGET", "PLAN", type, "\n");
        EXPECT_EQ(r.screen, VarnhlpScreen({"The worksheet BUDGET was renamed to PLAN.", k.line,
                                    "And, the worksheet could not be renamed back to the original name.",
                                    "Use a utility such as Norton Desktop to determine what the problem is, and",
                                    "to rename either the worksheet or the format file before loading.", "",
                                    "Press enter to exit."}));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.keysLeft, 0u);
        EXPECT_TRUE(r.pauses.empty());
        EXPECT_EQ(Contents(t, "DATA"), (std::map<std::string, std::string>{{"PLAN." + type, "s"},
                                                                            {"BUDGET." + companion, "f"},
                                                                            {"PLAN." + companion, "<dir>"},
                                                                            {"budget." + lower, "second"}}));
        EXPECT_EQ(t.read("RES.OK"), kDone);
    }
}

// ------------------------------------ row D: the Allways file stays behind

TEST(Rename, AnAllwaysFileThatCannotFollowTheFmtIsReportedAndTheRunGoesOn) {
    TempTree t;
    Make(t, {{"BUDGET.WKS", "s"}, {"BUDGET.FMT", "t"}, {"BUDGET.ALL", "a"}, {"PLAN.ALL/", ""}});
    RunResult r = RunRename(t, "BUDGET", "PLAN", "WKS", "\n");
    EXPECT_EQ(r.screen, VarnhlpScreen({"The worksheet file and WYSIWYG format file were successfully renamed.",
                                "However, the Allways format file that was present could not be renamed.",
                                "Use either DOS commands or a utility like Norton Desktop to rename the",
                                "Allways format file if you still need it.", "", "Press enter to continue.", "",
                                kReturning}));
    EXPECT_EQ(r.keysLeft, 0u);
    EXPECT_EQ(r.pauses, std::vector<unsigned>{2000});
    EXPECT_EQ(Contents(t, "DATA"), (std::map<std::string, std::string>{
                                       {"PLAN.WKS", "s"}, {"PLAN.FMT", "t"}, {"BUDGET.ALL", "a"}, {"PLAN.ALL", "<dir>"}}));
    EXPECT_EQ(t.read("RES.OK"), kDone);
}

// ------------------------------------------------------- fatal

// A read-only file under the companion's new name is deleted without
// changing its attributes first; its deletion fails and ends the run,
// after the worksheet already bears its new name.
TEST(Rename, AStrayFormatFileThatCannotBeDeletedIsFatal) {
    SKIP_WHERE_DOS_CANNOT(ReadOnlyRefusal);
    TempTree t;
    Make(t, {{"BUDGET.WK3", "s"}, {"BUDGET.FM3", "f"}, {"PLAN.FM3", "stray"}});
    t.readOnly("DATA/PLAN.FM3");
    RunResult r = RunRename(t, "BUDGET", "PLAN", "WK3");
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.screen, VarnhlpScreen({"File error 5: access denied - program ended."}));
    EXPECT_EQ(Contents(t, "DATA"),
              (std::map<std::string, std::string>{{"PLAN.WK3", "s"}, {"BUDGET.FM3", "f"}, {"PLAN.FM3", "stray"}}));
    EXPECT_FALSE(t.exists("RES.OK"));
}

}  // namespace
