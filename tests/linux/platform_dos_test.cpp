// The DOS contract of the file and directory services, as any target must
// keep it: paths and current directories, the order and independence of
// searches, attribute masks, rename that never replaces, the error
// numbers, handles, reading and writing, free space and a full disk.
#include "platform_test.h"

namespace {

using namespace platform_test;

// The fixture adds nothing to PlatformTest; deriving from it gives these tests their own suite
// name while they share its temporary tree and its helpers.
struct DosContract : PlatformTest {};

// The rows open files by many spellings and compare what comes back, so the contents name the
// place: a path that resolved to the wrong directory would show another text or an error.
TEST_F(DosContract, PathsResolveAgainstTheDriveAndItsCurrentDirectory) {
    c.file("ROOT.TXT", "root");
    c.file("DATA/F.TXT", "data f");
    c.file("DATA/SUB/G.TXT", "sub g");
    c.file("DATA/SUB/DEEP/H.TXT", "deep h");
    // The relative rows depend on this directory, hence ASSERT. From \DATA\SUB the path
    // ..\..\..\..\ROOT.TXT reaches the root after two steps, and the other two steps stay there.
    ASSERT_EQ(DosChDir(ToStr("C:\\DATA\\SUB")), DOS_OK);
    struct Case {
        const char* path;
        const char* content;
    } cases[] = {
        {"C:\\DATA\\F.TXT", "data f"},
        {"C:/DATA/F.TXT", "data f"},            // / is accepted as well
        {"C:\\DATA/SUB\\G.TXT", "sub g"},
        {"C:\\DATA\\\\F.TXT", "data f"},        // a doubled separator further in is one
        {"C:\\\\DATA\\F.TXT", "<error 5>"},     // right after the root MS-DOS refuses it
        {"C:/\\DATA\\F.TXT", "<error 5>"},
        {"\\\\ROOT.TXT", "<error 5>"},
        {"C:\\DATA\\.\\F.TXT", "data f"},
        {"C:\\DATA\\SUB\\..\\F.TXT", "data f"},
        {"C:\\..\\..\\ROOT.TXT", "root"},        // .. at the root stays there
        {"C:\\DATA\\..\\..\\..\\DATA\\F.TXT", "data f"},
        {"\\ROOT.TXT", "root"},                 // the current drive's root
        {"G.TXT", "sub g"},                     // the current directory
        {".\\G.TXT", "sub g"},
        {"DEEP\\H.TXT", "deep h"},
        {"..\\F.TXT", "data f"},
        {"..\\..\\..\\..\\ROOT.TXT", "root"},
        {"C:G.TXT", "sub g"},                   // the drive's current directory
        {"c:\\data\\f.txt", "data f"},          // lookups ignore case
        {"C:\\Data\\Sub\\Deep\\h.Txt", "deep h"},
        {"C:\\DATA\\SUB\\DEEP\\..\\..\\SUB\\.\\G.TXT", "sub g"},
        {"C:\\NOPE\\F.TXT", "<error 3>"},
        {"C:\\DATA\\NOPE.TXT", "<error 2>"},
        {"C:\\ROOT.TXT\\F.TXT", "<error 3>"},    // a file is no directory
        {"NOPE\\G.TXT", "<error 3>"},
    };
    // Content gives either the text of the file or "<error N>", so one comparison covers both the
    // paths that open and the ones that must be refused with a certain number.
    for (auto& k : cases) EXPECT_EQ(Content(k.path), k.content) << k.path;
}

// The steps form one sequence: every block starts from the drive and directories the block before
// it left, so a step cannot be moved or dropped without changing what later lines expect.
TEST_F(DosContract, EachDriveKeepsItsOwnCurrentDirectory) {
    TempTree d;
    c.file("DATA/F.TXT", "c data");
    c.dir("DATA/DEEP");
    d.file("WORK/F.TXT", "d work");
    d.file("F.TXT", "d root");
    // Drives are numbered from 1 for A, so C is 3 and D is 4. The second argument is the starting
    // directory; being the root of the C tree, it makes C current at C:\.
    Init("C=" + c.path() + ";D=" + d.path(), c.path());
    EXPECT_EQ(DosGetDrive(), 3);
    EXPECT_EQ(CurDir(), "C:\\");

    // The path is given in lower case, yet the current directory reads back as DATA. D is not
    // touched by a change on C.
    EXPECT_EQ(DosChDir(ToStr("data")), DOS_OK);          // no letter: the current drive
    EXPECT_EQ(CurDir(), "C:\\DATA");
    EXPECT_EQ(CurDir(4), "D:\\");

    EXPECT_EQ(DosChDir(ToStr("D:\\work")), DOS_OK);      // a letter also selects the drive
    EXPECT_EQ(DosGetDrive(), 4);
    EXPECT_EQ(CurDir(), "D:\\WORK");
    EXPECT_EQ(CurDir(3), "C:\\DATA");
    EXPECT_EQ(Content("F.TXT"), "d work");
    EXPECT_EQ(Content("C:F.TXT"), "c data");       // C's own current directory
    EXPECT_EQ(Content("D:..\\F.TXT"), "d root");

    // D is current here, so the path has to start from C's remembered \DATA and not from D's
    // \WORK. The call also brings C back as the current drive.
    EXPECT_EQ(DosChDir(ToStr("C:DEEP")), DOS_OK);        // relative to C's directory
    EXPECT_EQ(DosGetDrive(), 3);
    EXPECT_EQ(CurDir(), "C:\\DATA\\DEEP");
    EXPECT_EQ(CurDir(4), "D:\\WORK");

    // A bare drive letter stands for that drive's current directory, so D is selected again and
    // stays in \WORK; it must not fall back to the root.
    EXPECT_EQ(DosChDir(ToStr("D:")), DOS_OK);            // just the drive
    EXPECT_EQ(DosGetDrive(), 4);
    EXPECT_EQ(CurDir(), "D:\\WORK");
    // This moves D to its root, which is the state the failure loop below expects after every bad
    // path.
    EXPECT_EQ(DosChDir(ToStr("\\")), DOS_OK);
    EXPECT_EQ(CurDir(), "D:\\");

    // Failures change nothing.
    const char* bad[] = {"C:\\NOPE", "C:\\DATA\\F.TXT", "", "Q:\\", "C:\\DA*"};
    // The bad paths are a missing directory, a file, an empty path, an unknown drive and a
    // wildcard. After each one the current drive and both directories are compared, so a call that
    // selects the drive before it has checked the directory would fail here.
    for (const char* p : bad) {
        EXPECT_NE(DosChDir(ToStr(p)), DOS_OK) << p;
        EXPECT_EQ(DosGetDrive(), 4) << p;
        EXPECT_EQ(CurDir(3), "C:\\DATA\\DEEP") << p;
        EXPECT_EQ(CurDir(4), "D:\\") << p;
    }
    EXPECT_EQ(DosChDir(ToStr("Q:\\")), DOS_INVALID_DRIVE);
    // Number 17 is Q, a proper letter with no directory behind it, and 27 lies past Z. Both must
    // give the same error 15, so the number has to be range-checked before it is looked up.
    EXPECT_EQ(CurDir(17), "<error 15>");
    EXPECT_EQ(CurDir(27), "<error 15>");
}

// The host names are made in mixed case and out of order, so the expected lists hold only if the
// search folds names to upper case and sorts them itself instead of passing on the host's order.
TEST_F(DosContract, FindsReturnAscendingDosNamesWithDotsFirstInSubdirectories) {
    c.file("DIR/zeta.txt", "zz");
    c.file("DIR/ALPHA.TXT", "aaaa");
    c.file("DIR/mid", "");
    c.dir("DIR/SUBB");
    c.dir("DIR/aaa");
    c.file("TOP.TXT");
    typedef std::vector<std::string> V;
    struct Case {
        const char* pattern;
        uint8_t mask;
        V expected;
    } cases[] = {
        {"C:\\DIR\\*.*", 16, {".", "..", "AAA", "ALPHA.TXT", "MID", "SUBB", "ZETA.TXT"}},
        {"C:\\DIR\\*.*", 55, {".", "..", "AAA", "ALPHA.TXT", "MID", "SUBB", "ZETA.TXT"}},
        {"C:\\DIR\\*.*", 32, {"ALPHA.TXT", "MID", "ZETA.TXT"}},  // no directories, no dots
        {"C:\\DIR\\*.*", 0, {"ALPHA.TXT", "MID", "ZETA.TXT"}},
        {"C:\\DIR\\*", 16, {".", "..", "AAA", "MID", "SUBB"}},
        {"C:\\DIR\\*.", 16, {".", "..", "AAA", "MID", "SUBB"}},
        {"C:\\DIR\\*.TXT", 16, {"ALPHA.TXT", "ZETA.TXT"}},       // the dots do not match
        {"C:\\DIR\\A*.*", 16, {"AAA", "ALPHA.TXT"}},
        {"C:\\DIR\\alpha.txt", 32, {"ALPHA.TXT"}},
        {"C:\\DIR\\SUBB", 16, {"SUBB"}},
        {"C:\\DIR\\SUBB", 32, {}},                                // a directory needs 16
        {"C:\\DIR\\SUBB\\*.*", 16, {".", ".."}},
        {"C:\\DIR\\SUBB\\*.*", 32, {}},
        {"C:\\*.*", 16, {"DIR", "TOP.TXT"}},                      // a root has no dots
        {"\\*.*", 63, {"DIR", "TOP.TXT"}},
    };
    for (auto& k : cases) {
        // The error is checked along with the names: an empty list has to come with
        // DOS_NO_MORE_FILES, and a list with entries with DOS_OK.
        uint16_t err = 0;
        EXPECT_EQ(Names(k.pattern, k.mask, &err), k.expected) << k.pattern << " mask " << (int)k.mask;
        EXPECT_EQ(err, k.expected.empty() ? DOS_NO_MORE_FILES : DOS_OK) << k.pattern;
    }
    auto all = FindAll("C:\\DIR\\*.*", 16);
    // The indexes below rely on all seven entries being there, so a short list must stop the test
    // before it reads past the end.
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[0].attr, ATTR_DIRECTORY);
    EXPECT_EQ(all[1].attr, ATTR_DIRECTORY);
    EXPECT_EQ(all[2].attr, ATTR_DIRECTORY);
    // In sorted order, entry 3 is ALPHA.TXT with the 4 bytes "aaaa" and entry 6 is ZETA.TXT with
    // the 2 bytes "zz". Entries 0 to 2 are the two dots and AAA, all directories.
    EXPECT_EQ(all[3].attr, ATTR_ARCHIVE);
    EXPECT_EQ(all[3].size, 4u);
    EXPECT_EQ(all[6].size, 2u);
}

