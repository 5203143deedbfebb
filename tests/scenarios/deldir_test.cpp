// DELDIR: the listing and its pages, the one question, the deletion of
// exactly the files listed, the removal of the directory and its failure,
// the bare-drive and root forms, and the not-found report.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "disk_faults.h"
#include "harness.h"
#include "host.h"

namespace {

const char kCompletion[] = "DELDIR procedure completed successfully\r\n";

struct DelDir : ::testing::Test {
    TempTree c;

    // VARNHLP X DELDIR C:\OUT\RES path, over the tree; cwd below it.
    RunOn DelDirOn(const std::string& path, std::string keys, const std::string& cwd = "") {
        c.dir("OUT");
        return RunOn(c).in(cwd).words({"X", "DELDIR", "C:\\OUT\\RES", path}).keys(std::move(keys));
    }

    // The screen up to the file list: release line, announcement.
    static std::vector<std::string> Head(const std::string& path, bool directoryWording = true) {
        std::vector<std::string> l = {kRelease, ""};
        if (directoryWording) l.push_back("The option to delete directory " + path + " and all its files");
        else l.push_back("The option to delete all the files in " + path);
        l.push_back("has been selected.");
        l.push_back("The following is a list of files to be deleted:");
        l.push_back("");
        return l;
    }

    static void Question(std::vector<std::string>& l, const std::string& path, const std::string& echo,
                         bool directoryWording = true) {
        l.push_back("");
        if (directoryWording) {
            l.push_back("Do you wish to delete directory " + path);
            l.push_back("and all files in it (Y/N)?");
        } else {
            l.push_back("Do you wish to delete all files in " + path + " (Y/N)?");
        }
        l.push_back(echo);
    }

    static void Add(std::vector<std::string>& l, std::initializer_list<std::string> more) {
        l.insert(l.end(), more.begin(), more.end());
    }

    // The handled end of a directory that could not be removed.
    static void CannotRemove(std::vector<std::string>& l, const std::string& path) {
        Add(l, {"", "Cannot Remove directory " + path, "There are still files remaining (possibly hidden files) or the",
                "directory has subdirectories that must be deleted first.", "", "Press enter to exit."});
    }
};

// ------------------------------------------------------------ the listing

TEST_F(DelDir, AnEmptyDirectoryIsRemovedAndTheCompletionFileWritten) {
    c.dir("DATA/OLD");
    c.file("DATA/KEEP.WK3", "keep");
    RunResult r = RunVarnhlp(DelDirOn("C:\\DATA\\OLD", "y"));
    std::vector<std::string> l = Head("C:\\DATA\\OLD");
    l.push_back("No files in the directory");
    Question(l, "C:\\DATA\\OLD", "Y");
    Add(l, {"", "Directory C:\\DATA\\OLD deleted.", "", kReturning});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, "\f" + Lines(l));
    EXPECT_EQ(r.pauses, std::vector<unsigned>{2000});
    EXPECT_FALSE(c.exists("DATA/OLD"));
    EXPECT_EQ(c.list("DATA"), std::vector<std::string>{"KEEP.WK3"});
    EXPECT_EQ(c.read("OUT/RES.OK"), kCompletion);
}

// The copies' temporary files that a cut run left (VARNCOPY.$$$ and
// VARNCOP2.$$$) are deleted with the directory, never listed nor shown
// as deleted: they are the programs' own, not the user's.
TEST_F(DelDir, TheCopiesTemporaryFilesGoWithTheDirectoryUnlisted) {
    c.file("DATA/OLD/A.WK3", "a");
    c.file("DATA/OLD/VARNCOPY.$$$", "a cut copy");
    c.file("DATA/OLD/VARNCOP2.$$$", "a cut format file");
    RunResult r = RunVarnhlp(DelDirOn("C:\\DATA\\OLD", "y"));
    std::vector<std::string> l = Head("C:\\DATA\\OLD");
    l.push_back("  A.WK3");
    Question(l, "C:\\DATA\\OLD", "Y");
    Add(l, {"Deleting C:\\DATA\\OLD\\A.WK3", "", "Directory C:\\DATA\\OLD deleted.", "", kReturning});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, "\f" + Lines(l));
    EXPECT_FALSE(c.exists("DATA/OLD"));
    EXPECT_EQ(c.read("OUT/RES.OK"), kCompletion);
}

