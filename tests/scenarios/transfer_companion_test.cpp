// The companion rule of COPY, MOVE and DUPL: which format file travels
// with a worksheet, which ones the destination loses first, a worksheet
// of a companion's type, and a companion that cannot be created.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "harness.h"
#include "transfer_test.h"

namespace {

using namespace transfer_test;

// A search for a format file that fails (a read fault, not "not found")
// is no absence: COPY, MOVE, DUPL and RENAME end with the fatal report
// before anything is copied or renamed, never carrying or renaming the
// worksheet alone. On DOS the find-first itself fails.
TEST_F(Transfer, AFormatFileThatCannotBeSearchedForEndsTheRun) {
    struct Case {
        const char* word;
        std::vector<std::string> operands;
        const char* fails;
    };
    const Case cases[] = {
        {"COPY", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}, "DATA\\BUDGET.FM3"},
        {"MOVE", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"}, "DATA\\BUDGET.FM3"},
        {"DUPL", {"C:\\DATA", "BUDGET", "PLAN", "WK3"}, "DATA\\BUDGET.FM3"},
        {"RENAME", {"C:\\DATA", "BUDGET", "LEDGER", "WK3"}, "DATA\\BUDGET.FM3"},
        {"RENAME", {"C:\\DATA", "BUDGET", "LEDGER", "WK3"}, "DATA\\LEDGER.FM3"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.word) + " " + k.fails);
        TempTree t;
        t.file("DATA/BUDGET.WK3", "sheet");
        t.file("DATA/BUDGET.FM3", "format");
        t.dir("SAVE");
        RunResult r = RunVarnhlp(CommandOn(t, k.word, k.operands).searchFails(k.fails));
        EXPECT_EQ(r.exitCode, 30);
        EXPECT_EQ(r.screen, VarnhlpScreen({"File error 30: read fault - program ended."}));
        EXPECT_EQ(t.list("DATA"), (std::vector<std::string>{"BUDGET.FM3", "BUDGET.WK3"}));
        EXPECT_EQ(t.list("SAVE"), std::vector<std::string>{});
        EXPECT_FALSE(t.exists("RES.OK"));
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
    RunResult r = Run("C", {"C:\\DATA", "C:\\SAVE", "BUDGET", "WK3"});
    EXPECT_EQ(r.screen, VarnhlpScreen({"", "working" + Dots(5), "BUDGET.WK3 copied from C:\\DATA to C:\\SAVE", "", kReturning}));
    EXPECT_EQ(c.read("SAVE/BUDGET.FM3"), "hidden format");
}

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

}  // namespace