// A full inner search runs between any two steps of the outer one. If the service kept its
// position in one shared place instead of in the caller's FindState, the outer search would end
// early or skip names.
TEST_F(DosContract, SearchesAreIndependentOfOneAnother) {
    for (const char* n : {"A", "B", "C", "D"}) c.file(std::string("DIR/") + n + ".TXT");
    FindState outer, inner;
    std::vector<std::string> seen;
    ASSERT_EQ(DosFindFirst(ToStr("C:\\DIR\\*.TXT"), 32, outer), DOS_OK);
    do {
        // The name is copied before the inner search starts, so the list built here shows how the
        // outer search goes on afterwards.
        std::string pairs = outer.name;
        ASSERT_EQ(DosFindFirst(ToStr("C:\\DIR\\*.TXT"), 32, inner), DOS_OK);
        // DosFindFirst has already delivered the first entry, so the count starts at 1 and three
        // successful calls of DosFindNext bring it to 4.
        int n = 1;
        while (DosFindNext(inner) == DOS_OK) ++n;
        EXPECT_EQ(n, 4);
        seen.push_back(pairs);
    } while (DosFindNext(outer) == DOS_OK);
    EXPECT_EQ(seen, (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "D.TXT"}));
    // Asking again after the end must neither wrap round to A.TXT nor change the error.
    EXPECT_EQ(DosFindNext(outer), DOS_NO_MORE_FILES);  // stays at the end
    EXPECT_EQ(DosFindNext(outer), DOS_NO_MORE_FILES);

    // A copy of a search state goes on by itself, as a copy of the DOS
    // transfer area does.
    FindState a;
    ASSERT_EQ(DosFindFirst(ToStr("C:\\DIR\\*.TXT"), 32, a), DOS_OK);
    ASSERT_EQ(DosFindNext(a), DOS_OK);
    // Both states stand at B.TXT when the copy is made. Each then moves to C.TXT by itself; with a
    // shared position, the second one to move would get D.TXT.
    FindState b = a;
    ASSERT_EQ(DosFindNext(b), DOS_OK);
    EXPECT_STREQ(b.name, "C.TXT");
    ASSERT_EQ(DosFindNext(a), DOS_OK);
    EXPECT_STREQ(a.name, "C.TXT");

    // A state that never started a search finds nothing.
    FindState fresh;
    // Clearing the state byte by byte is valid only while FindState stays a plain, trivially
    // copyable structure, and all zeros must not look like a search in progress.
    memset(&fresh, 0, sizeof fresh);
    EXPECT_EQ(DosFindNext(fresh), DOS_NO_MORE_FILES);

    // Starting again on a used state starts afresh.
    ASSERT_EQ(DosFindFirst(ToStr("C:\\DIR\\C*.*"), 32, a), DOS_OK);
    // The state last stood at C.TXT of the wider search. The new pattern fits that one file, so if
    // anything of the old search were left over, the next call could return D.TXT instead of the
    // end.
    EXPECT_STREQ(a.name, "C.TXT");
    EXPECT_EQ(DosFindNext(a), DOS_NO_MORE_FILES);
}

