// Hard links (names that share one file; DOS has none) and files the
// program holds open: a name whose attributes change or that is created
// over gets a file of its own, the other names keep theirs, protected
// files stay protected, and a file being read is never created over.
#include "disk_faults.h"
#include "platform_test.h"

namespace {

using namespace platform_test;

// A name that is one of several of one file (a hard link; DOS has none)
// has attributes of its own: changing them, as every deletion does first
// (set to 32), gives that name a file of its own with the same content,
// and the other names keep their read-only bit and their stored value.
TEST_F(LinuxMapping, ChangingTheAttributesOfOneNameOfAHardLinkedFileLeavesTheOtherNames) {
    struct Case {
        const char* what;
        bool readOnly;          // the owner write bit cleared
        std::string stored;     // user.DOSATTRIB, "" for none
        uint8_t before;         // as DOS sees both names
    } cases[] = {
        {"read-only", true, "", 33},
        {"hidden, read-only", true, "0x3", 3},
        {"Samba's read-only, hidden", false, SambaDosAttrib(5, 0x23), 35},
        {"archive only, nothing to change", false, "0x20", 32},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.what);
        TempTree t;
        const std::string content = PseudoRandomBytes(200000, 7);
        t.file("SNAP/F.WK3", content);
        if (!k.stored.empty()) t.rawattr("SNAP/F.WK3", k.stored);
        if (k.readOnly) t.readOnly("SNAP/F.WK3");
        t.mtime("SNAP/F.WK3", 1995, 1, 5, 7, 4);
        ASSERT_EQ(link((t / "SNAP/F.WK3").c_str(), (t / "DEST/F.WK3").c_str()) == 0 ||
                      (mkdir((t / "DEST").c_str(), 0755) == 0 &&
                       link((t / "SNAP/F.WK3").c_str(), (t / "DEST/F.WK3").c_str()) == 0),
                  true);
        Init("C=" + t.path(), t.path());
        uint8_t attr = 0;
        ASSERT_EQ(DosGetAttr(ToStr("C:\\DEST\\F.WK3"), attr), DOS_OK);
        EXPECT_EQ(attr, k.before);
        const std::string storedBefore = t.rawattr("SNAP/F.WK3");

        EXPECT_EQ(DosSetAttr(ToStr("C:\\DEST\\F.WK3"), 32), DOS_OK);
        ASSERT_EQ(DosGetAttr(ToStr("C:\\DEST\\F.WK3"), attr), DOS_OK);
        EXPECT_EQ(attr, 32);
        ASSERT_EQ(DosGetAttr(ToStr("C:\\SNAP\\F.WK3"), attr), DOS_OK);
        EXPECT_EQ(attr, k.before) << "the other name keeps its attributes";
        EXPECT_EQ(OwnerWritable(t / "SNAP/F.WK3"), !k.readOnly);
        EXPECT_EQ(t.rawattr("SNAP/F.WK3"), storedBefore);
        EXPECT_TRUE(t.read("DEST/F.WK3") == content && t.read("SNAP/F.WK3") == content);
        FindState st;
        ASSERT_EQ(DosFindFirst(ToStr("C:\\DEST\\F.WK3"), 39, st), DOS_OK);
        EXPECT_EQ(st.dateTime(), PackedDosTime(1995, 1, 5, 7, 4)) << "the name's own file keeps the time";
        EXPECT_EQ(t.list("DEST"), std::vector<std::string>{"F.WK3"}) << "nothing left beside it";

        EXPECT_EQ(DosDelete(ToStr("C:\\DEST\\F.WK3")), DOS_OK);
        EXPECT_TRUE(t.read("SNAP/F.WK3") == content);
        ASSERT_EQ(DosGetAttr(ToStr("C:\\SNAP\\F.WK3"), attr), DOS_OK);
        EXPECT_EQ(attr, k.before);
    }
}

