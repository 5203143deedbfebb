// COPYDIR: the sorted, numbered menu and its pages, the answer line, the
// destination listing and its erase, the space warning, the copies with
// their replace question and marks, and the list file of mode A.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "disk_faults.h"
#include "harness.h"

namespace {


std::string Name(const char* format, int i) {
    char buf[32];
    snprintf(buf, sizeof buf, format, i);
    return buf;
}

// The expected screen of a run, built cycle by cycle.
struct Screen {
    std::string src = "C:\\DATA";
    std::string dst = "C:\\SAVE";
    std::string text = VarnhlpScreen({});

    // One menu; entries holds every entry text, 1 to Count.
    Screen& menu(int first, const std::vector<std::string>& entries) {
        int count = (int)entries.size();
        int last = std::min(first + 9, count);
        std::vector<std::string> l = {"",
                                      "Please select a file to be copied from " + src,
                                      "to " + dst + " by entering its number,",
                                      "\"A\" to copy all (files " + std::to_string(first) + " to " +
                                          std::to_string(last) + "), or \"E\" to EXIT",
                                      ""};
        if (count > 10) l.push_back("To list files on " + dst + ", enter a \"L\".");
        l.push_back("");
        l.push_back("There are a total of " + std::to_string(count) + " files on " + src + ", the source directory.");
        l.push_back("To see more files, enter \"N\" for the next list, \"P\" for the previous list.");
        l.push_back("");
        for (int n = first; n <= last; ++n)
            l.push_back(std::string(n < 10 ? 11 : 10, ' ') + std::to_string(n) + "  " + entries[n - 1]);
        l.push_back("");
        text += Lines(l);
        return *this;
    }
    // The echoed answer line and the empty line after it.
    Screen& answer(const std::string& a) {
        text += Lines({a, ""});
        return *this;
    }
    Screen& lines(const std::vector<std::string>& l) {
        text += Lines(l);
        return *this;
    }
    Screen& clear() {
        text += "\f";
        return *this;
    }
};

// The screen cut at every clear: one piece per menu cycle (or question).
std::vector<std::string> Segments(const std::string& screen) {
    std::vector<std::string> out;
    size_t start = 1;  // the run begins with a clear
    for (size_t p; (p = screen.find('\f', start)) != std::string::npos; start = p + 1)
        out.push_back(screen.substr(start, p - start));
    out.push_back(screen.substr(start));
    return out;
}

std::string MenuText(int first, const std::vector<std::string>& entries) {
    Screen s;
    s.text.clear();
    s.menu(first, entries);
    return s.text;
}

// An entry once copied: the name filled to 12 characters, then " copied".
std::string Mark(std::string name) {
    name.resize(12, ' ');
    return name + " copied";
}

size_t Occurrences(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t p = 0; (p = s.find(what, p)) != std::string::npos; p += what.size()) ++n;
    return n;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

struct CopyDir : ::testing::Test {
    TempTree c;

    // VARNHLP X D C:\OUT\RES src dst type mode, over the tree.
    RunOn CopyDirOn(std::string keys, const std::string& type = "WK3", const std::string& mode = "",
                    const std::string& src = "C:\\DATA", const std::string& dst = "C:\\SAVE") {
        c.dir("OUT");
        return RunOn(c).words({"X", "D", "C:\\OUT\\RES", src, dst, type, mode}).keys(std::move(keys));
    }

    // n files named by format (1 to n) in a directory of the drive; returns
    // their names.
    std::vector<std::string> files(const std::string& dir, int n, const char* format = "F%02d.WK3") {
        std::vector<std::string> names;
        for (int i = 1; i <= n; ++i) {
            names.push_back(Name(format, i));
            c.file(dir + "/" + names.back(), names.back());
        }
        return names;
    }
};

// ------------------------------------------------------------ the menu

TEST_F(CopyDir, PagesOfTenStopAtBothEnds) {
    auto names = files("DATA", 25);
    c.dir("SAVE");
    RunResult r = RunVarnhlp(CopyDirOn("P\nN\nn\nnext\np\nE\n"));
    Screen s;
    s.menu(1, names).answer("P").clear();          // P on the first page stays
    s.menu(1, names).answer("N").clear();
    s.menu(11, names).answer("n").clear();
    s.menu(21, names).answer("next").clear();      // N on the last page stays
    s.menu(21, names).answer("p").clear();
    s.menu(11, names).answer("E");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, s.text);
    EXPECT_TRUE(r.pauses.empty()) << "leaving with E writes no closing line";
    EXPECT_FALSE(c.exists("OUT/RES.OK"));
    EXPECT_FALSE(c.exists("OUT/RES.LST")) << "no list file outside mode A";
}