// An entry is returned when its hidden, system and directory bits are all present in the mask;
// read-only and archive play no part. So mask 2 finds HID but not HIDSYS, which needs 4 as well,
// and mask 16 finds DIR but not HDIR, which needs 2 as well.
TEST_F(DosContract, AttributeMasksSelectEntriesByTheirHiddenSystemAndDirectoryBits) {
    c.file("M/PLAIN");
    c.file("M/RO", "", FileAttr::ReadOnly);
    c.file("M/HID", "", FileAttr::Hidden);
    c.file("M/SYS", "", FileAttr::System);
    // Both the hidden bit 2 and the system bit 4 are set, to show that one matching bit is not
    // enough.
    c.file("M/HIDSYS", "", FileAttr{0x6});
    c.file("M/ARCH", "", FileAttr{0x20});
    c.dir("M/DIR");
    c.dir("M/HDIR");
    c.dosattr("M/HDIR", 0x2);
    typedef std::vector<std::string> V;
    struct Case {
        uint8_t mask;
        V expected;
    } cases[] = {
        {0, {"ARCH", "PLAIN", "RO"}},
        {32, {"ARCH", "PLAIN", "RO"}},
        {33, {"ARCH", "PLAIN", "RO"}},
        {2, {"ARCH", "HID", "PLAIN", "RO"}},
        {16, {".", "..", "ARCH", "DIR", "PLAIN", "RO"}},
        {35, {"ARCH", "HID", "PLAIN", "RO"}},
        {55, {".", "..", "ARCH", "DIR", "HDIR", "HID", "HIDSYS", "PLAIN", "RO", "SYS"}},
        {63, {".", "..", "ARCH", "DIR", "HDIR", "HID", "HIDSYS", "PLAIN", "RO", "SYS"}},
        {8, {}},  // labels only: the host has none
    };
    // No name here has an extension, so the pattern * takes in every entry and the mask alone
    // decides what is left out.
    for (auto& k : cases) EXPECT_EQ(Names("C:\\M\\*", k.mask), k.expected) << "mask " << (int)k.mask;
}

// Every row must fail and leave both trees as they were, so the rows do not depend on one another
// and the checks after the loop can compare against the initial setup.
TEST_F(DosContract, RenameNeverReplacesAndReportsAsDosDoes) {
    TempTree d;
    Init("C=" + c.path() + ";D=" + d.path(), c.path());
    c.file("DATA/A.WK3", "a");
    c.file("DATA/B.WK3", "b");
    c.dir("DATA/SUBD");
    c.dir("OTHER");
    c.dir("CUR/IN");
    ASSERT_EQ(DosChDir(ToStr("C:\\CUR\\IN")), DOS_OK);
    // With D now the current drive, the rows on C:\CUR show that a directory is protected because
    // some drive stands in it, even if that drive is not the selected one.
    ASSERT_EQ(DosChDir(ToStr("D:\\")), DOS_OK);
    struct Case {
        const char* from;
        const char* to;
        uint16_t err;
    } cases[] = {
        {"C:\\DATA\\A.WK3", "C:\\DATA\\B.WK3", DOS_ACCESS_DENIED},     // a file in the way
        {"C:\\DATA\\A.WK3", "C:\\DATA\\b.wk3", DOS_ACCESS_DENIED},
        {"C:\\DATA\\A.WK3", "C:\\DATA\\a.wk3", DOS_ACCESS_DENIED},     // itself
        {"C:\\DATA\\A.WK3", "C:\\DATA\\SUBD", DOS_ACCESS_DENIED},      // a directory in the way
        {"C:\\DATA\\SUBD", "C:\\DATA\\B.WK3", DOS_ACCESS_DENIED},
        {"C:\\DATA\\SUBD", "C:\\OTHER\\SUBD", DOS_ACCESS_DENIED},      // directories do not move
        {"C:\\CUR\\IN", "C:\\CUR\\OUT", DOS_ACCESS_DENIED},            // C's current directory
        {"C:\\CUR", "C:\\CUR2", DOS_ACCESS_DENIED},                    // and what holds it
        {"C:\\DATA\\NOPE.WK3", "C:\\DATA\\X.WK3", DOS_FILE_NOT_FOUND},
        {"C:\\NODIR\\A.WK3", "C:\\DATA\\X.WK3", DOS_PATH_NOT_FOUND},
        {"C:\\DATA\\A.WK3", "C:\\NODIR\\X.WK3", DOS_PATH_NOT_FOUND},
        {"C:\\DATA\\A.WK3", "D:\\A.WK3", DOS_NOT_SAME_DEVICE},
        {"C:\\DATA\\A.WK3", "D:\\NODIR\\A.WK3", DOS_NOT_SAME_DEVICE},
        {"C:\\DATA\\A.WK3", "Q:\\A.WK3", DOS_NOT_SAME_DEVICE},
        {"C:\\DATA\\A.WK3", "C:\\DATA\\A*.WK3", DOS_PATH_NOT_FOUND},
        {"C:\\DATA\\A.WK3", "C:\\DATA\\A+B.WK3", DOS_PATH_NOT_FOUND},
        {"C:\\DATA\\A.WK3", "C:\\", DOS_PATH_NOT_FOUND},
        {"C:\\", "C:\\X", DOS_PATH_NOT_FOUND},
    };
    // Some rows have two things wrong and so fix the order of the checks: for D:\NODIR\A.WK3 and
    // Q:\A.WK3 the differing drive is reported, before the missing directory or the unknown drive
    // is noticed.
    for (auto& k : cases) EXPECT_EQ(DosRename(ToStr(k.from), ToStr(k.to)), k.err) << k.from << " -> " << k.to;
    EXPECT_EQ(c.read("DATA/A.WK3"), "a");
    EXPECT_EQ(c.read("DATA/B.WK3"), "b");
    // An error number alone does not prove that nothing happened, so names and contents are read
    // from the host side, including the D tree, which must still be empty.
    EXPECT_EQ(c.list("DATA"), (std::vector<std::string>{"A.WK3", "B.WK3", "SUBD"}));
    EXPECT_EQ(c.list("OTHER"), std::vector<std::string>{});
    EXPECT_EQ(c.list("CUR"), std::vector<std::string>{"IN"});
    EXPECT_TRUE(d.list().empty());
}

