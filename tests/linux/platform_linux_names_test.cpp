// Which host names the Linux layer shows as DOS names and how case is
// handled: only valid 8.3 names are visible (links, devices and long
// names never touched), new names are upper case, twins in case, and
// lookups that follow changes made beside the program.
#include "platform_test.h"

namespace {

using namespace platform_test;

// The links and the FIFO have valid 8.3 names and the other hidden entries do not, so spelling and
// kind are each shown to hide a name.
TEST_F(LinuxMapping, OnlyValid83HostNamesAreVisibleAndTheOthersAreNeverTouched) {
    c.file("budget.wk3", "budget");
    c.file("NOEXT", "noext");
    c.dir("sub");
    c.file("LongFileName.txt", "long");
    c.file("with blank.txt", "blank");
    c.file(".hidden", "dot");
    c.file("A+B.TXT", "plus");
    c.file("TRAIL.", "trail");
    symlink("budget.wk3", (c / "LINK.TXT").c_str());
    symlink("sub", (c / "LDIR").c_str());
    symlink("/nonexistent/target", (c / "DANGLE").c_str());
    mkfifo((c / "FIFO").c_str(), 0666);

    // Mask 63 sets all six attribute bits, so what is missing here is hidden by its spelling or
    // kind, not its attributes.
    EXPECT_EQ(Names("C:\\*.*", 63), (std::vector<std::string>{"BUDGET.WK3", "NOEXT", "SUB"}));
    EXPECT_EQ(Names("C:\\*", 63), (std::vector<std::string>{"NOEXT", "SUB"}));
    EXPECT_EQ(Content("c:\\Budget.Wk3"), "budget");

    // Not matched...
    const char* invisible[] = {"C:\\LINK.TXT", "C:\\LDIR", "C:\\DANGLE", "C:\\FIFO", "C:\\LongFileName.txt",
                               "C:\\TRAIL"};
    for (const char* p : invisible) {
        uint16_t err = 0;
        // A search that finds nothing reports no more files, where the calls on a single name
        // below report file not found. C:\TRAIL misses the host's TRAIL. because a host name with
        // an empty extension is not valid.
        EXPECT_TRUE(Names(p, 63, &err).empty()) << p;
        EXPECT_EQ(err, DOS_NO_MORE_FILES) << p;
        uint8_t attr;
        EXPECT_EQ(DosGetAttr(ToStr(p), attr), DOS_FILE_NOT_FOUND) << p;
        EXPECT_EQ(OpenClose(p, OPEN_READ), DOS_FILE_NOT_FOUND) << p;
    }
    // Where a directory is needed, the link gives path not found (3) instead of file not found
    // (2).
    EXPECT_EQ(DosChDir(ToStr("C:\\LDIR")), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(Content("C:\\LDIR\\X"), "<error 3>");
    // A search is never led through a link either, and finds its way into
    // a directory whose host name is not in capitals.
    c.file("sub/IN.TXT", "in");
    FindState through;
    EXPECT_EQ(DosFindFirst(ToStr("C:\\LDIR\\*.*"), 63, through), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(Names("C:\\SUB\\*.TXT", 63), (std::vector<std::string>{"IN.TXT"}));

    // ...and not touched.
    EXPECT_EQ(DosDelete(ToStr("C:\\LINK.TXT")), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(DosDelete(ToStr("C:\\FIFO")), DOS_FILE_NOT_FOUND);
    // 33 is read-only plus archive: set through the link, it would clear the owner write bit of
    // budget.wk3, which is checked below.
    EXPECT_EQ(DosSetAttr(ToStr("C:\\LINK.TXT"), 33), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(DosRmDir(ToStr("C:\\LDIR")), DOS_PATH_NOT_FOUND);
    FileHandle h;
    EXPECT_EQ(DosCreate(ToStr("C:\\LINK.TXT"), h), DOS_ACCESS_DENIED);   // never through a link
    EXPECT_EQ(DosCreate(ToStr("C:\\DANGLE"), h), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosMkDir(ToStr("C:\\LDIR")), DOS_ACCESS_DENIED);
    // A host rename replaces an existing file without asking, so the layer must refuse first or
    // the link and the FIFO would be lost. NOEXT must keep its name too.
    EXPECT_EQ(DosRename(ToStr("C:\\NOEXT"), ToStr("C:\\LINK.TXT")), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosRename(ToStr("C:\\NOEXT"), ToStr("C:\\FIFO")), DOS_ACCESS_DENIED);
    EXPECT_EQ(c.read("budget.wk3"), "budget");
    EXPECT_TRUE(OwnerWritable(c / "budget.wk3"));
    EXPECT_EQ(c.read("NOEXT"), "noext");
    EXPECT_EQ(c.list(), (std::vector<std::string>{".hidden", "A+B.TXT", "DANGLE", "FIFO", "LDIR", "LINK.TXT",
                                                  "LongFileName.txt", "NOEXT", "TRAIL.", "budget.wk3", "sub",
                                                  "with blank.txt"}));
}

TEST_F(LinuxMapping, NewNamesAreUpperCaseAndCutTo83) {
    EXPECT_EQ(WriteDos("C:\\newfile.txt", "n"), DOS_OK);
    EXPECT_EQ(WriteDos("C:\\VeryLongName.Text", "l"), DOS_OK);
    EXPECT_EQ(WriteDos("C:\\dotted.", "d"), DOS_OK);
    EXPECT_EQ(DosMkDir(ToStr("C:\\newdir")), DOS_OK);
    EXPECT_EQ(DosMkDir(ToStr("C:\\LongDirectoryName")), DOS_OK);
    EXPECT_EQ(c.list(), (std::vector<std::string>{"DOTTED", "LONGDIRE", "NEWDIR", "NEWFILE.TXT", "VERYLONG.TEX"}));
    EXPECT_EQ(Content("C:\\VERYLONG.TEX"), "l");
    EXPECT_EQ(Content("C:\\VeryLongName.Textual"), "l");  // typed long again: the same file

    // Names DOS refuses are not created.
    const char* refused[] = {"C:\\A*B.TXT", "C:\\A?.TXT", "C:\\A+B.TXT", "C:\\A B", "C:\\A.B.C",
                             "C:\\A|B", "C:\\A<B", "C:\\A=B", "C:\\A;B", "C:\\A,B", "C:\\[A]", "C:\\A\"B"};
    // Each name is tried as a new file, a new directory and a rename target. Only failure is
    // required, not a particular error; the listing after the loop shows that nothing was created
    // and that DOTTED, the source of each rename, is still there.
    for (const char* p : refused) {
        FileHandle h;
        EXPECT_NE(DosCreate(ToStr(p), h), DOS_OK) << p;
        EXPECT_NE(DosMkDir(ToStr(p)), DOS_OK) << p;
        EXPECT_NE(DosRename(ToStr("C:\\DOTTED"), ToStr(p)), DOS_OK) << p;
    }
    EXPECT_EQ(c.list(), (std::vector<std::string>{"DOTTED", "LONGDIRE", "NEWDIR", "NEWFILE.TXT", "VERYLONG.TEX"}));
}

// Capitals sort before small letters (E is 0x45, e is 0x65), so REPORT.TXT hides Report.txt, which
// hides report.txt. Each deletion takes only the visible twin and uncovers the next under the same
// DOS name.
TEST_F(LinuxMapping, OfHostNamesDifferingOnlyInCaseTheFirstInByteOrderIsTheVisibleOne) {
    c.file("DIR/report.txt", "lower");
    c.file("DIR/Report.txt", "mixed");
    c.file("DIR/REPORT.TXT", "upper");
    EXPECT_EQ(Names("C:\\DIR\\*.*", 32), std::vector<std::string>{"REPORT.TXT"});
    EXPECT_EQ(Content("C:\\DIR\\report.txt"), "upper");
    EXPECT_EQ(DosDelete(ToStr("C:\\DIR\\REPORT.TXT")), DOS_OK);
    EXPECT_FALSE(c.exists("DIR/REPORT.TXT"));
    EXPECT_EQ(Names("C:\\DIR\\*.*", 32), std::vector<std::string>{"REPORT.TXT"});
    EXPECT_EQ(Content("C:\\DIR\\REPORT.TXT"), "mixed");
    EXPECT_EQ(Names("C:\\DIR\\REPORT.TXT", 32), std::vector<std::string>{"REPORT.TXT"});
    EXPECT_EQ(DosDelete(ToStr("C:\\DIR\\REPORT.TXT")), DOS_OK);
    EXPECT_EQ(c.list("DIR"), std::vector<std::string>{"report.txt"});
    EXPECT_EQ(Content("C:\\DIR\\REPORT.TXT"), "lower");
    EXPECT_EQ(DosRename(ToStr("C:\\DIR\\REPORT.TXT"), ToStr("C:\\DIR\\FINAL.TXT")), DOS_OK);
    EXPECT_EQ(Content("C:\\DIR\\REPORT.TXT"), "<error 2>");
    EXPECT_EQ(Content("C:\\DIR\\FINAL.TXT"), "lower");

    // A file and a directory: the same rule, whatever their kinds.
    c.dir("MIX/data");
    c.file("MIX/Data", "file");
    // Mask 16 admits directories, so . and .. come first and DATA is the third entry.
    auto found = FindAll("C:\\MIX\\*.*", 16);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[2].name, "DATA");
    EXPECT_EQ(found[2].attr, ATTR_ARCHIVE);
    EXPECT_EQ(Content("C:\\MIX\\DATA"), "file");
    // The file Data sorts before the directory data, and the hidden directory is not tried in its
    // place.
    EXPECT_EQ(DosChDir(ToStr("C:\\MIX\\DATA")), DOS_PATH_NOT_FOUND);
}

TEST_F(LinuxMapping, LookupsFollowChangesMadeBesideTheProgram) {
    c.file("low/old.txt", "old");
    // Adding or removing an entry updates a directory's time. Setting it back, after old.txt is
    // made, ensures that the later changes move it visibly, however soon they follow.
    c.mtime("low", 2000, 1, 1, 12, 0, 0);
    // One miss and one hit come before the change; the same lookups afterwards must each give the
    // opposite answer, so a remembered one would fail.
    EXPECT_EQ(Content("C:\\LOW\\NEW.TXT"), "<error 2>");
    EXPECT_EQ(Content("C:\\LOW\\OLD.TXT"), "old");
    c.file("low/new.txt", "new");              // another program at work
    ASSERT_EQ(unlink((c / "low/old.txt").c_str()), 0);
    EXPECT_EQ(Content("C:\\LOW\\NEW.TXT"), "new");
    EXPECT_EQ(Content("C:\\LOW\\OLD.TXT"), "<error 2>");
    EXPECT_EQ(Names("C:\\LOW\\*.*", 32), std::vector<std::string>{"NEW.TXT"});
}

}  // namespace
