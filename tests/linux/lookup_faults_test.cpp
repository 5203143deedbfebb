// A look that fails is never an absence: a status look at an entry, a
// directory listing cut partway, or a date-set that fails, each injected
// into the Linux layer's call, ends the run with the fatal report of its
// error, and nothing is left that passes for a whole result (no
// completion file, no worksheet without its format file, no user file
// replaced). One table of (call, fault) -> outcome per command.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"
#include "host.h"
#include "transfer_test.h"

namespace {

using namespace transfer_test;

// One injected fault: a status look at the entry whose host path ends in
// looksAt (after that many looks at it succeed), or a fault of the layer.
struct Fault {
    const char* what;
    std::string looksAt;   // empty: fault below
    int error;             // errno of the look
    int looksBefore;       // looks that succeed first
    HostFault fault;
    int64_t after;
};

// Sets the fault for its scope; every fault is gone afterwards, also when
// the test fails.
struct Injected {
    explicit Injected(const Fault& f) {
        if (!f.looksAt.empty()) HostFailLooksAt(f.looksAt, f.error, f.looksBefore);
        else HostInjectFault(f.fault, f.after);
    }
    ~Injected() {
        HostFailLooksAt("", 0);
        HostInjectFault(HostFault::None);
    }
};

Fault Look(const char* what, const std::string& at, int error, int before = 0) {
    return Fault{what, at, error, before, HostFault::None, 0};
}
Fault Layer(const char* what, HostFault fault, int64_t after = 0) { return Fault{what, "", 0, 0, fault, after}; }

std::string Report(int code) {
    switch (code) {
    case 5: return "File error 5: access denied - program ended.";
    case 19: return "File error 19: disk is write-protected - program ended.";
    case 29: return "File error 29: write fault - program ended.";
    case 30: return "File error 30: read fault - program ended.";
    default: return "File error " + std::to_string(code);
    }
}

// The run ended with the fatal report of code, on a line of its own.
void ExpectFatal(const RunResult& r, int code) {
    EXPECT_EQ(r.exitCode, code) << r.screen;
    const std::vector<std::string> lines = SplitLines(r.screen);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), Report(code)) << r.screen;
}

// A worksheet in dir stands only beside its format file: a new copy of it
// beside the new format file, whole.
void ExpectNoSheetWithoutFormat(const TempTree& t, const std::string& dir, const std::string& base,
                                const std::string& sheet, const std::string& format) {
    const std::string ws = dir + "/" + base + ".WK3", fm = dir + "/" + base + ".FM3";
    if (!t.exists(ws)) return;
    ASSERT_TRUE(t.exists(fm)) << "a worksheet without its format file in " << dir;
    if (t.read(ws) == sheet) {
        EXPECT_TRUE(t.read(fm) == format) << "the new worksheet beside an old format file";
    }
}

// COPY, MOVE and DUPL: the source test, the companion rule, the
// destination's tests and the replace question, the clearing, the copy's
// date-set.
TEST(LookupFaults, CopyMoveAndDuplicate) {
    SKIP_WHERE_DOS_CANNOT(LinuxFaults);
    struct Case {
        Fault fault;
        int code;
    };
    const Case cases[] = {
        {Look("the source worksheet", "DATA/BUDGET.WK3", EIO), 30},
        {Look("the format file, read fault", "DATA/BUDGET.FM3", EIO), 30},
        {Look("the format file, access refused", "DATA/BUDGET.FM3", EACCES), 5},
        {Look("the format file, write-protected", "DATA/BUDGET.FM3", EROFS), 19},
        {Look("the format file, interrupted", "DATA/BUDGET.FM3", EINTR), 30},
        {Look("the format file, no space", "DATA/BUDGET.FM3", ENOSPC), 30},
        {Look("the destination directory", "/SAVE", EIO), 30},
        {Look("the destination's worksheet", "SAVE/BUDGET.WK3", EIO), 30},
        {Look("the destination's format file", "SAVE/BUDGET.FM3", EIO), 30},
        {Look("the duplicate's name", "DATA/PLAN.WK3", EIO), 30},
        {Layer("the date-set", HostFault::SetTime), 29},
    };
    const std::string sheet = PseudoRandomBytes(9000, 61), format = PseudoRandomBytes(3000, 62);
    for (const Case& k : cases) {
        for (const char* word : {"COPY", "MOVE", "DUPL"}) {
            SCOPED_TRACE(std::string(word) + ": " + k.fault.what);
            TempTree t;
            t.file("DATA/BUDGET.WK3", sheet);
            t.file("DATA/BUDGET.FM3", format);
            t.file("SAVE/BUDGET.WK3", "the old copy");
            t.file("SAVE/BUDGET.FM3", "the old format file");
            const auto data = Snapshot(t, "DATA");
            RunResult r;
            {
                Injected fault(k.fault);
                r = RunBudget(t, word, "y");
            }
            const bool dupl = std::string(word) == "DUPL";
            // A look the command never makes (the duplicate's name in a
            // COPY, the destination directory in a DUPL) leaves it whole.
            const std::string& at = k.fault.looksAt;
            const bool notMade = (dupl && at.find("SAVE") != std::string::npos) ||
                                 (!dupl && at == "DATA/PLAN.WK3");
            if (notMade) {
                EXPECT_EQ(r.exitCode, 0) << r.screen;
                EXPECT_TRUE(t.exists("RES.OK"));
                continue;
            }
            ExpectFatal(r, k.code);
            EXPECT_FALSE(t.exists("RES.OK"));
            EXPECT_EQ(Snapshot(t, "DATA").count("BUDGET.WK3"), 1u) << "the source stays";
            EXPECT_TRUE(t.read("DATA/BUDGET.WK3") == sheet && t.read("DATA/BUDGET.FM3") == format);
            if (dupl) {
                EXPECT_FALSE(t.exists("DATA/PLAN.WK3"));
                EXPECT_FALSE(t.exists("DATA/PLAN.FM3"));
            } else {
                ExpectNoSheetWithoutFormat(t, "SAVE", "BUDGET", sheet, format);
            }
        }
    }
}

