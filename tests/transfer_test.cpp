// COPY, MOVE and DUPL of a worksheet with its format file, run as whole
// commands over temporary drives: the screen, the files left, the
// completion file; the companion rule; the same-file refusal; and the
// faults that must lose nothing (a disk that fills, read-only and
// immutable files).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "disk_faults.h"
#include "harness.h"
#include "host.h"

namespace {


// The progress dots of a complete copy of n bytes: one per block read,
// the last, empty read included.
std::string Dots(size_t n) { return std::string((n + 2047) / 2048 + 1, '.'); }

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

// VARNHLP X word C:\RES operands..., drive C being the tree.
RunOn Command(const TempTree& c, const std::string& word, std::vector<std::string> operands) {
    operands.insert(operands.begin(), {"X", word, "C:\\RES"});
    return RunOn(c).words(operands);
}

// That command run with keys.
RunResult RunIn(const TempTree& c, const std::string& word, const std::vector<std::string>& operands,
                const std::string& keys = "") {
    return RunVarnhlp(Command(c, word, operands).keys(keys));
}

// A COPY or MOVE of C:\DATA\BUDGET.WK3 into C:\SAVE, or its DUPL as PLAN.
RunResult RunBudget(const TempTree& t, const std::string& word, const std::string& keys) {
    if (word == "DUPL") return RunIn(t, word, {"C:\\DATA", "BUDGET", "PLAN", "WK3"}, keys);
    return RunIn(t, word, {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}, keys);
}

struct Transfer : ::testing::Test {
    TempTree c;
    std::vector<std::pair<char, std::string>> otherDrives;  // beside drive C