// The renames build on one another: A.WK3 becomes C.WK3, moves to OTHER and gets a long name,
// while low.wk3 becomes NEW.WK3 and then REL.WK3. The lists at the end show the outcome of the
// whole chain.
TEST_F(DosContract, RenameMovesTheEntryItself) {
    c.file("DATA/A.WK3", "a");
    c.file("DATA/low.wk3", "low");
    c.dir("DATA/SUBD");
    c.file("DATA/SUBD/INSIDE", "i");
    c.dir("OTHER");
    // The inode is read before the first rename and compared after it and after the move, since a
    // copy followed by a delete would have the same name and content but another inode.
    ino_t inode = Inode(c / "DATA/A.WK3");
    EXPECT_EQ(DosRename(ToStr("C:\\DATA\\A.WK3"), ToStr("C:\\DATA\\C.WK3")), DOS_OK);
    EXPECT_EQ(Inode(c / "DATA/C.WK3"), inode);  // the same file, not a copy
    EXPECT_EQ(DosRename(ToStr("C:\\DATA\\C.WK3"), ToStr("C:\\OTHER\\C.WK3")), DOS_OK);  // into another directory
    EXPECT_EQ(Inode(c / "OTHER/C.WK3"), inode);
    // A new name is cut to eight and three characters and stored in upper case: VeryLongName.Text
    // keeps VeryLong and Tex and becomes VERYLONG.TEX.
    EXPECT_EQ(DosRename(ToStr("C:\\OTHER\\C.WK3"), ToStr("C:\\OTHER\\VeryLongName.Text")), DOS_OK);
    EXPECT_EQ(DosRename(ToStr("C:\\DATA\\LOW.WK3"), ToStr("C:\\DATA\\new.wk3")), DOS_OK);
    // A directory may get a new name as long as its parent stays the same, and what it holds goes
    // along with it, as INSIDE shows further down.
    EXPECT_EQ(DosRename(ToStr("C:\\DATA\\SUBD"), ToStr("C:\\DATA\\NEWD")), DOS_OK);  // a directory, in place
    ASSERT_EQ(DosChDir(ToStr("C:\\DATA")), DOS_OK);
    EXPECT_EQ(DosRename(ToStr("NEW.WK3"), ToStr("REL.WK3")), DOS_OK);                // relative paths
    EXPECT_EQ(c.list("DATA"), (std::vector<std::string>{"NEWD", "REL.WK3"}));
    EXPECT_EQ(c.list("OTHER"), std::vector<std::string>{"VERYLONG.TEX"});
    EXPECT_EQ(c.read("OTHER/VERYLONG.TEX"), "a");
    EXPECT_EQ(c.read("DATA/REL.WK3"), "low");
    EXPECT_EQ(c.read("DATA/NEWD/INSIDE"), "i");
}