// RENAME: the worksheet, and each of its format files, under the old and
// the new name. A failing look ends the run before anything is renamed.
TEST(LookupFaults, Rename) {
    SKIP_WHERE_DOS_CANNOT(LinuxFaults);
    const Fault faults[] = {
        Look("the worksheet", "DATA/LEDGER.WKS", EIO),
        Look("the format file", "DATA/LEDGER.FMT", EIO),
        Look("the format file, access refused", "DATA/LEDGER.FMT", EACCES),
        Look("the Allways file", "DATA/LEDGER.ALL", EIO),
        Look("the format file's new name", "DATA/BOOKS.FMT", EIO),
        Look("the format file, at its rename", "DATA/LEDGER.FMT", EIO, 2),
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        TempTree t;
        t.file("DATA/LEDGER.WKS", "sheet");
        t.file("DATA/LEDGER.FMT", "format");
        t.file("DATA/LEDGER.ALL", "allways");
        RunResult r;
        {
            Injected fault(f);
            r = RunIn(t, "RENAME", {"C:\\DATA", "LEDGER", "BOOKS", "WKS"});
        }
        ExpectFatal(r, f.error == EACCES ? 5 : 30);
        EXPECT_FALSE(t.exists("RES.OK"));
        if (f.looksBefore == 0) {
            EXPECT_EQ(t.list("DATA"), (std::vector<std::string>{"LEDGER.ALL", "LEDGER.FMT", "LEDGER.WKS"}))
                << "nothing renamed";
        }
    }
}

// FINDFILES: the stale completion file, the start directory's files and
// subdirectories, a listing cut partway. No completion file; the list
// file keeps the lines written up to the failure.
TEST(LookupFaults, FindFiles) {
    SKIP_WHERE_DOS_CANNOT(LinuxFaults);
    struct Case {
        Fault fault;
        int code;
        const char* listed;  // the last directory line in the list file; "" for no list file
    };
    const Case cases[] = {
        {Look("the stale completion file", "/RES.OK", EIO), 30, ""},
        {Look("a file of the start directory", "TOP/A.WK3", EIO), 30, "C:\\TOP"},
        {Look("a subdirectory's status", "TOP/SUB", EIO), 30, "C:\\TOP"},
        {Look("a subdirectory's status, access refused", "TOP/SUB", EACCES), 5, "C:\\TOP"},
        {Look("a file deep down", "SUB/DEEP/C.WK3", EIO), 30, "C:\\TOP\\SUB\\DEEP"},
        {Layer("the first listing, partway", HostFault::Listing, 0), 30, "C:\\TOP"},
        {Layer("a later listing, partway", HostFault::Listing, 2), 30, "C:\\TOP\\SUB"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fault.what);
        TempTree t;
        t.file("TOP/A.WK3");
        t.file("TOP/SUB/B.WK3");
        t.file("TOP/SUB/DEEP/C.WK3");
        t.file("TOP/OTHER/D.WK3");
        t.file("RES.OK", "an earlier run's");
        RunResult r;
        {
            Injected fault(k.fault);
            r = RunVarnhlp(RunOn(t).words({"X", "F", "C:\\RES", "C:\\TOP", "WK3", "1"}));
        }
        ExpectFatal(r, k.code);
        EXPECT_EQ(r.screen.find("File search complete"), std::string::npos);
        if (!*k.listed) {
            EXPECT_EQ(t.read("RES.OK"), "an earlier run's") << "ended before anything was touched";
            EXPECT_FALSE(t.exists("RES.LST"));
            continue;
        }
        EXPECT_FALSE(t.exists("RES.OK"));
        const std::string list = t.read("RES.LST");
        const std::string last = std::string(k.listed) + std::string(68 - strlen(k.listed), ' ') + "0\r\n";
        ASSERT_GE(list.size(), last.size()) << list;
        EXPECT_NE(list.find(last), std::string::npos) << "listed as far as the walk got:\n" << list;
    }
}