TEST_F(CopyDir, ExactlyTenFilesShowNoListLineButLStillLists) {
    auto names = files("DATA", 10);
    c.file("SAVE/OLD.WK3", "old");
    RunResult r = RunVarnhlp(CopyDirOn("N\nL\n\re\n"));
    Screen s;
    s.menu(1, names).answer("N").clear();   // one page: N stays on it
    s.menu(1, names).answer("L").clear();
    s.lines({"", "The following is a list of files on C:\\SAVE", "", "OLD.WK3", "", "",
             "Press enter to return to the previous menu,", "or enter \"E\" to erase the files on C:\\SAVE", "\r"})
        .clear();
    s.menu(1, names).answer("e");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, s.text);
    EXPECT_EQ(c.read("SAVE/OLD.WK3"), "old");
}

// The command letter is the first character, upper-cased; a number is the
// whole line. Everything else shows the menu again and copies nothing.
TEST_F(CopyDir, AnswersThatAreNoCommandShowTheMenuAgain) {
    auto names = files("DATA", 12);
    c.dir("SAVE");
    const std::vector<std::string> answers = {"", "15", "0", "-3", "3x", "x3", " Exit", "13", "99999999999",
                                              "Q"};
    std::string keys;
    for (auto& a : answers) keys += a + "\n";
    keys += "  Exit\n";  // the first character is a blank: no command either
    keys += "exit\n";
    RunResult r = RunVarnhlp(CopyDirOn(keys));
    Screen s;
    for (auto& a : answers) s.menu(1, names).answer(a).clear();
    s.menu(1, names).answer("  Exit").clear();
    s.menu(1, names).answer("exit");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, s.text);
    EXPECT_EQ(c.list("SAVE"), std::vector<std::string>{});
}

TEST_F(CopyDir, EntriesAreSortedByteWiseAndOnlyOrdinaryAndReadOnlyFilesAreOffered) {
    SKIP_WHERE_DOS_CANNOT(HostAttributes);
    for (const char* n : {"ABC.WK3", "AB.WK3", "B", "A1.WK3", "AB.WK1", "A.B", "_X.WK3", "ZZ.WK3"})
        c.file(std::string("DATA/") + n, n);
    c.readOnly("DATA/ZZ.WK3");
    c.file("DATA/HIDDEN.WK3", "h", FileAttr::Hidden);
    c.file("DATA/SYSTEM.WK3", "s", FileAttr::System);
    c.dir("DATA/SUBDIR");
    c.dir("SAVE");
    RunResult r = RunVarnhlp(CopyDirOn("E\n", "*"));
    Screen s;
    s.menu(1, {"A.B", "A1.WK3", "AB.WK1", "AB.WK3", "ABC.WK3", "B", "ZZ.WK3", "_X.WK3"}).answer("E");
    EXPECT_EQ(r.screen, s.text);
}

TEST_F(CopyDir, TheFileTypeSelectsTheEntriesAndNoMatchGivesAnEmptyMenu) {
    c.file("DATA/BUDGET.WK3", "b");
    c.file("DATA/PLAIN", "p");
    c.dir("SAVE");
    struct Case {
        const char* type;
        std::vector<std::string> entries;
    };
    // A type with a dot of its own makes a pattern with a second dot,
    // which DOS refuses: no entry, not the files of a cut pattern.
    for (const Case& k : std::vector<Case>{{"WK?", {"BUDGET.WK3"}}, {"", {"PLAIN"}}, {"XLS", {}},
                                           {"NOTYPE", {}}, {"WK3.BAK", {}}, {"*.*", {}}}) {
        SCOPED_TRACE(k.type);
        RunResult r = RunVarnhlp(CopyDirOn("N\nE\n", k.type));
        Screen s;
        s.menu(1, k.entries).answer("N").clear();
        s.menu(1, k.entries).answer("E");
        EXPECT_EQ(r.screen, s.text);
    }
}

// The menu holds 100 entries; the further files are named above the menu
// instead of being dropped without a word, and the entries are the first
// 100 in sorted order.
TEST_F(CopyDir, MoreThanAHundredFilesAreSaidSoAboveTheMenu) {
    std::vector<std::string> names;
    for (int i = 120; i >= 1; --i) c.file("DATA/" + Name("F%03d.WK3", i), "x");
    for (int i = 1; i <= 100; ++i) names.push_back(Name("F%03d.WK3", i));
    c.dir("SAVE");
    std::string keys;
    for (int i = 0; i < 11; ++i) keys += "N\n";
    keys += "E\n";
    RunResult r = RunVarnhlp(CopyDirOn(keys));
    const std::string note = "Only the first 100 of the 120 files found are offered.";
    Screen s;
    for (int first = 1; first <= 91; first += 10) s.lines({note}).menu(first, names).answer("N").clear();
    s.lines({note}).menu(91, names).answer("N").clear();  // the last page is 91 to 100
    s.lines({note}).menu(91, names).answer("E");
    EXPECT_EQ(r.screen, s.text);
}