// A page holds 17 names; the pause comes only when another name follows.
TEST_F(DelDir, TheListPausesAfterEvery17NamesWhenMoreFollow) {
    struct Case {
        int files;
        std::vector<int> pauseAfter;
    };
    for (const Case& k : std::vector<Case>{{17, {}}, {18, {17}}, {34, {17}}, {35, {17, 34}}}) {
        SCOPED_TRACE(k.files);
        TempTree t;
        for (int i = 1; i <= k.files; ++i) {
            char name[16];
            snprintf(name, sizeof name, "F%02d.WK3", i);
            t.file(std::string("DATA/OLD/") + name, "x");
        }
        t.dir("OUT");
        // One key for each pause (any key will do), then the answer.
        RunResult r = RunVarnhlp(RunOn(t)
                                     .words({"X", "DELDIR", "C:\\OUT\\RES", "C:\\DATA\\OLD"})
                                     .keys(std::string(k.pauseAfter.size(), '\r') + "Y"));

        std::vector<std::string> l = Head("C:\\DATA\\OLD");
        size_t pause = 0;
        for (int i = 1; i <= k.files; ++i) {
            char name[16];
            snprintf(name, sizeof name, "F%02d.WK3", i);
            l.push_back(std::string("  ") + name);
            if (pause < k.pauseAfter.size() && k.pauseAfter[pause] == i) {
                Add(l, {"", "Press enter to see additional filenames in C:\\DATA\\OLD"});
                ++pause;
            }
        }
        Question(l, "C:\\DATA\\OLD", "Y");
        for (int i = 1; i <= k.files; ++i) {
            char name[16];
            snprintf(name, sizeof name, "F%02d.WK3", i);
            l.push_back(std::string("Deleting C:\\DATA\\OLD\\") + name);
        }
        Add(l, {"", "Directory C:\\DATA\\OLD deleted.", "", kReturning});
        EXPECT_EQ(r.screen, "\f" + Lines(l));
        EXPECT_EQ(r.keysLeft, 0u);
        EXPECT_FALSE(t.exists("DATA/OLD"));
    }
}

// ------------------------------------------------- what is and is not deleted

TEST_F(DelDir, ReadOnlyAndHiddenFilesGoButASystemFileStaysAndRemovalFails) {
    c.file("DATA/OLD/PLAIN.WK3", "1");
    c.file("DATA/OLD/RO.WK3", "2", FileAttr::ReadOnly);
    c.file("DATA/OLD/HIDDEN.WK3", "3", FileAttr::Hidden);
    c.file("DATA/OLD/SYSTEM.SYS", "4", FileAttr::System);
    c.file("OUT/RES.OK", "stale\r\n");
    RunResult r = RunVarnhlp(DelDirOn("C:\\DATA\\OLD", "Yx"));
    std::vector<std::string> l = Head("C:\\DATA\\OLD");
    Add(l, {"  HIDDEN.WK3", "  PLAIN.WK3", "  RO.WK3"});
    Question(l, "C:\\DATA\\OLD", "Y");
    Add(l, {"Deleting C:\\DATA\\OLD\\HIDDEN.WK3", "Deleting C:\\DATA\\OLD\\PLAIN.WK3", "Deleting C:\\DATA\\OLD\\RO.WK3"});
    CannotRemove(l, "C:\\DATA\\OLD");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, "\f" + Lines(l));
    EXPECT_EQ(r.keysLeft, 0u) << "the last key answers the exit prompt";
    EXPECT_TRUE(r.pauses.empty()) << "the run ends without the closing line";
    EXPECT_EQ(c.list("DATA/OLD"), std::vector<std::string>{"SYSTEM.SYS"});
    EXPECT_FALSE(c.exists("OUT/RES.OK"));
}