// Without room for the name's own file nothing changes: the change is
// refused (5), both names keep the file as it was, nothing is left
// beside it, and the deletion that would follow is refused too.
TEST_F(LinuxMapping, AHardLinkedNameWithoutRoomForItsOwnFileKeepsItsAttributes) {
    TempTree t;
    SmallDisk disk(t / "D", "64k");
    if (!disk.mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
    const std::string content = PseudoRandomBytes(40000, 8);
    t.file("D/KEEP/F.WK3", content, FileAttr::ReadOnly);
    ASSERT_EQ(mkdir((t / "D/DEST").c_str(), 0755), 0);
    ASSERT_EQ(link((t / "D/KEEP/F.WK3").c_str(), (t / "D/DEST/F.WK3").c_str()), 0);
    t.file("D/FILL", PseudoRandomBytes(20000, 9));  // about one page left
    Init("C=" + (t / "D"), t / "D");
    EXPECT_EQ(DosSetAttr(ToStr("C:\\DEST\\F.WK3"), 32), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosDelete(ToStr("C:\\DEST\\F.WK3")), DOS_ACCESS_DENIED);
    EXPECT_FALSE(OwnerWritable(t / "D/KEEP/F.WK3"));
    EXPECT_TRUE(t.read("D/KEEP/F.WK3") == content && t.read("D/DEST/F.WK3") == content);
    EXPECT_EQ(t.list("D/DEST"), std::vector<std::string>{"F.WK3"});
}

// A plain user gets the same answer whether or not a name is shared: a
// read-only file owned by root cannot be cleared by the user, so its own
// file, which only root could give to root, is not made, and the copy
// over it is refused as it is for a name of its own.
TEST_F(LinuxMapping, APlainUserCannotClearASharedReadOnlyFileAnyMoreThanAnUnsharedOne) {
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv missing";
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "alone");
        TempTree t;
        t.file("DATA/BUDGET.WK3", "new");
        t.file("DEST/BUDGET.WK3", "old");
        if (shared) {
            ASSERT_EQ(mkdir((t / "SNAP").c_str(), 0777), 0);
            ASSERT_EQ(link((t / "DEST/BUDGET.WK3").c_str(), (t / "SNAP/BUDGET.WK3").c_str()), 0);
        }
        t.readOnly("DEST/BUDGET.WK3");
        for (const char* d : {"", "DATA", "DEST"}) {
            std::string dir = t / d;
            ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
        }
        ASSERT_EQ(chown((t / "DATA/BUDGET.WK3").c_str(), 65534, 65534), 0);
        ProcessResult p = RunProcess("/usr/bin/setpriv",
                                     {"--reuid=65534", "--regid=65534", "--clear-groups", VARNHLP_BIN, "X", "C",
                                      "C:\\RES", "C:\\DATA", "C:\\DEST", "BUDGET", "WK3"},
                                     t.path(), "C=" + t.path(), "y\n");
        EXPECT_EQ(p.exitCode, 0) << p.err;
        EXPECT_NE(p.out.find("C:\\DEST could not be written to.  Press enter to exit."), std::string::npos) << p.out;
        EXPECT_EQ(t.read("DEST/BUDGET.WK3"), "old");
        EXPECT_FALSE(OwnerWritable(t / "DEST/BUDGET.WK3"));
        struct stat st;
        ASSERT_EQ(stat((t / "DEST/BUDGET.WK3").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_nlink, shared ? 2u : 1u) << "still the one shared file";
        EXPECT_EQ(t.list("DEST"), std::vector<std::string>{"BUDGET.WK3"});
        EXPECT_FALSE(t.exists("RES.OK"));
    }
}

// The same through whole commands: a COPY that clears a destination, a
// DELDIR, and the start of a run removing an earlier completion file, each
// on a name that a protected file elsewhere shares, leave that file as it
// was: read-only (and hidden), its content whole.
TEST_F(LinuxMapping, CommandsThatDeleteANameLeaveTheProtectedFileItSharesAlone) {
    struct Case {
        const char* what;
        const char* linked;  // the name sharing KEEP/F.WK3
        bool hidden;         // a hidden destination is not cleared, but refused
        std::vector<std::string> args;
        std::string keys;
    } cases[] = {
        {"COPY over the destination", "DEST/BUDGET.WK3", false,
         {"X", "C", "C:\\RES", "C:\\DATA", "C:\\DEST", "BUDGET", "WK3"}, "y"},
        {"DELDIR", "OLD/BUDGET.WK3", true, {"X", "DELDIR", "C:\\RES", "C:\\OLD"}, "y"},
        {"an earlier completion file", "RES.OK", true, {"X", "NEWDIR", "C:\\RES", "C:\\NEW"}, ""},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.what);
        TempTree t;
        t.file("DATA/BUDGET.WK3", "new sheet");
        t.dir("DEST");
        t.dir("OLD");
        t.file("KEEP/F.WK3", "kept", (k.hidden ? FileAttr::Hidden : FileAttr()) | FileAttr::ReadOnly);
        const std::string stored = t.rawattr("KEEP/F.WK3");
        ASSERT_EQ(link((t / "KEEP/F.WK3").c_str(), (t / k.linked).c_str()), 0);
        RunResult r = RunVarnhlp(RunOn(t).words(k.args).keys(k.keys));
        EXPECT_EQ(r.exitCode, 0) << r.screen;
        EXPECT_TRUE(t.exists("RES.OK")) << r.screen;
        EXPECT_EQ(t.read("KEEP/F.WK3"), "kept");
        EXPECT_FALSE(OwnerWritable(t / "KEEP/F.WK3"));
        EXPECT_EQ(t.rawattr("KEEP/F.WK3"), stored);
    }
}