TEST_F(CopyDir, AMissingDirectoryIsReportedAndTheRunCloses) {
    c.file("DATA/A.WK3", "a");
    c.dir("SAVE");
    struct Case {
        const char* src;
        const char* dst;
        std::vector<std::string> report;
    };
    for (const Case& k : std::vector<Case>{
             {"C:\\NODATA", "C:\\SAVE", {"Directory C:\\NODATA not found.", "No files copied."}},
             {"C:\\DATA", "C:\\NOSAVE", {"Directory C:\\NOSAVE not found."}},
             {"C:\\DATA\\A.WK3", "C:\\SAVE", {"Directory C:\\DATA\\A.WK3 not found.", "No files copied."}}}) {
        SCOPED_TRACE(k.src);
        RunResult r = RunVarnhlp(CopyDirOn("", "WK3", "A", k.src, k.dst));
        std::vector<std::string> l = {kRelease, ""};
        l.insert(l.end(), k.report.begin(), k.report.end());
        l.push_back("");
        l.push_back(kReturning);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.screen, "\f" + Lines(l));
        EXPECT_EQ(r.pauses, std::vector<unsigned>{2000});
        EXPECT_FALSE(c.exists("OUT/RES.OK"));
        EXPECT_FALSE(c.exists("OUT/RES.LST"));
    }
}

// ------------------------------------------------------ the space estimate

TEST_F(CopyDir, ShortSpaceWarnsInEveryCycleAndNamesTheMenuEntries) {
    c.file("DATA/A.WK3", std::string(600, 'a'));
    c.file("DATA/B.WK3", std::string(600, 'b'));
    c.file("DATA/OTHER.TXT", std::string(600, 'o'));  // summed, not counted
    c.dir("SAVE");
    std::vector<std::string> names = {"A.WK3", "B.WK3"};
    const std::string warning = "There may not be enough space to copy all 2 files";
    struct Case {
        int32_t free;
        bool warns;
    };
    for (const Case& k : std::vector<Case>{{1799, true}, {1800, false}, {0, true}}) {
        SCOPED_TRACE(k.free);
        RunResult r = RunVarnhlp(CopyDirOn("N\nL\n\rE\n").freeSpace('C', k.free));
        Screen s;
        auto head = [&] { if (k.warns) s.lines({warning}); };
        head();
        s.menu(1, names).answer("N").clear();
        head();
        s.menu(1, names).answer("L").clear();
        s.lines({"", "The following is a list of files on C:\\SAVE", "", "", "No files present on C:\\SAVE", "",
                 "Press enter to return to the previous menu", "\r"})
            .clear();
        head();
        s.menu(1, names).answer("E");
        EXPECT_EQ(r.screen, s.text);
    }
}

// Sizes are summed in 32 bits; a sum past 2 GiB must not wrap negative
// and hide the warning.
TEST_F(CopyDir, ASourceOfMoreThanTwoGigabytesStillWarns) {
    SKIP_WHERE_DOS_CANNOT(LargeFixture);
    c.file("DATA/BIG1.WK3");
    c.file("DATA/BIG2.WK3");
    c.dir("SAVE");
    const off_t size = (off_t)3 << 29;  // 1.5 GiB each, sparse
    if (truncate((c / "DATA/BIG1.WK3").c_str(), size) != 0 || truncate((c / "DATA/BIG2.WK3").c_str(), size) != 0)
        GTEST_SKIP() << "no sparse files here";
    RunResult r = RunVarnhlp(CopyDirOn("E\n").freeSpace('C', 2147483647));
    Screen s;
    s.lines({"There may not be enough space to copy all 2 files"}).menu(1, {"BIG1.WK3", "BIG2.WK3"}).answer("E");
    EXPECT_EQ(r.screen, s.text);
}

// -------------------------------------------------- the destination listing

