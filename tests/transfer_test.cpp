// COPY, MOVE and DUPL of a worksheet with its format file, run as whole
// commands over temporary drives: the screen, the files left, the
// completion file; the companion rule; the same-file refusal; and the
// faults that must lose nothing (a disk that fills, read-only and
// immutable files).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "disk_faults.h"
#include "harness.h"

namespace {

const char kRelease[] = "Release 1.0 of VARNHLP.EXE";
const char kReturning[] = "Returning to 1-2-3.....";

// The progress dots of a complete copy of n bytes: one per block read,
// the last, empty read included.
std::string Dots(size_t n) { return std::string((n + 2047) / 2048 + 1, '.'); }

// The screen of a run: the release line, its empty line, then these.
std::string Screen(const std::vector<std::string>& lines) {
    std::vector<std::string> all = {kRelease, ""};
    all.insert(all.end(), lines.begin(), lines.end());
    return "\f" + Lines(all);
}

std::vector<std::string> Question(const std::string& file, const std::string& dest) {
    return {"A file by the same name (" + file + ") already exists in the", "destination directory (" + dest + ").",
            "Do you wish to replace it (Y/N)?", "Y"};
}

std::vector<std::string> SplitLines(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t p; (p = s.find('\n', start)) != std::string::npos; start = p + 1) out.push_back(s.substr(start, p - start));
    if (start < s.size()) out.push_back(s.substr(start));
    return out;
}

bool AllDots(const std::string& s) { return !s.empty() && s.find_first_not_of('.') == std::string::npos; }

struct FileState {
    std::string content;
    mode_t mode;
    time_t mtime;
    bool operator==(const FileState& o) const { return content == o.content && mode == o.mode && mtime == o.mtime; }
};