// The table pairs one failing call with the number it must return. Several rows differ only in
// which part of the path is wrong: a missing last name gives 2 where a missing directory before it
// gives 3.
TEST_F(DosContract, ErrorNumbersAreTheOnesDosGives) {
    TempTree d;
    Init("C=" + c.path() + ";D=" + d.path(), c.path());
    c.file("DATA/F.TXT", "f");
    c.dir("EMPTY");
    c.dir("CUR");
    c.dir("DCUR");
    c.file("FULL/X.TXT");
    // The host sees a file here that DOS searches do not show. The directory must still count as
    // not empty, or removing it would take along a file the user was never told about.
    c.file("SHADOW/.keep");  // only an invisible entry
    c.dir("ANC/CHILD");
    d.dir("DDIR");
    // A drive has one current directory, so after these three calls C stands in CUR and D in DDIR.
    // The rmdir rows that expect 16 rest on this.
    ASSERT_EQ(DosChDir(ToStr("C:\\ANC\\CHILD")), DOS_OK);
    ASSERT_EQ(DosChDir(ToStr("D:\\DDIR")), DOS_OK);
    ASSERT_EQ(DosChDir(ToStr("C:\\CUR")), DOS_OK);
    // The create rows share this handle by reference. They are all expected to fail, so there is
    // nothing to close afterwards.
    FileHandle h;
    struct Case {
        const char* what;
        // The calls are stored as functions so that they run one by one in the loop below, each
        // with its description at hand, and not while the table is being built.
        std::function<uint16_t()> op;
        uint16_t err;
    } cases[] = {
        {"mkdir, the directory exists", [] { return DosMkDir(ToStr("C:\\EMPTY")); }, 5},
        {"mkdir, another case", [] { return DosMkDir(ToStr("C:\\empty")); }, 5},
        {"mkdir, a file of that name", [] { return DosMkDir(ToStr("C:\\DATA\\F.TXT")); }, 5},
        {"mkdir, parent missing", [] { return DosMkDir(ToStr("C:\\NOPE\\NEW")); }, 3},
        {"mkdir, a root", [] { return DosMkDir(ToStr("C:\\")); }, 5},
        {"mkdir, wildcards", [] { return DosMkDir(ToStr("C:\\NE*")); }, 3},
        {"mkdir, no such drive", [] { return DosMkDir(ToStr("Q:\\NEW")); }, 3},
        {"rmdir, not empty", [] { return DosRmDir(ToStr("C:\\FULL")); }, 5},
        {"rmdir, only invisible entries", [] { return DosRmDir(ToStr("C:\\SHADOW")); }, 5},
        {"rmdir, a root", [] { return DosRmDir(ToStr("C:\\")); }, 5},
        {"rmdir, the current directory", [] { return DosRmDir(ToStr("C:\\CUR")); }, 16},
        {"rmdir, the current directory, relative", [] { return DosRmDir(ToStr(".")); }, 16},
        {"rmdir, another drive's current directory", [] { return DosRmDir(ToStr("D:\\DDIR")); }, 16},
        {"rmdir, holds a current directory", [] { return DosRmDir(ToStr("C:\\ANC")); }, 5},
        {"rmdir, missing", [] { return DosRmDir(ToStr("C:\\NOPE")); }, 3},
        {"rmdir, a file", [] { return DosRmDir(ToStr("C:\\DATA\\F.TXT")); }, 3},
        {"delete, a directory", [] { return DosDelete(ToStr("C:\\EMPTY")); }, 5},
        {"delete, missing", [] { return DosDelete(ToStr("C:\\DATA\\NOPE")); }, 2},
        {"delete, path missing", [] { return DosDelete(ToStr("C:\\NOPE\\F.TXT")); }, 3},
        {"delete, a root", [] { return DosDelete(ToStr("C:\\")); }, 5},
        {"open, a directory", [] { return OpenClose("C:\\EMPTY", OPEN_READ); }, 5},
        {"open, a root", [] { return OpenClose("C:\\", OPEN_READ); }, 5},
        {"open, missing", [] { return OpenClose("C:\\DATA\\NOPE", OPEN_READ); }, 2},
        {"open, path missing", [] { return OpenClose("C:\\NOPE\\F.TXT", OPEN_READ); }, 3},
        {"open, bad access code", [] { return OpenClose("C:\\DATA\\F.TXT", 3); }, 12},
        {"create over a directory", [&h] { return DosCreate(ToStr("C:\\EMPTY"), h); }, 5},
        {"create, path missing", [&h] { return DosCreate(ToStr("C:\\NOPE\\F.TXT"), h); }, 3},
        {"create, wildcards (MS-DOS; FreeDOS gives 3)", [&h] { return DosCreate(ToStr("C:\\F?.TXT"), h); }, 2},
        {"create, a root", [&h] { return DosCreate(ToStr("C:\\"), h); }, 3},
        {"find, path missing", [] { FindState st; return DosFindFirst(ToStr("C:\\NOPE\\*.*"), 63, st); }, 3},
        {"find, nothing matches", [] { FindState st; return DosFindFirst(ToStr("C:\\DATA\\*.WK3"), 63, st); }, 18},
        {"find, no such drive", [] { FindState st; return DosFindFirst(ToStr("Q:\\*.*"), 63, st); }, 3},
        {"find, a root itself", [] { FindState st; return DosFindFirst(ToStr("C:\\"), 16, st); }, 3},
        {"find, through a file", [] { FindState st; return DosFindFirst(ToStr("C:\\DATA\\F.TXT\\*.*"), 63, st); }, 3},
        {"chdir, no such drive", [] { return DosChDir(ToStr("Q:\\")); }, 15},
        {"get attributes, missing", [] { uint8_t a; return DosGetAttr(ToStr("C:\\NOPE"), a); }, 2},
        {"get attributes, path missing", [] { uint8_t a; return DosGetAttr(ToStr("C:\\NOPE\\X"), a); }, 3},
        {"same file, missing", [] { bool s; return DosSameFile(ToStr("C:\\DATA\\F.TXT"), ToStr("C:\\NOPE"), s); }, 2},
        // No wildcard names an entry: DOS takes them in searches only.
        {"open, wildcards", [] { return OpenClose("C:\\DATA\\F?.TXT", OPEN_READ); }, 2},
        {"open for writing, wildcards", [] { return OpenClose("C:\\DATA\\*.TXT", OPEN_READWRITE); }, 2},
        {"open, a wildcard directory", [] { return OpenClose("C:\\DAT?\\F.TXT", OPEN_READ); }, 3},
        {"delete, wildcards", [] { return DosDelete(ToStr("C:\\DATA\\*.TXT")); }, 2},
        {"rename from wildcards", [] { return DosRename(ToStr("C:\\DATA\\F?.TXT"), ToStr("C:\\DATA\\G.TXT")); }, 2},
        {"rename to wildcards", [] { return DosRename(ToStr("C:\\DATA\\F.TXT"), ToStr("C:\\DATA\\G?.TXT")); }, 3},
        {"chdir, wildcards", [] { return DosChDir(ToStr("C:\\EMP?Y")); }, 3},
        {"rmdir, wildcards", [] { return DosRmDir(ToStr("C:\\EMP*")); }, 3},
        {"get attributes, wildcards", [] { uint8_t a; return DosGetAttr(ToStr("C:\\DATA\\F?.TXT"), a); }, 2},
        {"set attributes, wildcards", [] { return DosSetAttr(ToStr("C:\\DATA\\*.*"), ATTR_ARCHIVE); }, 2},
        // A second separator right after the root: refused as MS-DOS
        // refuses it, whatever the call.
        {"create, doubled root", [&h] { return DosCreate(ToStr("C:\\\\NEW.TXT"), h); }, 5},
        {"open, doubled root", [] { return OpenClose("C:\\\\DATA\\F.TXT", OPEN_READ); }, 5},
        {"find, doubled root", [] { FindState st; return DosFindFirst(ToStr("C:\\\\*.*"), 63, st); }, 18},
        {"find, doubled root, a path", [] { FindState st; return DosFindFirst(ToStr("C:\\/DATA\\*.*"), 63, st); }, 18},
        {"chdir, doubled root", [] { return DosChDir(ToStr("C:\\\\DATA")); }, 3},
        {"mkdir, doubled root", [] { return DosMkDir(ToStr("C:\\\\NEW")); }, 5},
        {"delete, doubled root", [] { return DosDelete(ToStr("C:\\\\DATA\\F.TXT")); }, 5},
        {"rename, doubled root", [] { return DosRename(ToStr("C:\\DATA\\F.TXT"), ToStr("C:\\\\G.TXT")); }, 5},
        {"get attributes, doubled root", [] { uint8_t a; return DosGetAttr(ToStr("\\\\DATA"), a); }, 5},
        {"read, no such handle", [] { char b[4]; uint16_t g; return DosRead(99, b, 4, g); }, 6},
        {"write, no such handle", [] { uint16_t p; return DosWrite(3, "x", 1, p); }, 6},
        {"close, no such handle", [] { return DosClose(-1); }, 6},
    };
    for (auto& k : cases) EXPECT_EQ(k.op(), k.err) << k.what;
    // No refused call may have left a trace: no NEW directory, no created file, and nothing
    // removed or renamed.
    EXPECT_EQ(c.list(), (std::vector<std::string>{"ANC", "CUR", "DATA", "DCUR", "EMPTY", "FULL", "SHADOW"}));
    EXPECT_TRUE(c.exists("SHADOW/.keep"));
    EXPECT_TRUE(c.exists("CUR"));
    EXPECT_EQ(c.list("DATA"), std::vector<std::string>{"F.TXT"});

    // Once it is no longer current, the directory goes.
    ASSERT_EQ(DosChDir(ToStr("C:\\")), DOS_OK);
    EXPECT_EQ(DosRmDir(ToStr("C:\\CUR")), DOS_OK);
    // The relative name starts from the root that has just been made current. That this succeeds
    // also shows that the refused calls on EMPTY put nothing into it.
    EXPECT_EQ(DosRmDir(ToStr("EMPTY")), DOS_OK);
    EXPECT_FALSE(c.exists("CUR"));
    EXPECT_FALSE(c.exists("EMPTY"));
}