TEST_F(CopyDir, TheListingPausesAfterEvery16NamesAndShowsEachOnce) {
    auto names = files("DATA", 1);
    std::vector<std::string> dest = files("SAVE", 40, "D%02d.TXT");
    c.file("SAVE/SYSTEM.SYS", "s", FileAttr::System);
    c.dir("SAVE/SUB");
    c.file("SAVE/HIDDEN.TXT", "h", FileAttr::Hidden);
    dest.push_back("HIDDEN.TXT");
    std::sort(dest.begin(), dest.end());
    RunResult r = RunVarnhlp(CopyDirOn("L\nabQE\n"));
    Screen s;
    s.menu(1, names).answer("L").clear();
    std::vector<std::string> l = {"", "The following is a list of files on C:\\SAVE", ""};
    for (size_t i = 0; i < dest.size(); ++i) {
        l.push_back(dest[i]);
        if (i + 1 == 16 || i + 1 == 32) {
            l.push_back("");
            l.push_back("Press enter to see more files");
        }
    }
    for (const char* t : {"", "", "Press enter to return to the previous menu,",
                          "or enter \"E\" to erase the files on C:\\SAVE", "Q"})
        l.push_back(t);
    s.lines(l).clear();
    s.menu(1, names).answer("E");
    EXPECT_EQ(r.screen, s.text);
    EXPECT_EQ(r.keysLeft, 0u);
    EXPECT_EQ(c.list("SAVE").size(), 43u) << "nothing erased";
}

TEST_F(CopyDir, EraseTakesReadOnlyAndHiddenFilesButNotSystemFilesOrSubdirectories) {
    auto names = files("DATA", 2);
    c.file("SAVE/PLAIN.WK3", "p");
    c.file("SAVE/RO.WK3", "r", FileAttr::ReadOnly);
    c.file("SAVE/HIDDEN.WK3", "h", FileAttr::Hidden);
    c.file("SAVE/SYSTEM.SYS", "s", FileAttr::System);
    c.file("SAVE/SUB/INNER.WK3", "inner");
    // Erase, then list again: "E" is still offered after "No files
    // present", and Enter at the confirmation erases nothing.
    RunResult r = RunVarnhlp(CopyDirOn("L\ney" "L\nE\r" "E\n"));
    Screen s;
    s.menu(1, names).answer("L").clear();
    s.lines({"", "The following is a list of files on C:\\SAVE", "", "HIDDEN.WK3", "PLAIN.WK3", "RO.WK3", "", "",
             "Press enter to return to the previous menu,", "or enter \"E\" to erase the files on C:\\SAVE", "E",
             "Do you really want to erase all files on C:\\SAVE?", "Y", "Erasing C:\\SAVE\\HIDDEN.WK3",
             "Erasing C:\\SAVE\\PLAIN.WK3", "Erasing C:\\SAVE\\RO.WK3"})
        .clear();
    s.menu(1, names).answer("L").clear();
    s.lines({"", "The following is a list of files on C:\\SAVE", "", "", "No files present on C:\\SAVE", "",
             "Press enter to return to the previous menu", "E", "Do you really want to erase all files on C:\\SAVE?",
             "\r"})
        .clear();
    s.menu(1, names).answer("E");
    EXPECT_EQ(r.screen, s.text);
    EXPECT_EQ(c.list("SAVE"), (std::vector<std::string>{"SUB", "SYSTEM.SYS"}));
    EXPECT_EQ(c.read("SAVE/SUB/INNER.WK3"), "inner");
    EXPECT_EQ(c.list("DATA"), names) << "the source is never touched";
}

// The key that answers the erase question only answers it: "A" there
// copies nothing and "E" there does not end the menu.
TEST_F(CopyDir, TheKeyAtTheEraseQuestionIsNoMenuCommand) {
    auto names = files("DATA", 2);
    c.file("SAVE/OLD.WK3", "old");
    RunResult r = RunVarnhlp(CopyDirOn("L\nea" "L\nEE" "E\n"));
    Screen s;
    for (const char* key : {"A", "E"}) {
        s.menu(1, names).answer("L").clear();
        s.lines({"", "The following is a list of files on C:\\SAVE", "", "OLD.WK3", "", "",
                 "Press enter to return to the previous menu,", "or enter \"E\" to erase the files on C:\\SAVE", "E",
                 "Do you really want to erase all files on C:\\SAVE?", key})
            .clear();
    }
    s.menu(1, names).answer("E");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, s.text);
    EXPECT_EQ(c.list("SAVE"), std::vector<std::string>{"OLD.WK3"});
    EXPECT_FALSE(c.exists("OUT/RES.OK"));
}