// Every file directly in a directory of the tree, with content, mode and time.
std::map<std::string, FileState> Snapshot(const TempTree& c, const std::string& rel) {
    std::map<std::string, FileState> out;
    for (auto& name : c.list(rel)) {
        std::string file = rel.empty() ? name : rel + "/" + name;
        struct stat st;
        if (stat((c / file).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        out[name] = {c.read(file), st.st_mode, st.st_mtime};
    }
    return out;
}

time_t MTime(const TempTree& c, const std::string& rel) {
    struct stat st;
    return stat((c / rel).c_str(), &st) == 0 ? st.st_mtime : -1;
}

bool Writable(const TempTree& c, const std::string& rel) {
    struct stat st;
    return stat((c / rel).c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
}

// VARNHLP X word C:\RES operands..., drive C being the tree; cwd is the
// current directory below it.
RunResult RunIn(const TempTree& c, const std::string& word, const std::vector<std::string>& operands,
                const std::string& keys = "", const std::string& cwd = "", const std::string& extraDrives = "") {
    RunSpec s;
    s.drives = "C=" + c.path() + extraDrives;
    s.cwd = cwd.empty() ? c.path() : c / cwd;
    s.args = {"X", word, "C:\\RES"};
    s.args.insert(s.args.end(), operands.begin(), operands.end());
    s.keys = keys;
    return RunVarnhlp(s);
}

struct Transfer : ::testing::Test {
    TempTree c;
    std::string extraDrives;  // ";A=..." and the like

    RunResult run(const std::string& word, const std::vector<std::string>& operands, const std::string& keys = "") {
        return RunIn(c, word, operands, keys, "", extraDrives);
    }
    std::map<std::string, FileState> snapshot(const std::string& rel) const { return Snapshot(c, rel); }
};

// ------------------------------------------------------------ COPY

TEST_F(Transfer, CopyCarriesTheWorksheetAndItsFormatFileWithTheirDates) {
    SKIP_WHERE_DOSBOX_CANNOT(SetDates);
    const std::string sheet = PseudoRandomBytes(5000, 1), format = PseudoRandomBytes(100, 2);
    c.file("DATA/BUDGET.WK3", sheet);
    c.file("DATA/BUDGET.FM3", format);
    c.mtime("DATA/BUDGET.WK3", 1994, 6, 30, 17, 45, 10);
    c.mtime("DATA/BUDGET.FM3", 1993, 1, 2, 3, 4, 6);
    c.dir("SAVE");
    auto before = snapshot("DATA");

    RunResult r = run("C", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"});

    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, Screen({"", "working" + Dots(5000), Dots(100), "BUDGET.WK3 copied from C:\\DATA to C:\\SAVE",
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

// One dot per 2048-byte block plus the final empty read; the copy keeps
// the date but not the read-only attribute.
TEST_F(Transfer, DotsCountTheBlocksAndTheCopyIsAnOrdinaryFile) {
    SKIP_WHERE_DOSBOX_CANNOT(SetDates);
    for (size_t size : {0, 1, 2047, 2048, 2049, 4096, 10000}) {
        SCOPED_TRACE(size);
        TempTree t;
        const std::string sheet = PseudoRandomBytes(size, (unsigned)size);
        t.file("DATA/NOTES.PRN", sheet);
        t.mtime("DATA/NOTES.PRN", 2001, 9, 8, 7, 6, 4);
        t.readOnly("DATA/NOTES.PRN");
        t.dir("OUT");
        RunResult r = RunIn(t, "COPY", {"C:\\DATA", "C:\\OUT", "NOTES", "PRN"});
        EXPECT_EQ(r.screen, Screen({"", "working" + Dots(size), "NOTES.PRN copied from C:\\DATA to C:\\OUT", "", kReturning}));
        EXPECT_EQ(t.read("OUT/NOTES.PRN"), sheet);
        EXPECT_EQ(MTime(t, "OUT/NOTES.PRN"), MTime(t, "DATA/NOTES.PRN"));
        EXPECT_TRUE(Writable(t, "OUT/NOTES.PRN"));
    }
}

// Which companion a copy carries: the worksheet's own WYSIWYG file, else
// FMT, else ALL; only ordinary and read-only files count.
TEST_F(Transfer, CompanionPrecedence) {
    struct Case {
        const char* type;                 // argument 7
        std::vector<std::string> beside;  // extensions; "EXT:h" hidden, ":s" system, ":d" a directory, ":r" read-only
        const char* carried;              // "" for none
    };
    const Case cases[] = {
        {"WK3", {"FMT", "FM3", "ALL"}, "FM3"},
        {"WK3", {"FMT", "ALL"}, "FMT"},
        {"WK3", {"ALL"}, "ALL"},
        {"WK3", {"FM4"}, ""},
        {"WK3", {"FM3:h", "FMT"}, "FMT"},
        {"WK3", {"FM3:s"}, ""},
        {"WK3", {"FM3:d", "ALL"}, "ALL"},
        {"WK3", {"FM3:r"}, "FM3"},
        {"WK4", {"FM3", "FM4", "FMT"}, "FM4"},
        {"WK4", {"FM3"}, ""},
        {"WKS", {"FMT", "ALL"}, "FMT"},
        {"WK1", {"ALL"}, "ALL"},
        {"PRN", {"ALL", "FM3"}, "ALL"},
        {"PRN", {"FM3"}, ""},
        {"wk3", {"FM3", "FMT"}, "FMT"},
        {"NOTYPE", {"FMT"}, "FMT"},
    };
    for (const Case& k : cases) {
        std::string trace = std::string(k.type) + " with";
        for (auto& b : k.beside) trace += " " + b;
        SCOPED_TRACE(trace);
        TempTree t;
        const std::string type = k.type, ext = type == "NOTYPE" ? "" : type;
        t.file("DATA/BUDGET" + (ext.empty() ? "" : "." + ext), "sheet");
        for (auto& b : k.beside) {
            std::string path = "DATA/BUDGET." + b.substr(0, 3);
            char kind = b.size() > 4 ? b[4] : ' ';
            if (kind == 'd') {
                t.dir(path);
                continue;
            }
            t.file(path, "format " + b.substr(0, 3));
            if (kind == 'h') t.dosattr(path, 0x2);
            if (kind == 's') t.dosattr(path, 0x4);
            if (kind == 'r') t.readOnly(path);
        }
        t.dir("SAVE");
        auto before = Snapshot(t, "DATA");

        RunResult r = RunIn(t, "C", {"C:\\DATA", "C:\\SAVE", "BUDGET", type});

        std::string copy = "BUDGET" + (ext.empty() ? "" : "." + ext);
        for (auto& ch : copy) ch = (char)toupper((unsigned char)ch);
        std::vector<std::string> expected = {copy};
        const std::string carried = k.carried;
        if (!carried.empty()) expected.push_back("BUDGET." + carried);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(t.list("SAVE"), expected);
        if (!carried.empty()) {
            EXPECT_EQ(t.read("SAVE/BUDGET." + carried), "format " + carried);
            EXPECT_TRUE(Writable(t, "SAVE/BUDGET." + carried));
        }
        std::vector<std::string> lines = {"", "working" + Dots(5)};
        if (!carried.empty()) lines.push_back(Dots(10));
        for (const std::string& l : {"BUDGET." + ext + " copied from C:\\DATA to C:\\SAVE", std::string(""),
                                     std::string(kReturning)})
            lines.push_back(l);
        EXPECT_EQ(r.screen, Screen(lines));
        EXPECT_EQ(Snapshot(t, "DATA"), before);
    }
}

// Before a COPY or MOVE the destination loses the old worksheet and the
// companions its type clears, read-only ones included; the others stay.
TEST_F(Transfer, ClearingTheDestinationFollowsTheWorksheetType) {
    struct Case {
        const char* type;
        std::set<std::string> cleared;
    };
    const Case cases[] = {
        {"WK3", {"FM3"}}, {"WK4", {"FM4"}}, {"WKS", {"FMT", "ALL"}}, {"WK1", {"FMT", "ALL"}}, {"PRN", {}}, {"wk3", {}},
    };
    const std::vector<std::string> companions = {"FM3", "FM4", "FMT", "ALL"};
    for (const char* word : {"C", "M"}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(word) + " " + k.type);
            TempTree t;
            const std::string type = k.type;
            std::string upper = type;
            for (auto& ch : upper) ch = (char)toupper((unsigned char)ch);
            t.file("DATA/BUDGET." + type, "new sheet");
            t.file("SAVE/BUDGET." + upper, "old sheet");
            t.readOnly("SAVE/BUDGET." + upper);
            for (auto& ext : companions) {
                t.file("SAVE/BUDGET." + ext, "old " + ext);
                t.readOnly("SAVE/BUDGET." + ext);
            }

            RunResult r = RunIn(t, word, {"C:\\DATA", "C:\\SAVE", "BUDGET", type}, "y");

            std::vector<std::string> lines = Question("BUDGET." + type, "C:\\SAVE");
            std::string done = std::string(word) == "M" ? " moved from " : " copied from ";
            for (const std::string& l : {std::string(""), "working" + Dots(9), "BUDGET." + type + done + "C:\\DATA to C:\\SAVE",
                                         std::string(""), std::string(kReturning)})
                lines.push_back(l);
            EXPECT_EQ(r.screen, Screen(lines));
            EXPECT_EQ(t.read("SAVE/BUDGET." + upper), "new sheet");
            EXPECT_TRUE(Writable(t, "SAVE/BUDGET." + upper));
            for (auto& ext : companions) {
                SCOPED_TRACE(ext);
                bool gone = k.cleared.count(ext) > 0;
                EXPECT_EQ(t.exists("SAVE/BUDGET." + ext), !gone);
                if (!gone) {
                    EXPECT_EQ(t.read("SAVE/BUDGET." + ext), "old " + ext);
                    EXPECT_FALSE(Writable(t, "SAVE/BUDGET." + ext));
                }
            }
            EXPECT_EQ(t.exists("DATA/BUDGET." + type), std::string(word) == "C");
        }
    }
}

// A hidden file of a companion's name in the destination is not found,
// so it is neither cleared nor replaced.
TEST_F(Transfer, AHiddenDestinationCompanionIsLeftAlone) {
    c.file("DATA/BUDGET.WK3", "sheet");
    c.file("SAVE/BUDGET.FM3", "hidden format");
    c.dosattr("SAVE/BUDGET.FM3", 0x2);
    RunResult r = run("C", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"});
    EXPECT_EQ(r.screen, Screen({"", "working" + Dots(5), "BUDGET.WK3 copied from C:\\DATA to C:\\SAVE", "", kReturning}));
    EXPECT_EQ(c.read("SAVE/BUDGET.FM3"), "hidden format");
}

TEST_F(Transfer, ADestinationWorksheetThatCannotBeDeletedEndsTheRun) {
    SKIP_WHERE_DOSBOX_CANNOT(HostFaults);
    c.file("DATA/BUDGET.WK3", "new");
    c.file("DATA/BUDGET.FM3", "new format");
    c.file("SAVE/BUDGET.WK3", "old");
    c.file("SAVE/BUDGET.FM3", "old format");
    Immutable stuck(c / "SAVE/BUDGET.WK3");
    if (!stuck.set()) GTEST_SKIP() << "the immutable flag is not available here";

    RunResult r = run("C", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}, "yZ");

    std::vector<std::string> lines = Question("BUDGET.WK3", "C:\\SAVE");
    lines.push_back("");
    EXPECT_EQ(r.screen, Screen(lines) + "working\f" + Lines({"", "C:\\SAVE could not be written to.  Press enter to exit."}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.keysLeft, 0u);
    EXPECT_TRUE(r.pauses.empty());
    EXPECT_FALSE(c.exists("RES.OK"));
    EXPECT_EQ(c.read("SAVE/BUDGET.WK3"), "old");
    EXPECT_EQ(c.read("SAVE/BUDGET.FM3"), "old format") << "nothing is cleared after the worksheet";
}

// A destination companion that cannot be deleted is a fatal file error.
TEST_F(Transfer, ADestinationCompanionThatCannotBeDeletedIsFatal) {
    SKIP_WHERE_DOSBOX_CANNOT(HostFaults);
    c.file("DATA/BUDGET.WK1", "new");
    c.file("SAVE/BUDGET.FMT", "old format");
    c.file("SAVE/BUDGET.ALL", "old allways");
    Immutable stuck(c / "SAVE/BUDGET.FMT");
    if (!stuck.set()) GTEST_SKIP() << "the immutable flag is not available here";
    RunResult r = run("C", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK1"});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.screen, Screen({"", "working" "File error 5: access denied - program ended."}));
    EXPECT_FALSE(c.exists("RES.OK"));
    EXPECT_TRUE(c.exists("SAVE/BUDGET.ALL"));
    EXPECT_FALSE(c.exists("SAVE/BUDGET.WK1"));
}

// ------------------------------------------------------------ MOVE

TEST_F(Transfer, MoveTakesTheWorksheetAndTheCarriedCompanionOnly) {
    const std::string sheet = PseudoRandomBytes(3000, 3);
    c.file("DATA/BUDGET.WK3", sheet);
    c.file("DATA/BUDGET.FM3", "wysiwyg");
    c.file("DATA/BUDGET.FMT", "older format");
    c.dir("SAVE");
    RunResult r = run("MOVE", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"});
    EXPECT_EQ(r.screen, Screen({"", "working" + Dots(3000), Dots(7), "BUDGET.WK3 moved from C:\\DATA to C:\\SAVE", "",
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
    SKIP_WHERE_DOSBOX_CANNOT(ReadOnlyRefusal);
    const std::string sheet = PseudoRandomBytes(9000, 4), format = PseudoRandomBytes(2500, 5);
    c.file("DATA/BUDGET.WK3", sheet);
    c.file("DATA/BUDGET.FM3", format);
    c.readOnly("DATA/BUDGET.WK3");
    c.dir("SAVE");
    RunResult r = run("M", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.screen, Screen({"", "working" + Dots(9000), Dots(2500), "File error 5: access denied - program ended."}));
    EXPECT_TRUE(r.pauses.empty());
    EXPECT_FALSE(c.exists("RES.OK"));
    EXPECT_EQ(c.read("SAVE/BUDGET.WK3"), sheet);
    EXPECT_EQ(c.read("SAVE/BUDGET.FM3"), format);
    EXPECT_EQ(c.read("DATA/BUDGET.WK3"), sheet);
    EXPECT_EQ(c.read("DATA/BUDGET.FM3"), format);
}

// ------------------------------------------------------------ DUPL

TEST_F(Transfer, DuplicateCopiesUnderTheNewNameWithoutAsking) {
    SKIP_WHERE_DOSBOX_CANNOT(SetDates);
    for (const char* companion : {"FM3", "FMT", "ALL"}) {
        SCOPED_TRACE(companion);
        TempTree t;
        const std::string sheet = PseudoRandomBytes(2100, 6);
        t.file("DATA/BUDGET.WK3", sheet);
        t.file(std::string("DATA/BUDGET.") + companion, "format");
        t.file("DATA/PLAN.WK3", "taken");
        t.mtime("DATA/BUDGET.WK3", 1999, 12, 31, 23, 59, 58);

        RunResult r = RunIn(t, "DUPL", {"C:\\DATA", "BUDGET", "PLAN", "WK3"});

        EXPECT_EQ(r.screen, Screen({"", "working" + Dots(2100), Dots(6), "BUDGET.WK3 duplicated as PLAN.WK3", "", kReturning}));
        EXPECT_EQ(t.read("RES.OK"), "DUPL procedure completed successfully\r\n");
        EXPECT_EQ(t.read("DATA/PLAN.WK3"), sheet);
        EXPECT_EQ(t.read(std::string("DATA/PLAN.") + companion), "format");
        EXPECT_EQ(MTime(t, "DATA/PLAN.WK3"), MTime(t, "DATA/BUDGET.WK3"));
        EXPECT_EQ(t.read("DATA/BUDGET.WK3"), sheet);
        EXPECT_EQ(t.list("DATA").size(), 4u);
    }
}

TEST_F(Transfer, DuplicateOverAReadOnlyNameCannotBeWritten) {
    SKIP_WHERE_DOSBOX_CANNOT(ReadOnlyRefusal);
    c.file("DATA/BUDGET.WK3", "sheet");
    c.file("DATA/BUDGET.FM3", "format");
    c.file("DATA/PLAN.WK3", "taken");
    c.readOnly("DATA/PLAN.WK3");
    auto before = snapshot("DATA");
    RunResult r = run("DUPL", {"C:\\DATA", "BUDGET", "PLAN", "WK3"}, "Q");
    EXPECT_EQ(r.screen, Screen({""}) + "working\f" + Lines({"", "C:\\DATA could not be written to.  Press enter to exit."}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.keysLeft, 0u);
    EXPECT_FALSE(r.inputEnded);
    EXPECT_TRUE(r.pauses.empty());
    EXPECT_FALSE(c.exists("RES.OK"));
    EXPECT_EQ(snapshot("DATA"), before);
}

// A source that cannot be opened ends the run before the destination is
// created, so no empty copy is left to pass for the worksheet. Run as an
// unprivileged user, so that reading is really refused.
TEST_F(Transfer, AnUnreadableSourceLeavesNoEmptyCopyBehind) {
    SKIP_WHERE_DOSBOX_CANNOT(OtherUser);
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv missing";
    c.file("DATA/BUDGET.WK3", "sheet");
    c.dir("SAVE");
    chmod(c.path().c_str(), 0777);
    chmod((c / "SAVE").c_str(), 0777);
    chmod((c / "DATA/BUDGET.WK3").c_str(), 0);
    ProcessResult p = RunProcess("/usr/bin/setpriv",
                                 {"--reuid=65534", "--regid=65534", "--clear-groups", VARNHLP_BIN, "X", "C", "C:\\RES",
                                  "C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"},
                                 c.path(), "C=" + c.path(), "\n");
    EXPECT_EQ(p.exitCode, 0) << p.err;
    EXPECT_EQ(p.out, Screen({""}) + "working\f" + Lines({"", "C:\\SAVE could not be written to.  Press enter to exit."}));
    EXPECT_TRUE(c.list("SAVE").empty());
    EXPECT_FALSE(c.exists("RES.OK"));
}

// -------------------------------------------------- one and the same file

// Copying a worksheet onto itself would delete or truncate it before it
// is read: every spelling of the same file is refused before anything is
// touched.
TEST_F(Transfer, SourceAndDestinationThatAreOneFileAreRefused) {
    struct Case {
        const char* word;
        const char* from;  // argument 4
        const char* to;    // argument 5 (COPY, MOVE) or the duplicate name (DUPL)
        const char* name;  // the worksheet's base name
        const char* cwd;   // current directory of drive C, below its root
        const char* message;  // null: "NAME.WK3 not copied: FROM and TO are the same directory."
    };
    const Case cases[] = {
        {"COPY", "C:\\DATA", "C:\\DATA", "BUDGET", "", "BUDGET.WK3 not copied: C:\\DATA and C:\\DATA are the same directory."},
        {"C", "C:\\DATA", "C:\\data", "BUDGET", "", nullptr},
        {"C", "C:\\DATA", "C:\\DATA\\..\\DATA", "BUDGET", "", nullptr},
        {"C", "C:\\DATA", "C:\\DATA\\.", "BUDGET", "", nullptr},
        {"C", "C:\\DATA", "C:\\DATA\\SUB\\..", "BUDGET", "", nullptr},
        {"C", "C:\\DATA", "C:.", "BUDGET", "DATA", nullptr},
        {"C", "C:.", "C:\\DATA", "BUDGET", "DATA", nullptr},
        {"C", "C:\\DATA", "C:DATA", "BUDGET", "", nullptr},
        {"C", "C:\\DATA", "D:\\DATA", "BUDGET", "", nullptr},  // D is a second name of drive C's directory
        {"C", "C:\\", "C:\\", "BUDGET", "", nullptr},
        {"C", "C:\\", "C:", "BUDGET", "", nullptr},
        {"MOVE", "C:\\DATA", "C:\\DATA", "BUDGET", "", "BUDGET.WK3 not moved: C:\\DATA and C:\\DATA are the same directory."},
        {"M", "C:\\DATA", "C:\\data\\..\\DATA", "BUDGET", "", nullptr},
        {"M", "C:\\DATA", "C:.", "BUDGET", "DATA", nullptr},
        {"DUPL", "C:\\DATA", "BUDGET", "BUDGET", "", "BUDGET.WK3 not duplicated: BUDGET.WK3 is the worksheet's own name."},
        {"DUPL", "C:\\DATA", "budget", "BUDGET", "", "BUDGET.WK3 not duplicated: budget.WK3 is the worksheet's own name."},
        {"DUPL", "C:\\DATA", "BUDGET123", "BUDGET12", "",
         "BUDGET12.WK3 not duplicated: BUDGET123.WK3 is the worksheet's own name."},
        {"DUPL", "C:\\DATA\\..\\DATA", "BUDGET", "BUDGET", "",
         "BUDGET.WK3 not duplicated: BUDGET.WK3 is the worksheet's own name."},
    };
    for (const Case& k : cases) {
        const std::string word = k.word, from = k.from, to = k.to, name = k.name;
        SCOPED_TRACE(word + " " + from + " " + to);
        if (to == "D:\\DATA" && DosboxSkipsCase(DosboxLimit::SharedFolder)) continue;
        TempTree t;
        const std::string dir = from == "C:\\" ? "" : "DATA";
        const std::string at = dir.empty() ? "" : dir + "/";
        t.file(at + name + ".WK3", PseudoRandomBytes(5000, 7));
        t.file(at + name + ".FM3", "wysiwyg");
        t.file(at + name + ".FMT", "older");
        t.file(at + name + ".ALL", "allways");
        t.readOnly(at + name + ".ALL");
        t.dir("DATA/SUB");
        auto before = Snapshot(t, dir);

        const bool dupl = word == "DUPL";
        const std::string drives = ";D=" + t.path();
        RunResult r = dupl ? RunIn(t, word, {from, name, to, "WK3"}, "\n", k.cwd, drives)
                           : RunIn(t, word, {from, to, name, "WK3"}, "y\n", k.cwd, drives);

        const std::string message =
            k.message ? k.message
                      : name + ".WK3 not " + (word[0] == 'M' ? "moved" : "copied") + ": " + from + " and " + to +
                            " are the same directory.";
        std::vector<std::string> lines;
        if (!dupl) lines = Question(name + ".WK3", to);
        for (const std::string& l : {std::string(""), message, std::string(""), std::string("Press enter to exit.")})
            lines.push_back(l);
        EXPECT_EQ(r.screen, Screen(lines));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.keysLeft, 0u);
        EXPECT_FALSE(r.inputEnded);
        EXPECT_TRUE(r.pauses.empty());
        EXPECT_FALSE(t.exists("RES.OK"));
        EXPECT_EQ(Snapshot(t, dir), before);
        t.readOnly(at + name + ".ALL", false);
    }
}

// A lower-case drive letter never passes the drive check, so that
// spelling cannot reach the copy at all.
TEST_F(Transfer, ALowerCaseDriveLetterStopsAtTheDriveCheck) {
    c.file("DATA/BUDGET.WK3", "sheet");
    auto before = snapshot("DATA");
    RunResult r = run("C", {"C:\\DATA", "c:\\data", "BUDGET", "WK3"}, "E");
    EXPECT_EQ(r.screen, Screen({"Disk c:\\data could not be accessed.", "Press enter to chk disk again or type \"E\" to EXIT.",
                                "E"}));
    EXPECT_EQ(snapshot("DATA"), before);
}

// Other directories than the source's are copied into as usual, also
// when they are spelled much like it.
TEST_F(Transfer, ANearbyDirectoryIsNotTheSameOne) {
    c.file("DATA/BUDGET.WK3", "sheet");
    c.dir("DATA/SUB");
    RunResult r = run("C", {"C:\\DATA", "C:\\DATA\\SUB", "BUDGET", "WK3"});
    EXPECT_EQ(r.screen, Screen({"", "working" + Dots(5), "BUDGET.WK3 copied from C:\\DATA to C:\\DATA\\SUB", "", kReturning}));
    EXPECT_EQ(c.read("DATA/SUB/BUDGET.WK3"), "sheet");
    r = run("DUPL", {"C:\\DATA", "BUDGET", "BUDGET1", "WK3"});
    EXPECT_EQ(c.read("DATA/BUDGET1.WK3"), "sheet");
}

// --------------------------------------------------- a disk that fills up

struct FullDisk : Transfer {
    std::unique_ptr<SmallDisk> disk;
    void SetUp() override {
        disk.reset(new SmallDisk(c / "A", "64k"));
        if (!disk->mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
        extraDrives = ";A=" + (c / "A");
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

        RunResult r = run(word, {"C:\\DATA", "A:\\SAVE", "BUDGET", "WK3"});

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

        RunResult r = run(word, {"C:\\DATA", "A:\\SAVE", "BUDGET", "WK3"}, "\n");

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

TEST_F(FullDisk, ADuplicateWhoseCompanionDoesNotFitIsUndone) {
    c.file("A/DATA/BUDGET.WK3", PseudoRandomBytes(4096, 12));
    c.file("A/DATA/BUDGET.FM3", PseudoRandomBytes(30000, 13));
    auto before = snapshot("A/DATA");
    RunResult r = run("DUPL", {"A:\\DATA", "BUDGET", "PLAN", "WK3"}, "\n");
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
    RunResult r = run("C", {"C:\\DATA", "A:\\", "BUDGET", "WK3"}, "y");
    std::vector<std::string> lines = Question("BUDGET.WK3", "A:\\");
    for (const std::string& l : {std::string(""), "working" + Dots(sheet.size()), std::string("BUDGET.WK3 copied from C:\\DATA to A:\\"),
                                 std::string(""), std::string(kReturning)})
        lines.push_back(l);
    EXPECT_EQ(r.screen, Screen(lines));
    EXPECT_EQ(c.read("A/BUDGET.WK3"), sheet);
}

}  // namespace