// The program never creates over or cuts a file it is reading from, by
// whatever name (a hard link of it): that is access denied, the file
// untouched. Once it is closed the file may be created over as usual.
TEST_F(LinuxMapping, AFileOpenForReadingIsNeverCreatedOverNorCut) {
    c.file("DATA/BUDGET.FM3", "format");
    ASSERT_EQ(link((c / "DATA/BUDGET.FM3").c_str(), (c / "SAVE.FM3").c_str()), 0);
    FileHandle in, rw, out;
    ASSERT_EQ(DosOpen(ToStr("C:\\DATA\\BUDGET.FM3"), OPEN_READ, in), DOS_OK);
    EXPECT_EQ(DosCreate(ToStr("C:\\DATA\\BUDGET.FM3"), out), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosCreate(ToStr("C:\\SAVE.FM3"), out), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosCreate(ToStr("C:\\save.fm3"), out), DOS_ACCESS_DENIED);
    // Cutting it through another handle is refused as well.
    ASSERT_EQ(DosOpen(ToStr("C:\\SAVE.FM3"), OPEN_READWRITE, rw), DOS_OK);
    uint16_t put = 1;
    EXPECT_EQ(DosWrite(rw, "", 0, put), DOS_ACCESS_DENIED);
    EXPECT_EQ(c.read("DATA/BUDGET.FM3"), "format");
    char buf[16];
    uint16_t got = 0;
    EXPECT_EQ(DosRead(in, buf, sizeof buf, got), DOS_OK);
    EXPECT_EQ(std::string(buf, got), "format");
    EXPECT_EQ(DosClose(in), DOS_OK);
    // Its own handle alone may cut it.
    EXPECT_EQ(DosWrite(rw, "", 0, put), DOS_OK);
    EXPECT_EQ(DosClose(rw), DOS_OK);
    EXPECT_EQ(c.read("SAVE.FM3"), "");
    // No longer read, it may be created over again: by that name, which
    // gets a file of its own, the other name keeping the shared one.
    EXPECT_EQ(WriteDos("C:\\SAVE.FM3", "new"), DOS_OK);
    EXPECT_EQ(c.read("SAVE.FM3"), "new");
    EXPECT_EQ(c.read("DATA/BUDGET.FM3"), "");
}

// Creating over a name that other names share (a hard link) gives that
// name a file of its own: what is written there never reaches the other
// names, which keep their content. The name keeps its host spelling, the
// new file is an ordinary one, and a read-only file is refused as ever,
// by any of its names.
TEST_F(LinuxMapping, CreatingOverANameOtherNamesShareGivesItAFileOfItsOwn) {
    c.file("SHEET.WK3", "the worksheet");
    ASSERT_EQ(link((c / "SHEET.WK3").c_str(), (c / "PLAN.FM3").c_str()), 0);
    ASSERT_EQ(link((c / "SHEET.WK3").c_str(), (c / "plan.wk3").c_str()), 0);
    c.dosattr("SHEET.WK3", 0);  // no archive bit: a value of the shared file
    EXPECT_EQ(WriteDos("C:\\PLAN.FM3", "the format file"), DOS_OK);
    EXPECT_EQ(WriteDos("C:\\PLAN.WK3", "a copy"), DOS_OK);
    EXPECT_EQ(c.read("SHEET.WK3"), "the worksheet");
    EXPECT_EQ(c.read("PLAN.FM3"), "the format file");
    EXPECT_EQ(c.read("plan.wk3"), "a copy");
    EXPECT_EQ(c.list(), (std::vector<std::string>{"PLAN.FM3", "SHEET.WK3", "plan.wk3"}));
    struct stat st;
    ASSERT_EQ(stat((c / "SHEET.WK3").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
    uint8_t attr = 0;
    EXPECT_EQ(DosGetAttr(ToStr("C:\\PLAN.FM3"), attr), DOS_OK);
    EXPECT_EQ(attr, ATTR_ARCHIVE);
    EXPECT_EQ(DosGetAttr(ToStr("C:\\SHEET.WK3"), attr), DOS_OK);
    EXPECT_EQ(attr, 0);

    c.file("RO.WK3", "kept");
    ASSERT_EQ(link((c / "RO.WK3").c_str(), (c / "RO.FM3").c_str()), 0);
    c.readOnly("RO.WK3");
    FileHandle h;
    EXPECT_EQ(DosCreate(ToStr("C:\\RO.FM3"), h), DOS_ACCESS_DENIED);
    EXPECT_EQ(c.read("RO.FM3"), "kept");
    EXPECT_EQ(c.read("RO.WK3"), "kept");
    c.readOnly("RO.WK3", false);
}

}  // namespace
