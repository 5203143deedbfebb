// A copy cut by a fatal error, injected into the Linux layer or struck in
// the middle of the run (a read, a write or a close that fails outright):
// no cut copy stays behind, nor a worksheet copy without its format file,
// and a clean-up that fails says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sys/epoll.h>
#include <unistd.h>

#include "disk_faults.h"
#include "harness.h"
#include "host.h"
#include "transfer_test.h"

namespace {

using namespace transfer_test;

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

        RunOn run = word == "D" ? CommandOn(t, "D", {"C:\\DATA", "C:\\SAVE", "WK3", "X"}).keys("1\ny")
                                : CommandOn(t, word, {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}).keys("y");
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
// made before it, held back unnamed until the format file is named, goes
// too, so the destination never holds a worksheet without its format
// file (the old pair a COPY or MOVE cleared stays gone); the sources are
// whole and no completion file is written.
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
        RunOn run = word == "D" ? CommandOn(t, "D", {"C:\\DATA", "C:\\SAVE", "WK3", "X"}).keys("1\ny")
                    : dupl      ? CommandOn(t, "DUPL", {"C:\\DATA", "BUDGET", "PLAN", "WK3"})
                                : CommandOn(t, word, {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}).keys("y");
        const std::string victim = t / (k.breakSource ? "DATA/BUDGET.FM3" : dupl ? "DATA/PLAN.FM3" : "SAVE/BUDGET.FM3");
        // The worksheet takes Dots(5000) dots; two more are the format file's.
        const int strike = (int)Dots(5000).size() + 2;
        int dots = 0;
        bool broken = false, sheetNamed = true;
        run.afterChar([&](char ch) {
            if (ch != '.' || ++dots != strike) return;
            sheetNamed = t.exists(dupl ? "DATA/PLAN.WK3" : "SAVE/BUDGET.WK3");
            broken = BreakDescriptorOf(victim);
        });
        RunResult r = RunVarnhlp(run);

        ASSERT_TRUE(broken);
        EXPECT_FALSE(sheetNamed) << "the whole worksheet copy waits unnamed for its format file";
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
// has been made immutable meanwhile; the copy waits under its dot name,
// the file system making no unnamed files), a line of its own names it as
// left incomplete before the fatal report, and the next copy into that
// directory takes it over.
TEST_F(Transfer, ACleanUpThatFailsNamesTheFileItLeft) {
    SKIP_WHERE_DOS_CANNOT(LinuxFaults);
    struct Restore {
        ~Restore() { HostNamedCopiesOnly(false); }
    } restore;
    HostNamedCopiesOnly(true);
    TempTree t;
    t.file("DATA/BUDGET.WK3", PseudoRandomBytes(5000, 44));
    t.file("DATA/BUDGET.FM3", PseudoRandomBytes(300 * 1024, 45));
    t.dir("SAVE");
    RunOn run = CommandOn(t, "C", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"});
    const int strike = (int)Dots(5000).size() + 2;
    int dots = 0;
    bool broken = false;
    std::unique_ptr<Immutable> locked;
    run.afterChar([&](char ch) {
        if (ch != '.' || ++dots != strike) return;
        broken = BreakDescriptorOf(t / "SAVE/.varnel-copy2");  // the format file's copy
        locked.reset(new Immutable(t / "SAVE"));
    });
    RunResult r = RunVarnhlp(run);
    ASSERT_TRUE(broken);
    if (!locked->set()) GTEST_SKIP() << "the immutable flag is not available here";
    locked.reset();
    EXPECT_EQ(r.exitCode, 29);
    const std::string end = "\n" + Lines({"C:\\SAVE\\.varnel-copy2 was left incomplete.",
                                          "C:\\SAVE\\.varnel-copy was left incomplete.",
                                          "File error 29: write fault - program ended."});
    EXPECT_EQ(r.screen.substr(r.screen.size() - std::min(r.screen.size(), end.size())), end) << r.screen;
    EXPECT_EQ(t.list("SAVE"), (std::vector<std::string>{".varnel-copy", ".varnel-copy2"}))
        << "the files left stay, under no real name";
    EXPECT_FALSE(t.exists("RES.OK"));

    RunResult again = RunVarnhlp(CommandOn(t, "C", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}));
    EXPECT_EQ(again.exitCode, 0) << again.screen;
    EXPECT_EQ(t.list("SAVE"), (std::vector<std::string>{"BUDGET.FM3", "BUDGET.WK3"})) << "taken over";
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
        RunOn run = CommandOn(t, "C", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}).afterChar([&](char ch) {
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

}  // namespace