// A path that ends in a separator after a name names no entry, as on DOS
// (FreeDOS measured): every service refuses it with 3, whether the entry
// before the separator is there or not; the change of directory takes it
// as that directory, and so does the comparison of two spellings.
TEST_F(DosContract, APathEndingInASeparatorNamesNoEntryButCanBeMadeCurrent) {
    c.file("DATA/F.TXT", "f");
    c.dir("DATA/SUB");
    FileHandle h;
    // There is no error column because every row expects 3. The rows mix entries that exist with
    // ones that do not, as the answer may not depend on that.
    struct Case {
        const char* what;
        std::function<uint16_t()> op;
    } cases[] = {
        {"find, a directory", [] { FindState st; return DosFindFirst(ToStr("C:\\DATA\\"), 63, st); }},
        {"find, a file", [] { FindState st; return DosFindFirst(ToStr("C:\\DATA\\F.TXT\\"), 63, st); }},
        {"find, missing", [] { FindState st; return DosFindFirst(ToStr("C:\\NOPE\\"), 63, st); }},
        {"find, a slash", [] { FindState st; return DosFindFirst(ToStr("C:/DATA/"), 63, st); }},
        {"get attributes", [] { uint8_t a; return DosGetAttr(ToStr("C:\\DATA\\SUB\\"), a); }},
        {"set attributes", [] { return DosSetAttr(ToStr("C:\\DATA\\F.TXT\\"), 0); }},
        {"open", [] { return OpenClose("C:\\DATA\\F.TXT\\", OPEN_READ); }},
        {"create", [&h] { return DosCreate(ToStr("C:\\DATA\\G.TXT\\"), h); }},
        {"delete", [] { return DosDelete(ToStr("C:\\DATA\\F.TXT\\")); }},
        {"mkdir, exists", [] { return DosMkDir(ToStr("C:\\DATA\\SUB\\")); }},
        {"mkdir, new", [] { return DosMkDir(ToStr("C:\\DATA\\NEW\\")); }},
        {"rmdir", [] { return DosRmDir(ToStr("C:\\DATA\\SUB\\")); }},
        {"rename from", [] { return DosRename(ToStr("C:\\DATA\\F.TXT\\"), ToStr("C:\\DATA\\G.TXT")); }},
        {"rename to", [] { return DosRename(ToStr("C:\\DATA\\F.TXT"), ToStr("C:\\DATA\\G.TXT\\")); }},
    };
    for (auto& k : cases) EXPECT_EQ(k.op(), 3) << k.what;
    // Neither G.TXT nor NEW may appear: a service that dropped the separator and carried on would
    // have created or renamed something here.
    EXPECT_EQ(c.list("DATA"), (std::vector<std::string>{"F.TXT", "SUB"}));
    EXPECT_EQ(c.read("DATA/F.TXT"), "f");

    // The flag starts as false, so the true expected below has to come from the call.
    bool same = false;
    EXPECT_EQ(DosSameFile(ToStr("C:\\DATA\\"), ToStr("C:\\DATA"), same), DOS_OK);
    EXPECT_TRUE(same);
    EXPECT_EQ(DosChDir(ToStr("C:\\DATA\\SUB\\")), DOS_OK);
    Str cur;
    // Drive 0 means the current one. The directory is reported without the separator it was set
    // with.
    EXPECT_EQ(DosGetCurDir(0, cur), DOS_OK);
    EXPECT_EQ(ToText(cur), "C:\\DATA\\SUB");
    // A root keeps its one backslash.
    EXPECT_EQ(DosChDir(ToStr("C:\\")), DOS_OK);
    uint8_t attr;
    EXPECT_EQ(DosGetAttr(ToStr("C:\\DATA"), attr), DOS_OK);
    // A root's attributes come without the directory bit, as MS-DOS gives
    // them (FreeDOS gives it): a root is never told by them.
    attr = 0xFF;
    EXPECT_EQ(DosGetAttr(ToStr("C:\\"), attr), DOS_OK);
    // The variable was filled with ones beforehand, so the directory bit is clear only if the call
    // really wrote the attributes.
    EXPECT_EQ(attr & ATTR_DIRECTORY, 0);
}