// DELDIR and COPYDIR: their listings, and the deletion's own.
TEST(LookupFaults, DeleteAndCopyDirectory) {
    SKIP_WHERE_DOS_CANNOT(LinuxFaults);
    struct Case {
        const char* command;
        Fault fault;
        int code;
    };
    const std::vector<std::string> deldir = {"X", "DELDIR", "C:\\RES", "C:\\DATA\\OLD"};
    const Case cases[] = {
        {"DELDIR", Look("a file listed", "OLD/B.WK3", EIO), 30},
        {"DELDIR", Look("a file listed, access refused", "OLD/B.WK3", EACCES), 5},
        {"DELDIR", Layer("the listing, partway", HostFault::Listing, 0), 30},
        {"DELDIR", Look("a file at its deletion", "OLD/B.WK3", EIO, 1), 30},
        {"COPYDIR", Look("a source file", "DATA/B.WK3", EIO), 30},
        {"COPYDIR", Layer("the source listing, partway", HostFault::Listing, 0), 30},
        {"COPYDIR", Look("the copy's earlier file", "OLD/A.WK3", EIO), 30},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.command) + ": " + k.fault.what);
        TempTree t;
        t.file("DATA/A.WK3", "a");
        t.file("DATA/B.WK3", "b");
        t.file("DATA/OLD/A.WK3", "old a");
        t.file("DATA/OLD/B.WK3", "old b");
        RunResult r;
        {
            Injected fault(k.fault);
            if (std::string(k.command) == "DELDIR") r = RunVarnhlp(RunOn(t).words(deldir).keys("Y"));
            else r = RunVarnhlp(RunOn(t).words({"X", "D", "C:\\RES", "C:\\DATA", "C:\\DATA\\OLD", "WK3", "X"}).keys("1\nY\n"));
        }
        ExpectFatal(r, k.code);
        EXPECT_FALSE(t.exists("RES.OK"));
        EXPECT_TRUE(t.exists("DATA/OLD")) << "the directory stays";
        EXPECT_EQ(t.read("DATA/A.WK3"), "a");
        EXPECT_EQ(t.read("DATA/B.WK3"), "b");
    }
}

// The installer: the shipped files, the 1-2-3 directory's worksheet and
// format file, the user's own autoload worksheet, the support program's
// earlier release. The user's AUTO123.WK3 is never copied over.
TEST(LookupFaults, Installer) {
    SKIP_WHERE_DOS_CANNOT(LinuxFaults);
    TempTree c, a;
    const Fault faults[] = {
        Look("a shipped file", a.path() + "/VARNHLP.EXE", EIO),
        Look("the earlier worksheet", "123/VARNELWK.WK3", EIO),
        Look("the user's autoload worksheet", "123/AUTO123.WK3", EIO),
        Look("the user's autoload worksheet, access refused", "123/AUTO123.WK3", EACCES),
        Look("the earlier support program", "DOS/VARNHLP.EXE", EIO),
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        for (const std::string& name : c.list()) {
            std::string rm = "rm -rf '" + (c / name) + "'";
            ASSERT_EQ(system(rm.c_str()), 0);
        }
        a.file("VARNELWK.WK3", "new sheet");
        a.file("VARNELWK.FM3", "new format");
        a.file("AUTO123.WK3", "shipped autoload");
        a.file("VARNHLP.EXE", "new program");
        c.file("123/AUTO123.WK3", "the user's own");
        c.file("DOS/VARNHLP.EXE", "an earlier release");
        RunResult r;
        {
            Injected fault(f);
            r = RunVarninst(RunOn(c).drives("A=" + a.path() + ";C=" + c.path()).keys("y\na\nC:\\123\n\nC:\\DOS\n\n"));
        }
        ExpectFatal(r, f.error == EACCES ? 5 : 30);
        EXPECT_EQ(c.read("123/AUTO123.WK3"), "the user's own");
        EXPECT_EQ(c.read("DOS/VARNHLP.EXE"), "an earlier release");
        if (c.exists("123/VARNELWK.WK3")) {
            EXPECT_EQ(c.read("123/VARNELWK.FM3"), "new format");
        }
    }
}