TEST_F(DelDir, ASubdirectoryAndEverythingInItIsLeftAlone) {
    c.file("DATA/OLD/A.WK3", "a");
    c.file("DATA/OLD/SUB/INNER.WK3", "inner");
    c.file("DATA/OLD/SUB/DEEP/MORE.WK3", "more");
    RunResult r = RunVarnhlp(DelDirOn("C:\\DATA\\OLD", "Y\r"));
    std::vector<std::string> l = Head("C:\\DATA\\OLD");
    l.push_back("  A.WK3");
    Question(l, "C:\\DATA\\OLD", "Y");
    Add(l, {"Deleting C:\\DATA\\OLD\\A.WK3"});
    CannotRemove(l, "C:\\DATA\\OLD");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, "\f" + Lines(l));
    EXPECT_EQ(c.list("DATA/OLD"), std::vector<std::string>{"SUB"});
    EXPECT_EQ(c.read("DATA/OLD/SUB/INNER.WK3"), "inner");
    EXPECT_EQ(c.read("DATA/OLD/SUB/DEEP/MORE.WK3"), "more");
    EXPECT_FALSE(c.exists("OUT/RES.OK"));
}

TEST_F(DelDir, AnyKeyButYOrNAsksAgainAndNDeletesNothing) {
    c.file("DATA/OLD/A.WK3", "a");
    c.file("DATA/OLD/B.WK3", "b");
    RunResult r = RunVarnhlp(DelDirOn("C:\\DATA\\OLD", "q\rn"));
    std::vector<std::string> l = Head("C:\\DATA\\OLD");
    Add(l, {"  A.WK3", "  B.WK3"});
    Question(l, "C:\\DATA\\OLD", "Q");
    Question(l, "C:\\DATA\\OLD", "\r");
    Question(l, "C:\\DATA\\OLD", "N");
    Add(l, {"No files deleted", "", kReturning});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, "\f" + Lines(l));
    EXPECT_EQ(c.list("DATA/OLD"), (std::vector<std::string>{"A.WK3", "B.WK3"}));
    EXPECT_FALSE(c.exists("OUT/RES.OK"));
}

TEST_F(DelDir, NothingIsDeletedWhenTheInputEndsBeforeTheAnswer) {
    c.file("DATA/OLD/A.WK3", "a");
    RunResult r = RunVarnhlp(DelDirOn("C:\\DATA\\OLD", ""));
    EXPECT_TRUE(r.inputEnded);
    EXPECT_EQ(c.list("DATA/OLD"), std::vector<std::string>{"A.WK3"});
}

// -------------------------------------------------------- roots and drives

TEST_F(DelDir, ABareDriveDeletesTheFilesOfItsRootOnly) {
    // Drive A's current directory is a subdirectory: "A:" still means the root.
    c.file("A/ROOT1.WK3", "1");
    c.file("A/ROOT2.TXT", "2");
    c.file("A/SUB/INNER.WK3", "inner");
    c.dir("OUT");
    c.dir("C");
    RunResult r = RunVarnhlp(RunOn(c)
                                 .drives("C=" + (c / "C") + ";A=" + (c / "A"))
                                 .in("A/SUB")
                                 .words({"X", "DELDIR", "C:\\RES", "A:"})
                                 .keys("y"));
    std::vector<std::string> l = Head("A:", false);
    Add(l, {"  ROOT1.WK3", "  ROOT2.TXT"});
    Question(l, "A:", "Y", false);
    Add(l, {"Deleting A:\\ROOT1.WK3", "Deleting A:\\ROOT2.TXT", "", kReturning});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, "\f" + Lines(l));
    EXPECT_EQ(c.list("A"), std::vector<std::string>{"SUB"});
    EXPECT_EQ(c.read("A/SUB/INNER.WK3"), "inner");
    EXPECT_FALSE(c.exists("C/RES.OK"));
}