// A destination given relative to the current directory is taken as the
// directory it names when the run starts; the listing and the erase work
// on that directory and no other.
TEST_F(CopyDir, ARelativeDestinationMeansOneDirectoryThroughout) {
    auto names = files("DATA", 1);
    c.file("DATA/SAVE/MINE.WK3", "mine");          // C:SAVE once C:\DATA is current
    c.file("DATA/SAVE/SAVE/DECOY.WK3", "decoy");   // C:SAVE from C:\DATA\SAVE
    RunResult r = RunVarnhlp(CopyDirOn("L\nEY" "E\n", "WK3", "", "C:\\DATA", "C:SAVE"));
    Screen s;
    s.dst = "C:\\DATA\\SAVE";
    s.menu(1, names).answer("L").clear();
    s.lines({"", "The following is a list of files on C:\\DATA\\SAVE", "", "MINE.WK3", "", "",
             "Press enter to return to the previous menu,", "or enter \"E\" to erase the files on C:\\DATA\\SAVE",
             "E", "Do you really want to erase all files on C:\\DATA\\SAVE?", "Y",
             "Erasing C:\\DATA\\SAVE\\MINE.WK3"})
        .clear();
    s.menu(1, names).answer("E");
    EXPECT_EQ(r.screen, s.text);
    EXPECT_FALSE(c.exists("DATA/SAVE/MINE.WK3"));
    EXPECT_EQ(c.read("DATA/SAVE/SAVE/DECOY.WK3"), "decoy");
}

// A relative destination that makes a directory of 67 characters: DOS
// hands back the whole of it, and the listing, the erase and the copies
// act on it, never on the sibling whose name is the path cut by one
// letter. DOSBox takes such a current directory, where DOS keeps one of
// at most 63 characters below the root.
TEST_F(CopyDir, ADeepRelativeDestinationIsTheOneListedErasedAndFilledNeverItsSibling) {
    SKIP_WHERE_DOS_CANNOT(CurrentDirLength);
    std::string src = "C:\\D\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF";
    std::string dst = src + "\\GGGGGGGG";
    std::string host = "D/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF";
    ASSERT_EQ(dst.size(), 67u);
    auto names = files(host, 1);
    c.file(host + "/GGGGGGGG/OLD.WK3", "old");
    c.file(host + "/GGGGGGG/KEEP.WK3", "keep");  // the destination cut to 66
    RunResult r = RunVarnhlp(CopyDirOn("L\nEY" "1\nE\n", "WK3", "", src, "C:GGGGGGGG"));
    auto seg = Segments(r.screen);
    ASSERT_EQ(seg.size(), 4u) << r.screen;
    Screen s;
    s.src = src;
    s.dst = dst;
    s.menu(1, names).answer("L").clear();
    s.lines({"", "The following is a list of files on " + dst, "", "OLD.WK3", "", "",
             "Press enter to return to the previous menu,", "or enter \"E\" to erase the files on " + dst, "E",
             "Do you really want to erase all files on " + dst + "?", "Y", "Erasing " + dst + "\\OLD.WK3"});
    EXPECT_EQ("\f" + seg[0] + "\f" + seg[1], s.text) << r.screen;
    EXPECT_NE(seg[2].find("F01.WK3 copied from " + src + " to " + dst), std::string::npos) << seg[2];
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(c.list(host + "/GGGGGGGG"), std::vector<std::string>{"F01.WK3"});
    EXPECT_EQ(c.read(host + "/GGGGGGGG/F01.WK3"), "F01.WK3");
    EXPECT_EQ(c.list(host + "/GGGGGGG"), std::vector<std::string>{"KEEP.WK3"});
    EXPECT_EQ(c.read(host + "/GGGGGGG/KEEP.WK3"), "keep");
}

// -------------------------------------------------------- the list file