// The access a file was opened with is enforced at each read and write, a closed handle is
// refused, and the supply of handles is finite but comes back when they are closed.
TEST_F(DosContract, HandlesAreCheckedAndLimited) {
    c.file("F.TXT", "f");
    FileHandle h;
    ASSERT_EQ(DosOpen(ToStr("C:\\F.TXT"), OPEN_READ, h), DOS_OK);
    uint16_t put = 0;
    EXPECT_EQ(DosWrite(h, "x", 1, put), DOS_ACCESS_DENIED);  // opened for reading
    EXPECT_EQ(put, 0);
    EXPECT_EQ(DosClose(h), DOS_OK);
    EXPECT_EQ(DosClose(h), DOS_INVALID_HANDLE);  // closed already
    ASSERT_EQ(DosOpen(ToStr("C:\\F.TXT"), OPEN_WRITE, h), DOS_OK);
    char buf[4];
    // The count starts at 9 so that the 0 expected below must have been set by the failing read;
    // callers may look at the count without testing the error first.
    uint16_t got = 9;
    EXPECT_EQ(DosRead(h, buf, sizeof buf, got), DOS_ACCESS_DENIED);  // opened for writing
    EXPECT_EQ(got, 0);
    EXPECT_EQ(DosClose(h), DOS_OK);

    std::vector<FileHandle> open;
    uint16_t err = DOS_OK;
    // The cap of 40 ends the loop should there be no limit, in which case the check for
    // DOS_TOO_MANY_OPEN fails. Together with the minimum of 10, the limit has to lie between 10
    // and 39 files.
    for (int i = 0; i < 40 && err == DOS_OK; ++i) {
        err = DosOpen(ToStr("C:\\F.TXT"), OPEN_READ, h);
        if (err == DOS_OK) open.push_back(h);
    }
    EXPECT_EQ(err, DOS_TOO_MANY_OPEN);
    EXPECT_GE(open.size(), 10u);
    for (FileHandle o : open) EXPECT_EQ(DosClose(o), DOS_OK);
    // One more open after all were closed shows that closing frees the slots and that the refused
    // open did not use one up.
    EXPECT_EQ(DosOpen(ToStr("C:\\F.TXT"), OPEN_READ, h), DOS_OK);
    DosClose(h);
}

TEST_F(DosContract, FilesAreWrittenReadAndCut) {
    FileHandle h;
    ASSERT_EQ(DosCreate(ToStr("C:\\F.TXT"), h), DOS_OK);
    uint16_t put = 0;
    EXPECT_EQ(DosWrite(h, "HELLO WORLD", 11, put), DOS_OK);
    EXPECT_EQ(put, 11);
    EXPECT_EQ(DosClose(h), DOS_OK);
    EXPECT_EQ(c.read("F.TXT"), "HELLO WORLD");

    ASSERT_EQ(DosOpen(ToStr("C:\\F.TXT"), OPEN_READWRITE, h), DOS_OK);
    char buf[64];
    uint16_t got = 0;
    EXPECT_EQ(DosRead(h, buf, 5, got), DOS_OK);
    EXPECT_EQ(got, 5);
    // The read left the position at 5, so writing nothing cuts the 11 bytes of HELLO WORLD down to
    // HELLO. The read after it finds the end at once and returns 0 bytes without an error.
    EXPECT_EQ(DosWrite(h, buf, 0, put), DOS_OK);  // no bytes: cut here
    EXPECT_EQ(DosRead(h, buf, sizeof buf, got), DOS_OK);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(DosClose(h), DOS_OK);
    EXPECT_EQ(c.read("F.TXT"), "HELLO");

    ASSERT_EQ(DosOpen(ToStr("C:\\F.TXT"), OPEN_READ, h), DOS_OK);
    EXPECT_EQ(DosRead(h, buf, sizeof buf, got), DOS_OK);
    EXPECT_EQ(got, 5);  // short only at the end
    DosClose(h);

    // Creating over a file starts it afresh with ordinary attributes and
    // keeps the host name it had.
    c.file("old.txt", "old content");
    // The attributes are cleared first, so the value 32 read back later must come from the create
    // and cannot be left over from the old file.
    c.dosattr("old.txt", 0x0);
    EXPECT_EQ(WriteDos("C:\\OLD.TXT", "new"), DOS_OK);
    EXPECT_EQ(c.read("old.txt"), "new");
    // On a host that tells case apart, a second file OLD.TXT beside old.txt would give two entries
    // with one DOS name; the create has to find the existing one whatever its case.
    EXPECT_FALSE(c.exists("OLD.TXT"));
    uint8_t attr = 0;
    EXPECT_EQ(DosGetAttr(ToStr("C:\\OLD.TXT"), attr), DOS_OK);
    EXPECT_EQ(attr, 32);

    // DOS creates over an ordinary file only: a hidden or a system one is
    // refused as a read-only one is, and stays as it was.
    for (unsigned bits : {0x2u, 0x4u, 0x22u}) {
        SCOPED_TRACE(bits);
        // The file is written anew from the host side on each pass, so one round does not depend
        // on the outcome of the round before.
        c.file("KEPT.TXT", "kept");
        c.dosattr("KEPT.TXT", bits);
        EXPECT_EQ(WriteDos("C:\\KEPT.TXT", "new"), DOS_ACCESS_DENIED);
        EXPECT_EQ(c.read("KEPT.TXT"), "kept");
        EXPECT_EQ(DosGetAttr(ToStr("C:\\KEPT.TXT"), attr), DOS_OK);
        // An exact match is required: the refused create may not add the archive bit to 2 or 4,
        // nor drop it from 0x22.
        EXPECT_EQ(attr, bits);
    }
}

TEST_F(DosContract, SameFileSeesThroughSpellingsAndDrives) {
    c.file("DATA/F.TXT");
    c.file("DATA/G.TXT");
    // D is placed on the DATA directory inside C, so one host file has two DOS paths:
    // C:\DATA\F.TXT and D:\F.TXT. Comparing the path texts could not tell that they are the same.
    Init("C=" + c.path() + ";D=" + c.path() + "/DATA", c.path());
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"C:\\DATA\\F.TXT", "c:/data/./f.txt", true},
        {"C:\\DATA\\F.TXT", "D:\\F.TXT", true},
        {"C:\\DATA\\F.TXT", "C:\\DATA\\G.TXT", false},
        {"C:\\DATA", "D:\\", true},
        {"C:\\DATA", "C:\\DATA\\..\\DATA", true},
        {"C:\\", "C:\\DATA", false},
    };
    for (auto& k : cases) {
        // Starting from the opposite of the expected answer makes a call that returns DOS_OK
        // without setting the flag fail in every row.
        bool same = !k.same;
        EXPECT_EQ(DosSameFile(ToStr(k.a), ToStr(k.b), same), DOS_OK) << k.a << " " << k.b;
        EXPECT_EQ(same, k.same) << k.a << " " << k.b;
    }
}