TEST_F(DelDir, AThreeCharacterPathUsesTheDirectoryWordingButRemovesNothing) {
    c.file("ROOT.WK3", "r");
    c.file("DATA/KEEP.WK3", "keep");
    RunResult r = RunVarnhlp(DelDirOn("C:\\", "Y"));
    std::vector<std::string> l = Head("C:\\");
    l.push_back("  ROOT.WK3");
    Question(l, "C:\\", "Y");
    Add(l, {"Deleting C:\\\\ROOT.WK3", "", kReturning});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, "\f" + Lines(l));
    EXPECT_EQ(c.list(), (std::vector<std::string>{"DATA", "OUT"}));
    EXPECT_EQ(c.read("DATA/KEEP.WK3"), "keep");
    EXPECT_FALSE(c.exists("OUT/RES.OK"));
}

// --------------------------------------------------------- paths not found

// A path with a wildcard is refused before it is looked for.
TEST_F(DelDir, APathThatDoesNotExistIsReportedWithNothingListed) {
    for (const char* path : {"C:\\DATA\\GONE", "C:\\DATA\\A.WK3", "C:\\*.*"}) {
        SCOPED_TRACE(path);
        c.file("DATA/A.WK3", "a");
        c.file("OUT/RES.OK", "stale\r\n");
        RunResult r = RunVarnhlp(DelDirOn(path, "\r"));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.screen, HoldsWildcard(path)
                                ? WildcardRefusedScreen(path)
                                : VarnhlpScreen({std::string("Directory ") + path + " not found.", "",
                                                 "Some possible reasons are:", "    - Disk can not be accessed",
                                                 "    - If a floppy, the wrong floppy is in the drive",
                                                 "    - Directory has already been deleted", "", "Press enter to exit."}));
        EXPECT_EQ(r.keysLeft, 0u);
        EXPECT_TRUE(r.pauses.empty());
        EXPECT_EQ(c.read("DATA/A.WK3"), "a");
        EXPECT_FALSE(c.exists("OUT/RES.OK"));
    }
}

// A search pattern longer than DOS allows would have to be cut, and a cut
// pattern names other files: such a path is refused like a missing one
// (on every DOS too: DOSBox makes it current and the program refuses its
// pattern, DOS refuses to make it current).
TEST_F(DelDir, APathTooLongForItsSearchPatternIsRefused) {
    std::string host = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/HHHHHHHH/II";
    std::string dos = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHHHHHHH\\II";
    ASSERT_EQ(dos.size(), 77u);  // with "\*.*" 81 characters
    c.file(host + "/DATA", "d");
    c.file(host + "/A.WK3", "a");
    RunResult r = RunVarnhlp(DelDirOn(dos, "\rY"));
    EXPECT_NE(r.screen.find("Directory " + dos + " not found."), std::string::npos) << r.screen;
    EXPECT_EQ(r.screen.find("Deleting"), std::string::npos);
    EXPECT_EQ(c.list(host), (std::vector<std::string>{"A.WK3", "DATA"}));
}

// A directory of 67 characters: DOS hands back its current directory
// (67 less the drive and root) whole, and DELDIR lists and deletes that
// directory's files, never those of the sibling whose name is the path
// cut by one letter. DOSBox takes such a current directory, where DOS
// keeps one of at most 63 characters below the root.
TEST_F(DelDir, ADeepDirectoryIsTheOneListedAndDeletedNeverItsSibling) {
    SKIP_WHERE_DOS_CANNOT(CurrentDirLength);
    std::string host = "D/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG";
    std::string dos = "C:\\D\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG";
    ASSERT_EQ(dos.size(), 67u);
    std::string sibling = host.substr(0, host.size() - 1);  // ...\GGGGGGG, the path cut to 66
    c.file(host + "/MINE.WK3", "mine");
    c.file(sibling + "/KEEP.WK3", "keep");
    RunResult r = RunVarnhlp(DelDirOn(dos, "Y"));
    std::vector<std::string> l = Head(dos);
    l.push_back("  MINE.WK3");
    Question(l, dos, "Y");
    Add(l, {"Deleting " + dos + "\\MINE.WK3", "", "Directory " + dos + " deleted.", "", kReturning});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, "\f" + Lines(l));
    EXPECT_FALSE(c.exists(host));
    EXPECT_EQ(c.list(sibling), std::vector<std::string>{"KEEP.WK3"});
    EXPECT_EQ(c.read(sibling + "/KEEP.WK3"), "keep");
    EXPECT_EQ(c.read("OUT/RES.OK"), kCompletion);
}