// A SIGKILL at the moment between the two names (the format file named,
// the worksheet not yet): at most the format file stands, never the
// worksheet without it; the worksheet copy goes with the process (no
// name at all), or stays under the dot name where the file system has no
// unnamed files. The next COPY clears the lone format file and takes the
// dot name over; a DELDIR removes a directory that holds only such
// helpers.
TEST(LookupFaults, AKillBetweenTheTwoNamesLeavesNoWorksheetWithoutItsFormatFile) {
    SKIP_WHERE_DOS_CANNOT(LinuxFaults);
    const std::string sheet = PseudoRandomBytes(20000, 63), format = PseudoRandomBytes(4000, 64);
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named copies" : "unnamed copies");
        TempTree t;
        t.file("DATA/BUDGET.WK3", sheet);
        t.file("DATA/BUDGET.FM3", format);
        t.dir("SAVE");
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            HostNamedCopiesOnly(named);
            HostInjectFault(HostFault::KillBetweenNames);
            RunBudget(t, "COPY", "y");
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        std::vector<std::string> left = {"BUDGET.FM3"};
        if (named) left.insert(left.begin(), ".varnel-copy");
        EXPECT_EQ(t.list("SAVE"), left);
        EXPECT_TRUE(t.read("SAVE/BUDGET.FM3") == format);
        EXPECT_FALSE(t.exists("RES.OK"));

        struct Restore {
            ~Restore() { HostNamedCopiesOnly(false); }
        } restore;
        HostNamedCopiesOnly(named);
        RunResult again = RunBudget(t, "COPY", "y");
        EXPECT_EQ(again.exitCode, 0) << again.screen;
        EXPECT_EQ(t.list("SAVE"), (std::vector<std::string>{"BUDGET.FM3", "BUDGET.WK3"}));
        EXPECT_TRUE(t.read("SAVE/BUDGET.WK3") == sheet);

        // A helper of each kind left in a directory: DELDIR removes it
        // with the directory and lists none of them.
        t.file("SAVE/.varnel-copy", "left");
        t.file("SAVE/.varnel-own", "left");
        t.file("SAVE/VARNCOPY.$$$", "left", FileAttr::Hidden | FileAttr::ReadOnly);
        RunResult del = RunVarnhlp(RunOn(t).words({"X", "DELDIR", "C:\\RES", "C:\\SAVE"}).keys("Y"));
        EXPECT_EQ(del.exitCode, 0) << del.screen;
        EXPECT_EQ(del.screen.find("VARNCOPY"), std::string::npos) << del.screen;
        EXPECT_FALSE(t.exists("SAVE")) << del.screen;
    }
}

// The installer names its worksheet after its format file too: a kill
// between the two names leaves the format file alone in the 1-2-3
// directory, never the worksheet without it.
TEST(LookupFaults, AKillBetweenTheInstallersTwoNamesLeavesNoWorksheetWithoutItsFormatFile) {
    SKIP_WHERE_DOS_CANNOT(LinuxFaults);
    TempTree c, a;
    a.file("VARNELWK.WK3", "new sheet");
    a.file("VARNELWK.FM3", "new format");
    a.file("AUTO123.WK3", "shipped autoload");
    a.file("VARNHLP.EXE", "new program");
    c.dir("123");
    c.dir("DOS");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        HostInjectFault(HostFault::KillBetweenNames);
        RunVarninst(RunOn(c).drives("A=" + a.path() + ";C=" + c.path()).keys("y\na\nC:\\123\n\nC:\\DOS\n\n"));
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(c.list("123"), std::vector<std::string>{"VARNELWK.FM3"});
    EXPECT_EQ(c.read("123/VARNELWK.FM3"), "new format");
}

}  // namespace