    RunResult run(const std::string& word, const std::vector<std::string>& operands, const std::string& keys = "") {
        RunOn command = Command(c, word, operands);
        for (auto& d : otherDrives) command.drive(d.first, d.second);
        return RunVarnhlp(command.keys(keys));
    }
    std::map<std::string, FileState> snapshot(const std::string& rel) const { return Snapshot(c, rel); }
};

// ------------------------------------------------------------ COPY

TEST_F(Transfer, CopyCarriesTheWorksheetAndItsFormatFileWithTheirDates) {
    SKIP_WHERE_DOS_CANNOT(SetDates);
    const std::string sheet = PseudoRandomBytes(5000, 1), format = PseudoRandomBytes(100, 2);
    c.file("DATA/BUDGET.WK3", sheet);
    c.file("DATA/BUDGET.FM3", format);
    c.mtime("DATA/BUDGET.WK3", 1994, 6, 30, 17, 45, 10);
    c.mtime("DATA/BUDGET.FM3", 1993, 1, 2, 3, 4, 6);
    c.dir("SAVE");
    auto before = snapshot("DATA");

    RunResult r = run("C", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"});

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
            t.file(path, "format " + b.substr(0, 3),
                   kind == 'h'   ? FileAttr::Hidden
                   : kind == 's' ? FileAttr::System
                   : kind == 'r' ? FileAttr::ReadOnly
                                 : FileAttr());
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
        EXPECT_EQ(r.screen, VarnhlpScreen(lines));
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
            t.file("SAVE/BUDGET." + upper, "old sheet", FileAttr::ReadOnly);
            for (auto& ext : companions) {
                t.file("SAVE/BUDGET." + ext, "old " + ext, FileAttr::ReadOnly);
            }

            RunResult r = RunIn(t, word, {"C:\\DATA", "C:\\SAVE", "BUDGET", type}, "y");

            std::vector<std::string> lines = Question("BUDGET." + type, "C:\\SAVE");
            std::string done = std::string(word) == "M" ? " moved from " : " copied from ";
            for (const std::string& l : {std::string(""), "working" + Dots(9), "BUDGET." + type + done + "C:\\DATA to C:\\SAVE",
                                         std::string(""), std::string(kReturning)})
                lines.push_back(l);
            EXPECT_EQ(r.screen, VarnhlpScreen(lines));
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
    c.file("SAVE/BUDGET.FM3", "hidden format", FileAttr::Hidden);
    RunResult r = run("C", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"});
    EXPECT_EQ(r.screen, VarnhlpScreen({"", "working" + Dots(5), "BUDGET.WK3 copied from C:\\DATA to C:\\SAVE", "", kReturning}));
    EXPECT_EQ(c.read("SAVE/BUDGET.FM3"), "hidden format");
}

TEST_F(Transfer, ADestinationWorksheetThatCannotBeDeletedEndsTheRun) {
    SKIP_WHERE_DOS_CANNOT(HostFaults);
    c.file("DATA/BUDGET.WK3", "new");
    c.file("DATA/BUDGET.FM3", "new format");
    c.file("SAVE/BUDGET.WK3", "old");
    c.file("SAVE/BUDGET.FM3", "old format");
    Immutable stuck(c / "SAVE/BUDGET.WK3");
    if (!stuck.set()) GTEST_SKIP() << "the immutable flag is not available here";

    RunResult r = run("C", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}, "yZ");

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
    RunResult r = run("C", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK1"});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.screen, VarnhlpScreen({"", "working", "File error 5: access denied - program ended."}));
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
    RunResult r = run("M", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.screen, VarnhlpScreen({"", "working" + Dots(9000), Dots(2500), "File error 5: access denied - program ended."}));
    EXPECT_TRUE(r.pauses.empty());
    EXPECT_FALSE(c.exists("RES.OK"));
    EXPECT_EQ(c.read("SAVE/BUDGET.WK3"), sheet);
    EXPECT_EQ(c.read("SAVE/BUDGET.FM3"), format);
    EXPECT_EQ(c.read("DATA/BUDGET.WK3"), sheet);
    EXPECT_EQ(c.read("DATA/BUDGET.FM3"), format);
}

// ------------------------------------------------- Samba's read-only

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

// ------------------------------------------- a disk that fails outright

// A copy cut by a fatal file error (a read or write that fails outright, a
// close that fails) is deleted on the way out: the report and its exit
// code stay, the source is untouched, no completion file is written.
TEST_F(Transfer, ACopyCutByAFailingDiskLeavesNoPartialFile) {
    SKIP_WHERE_DOS_CANNOT(LinuxFaults);
    struct Fault {
        HostFault fault;
        const char* what;
        int exitCode;
        const char* report;
    } faults[] = {
        {HostFault::Write, "write", 29, "File error 29: write fault - program ended."},
        {HostFault::Read, "read", 30, "File error 30: read fault - program ended."},
        {HostFault::Close, "close", 29, "File error 29: write fault - program ended."},
    };
    struct Clear {
        ~Clear() { HostInjectFault(HostFault::None); }
    } clear;
    for (const Fault& f : faults) {
        for (const char* word : {"C", "M", "DUPL"}) {
            SCOPED_TRACE(std::string(f.what) + " " + word);
            TempTree t;
            const std::string sheet = PseudoRandomBytes(300000, 21), format = PseudoRandomBytes(5000, 22);
            t.file("DATA/BUDGET.WK3", sheet);
            t.file("DATA/BUDGET.FM3", format);
            t.file("SAVE/BUDGET.WK3", "old copy");
            bool dupl = std::string(word) == "DUPL";
            std::vector<std::string> operands = dupl ? std::vector<std::string>{"C:\\DATA", "BUDGET", "PLAN", "WK3"}
                                                     : std::vector<std::string>{"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"};
            HostInjectFault(f.fault, 100000);
            RunResult r = RunIn(t, word, operands, "y");
            HostInjectFault(HostFault::None);
            EXPECT_EQ(r.exitCode, f.exitCode);
            const std::string last = SplitLines(r.screen).back();  // the report follows the dots
            EXPECT_EQ(last.substr(last.size() - std::min(last.size(), strlen(f.report))), f.report) << r.screen;
            EXPECT_FALSE(t.exists("RES.OK"));
            EXPECT_EQ(t.read("DATA/BUDGET.WK3"), sheet);
            EXPECT_EQ(t.read("DATA/BUDGET.FM3"), format);
            if (dupl) {
                EXPECT_EQ(t.list("DATA"), (std::vector<std::string>{"BUDGET.FM3", "BUDGET.WK3"}));
            } else {
                EXPECT_EQ(t.list("SAVE"), std::vector<std::string>{}) << "the old copy was cleared, the new one cut";
            }
        }
    }
}

// ------------------------------------------------------------ DUPL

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
        RunResult r = run("DUPL", {"C:\\DATA", "BUDGET", name, "WK3"}, "Q");
        EXPECT_EQ(r.screen, VarnhlpScreen({""}) + "working\f" + Lines({"", "C:\\DATA could not be written to.  Press enter to exit."}));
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
    RunResult r = run("DUPL", {"C:\\DATA", "BUDGET", "PLAN", "WK3"}, "Q");
    EXPECT_EQ(r.screen, VarnhlpScreen({""}) + "working\f" + Lines({"", "C:\\DATA could not be written to.  Press enter to exit."}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.keysLeft, 0u);
    EXPECT_FALSE(r.inputEnded);
    EXPECT_TRUE(r.pauses.empty());
    EXPECT_FALSE(c.exists("RES.OK"));
    EXPECT_EQ(snapshot("DATA"), before);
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
        {"C", "C:\\DATA", "D:\\DATA", "BUDGET", "", nullptr},  // D is a second name of drive C's folder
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
        // On DOS this fixture (its read-only file) needs a FAT image, which
        // cannot be two drives; the test below has one folder as two
        // drives on DOS as well.
        const bool twoDrives = to.compare(0, 2, "D:") == 0;
        if (twoDrives && DosSkipsCase(DosLimit::SharedFolder)) continue;
        TempTree t;
        const std::string dir = from == "C:\\" ? "" : "DATA";
        const std::string at = dir.empty() ? "" : dir + "/";
        t.file(at + name + ".WK3", PseudoRandomBytes(5000, 7));
        t.file(at + name + ".FM3", "wysiwyg");
        t.file(at + name + ".FMT", "older");
        t.file(at + name + ".ALL", "allways", FileAttr::ReadOnly);
        t.dir("DATA/SUB");
        auto before = Snapshot(t, dir);

        const bool dupl = word == "DUPL";
        RunOn command = dupl ? Command(t, word, {from, name, to, "WK3"}).keys("\n")
                             : Command(t, word, {from, to, name, "WK3"}).keys("y\n");
        command.in(k.cwd);
        if (twoDrives) command.drive('D', t.path());
        RunResult r = RunVarnhlp(command);

        const std::string message =
            k.message ? k.message
                      : name + ".WK3 not " + (word[0] == 'M' ? "moved" : "copied") + ": " + from + " and " + to +
                            " are the same directory.";
        std::vector<std::string> lines;
        if (!dupl) lines = Question(name + ".WK3", to);
        for (const std::string& l : {std::string(""), message, std::string(""), std::string("Press enter to exit.")})
            lines.push_back(l);
        EXPECT_EQ(r.screen, VarnhlpScreen(lines));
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
    EXPECT_EQ(r.screen, VarnhlpScreen({"Disk c:\\data could not be accessed.", "Press enter to chk disk again or type \"E\" to EXIT.",
                                "E"}));
    EXPECT_EQ(snapshot("DATA"), before);
}

// Other directories than the source's are copied into as usual, also
// when they are spelled much like it.
TEST_F(Transfer, ANearbyDirectoryIsNotTheSameOne) {
    c.file("DATA/BUDGET.WK3", "sheet");
    c.dir("DATA/SUB");
    RunResult r = run("C", {"C:\\DATA", "C:\\DATA\\SUB", "BUDGET", "WK3"});
    EXPECT_EQ(r.screen, VarnhlpScreen({"", "working" + Dots(5), "BUDGET.WK3 copied from C:\\DATA to C:\\DATA\\SUB", "", kReturning}));
    EXPECT_EQ(c.read("DATA/SUB/BUDGET.WK3"), "sheet");
    r = run("DUPL", {"C:\\DATA", "BUDGET", "BUDGET1", "WK3"});
    EXPECT_EQ(c.read("DATA/BUDGET1.WK3"), "sheet");
}

// One directory reached through two drives (one folder as drives C and D,
// or D's folder a directory of C): DOS names it differently on each, but
// it is the same directory, and the copy would delete the worksheet
// before reading it. Nothing is cleared or copied.
TEST_F(Transfer, ADirectoryReachedThroughAnotherDriveIsTheSameDirectory) {
    struct Case {
        const char* word;
        const char* from;
        const char* to;
        const char* folderOfD;  // below the tree: "" is C's own folder
        const char* dir;        // where the worksheet is, below the tree
    };
    const Case cases[] = {
        {"COPY", "C:\\DATA", "D:\\DATA", "", "DATA"},
        {"MOVE", "C:\\DATA", "D:\\DATA", "", "DATA"},
        {"C", "D:\\DATA", "C:\\DATA", "", "DATA"},
        {"C", "C:\\", "D:\\", "", ""},
        {"C", "C:\\DATA", "D:\\", "DATA", "DATA"},
        {"M", "D:\\", "C:\\DATA", "DATA", "DATA"},
    };
    for (const Case& k : cases) {
        const std::string word = k.word, from = k.from, to = k.to;
        SCOPED_TRACE(word + " " + from + " " + to);
        TempTree t;
        const std::string at = *k.dir ? std::string(k.dir) + "/" : "";
        t.file(at + "BUDGET.WK3", PseudoRandomBytes(5000, 7));
        t.file(at + "BUDGET.FM3", "wysiwyg");
        t.dir("SUB");
        auto before = Snapshot(t, k.dir);
        const std::string d = *k.folderOfD ? t / k.folderOfD : t.path();
        RunResult r = RunVarnhlp(Command(t, word, {from, to, "BUDGET", "WK3"}).keys("y\n").drive('D', d));
        std::vector<std::string> lines = Question("BUDGET.WK3", to);
        for (const std::string& l : {std::string(""),
                                     "BUDGET.WK3 not " + std::string(word[0] == 'M' ? "moved" : "copied") + ": " +
                                         from + " and " + to + " are the same directory.",
                                     std::string(""), std::string("Press enter to exit.")})
            lines.push_back(l);
        EXPECT_EQ(r.screen, VarnhlpScreen(lines));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.keysLeft, 0u);
        EXPECT_EQ(Snapshot(t, k.dir), before);
        EXPECT_EQ(t.list(k.dir).size(), *k.dir ? 2u : 3u);  // the test of one place left nothing behind
        EXPECT_FALSE(t.exists("RES.OK"));
    }
}

// Two drives that each hold a directory and a worksheet of the same names
// are two places: the copy replaces the other drive's worksheet, and the
// test that tells one place from two leaves nothing behind on either.
TEST_F(Transfer, TheSameNamesOnTwoDrivesAreTwoFiles) {
    TempTree d;
    c.file("DATA/BUDGET.WK3", "the new sheet");
    d.file("DATA/BUDGET.WK3", "the old sheet");
    otherDrives = {{'D', d.path()}};
    RunResult r = run("COPY", {"C:\\DATA", "D:\\DATA", "BUDGET", "WK3"}, "y");
    std::vector<std::string> lines = Question("BUDGET.WK3", "D:\\DATA");
    for (const std::string& l : {std::string(""), "working" + Dots(13), std::string("BUDGET.WK3 copied from C:\\DATA to D:\\DATA"),
                                 std::string(""), std::string(kReturning)})
        lines.push_back(l);
    EXPECT_EQ(r.screen, VarnhlpScreen(lines));
    EXPECT_EQ(d.read("DATA/BUDGET.WK3"), "the new sheet");
    EXPECT_EQ(c.list("DATA"), std::vector<std::string>{"BUDGET.WK3"});
    EXPECT_EQ(d.list("DATA"), std::vector<std::string>{"BUDGET.WK3"});
}

// ------------------------------------------------ hard links (second names)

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
    RunResult r = run("MOVE", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"});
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
    RunResult r = run("D", {"C:\\DATA", "C:\\SAVE", "WK3", "X"}, "1\n\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.keysLeft, 0u);
    EXPECT_EQ(LastScreen(r.screen).substr(LastScreen(r.screen).rfind("1\n")),
              Lines({"1", "", "", "BUDGET.WK3 not copied: C:\\DATA\\BUDGET.FM3 and C:\\SAVE\\BUDGET.FM3 are the same file.",
                     "", "Press enter to exit."}));
    EXPECT_FALSE(c.exists("RES.OK"));
    EXPECT_EQ(snapshot("DATA"), data);
    EXPECT_EQ(c.list("SAVE"), std::vector<std::string>{"BUDGET.FM3"});
}

// ------------------------------------------- a worksheet of a companion type

// A worksheet whose own extension is a companion's (FMT, ALL) is no
// companion of itself: it is copied once and, for a move, deleted once.
TEST_F(Transfer, AWorksheetOfACompanionTypeTravelsOnce) {
    struct Case {
        const char* word;
        const char* type;
        const char* beside;  // a real companion beside it, or ""
    };
    const Case cases[] = {
        {"COPY", "FMT", ""}, {"MOVE", "FMT", ""}, {"COPY", "ALL", ""}, {"MOVE", "ALL", ""},
        {"MOVE", "fmt", ""}, {"MOVE", "FMT", "ALL"}, {"COPY", "ALL", "FMT"},
    };
    for (const Case& k : cases) {
        const std::string word = k.word, type = k.type, beside = k.beside;
        SCOPED_TRACE(word + " " + type + " " + beside);
        TempTree t;
        std::string upper = type;
        for (auto& ch : upper) ch = (char)toupper((unsigned char)ch);
        const std::string sheet = PseudoRandomBytes(4500, 26);
        t.file("DATA/BUDGET." + upper, sheet);
        if (!beside.empty()) t.file("DATA/BUDGET." + beside, "companion");
        t.dir("SAVE");

        RunResult r = RunIn(t, word, {"C:\\DATA", "C:\\SAVE", "BUDGET", type});

        std::vector<std::string> lines = {"", "working" + Dots(4500)};
        if (!beside.empty()) lines.push_back(Dots(9));
        for (const std::string& l : {"BUDGET." + type + (word == "MOVE" ? " moved from " : " copied from ") +
                                         "C:\\DATA to C:\\SAVE",
                                     std::string(""), std::string(kReturning)})
            lines.push_back(l);
        EXPECT_EQ(r.screen, VarnhlpScreen(lines));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(t.read("RES.OK"), word + " procedure completed successfully\r\n");
        std::vector<std::string> copies = {"BUDGET." + upper};
        if (!beside.empty()) copies.push_back("BUDGET." + beside);
        std::sort(copies.begin(), copies.end());
        EXPECT_EQ(t.list("SAVE"), copies);
        EXPECT_EQ(t.read("SAVE/BUDGET." + upper), sheet);
        EXPECT_EQ(t.list("DATA").empty(), word == "MOVE");
    }
}

// --------------------------------------- a companion that cannot be written

// The worksheet is copied but its companion cannot even be created (a
// directory, a hidden read-only file or a dangling link of its name is in
// the way, and none is cleared): the worksheet copy goes again before the
// run ends, the screen as for any destination that cannot be written.
TEST_F(Transfer, ACompanionThatCannotBeCreatedTakesTheWorksheetCopyWithIt) {
    struct Case {
        const char* word;
        const char* blocker;  // below the destination directory
        char kind;            // 'd' a directory, 'h' a hidden read-only file, 'l' a dangling link
    };
    const Case cases[] = {
        {"COPY", "SAVE/BUDGET.FM3", 'd'}, {"MOVE", "SAVE/BUDGET.FM3", 'd'}, {"COPY", "SAVE/BUDGET.FM3", 'h'},
        {"MOVE", "SAVE/BUDGET.FM3", 'l'}, {"DUPL", "DATA/PLAN.FM3", 'd'},
    };
    for (const Case& k : cases) {
        const std::string word = k.word;
        SCOPED_TRACE(word + " " + k.blocker + " " + k.kind);
        if (k.kind != 'd' && DosSkipsCase(k.kind == 'h' ? DosLimit::ReadOnlyRefusal : DosLimit::HostNames)) continue;
        TempTree t;
        t.file("DATA/BUDGET.WK3", PseudoRandomBytes(6000, 27));
        t.file("DATA/BUDGET.FM3", PseudoRandomBytes(700, 28));
        t.dir("SAVE");
        if (k.kind == 'd') {
            t.dir(k.blocker);
        } else if (k.kind == 'h') {
            t.file(k.blocker, "in the way", FileAttr::Hidden | FileAttr::ReadOnly);
        } else {
            ASSERT_EQ(symlink((t / "NOWHERE").c_str(), (t / k.blocker).c_str()), 0);
        }
        auto data = Snapshot(t, "DATA");

        const bool dupl = word == "DUPL";
        RunResult r = RunBudget(t, word, "\n");

        const std::string dest = dupl ? "C:\\DATA" : "C:\\SAVE";
        EXPECT_EQ(r.screen, VarnhlpScreen({"", "working" + Dots(6000)}) + "\f" +
                                Lines({"", dest + " could not be written to.  Press enter to exit."}));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.keysLeft, 0u);
        EXPECT_FALSE(t.exists("RES.OK"));
        EXPECT_EQ(Snapshot(t, "DATA"), data);
        if (!dupl) {
            EXPECT_EQ(t.list("SAVE"), std::vector<std::string>{"BUDGET.FM3"});
        }
        if (k.kind == 'h') {
            EXPECT_EQ(t.read(k.blocker), "in the way");
            t.readOnly(k.blocker, false);
        }
        if (k.kind == 'l') {
            EXPECT_FALSE(t.exists("NOWHERE"));
        }
    }
}

// --------------------------------------------- a copy cut by a fatal error

// Puts an epoll descriptor in the place of the program's descriptor for a
// host file, or for the copy being written to that name (a file without a
// name yet in its directory): every read or write through it then fails
// outright (EINVAL), as a failing disk would. False when no descriptor is
// open on the file.
bool BreakDescriptorOf(const std::string& hostPath) {
    bool found = false;
    const std::string unnamed = hostPath.substr(0, hostPath.rfind('/') + 1) + "#";
    for (int fd = 3; fd < 1024; ++fd) {
        char link[64], target[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        ssize_t n = readlink(link, target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        const std::string t = target;
        bool copy = t.compare(0, unnamed.size(), unnamed) == 0 && t.find(" (deleted)") != std::string::npos;
        if (hostPath != t && !copy) continue;
        int broken = epoll_create1(EPOLL_CLOEXEC);
        if (broken < 0 || dup2(broken, fd) < 0) return false;
        close(broken);
        found = true;
    }
    return found;
}

// A copy whose source read (fatal 30) or destination write (29) is made
// to fail in the middle.
struct FaultCase {
    const char* word;
    bool breakSource;  // else the destination
    int code;
};

// The screen ends with the fatal report of that fault.
void ExpectEndsWithFaultReport(const RunResult& r, int code) {
    const std::string report = code == 30 ? "File error 30: read fault - program ended.\n"
                                          : "File error 29: write fault - program ended.\n";
    ASSERT_GT(r.screen.size(), report.size());
    EXPECT_EQ(r.screen.substr(r.screen.size() - report.size()), report);
}

// A read or write that fails in the middle of a copy ends the run with the
// fatal report and its number; the cut copy does not stay behind under the
// worksheet's name, the source is whole, and no completion file is written.
TEST_F(Transfer, AFatalErrorInTheMiddleOfACopyLeavesNoCutCopy) {
    SKIP_WHERE_DOS_CANNOT(LinuxFaults);
    const FaultCase cases[] = {
        {"COPY", true, 30}, {"COPY", false, 29}, {"MOVE", true, 30}, {"MOVE", false, 29}, {"D", true, 30}, {"D", false, 29},
    };
    for (const FaultCase& k : cases) {
        const std::string word = k.word;
        SCOPED_TRACE(word + (k.breakSource ? " read" : " write"));
        TempTree t;
        t.file("DATA/BUDGET.WK3", PseudoRandomBytes(300 * 1024, 29));
        t.file("DATA/BUDGET.FM3", PseudoRandomBytes(900, 30));
        t.file("SAVE/BUDGET.WK3", "the old copy");
        auto data = Snapshot(t, "DATA");

        RunOn run = word == "D" ? Command(t, "D", {"C:\\DATA", "C:\\SAVE", "WK3", "X"}).keys("1\ny")
                                : Command(t, word, {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}).keys("y");
        const std::string victim = t / (k.breakSource ? "DATA/BUDGET.WK3" : "SAVE/BUDGET.WK3");
        int dots = 0;
        bool broken = false;
        run.afterChar([&](char ch) {
            if (ch == '.' && ++dots == 2) broken = BreakDescriptorOf(victim);
        });
        RunResult r = RunVarnhlp(run);

        ASSERT_TRUE(broken);
        EXPECT_EQ(r.exitCode, k.code);
        ExpectEndsWithFaultReport(r, k.code);
        EXPECT_TRUE(r.pauses.empty());
        EXPECT_FALSE(t.exists("RES.OK"));
        EXPECT_TRUE(t.list("SAVE").empty()) << "the old copy was cleared; no cut one takes its place";
        EXPECT_EQ(Snapshot(t, "DATA"), data);
    }
}

// The same while the format file is copied: the complete worksheet copy
// made before it goes too, so the destination never holds a worksheet
// without its format file (the old pair a COPY or MOVE cleared stays
// gone); the sources are whole and no completion file is written.
TEST_F(Transfer, AFatalErrorWhileTheFormatFileIsCopiedTakesTheWorksheetCopyWithIt) {
    SKIP_WHERE_DOS_CANNOT(LinuxFaults);
    const FaultCase cases[] = {
        {"COPY", true, 30}, {"COPY", false, 29}, {"MOVE", true, 30}, {"MOVE", false, 29},
        {"DUPL", true, 30}, {"DUPL", false, 29}, {"D", true, 30},    {"D", false, 29},
    };
    for (const FaultCase& k : cases) {
        const std::string word = k.word;
        SCOPED_TRACE(word + (k.breakSource ? " read" : " write"));
        TempTree t;
        t.file("DATA/BUDGET.WK3", PseudoRandomBytes(5000, 42));
        t.file("DATA/BUDGET.FM3", PseudoRandomBytes(300 * 1024, 43));
        t.file("SAVE/BUDGET.WK3", "the old copy");
        t.file("SAVE/BUDGET.FM3", "the old format file");
        const auto data = Snapshot(t, "DATA");

        const bool dupl = word == "DUPL";
        RunOn run = word == "D" ? Command(t, "D", {"C:\\DATA", "C:\\SAVE", "WK3", "X"}).keys("1\ny")
                    : dupl      ? Command(t, "DUPL", {"C:\\DATA", "BUDGET", "PLAN", "WK3"})
                                : Command(t, word, {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}).keys("y");
        const std::string victim = t / (k.breakSource ? "DATA/BUDGET.FM3" : dupl ? "DATA/PLAN.FM3" : "SAVE/BUDGET.FM3");
        // The worksheet takes Dots(5000) dots; two more are the format file's.
        const int strike = (int)Dots(5000).size() + 2;
        int dots = 0;
        bool broken = false, sheetCopied = false;
        run.afterChar([&](char ch) {
            if (ch != '.' || ++dots != strike) return;
            sheetCopied = t.read(dupl ? "DATA/PLAN.WK3" : "SAVE/BUDGET.WK3") == data.at("BUDGET.WK3").content;
            broken = BreakDescriptorOf(victim);
        });
        RunResult r = RunVarnhlp(run);

        ASSERT_TRUE(broken);
        EXPECT_TRUE(sheetCopied) << "the worksheet copy was complete when the format file's copy failed";
        EXPECT_EQ(r.exitCode, k.code);
        ExpectEndsWithFaultReport(r, k.code);
        EXPECT_FALSE(t.exists("RES.OK"));
        EXPECT_EQ(Snapshot(t, "DATA"), data);
        if (!dupl) {
            EXPECT_TRUE(t.list("SAVE").empty()) << "no worksheet without its format file";
        }
    }
}

// A clean-up that itself fails is not silent: when the worksheet copy
// that must go with a cut format file cannot be deleted (its directory
// has been made immutable meanwhile), a line of its own names it as left
// incomplete before the fatal report.
TEST_F(Transfer, ACleanUpThatFailsNamesTheFileItLeft) {
    SKIP_WHERE_DOS_CANNOT(LinuxFaults);
    TempTree t;
    t.file("DATA/BUDGET.WK3", PseudoRandomBytes(5000, 44));
    t.file("DATA/BUDGET.FM3", PseudoRandomBytes(300 * 1024, 45));
    t.dir("SAVE");
    RunOn run = Command(t, "C", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"});
    const int strike = (int)Dots(5000).size() + 2;
    int dots = 0;
    bool broken = false;
    std::unique_ptr<Immutable> locked;
    run.afterChar([&](char ch) {
        if (ch != '.' || ++dots != strike) return;
        broken = BreakDescriptorOf(t / "SAVE/BUDGET.FM3");
        locked.reset(new Immutable(t / "SAVE"));
    });
    RunResult r = RunVarnhlp(run);
    ASSERT_TRUE(broken);
    if (!locked->set()) GTEST_SKIP() << "the immutable flag is not available here";
    locked.reset();
    EXPECT_EQ(r.exitCode, 29);
    const std::string end = "\n" + Lines({"C:\\SAVE\\BUDGET.WK3 was left incomplete.",
                                          "File error 29: write fault - program ended."});
    EXPECT_EQ(r.screen.substr(r.screen.size() - std::min(r.screen.size(), end.size())), end) << r.screen;
    EXPECT_EQ(t.list("SAVE"), std::vector<std::string>{"BUDGET.WK3"}) << "the one file named stays";
    EXPECT_FALSE(t.exists("RES.OK"));
}

// Where the file system has no unnamed files, a copy is written under the
// dot name .varnel-copy, which DOS never shows, and renamed when whole:
// never under its real name while cut; a fatal error in the middle takes
// it away; one that a power cut left is taken over by the next copy.
TEST_F(Transfer, WithoutUnnamedFilesACopyIsWrittenUnderADotNameAndRenamedWhenWhole) {
    SKIP_WHERE_DOS_CANNOT(LinuxFaults);
    struct Restore {
        ~Restore() {
            HostNamedCopiesOnly(false);
            HostInjectFault(HostFault::None);
        }
    } restore;
    HostNamedCopiesOnly(true);
    const std::string sheet = PseudoRandomBytes(300 * 1024, 46), format = PseudoRandomBytes(3000, 47);
    for (bool fault : {false, true}) {
        SCOPED_TRACE(fault ? "a write fault in the middle" : "whole");
        TempTree t;
        t.file("DATA/BUDGET.WK3", sheet);
        t.file("DATA/BUDGET.FM3", format);
        t.file("SAVE/.varnel-copy", "what a power cut left");
        int dots = 0;
        std::vector<std::string> midway;
        RunOn run = Command(t, "C", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}).afterChar([&](char ch) {
            if (ch == '.' && ++dots == 20) midway = t.list("SAVE");
        });
        if (fault) HostInjectFault(HostFault::Write, 100000);
        RunResult r = RunVarnhlp(run);
        HostInjectFault(HostFault::None);
        EXPECT_EQ(midway, std::vector<std::string>{".varnel-copy"}) << "the cut copy under the dot name only";
        if (fault) {
            EXPECT_EQ(r.exitCode, 29);
            EXPECT_TRUE(t.list("SAVE").empty());
            EXPECT_FALSE(t.exists("RES.OK"));
        } else {
            EXPECT_EQ(r.exitCode, 0) << r.screen;
            EXPECT_EQ(t.list("SAVE"), (std::vector<std::string>{"BUDGET.FM3", "BUDGET.WK3"}));
            EXPECT_TRUE(t.read("SAVE/BUDGET.WK3") == sheet);
            EXPECT_EQ(t.read("SAVE/BUDGET.FM3"), format);
            EXPECT_TRUE(t.exists("RES.OK"));
        }
    }
}

// --------------------------------------------------- a disk that fills up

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

// Nor does the worksheet copy outlast a run that ends while that key is
// awaited (here the keys run out): it has gone before the question.
TEST_F(FullDisk, ARunEndedAtTheKeyAfterACompanionThatDidNotFitLeavesNoWorksheetCopy) {
    c.file("DATA/BUDGET.WK3", PseudoRandomBytes(16 * 1024, 10));
    c.file("DATA/BUDGET.FM3", PseudoRandomBytes(80 * 1024, 11));
    c.dir("A/SAVE");
    auto before = snapshot("DATA");

    RunResult r = run("COPY", {"C:\\DATA", "A:\\SAVE", "BUDGET", "WK3"}, "");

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
    EXPECT_EQ(r.screen, VarnhlpScreen(lines));
    EXPECT_EQ(c.read("A/BUDGET.WK3"), sheet);
}

}  // namespace