TEST_F(CopyDir, ModeAWritesTheListFileOnLeaving) {
    auto names = files("DATA", 3);
    c.dir("SAVE");
    c.file("OUT/RES.LST", "stale");
    RunResult r = RunVarnhlp(CopyDirOn("Exit\n", "WK3", "A"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(c.read("OUT/RES.LST"),
              "this is a temporary file created by Varnel\r\nF01.WK3\r\nF02.WK3\r\nF03.WK3\r\n");
    for (const char* mode : {"a", "B", "AA"}) {
        SCOPED_TRACE(mode);
        c.file("OUT/RES.LST", "stale");
        RunVarnhlp(CopyDirOn("E\n", "WK3", mode));
        EXPECT_EQ(c.read("OUT/RES.LST"), "stale");
    }
}

TEST_F(CopyDir, AListFileThatCannotBeWrittenIsAFatalFileError) {
    files("DATA", 1);
    c.dir("SAVE");
    c.dir("OUT");
    RunResult r =
        RunVarnhlp(RunOn(c).words({"X", "D", "C:\\NOWHERE\\RES", "C:\\DATA", "C:\\SAVE", "WK3", "A"}).keys("E\n"));
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.screen.find("File error 3: path not found - program ended."), std::string::npos) << r.screen;
}

// ------------------------------------------------------------ the copies

// A number from the page shown, or from an earlier one, copies that entry;
// a number beyond the page shown is ignored; a copied entry is marked and
// never copied again.
TEST_F(CopyDir, ANumberCopiesItsEntryOnceAndMarksIt) {
    auto names = files("DATA", 15);
    c.dir("SAVE");
    RunResult r = RunVarnhlp(CopyDirOn("15\nN\n 3\n3\nP\nE\n"));
    auto seg = Segments(r.screen);
    ASSERT_EQ(seg.size(), 6u) << r.screen;
    auto marked = names;
    marked[2] = Mark("F03.WK3");
    EXPECT_EQ(seg[0], Lines({kRelease, ""}) + MenuText(1, names) + Lines({"15", ""}));
    EXPECT_EQ(seg[1], MenuText(1, names) + Lines({"N", ""}));
    EXPECT_TRUE(StartsWith(seg[2], MenuText(11, names) + Lines({" 3", ""}))) << seg[2];
    EXPECT_NE(seg[2].find("F03.WK3 copied from C:\\DATA to C:\\SAVE"), std::string::npos) << seg[2];
    EXPECT_EQ(seg[3], MenuText(11, marked) + Lines({"3", ""})) << "a marked entry is not copied again";
    EXPECT_EQ(seg[4], MenuText(11, marked) + Lines({"P", ""}));
    EXPECT_EQ(seg[5], MenuText(1, marked) + Lines({"E", ""}));
    EXPECT_EQ(c.list("SAVE"), std::vector<std::string>{"F03.WK3"});
    EXPECT_EQ(c.read("SAVE/F03.WK3"), "F03.WK3");
    EXPECT_EQ(c.read("OUT/RES.OK"), "COPYDIR procedure completed successfully\r\n");
}

// "A" copies the entries of the page shown that are not marked yet, each
// with its companion file; the other pages are left alone.
TEST_F(CopyDir, ACopiesThePageAndSkipsMarkedEntries) {
    auto names = files("DATA", 12);
    c.file("DATA/F04.FM3", "format");
    c.dir("SAVE");
    RunResult r = RunVarnhlp(CopyDirOn("2\nall\nE\n"));
    auto seg = Segments(r.screen);
    ASSERT_EQ(seg.size(), 3u) << r.screen;
    EXPECT_EQ(Occurrences(r.screen, "F02.WK3 copied from"), 1u);
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(Occurrences(seg[1], Name("F%02d.WK3", i) + " copied from"), i == 2 ? 0u : 1u) << i;
    auto marked = names;
    for (int i = 0; i < 10; ++i) marked[i] = Mark(names[i]);
    EXPECT_EQ(seg[2], MenuText(1, marked) + Lines({"E", ""}));
    std::vector<std::string> expected(names.begin(), names.begin() + 10);
    expected.insert(expected.begin() + 3, "F04.FM3");
    EXPECT_EQ(c.list("SAVE"), expected);
    EXPECT_EQ(c.read("SAVE/F04.FM3"), "format");
}

// A copy that does not arrive stops a page copy after its message and one
// key; the entry stays unmarked and the rest of the page is not tried.
TEST_F(CopyDir, APageCopyStopsAtTheFirstFileNotCopied) {
    SmallDisk disk(c / "D", "64k");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    c.file("DATA/A.WK3", "small a");
    c.file("DATA/B.WK3", std::string(100 * 1024, 'b'));
    c.file("DATA/C.WK3", "small c");
    RunResult r = RunVarnhlp(CopyDirOn("A\nx" "E\n", "WK3", "A", "C:\\DATA", "D:\\").drive('D', c / "D"));
    auto seg = Segments(r.screen);
    ASSERT_EQ(seg.size(), 2u) << r.screen;
    EXPECT_NE(seg[0].find("A.WK3 copied from C:\\DATA to D:\\"), std::string::npos) << seg[0];
    EXPECT_TRUE(seg[0].size() > 40 && seg[0].substr(seg[0].size() - 35) == "File was not copied.  Press enter.\n")
        << seg[0];
    EXPECT_EQ(seg[0].find("C.WK3 copied"), std::string::npos);
    EXPECT_EQ(r.keysLeft, 0u) << "the message waits for one key";
    EXPECT_EQ(c.list("D"), std::vector<std::string>{"A.WK3"});
    EXPECT_EQ(c.read("OUT/RES.LST"), "this is a temporary file created by Varnel\r\n" + Mark("A.WK3") +
                                         "\r\nB.WK3\r\nC.WK3\r\n");
}

// The mark fills the name to 12 characters; the list file of mode A holds
// every entry as the menu shows it, in menu order.
TEST_F(CopyDir, ModeAListsEveryEntryWithItsMark) {
    for (const char* n : {"ABCDEFGH.WK3", "A.B", "PLAIN", "BUDGET.WK1", "X.Y", "MID.TXT", "ZZ.WK3"})
        c.file(std::string("DATA/") + n, n);
    c.dir("SAVE");
    // Sorted: A.B, ABCDEFGH.WK3, BUDGET.WK1, MID.TXT, PLAIN, X.Y, ZZ.WK3
    RunResult r = RunVarnhlp(CopyDirOn("2\n5\n1\nE\n", "*", "A"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Mark("ABCDEFGH.WK3"), "ABCDEFGH.WK3 copied");
    EXPECT_EQ(Mark("A.B"), "A.B" + std::string(9, ' ') + " copied");
    EXPECT_EQ(c.read("OUT/RES.LST"), "this is a temporary file created by Varnel\r\n" + Mark("A.B") + "\r\n" +
                                         Mark("ABCDEFGH.WK3") + "\r\nBUDGET.WK1\r\nMID.TXT\r\n" + Mark("PLAIN") +
                                         "\r\nX.Y\r\nZZ.WK3\r\n");
    EXPECT_EQ(c.list("SAVE"), (std::vector<std::string>{"A.B", "ABCDEFGH.WK3", "PLAIN"}));
    EXPECT_EQ(c.read("SAVE/PLAIN"), "PLAIN");
}

TEST_F(CopyDir, ModeAAfterCopyingEntriesTwoAndFiveOfSeven) {
    auto names = files("DATA", 7);
    c.dir("SAVE");
    RunResult r = RunVarnhlp(CopyDirOn("2\n5\nE\n", "WK3", "A"));
    std::string expected = "this is a temporary file created by Varnel\r\n";
    for (int i = 0; i < 7; ++i) expected += (i == 1 || i == 4 ? Mark(names[i]) : names[i]) + "\r\n";
    EXPECT_EQ(c.read("OUT/RES.LST"), expected);
    EXPECT_EQ(c.list("SAVE"), (std::vector<std::string>{"F02.WK3", "F05.WK3"}));
}

// ------------------------------------------------------ the replace question

TEST_F(CopyDir, TheReplaceQuestionCarriesTheNoteInModeBOnly) {
    auto names = files("DATA", 1);
    for (const char* mode : {"B", "A", "", "b"}) {
        SCOPED_TRACE(mode);
        c.file("SAVE/F01.WK3", "old");
        RunResult r = RunVarnhlp(CopyDirOn("1\nqn" "E\n", "WK3", mode));
        std::vector<std::string> q = {"", "", "File F01.WK3 already exists in C:\\SAVE", "",
                                      "Do you wish to replace with the file in C:\\DATA (Y/N)?"};
        if (std::string(mode) == "B") {
            for (const char* l : {"", "      Please note that if you replace the existing file, any documentation",
                                  "      that exists in the Varnel spreadsheet will be retained.", ""})
                q.push_back(l);
        }
        auto ask = [&](const char* echo) {
            auto l = q;
            l.push_back(echo);
            return Lines(l);
        };
        auto seg = Segments(r.screen);
        ASSERT_EQ(seg.size(), 4u) << r.screen;
        EXPECT_EQ(seg[1], ask("Q"));
        EXPECT_EQ(seg[2], ask("N")) << "declined: no copy and no message";
        EXPECT_EQ(seg[3], MenuText(1, names) + Lines({"E", ""}));
        EXPECT_EQ(c.read("SAVE/F01.WK3"), "old");
    }
}

// Also a read-only or hidden file of the name is asked about; after Y it
// is replaced and the entry marked. A page copy goes on past an entry
// whose question was answered N.
TEST_F(CopyDir, AFileInTheWayIsReplacedOnlyAfterY) {
    auto names = files("DATA", 3);
    c.file("SAVE/F01.WK3", "old 1", FileAttr::ReadOnly);
    c.file("SAVE/F02.WK3", "old 2", FileAttr::Hidden);
    RunResult r = RunVarnhlp(CopyDirOn("A\nyn" "E\n", "WK3", "A"));
    EXPECT_EQ(Occurrences(r.screen, "already exists in C:\\SAVE"), 2u) << r.screen;
    EXPECT_EQ(r.screen.find("File was not copied"), std::string::npos) << r.screen;
    EXPECT_EQ(c.read("SAVE/F01.WK3"), "F01.WK3");
    struct stat st;
    ASSERT_EQ(stat((c / "SAVE/F01.WK3").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR) << "the copy is an ordinary file";
    EXPECT_EQ(c.read("SAVE/F02.WK3"), "old 2");
    EXPECT_EQ(c.read("SAVE/F03.WK3"), "F03.WK3");
    EXPECT_EQ(c.read("OUT/RES.LST"), "this is a temporary file created by Varnel\r\n" + Mark("F01.WK3") +
                                         "\r\nF02.WK3\r\n" + Mark("F03.WK3") + "\r\n");
}

// An entry of the name that a create cannot replace, and that the clearing
// does not take (a hidden or system file, a directory), is asked about
// like any other; after Y the copy is refused before anything is written,
// and the entry stays as it was.
TEST_F(CopyDir, AnEntryInTheWayThatCannotBeReplacedEndsTheRunAfterY) {
    struct Case {
        const char* what;
        FileAttr attr;
        bool directory;
    };
    auto names = files("DATA", 2);
    int n = 0;
    for (const Case& k : {Case{"hidden", FileAttr::Hidden, false}, Case{"system", FileAttr::System, false},
                          Case{"hidden read-only", FileAttr::Hidden | FileAttr::ReadOnly, false},
                          Case{"directory", FileAttr{}, true}}) {
        SCOPED_TRACE(k.what);
        const std::string dir = "SAVE" + std::to_string(n++), dst = "C:\\" + dir;
        if (k.directory) c.dir(dir + "/F01.WK3");
        else c.file(dir + "/F01.WK3", "old", k.attr);
        RunResult r = RunVarnhlp(CopyDirOn("1\ny\n", "WK3", "A", "C:\\DATA", dst));
        EXPECT_EQ(Occurrences(r.screen, "File F01.WK3 already exists in " + dst), 1u) << r.screen;
        EXPECT_EQ(Segments(r.screen).back(), Lines({"", dst + " could not be written to.  Press enter to exit."})) << r.screen;
        EXPECT_EQ(r.keysLeft, 0u);
        EXPECT_EQ(c.list(dir), std::vector<std::string>{"F01.WK3"}) << "no copy and no helper file";
        EXPECT_EQ(k.directory ? "" : c.read(dir + "/F01.WK3"), k.directory ? "" : "old");
        EXPECT_FALSE(c.exists("OUT/RES.LST"));
        EXPECT_FALSE(c.exists("OUT/RES.OK"));
    }
}

// ------------------------------------------------ marks and the destination

// An erase does not unmark entries: what was copied once is not offered
// for copying again in this run.
TEST_F(CopyDir, AnEraseLeavesTheMarksAndMarkedEntriesStayUncopied) {
    auto names = files("DATA", 2);
    c.dir("SAVE");
    RunResult r = RunVarnhlp(CopyDirOn("1\nL\nEy" "1\nE\n", "WK3", "A"));
    auto marked = names;
    marked[0] = Mark(names[0]);
    auto seg = Segments(r.screen);
    ASSERT_EQ(seg.size(), 5u) << r.screen;
    EXPECT_NE(seg[2].find("Erasing C:\\SAVE\\F01.WK3"), std::string::npos) << seg[2];
    EXPECT_EQ(seg[3], MenuText(1, marked) + Lines({"1", ""}));
    EXPECT_EQ(seg[4], MenuText(1, marked) + Lines({"E", ""}));
    EXPECT_EQ(c.list("SAVE"), std::vector<std::string>{});
}

TEST_F(CopyDir, ARelativeDestinationReceivesTheCopies) {
    auto names = files("DATA", 1);
    c.dir("DATA/SAVE/SAVE");
    RunResult r = RunVarnhlp(CopyDirOn("1\nE\n", "WK3", "", "C:\\DATA", "C:SAVE"));
    EXPECT_NE(r.screen.find("F01.WK3 copied from C:\\DATA to C:\\DATA\\SAVE"), std::string::npos) << r.screen;
    EXPECT_EQ(c.list("DATA/SAVE"), (std::vector<std::string>{"F01.WK3", "SAVE"}));
    EXPECT_EQ(c.list("DATA/SAVE/SAVE"), std::vector<std::string>{});
}

}  // namespace