TEST_F(DosContract, FreeSpaceIsCappedAndMinusOneForADriveThatIsNotThere) {
    TempTree t;
    t.file("AFILE");
    t.dir("LOCKED");
    chmod((t / "LOCKED").c_str(), 0700);
    // The outer directory is opened to everyone so that another user can get as far as LOCKED; the
    // refusal then comes from LOCKED itself and not from its parent.
    chmod(t.path().c_str(), 0755);
    // The / operator binds more tightly than +, so t / "MISSING" is a complete path before it is
    // joined to the text. The three extra drives stand for a missing directory, a file and a
    // locked directory.
    Init("C=" + c.path() + ";E=" + t / "MISSING" + ";F=" + t / "AFILE" + ";G=" + t / "LOCKED", c.path());
    int32_t free = DosFreeSpace(3);
    EXPECT_GT(free, 0);
    EXPECT_EQ(DosFreeSpace(0), free);  // 0 is the current drive
    EXPECT_EQ(DosFreeSpace(1), -1);    // not in the table
    EXPECT_EQ(DosFreeSpace(26), -1);
    EXPECT_EQ(DosFreeSpace(27), -1);
    EXPECT_EQ(DosFreeSpace(5), -1);    // its directory is missing
    EXPECT_EQ(DosFreeSpace(6), -1);    // not a directory
    // The lambda turns the expected -1 into 0 and anything else into 1, since what is compared
    // here is the result handed back by AsNobody.
    EXPECT_EQ(AsNobody([] { return DosFreeSpace(7) == -1 ? 0 : 1; }), 0);  // unreadable
    EXPECT_GT(DosFreeSpace(7), 0);     // readable for root

    Mount big(c / "big", "tmpfs", "size=3g");
    Mount small(c / "small", "tmpfs", "size=64k");
    // The checks above need no mount and have already run at this point; only the ones on the
    // sizes are left out.
    if (!big.ok || !small.ok) GTEST_SKIP() << "cannot mount tmpfs here";
    Init("C=" + big.dir + ";D=" + small.dir, big.dir);
    // Three GiB are 3221225472 bytes, which would read as -1073741824 in a signed 32-bit number
    // and look like an error, so the value stops at the largest positive one.
    EXPECT_EQ(DosFreeSpace(3), 2147483647);  // 3 GiB free, never negative
    int32_t before = DosFreeSpace(4);
    EXPECT_GT(before, 0);
    EXPECT_LE(before, 65536);
    ASSERT_EQ(WriteDos("D:\\F.DAT", std::string(8192, 'x')), DOS_OK);
    // The file takes at least its 8192 bytes. The host may use more for its own records, so the
    // check sets an upper bound and not an exact figure.
    EXPECT_LE(DosFreeSpace(4), before - 8192);
}

TEST_F(DosContract, AWriteThatRunsOutOfRoomReturnsAShortCountAndNoError) {
    Mount small(c / "small", "tmpfs", "size=64k");
    if (!small.ok) GTEST_SKIP() << "cannot mount tmpfs here";
    Init("C=" + small.dir, small.dir);
    DosSetVerify(true);
    FileHandle h;
    ASSERT_EQ(DosCreate(ToStr("C:\\FULL.DAT"), h), DOS_OK);
    std::string chunk(20000, 'z');
    uint32_t total = 0;
    uint16_t put = 0;
    int writes = 0;
    // The loop ends at the first write that is not taken whole. If all 65536 bytes can hold data,
    // three blocks make 60000 and the fourth would need 80000, so it returns 0. The limit of ten
    // writes keeps a disk that never fills from looping for ever.
    do {
        ASSERT_EQ(DosWrite(h, chunk.data(), (uint16_t)chunk.size(), put), DOS_OK);
        total += put;
    } while (put == chunk.size() && ++writes < 10);
    // The write that does not fit writes nothing of its block, as MS-DOS
    // does (FreeDOS writes what fits), and gives no error.
    EXPECT_EQ(put, 0);
    EXPECT_LE(total, 65536u);
    // More than one block must have gone in before the disk was full, otherwise the test would say
    // nothing about a write refused half way through a file.
    EXPECT_GT(total, 20000u);
    struct stat cut;
    ASSERT_EQ(stat((small.dir + "/FULL.DAT").c_str(), &cut), 0);
    // The size on the host must equal the sum of the reported counts, so a refused block may not
    // leave a partial tail behind, even while the handle is still open.
    EXPECT_EQ((uint32_t)cut.st_size, total);
    // Smaller blocks go on as long as each fits whole; then none does.
    for (int i = 0; i < 1000; ++i) {
        // Starting from 60000 bytes, five blocks of 1000 reach 65000 and the sixth would pass
        // 65536, so it returns 0. Any count between 0 and 1000 would break the rule of all or
        // nothing.
        ASSERT_EQ(DosWrite(h, chunk.data(), 1000, put), DOS_OK);
        if (put == 0) break;
        EXPECT_EQ(put, 1000);
        total += put;
    }
    EXPECT_EQ(put, 0);
    EXPECT_EQ(DosWrite(h, chunk.data(), 100, put), DOS_OK);  // still no error
    // A block of 100 may still fit in the rest where one of 1000 did not, so both outcomes are
    // allowed, and the count is added to the total either way.
    EXPECT_LE(put, 100);
    total += put;
    EXPECT_EQ(DosClose(h), DOS_OK);
    struct stat st;
    ASSERT_EQ(stat((small.dir + "/FULL.DAT").c_str(), &st), 0);
    // The size is compared once more after closing, so that neither the small blocks nor the close
    // itself can have added or lost bytes unnoticed.
    EXPECT_EQ((uint32_t)st.st_size, total);
}

}  // namespace