// A directory of 76 characters is one DOS could make current only by
// cutting its search pattern ("\\*.*" makes 80): it is reported as not
// found, before anything is listed or touched, on every DOS as on Linux.
TEST_F(DelDir, ADirectoryWhosePatternDoesNotFitIsNotFoundAndNothingIsTouched) {
    std::string host = "D/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/HHHHHHHH";
    std::string dos = "C:\\D\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHHHHHHH";
    ASSERT_EQ(dos.size(), 76u);
    std::string sibling = host.substr(0, host.size() - 1);
    c.file(host + "/MINE.WK3", "mine");
    c.file(sibling + "/KEEP.WK3", "keep");
    RunResult r = RunVarnhlp(DelDirOn(dos, "\rY"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, VarnhlpScreen({"Directory " + dos + " not found.", "", "Some possible reasons are:",
                                       "    - Disk can not be accessed",
                                       "    - If a floppy, the wrong floppy is in the drive",
                                       "    - Directory has already been deleted", "", "Press enter to exit."}));
    EXPECT_EQ(c.read(host + "/MINE.WK3"), "mine");
    EXPECT_EQ(c.read(sibling + "/KEEP.WK3"), "keep");
    EXPECT_FALSE(c.exists("OUT/RES.OK"));
}

// --------------------------------------------------- relative paths stay put

// A path relative to the drive's current directory still names that one
// directory after the change to the root; the files of another directory
// that the same words would name from the root are never touched.
TEST_F(DelDir, ARelativePathNamesTheSameDirectoryThroughout) {
    c.file("DATA/OLD/A.WK3", "a");
    c.file("DATA/OLD/O/OLD/KEEP.WK3", "keep");  // what "OLD" means from C:\DATA\OLD\O
    c.file("OLD/ROOTKEEP.WK3", "keep");         // what "OLD" means from the root
    RunResult r = RunVarnhlp(DelDirOn("C:OLD", "Y\r", "DATA"));
    std::vector<std::string> l = Head("C:OLD");
    l.push_back("  A.WK3");
    Question(l, "C:OLD", "Y");
    Add(l, {"Deleting C:OLD\\A.WK3"});
    CannotRemove(l, "C:OLD");
    EXPECT_EQ(r.screen, "\f" + Lines(l));
    EXPECT_FALSE(c.exists("DATA/OLD/A.WK3"));
    EXPECT_EQ(c.read("DATA/OLD/O/OLD/KEEP.WK3"), "keep");
    EXPECT_EQ(c.read("OLD/ROOTKEEP.WK3"), "keep");
}

// Links lead out of a drive: one inside the directory is neither listed
// nor followed, and a path through one is not found.
TEST_F(DelDir, LinksToAnotherDriveAreNeverFollowed) {
    SKIP_WHERE_DOS_CANNOT(HostNames);
    c.file("A/OTHER.WK3", "other");
    c.file("A/SUB/DEEP.WK3", "deep");
    c.file("DATA/OLD/MINE.WK3", "mine");
    ASSERT_EQ(symlink((c / "A").c_str(), (c / "DATA/OLD/LINKDIR").c_str()), 0);
    ASSERT_EQ(symlink((c / "A/OTHER.WK3").c_str(), (c / "DATA/OLD/LINK.WK3").c_str()), 0);
    ASSERT_EQ(symlink((c / "A/SUB").c_str(), (c / "DATA/VIA").c_str()), 0);

    RunResult r = RunVarnhlp(DelDirOn("C:\\DATA\\OLD", "Y\r").drive('A', c / "A"));
    std::vector<std::string> l = Head("C:\\DATA\\OLD");
    l.push_back("  MINE.WK3");
    Question(l, "C:\\DATA\\OLD", "Y");
    Add(l, {"Deleting C:\\DATA\\OLD\\MINE.WK3"});
    CannotRemove(l, "C:\\DATA\\OLD");
    EXPECT_EQ(r.screen, "\f" + Lines(l));

    RunResult v = RunVarnhlp(DelDirOn("C:\\DATA\\VIA", "\r").drive('A', c / "A"));
    EXPECT_NE(v.screen.find("Directory C:\\DATA\\VIA not found."), std::string::npos) << v.screen;

    EXPECT_EQ(c.read("A/OTHER.WK3"), "other");
    EXPECT_EQ(c.read("A/SUB/DEEP.WK3"), "deep");
}

// ------------------------------------------------------------ fatal errors

// A file that cannot be deleted ends the run at once; the files deleted
// before it stay deleted, the ones after it stay.
TEST_F(DelDir, AFileThatCannotBeDeletedIsAFatalFileError) {
    SKIP_WHERE_DOS_CANNOT(HostFaults);
    c.file("DATA/OLD/A.WK3", "a");
    c.file("DATA/OLD/B.WK3", "b");
    c.file("DATA/OLD/C.WK3", "c");
    Immutable locked(c / "DATA/OLD/B.WK3");
    if (!locked.set()) GTEST_SKIP() << "the immutable flag is not available here";
    RunResult r = RunVarnhlp(DelDirOn("C:\\DATA\\OLD", "Y"));
    EXPECT_EQ(r.exitCode, 5);
    std::vector<std::string> l = Head("C:\\DATA\\OLD");
    Add(l, {"  A.WK3", "  B.WK3", "  C.WK3"});
    Question(l, "C:\\DATA\\OLD", "Y");
    Add(l, {"Deleting C:\\DATA\\OLD\\A.WK3", "Deleting C:\\DATA\\OLD\\B.WK3",
            "File error 5: access denied - program ended."});
    EXPECT_EQ(r.screen, "\f" + Lines(l));
    EXPECT_EQ(c.list("DATA/OLD"), (std::vector<std::string>{"B.WK3", "C.WK3"}));
    EXPECT_FALSE(c.exists("OUT/RES.OK"));
}

// ------------------------------------------- deletions that fail

// Every deletion clears read-only, hidden and system first; when the
// deletion itself then fails (here a directory the user cannot write),
// the file keeps what it had: DELDIR, COPYDIR's erase, COPY's clearing of
// the destination and the start-up removal of a completion file. Run as
// an unprivileged user who owns the file but not its directory.
TEST(DeletionThatFails, KeepsReadOnlyAndHidden) {
    SKIP_WHERE_DOS_CANNOT(OtherUser);
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv missing";
    struct Case {
        const char* what;
        std::vector<std::string> words;
        const char* keys;
        const char* victim;
        unsigned stored;  // user.DOSATTRIB (hex form); 0 for none
        int exitCode;
    };
    const Case cases[] = {
        {"DELDIR", {"X", "DELDIR", "C:\\RES", "C:\\DATA\\OLD"}, "Y", "DATA/OLD/A.WK3", 0x22, 5},
        {"COPYDIR's erase", {"X", "D", "C:\\RES", "C:\\DATA", "C:\\DATA\\OLD", "WK3", "X"}, "L\nEY", "DATA/OLD/A.WK3",
         0x22, 5},
        {"COPY's clearing", {"X", "C", "C:\\RES", "C:\\DATA", "C:\\DATA\\OLD", "BUDGET", "WK3"}, "y\n",
         "DATA/OLD/BUDGET.WK3", 0, 0},
        {"the completion file", {"X", "F", "C:\\DATA\\OLD\\RES", "C:\\DATA"}, "", "DATA/OLD/RES.OK", 0x22, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TempTree t;
        t.file("DATA/BUDGET.WK3", "sheet");
        t.file(k.victim, "kept", FileAttr{k.stored} | FileAttr::ReadOnly);
        const std::string stored = t.rawattr(k.victim);
        ASSERT_EQ(chown((t / k.victim).c_str(), 65534, 65534), 0);
        chmod(t.path().c_str(), 0777);
        chmod((t / "DATA").c_str(), 0777);
        chmod((t / "DATA/OLD").c_str(), 0755);  // root's: its entries stay
        std::vector<std::string> args = {"--reuid=65534", "--regid=65534", "--clear-groups", VARNHLP_BIN};
        args.insert(args.end(), k.words.begin(), k.words.end());
        ProcessResult p = RunProcess("/usr/bin/setpriv", args, t.path(), "C=" + t.path(), k.keys);
        EXPECT_EQ(p.exitCode, k.exitCode) << p.out << p.err;
        ASSERT_TRUE(t.exists(k.victim));
        EXPECT_EQ(t.read(k.victim), "kept");
        struct stat st;
        ASSERT_EQ(stat((t / k.victim).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IWUSR, 0u) << "still read-only";
        EXPECT_EQ(t.rawattr(k.victim), stored) << "hidden kept, no value gained";
    }
}

// Deleting one name of a hard-linked file that has no stored attribute
// value gives the other name none either: Samba would show it as A where
// it showed nothing.
TEST_F(DelDir, DeletingALinkedNameWithoutAStoredValueGivesTheOtherNameNone) {
    SKIP_WHERE_DOS_CANNOT(HostNames);
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "ordinary");
        TempTree t;
        t.file("KEEP/A.WK3", "shared");
        t.dir("DATA/OLD");
        if (readOnly) t.readOnly("KEEP/A.WK3");
        ASSERT_EQ(link((t / "KEEP/A.WK3").c_str(), (t / "DATA/OLD/A.WK3").c_str()), 0);
        RunResult r = RunVarnhlp(RunOn(t).words({"X", "DELDIR", "C:\\RES", "C:\\DATA\\OLD"}).keys("Y"));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_FALSE(t.exists("DATA/OLD"));
        EXPECT_EQ(t.read("KEEP/A.WK3"), "shared");
        EXPECT_EQ(t.rawattr("KEEP/A.WK3"), "<none>");
        struct stat st;
        ASSERT_EQ(stat((t / "KEEP/A.WK3").c_str(), &st), 0);
        EXPECT_EQ((st.st_mode & S_IWUSR) == 0, readOnly);
    }
}

// A search that fails in the middle of DELDIR or COPYDIR (a read fault)
// is a fatal file error: a listing that may be incomplete leads to no
// deletion and no copy the user did not see.
TEST(SearchThatFails, EndsDelDirAndCopyDirBeforeTheyAct) {
    SKIP_WHERE_DOS_CANNOT(LinuxFaults);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* keys;
        int succeeding;  // directory readings that succeed first
    };
    const Case cases[] = {
        {"DELDIR's listing", {"X", "DELDIR", "C:\\RES", "C:\\DATA\\OLD"}, "Y", 0},
        {"DELDIR's deletion", {"X", "DELDIR", "C:\\RES", "C:\\DATA\\OLD"}, "Y", 1},
        {"COPYDIR's menu", {"X", "D", "C:\\RES", "C:\\DATA\\OLD", "C:\\SAVE", "WK3", "X"}, "A\ny", 0},
        {"COPYDIR's erase", {"X", "D", "C:\\RES", "C:\\SAVE", "C:\\DATA\\OLD", "WK3", "X"}, "L\nEY", 3},
    };
    struct Clear {
        ~Clear() { HostInjectFault(HostFault::None); }
    } clear;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TempTree t;
        t.file("DATA/OLD/A.WK3", "a");
        t.file("DATA/OLD/B.WK3", "b");
        t.dir("SAVE");
        HostInjectFault(HostFault::Search, k.succeeding);
        RunResult r = RunVarnhlp(RunOn(t).words(k.args).keys(k.keys));
        HostInjectFault(HostFault::None);
        EXPECT_EQ(r.exitCode, 30) << r.screen;
        const std::string report = "File error 30: read fault - program ended.\n";
        ASSERT_GT(r.screen.size(), report.size());
        EXPECT_EQ(r.screen.substr(r.screen.size() - report.size()), report) << r.screen;
        EXPECT_EQ(t.list("DATA/OLD"), (std::vector<std::string>{"A.WK3", "B.WK3"}));
        EXPECT_TRUE(t.list("SAVE").empty());
        EXPECT_FALSE(t.exists("RES.OK"));
    }
}

}  // namespace
