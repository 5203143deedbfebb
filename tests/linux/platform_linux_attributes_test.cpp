// DOS attributes on host files: read from the owner's write bit and
// user.DOSATTRIB (Samba's binary form too), set into them, by the owner
// without being root, refused without user extended attributes, the
// archive bit of a created file, and read-only that holds for root.
#include "platform_test.h"

namespace {

using namespace platform_test;

TEST_F(LinuxMapping, AttributesComeFromTheOwnerWriteBitAndUserDosattrib) {
    c.file("PLAIN");
    c.dir("DIR");
    c.file("RO", "", FileAttr::ReadOnly);
    c.file("HID", "", FileAttr::Hidden);
    c.file("HIDARCH", "", FileAttr{0x22});
    c.file("HIDSYS", "", FileAttr{0x6});
    c.file("ROHID", "", FileAttr{0x3});  // a stored read-only bit counts for nothing: the mode decides
    c.dir("HDIR");
    c.dosattr("HDIR", 0x12);
    c.file("JUNK");
    SetRawAttr(c / "JUNK", "junk");
    c.file("SAMBA5");
    SetRawAttr(c / "SAMBA5", SambaDosAttrib(5, 0x22, 1, ""));
    c.file("SAMBA4");
    SetRawAttr(c / "SAMBA4", SambaDosAttrib(4, 0x06, 1, ""));
    c.file("SAMBAHEX");
    SetRawAttr(c / "SAMBAHEX", SambaDosAttrib(3, 0x02, 1, "0x2"));
    c.file("SAMBANOA");
    SetRawAttr(c / "SAMBANOA", SambaDosAttrib(5, 0x02, 0x10, ""));  // the attribute word is not valid
    struct Case {
        const char* name;
        uint8_t attr;
    } cases[] = {
        {"PLAIN", 32}, {"DIR", 16},    {"RO", 33},       {"HID", 2},        {"HIDARCH", 34},
        {"HIDSYS", 6}, {"ROHID", 2},   {"HDIR", 18},     {"JUNK", 32},      {"SAMBA5", 34},
        {"SAMBA4", 6}, {"SAMBAHEX", 2}, {"SAMBANOA", 32},
    };
    for (auto& k : cases) {
        uint8_t attr = 0xFF;
        EXPECT_EQ(DosGetAttr(ToStr(std::string("C:\\") + k.name), attr), DOS_OK) << k.name;
        EXPECT_EQ(attr, k.attr) << k.name;
        auto found = FindAll(std::string("C:\\") + k.name, 63);
        ASSERT_EQ(found.size(), 1u) << k.name;
        EXPECT_EQ(found[0].attr, k.attr) << k.name;
    }
}

TEST_F(LinuxMapping, SettingAttributesWritesTheModeAndTheHexForm) {
    struct Case {
        const char* what;
        bool dir;
        int storedBefore;  // user.DOSATTRIB set up through the host, -1 none
        bool readOnlyBefore;
        uint8_t set;
        uint8_t after;
        const char* stored;
    } cases[] = {
        {"read-only", false, -1, false, 33, 33, "<none>"},  // the mode alone: a file without a value has archive
        {"back to ordinary", false, 0x22, true, 32, 32, "0x20"},  // writable, hidden gone
        {"hidden", false, -1, false, 2, 2, "0x2"},
        {"hidden with archive", false, -1, false, 34, 34, "0x22"},
        {"everything", false, -1, false, 39, 39, "0x26"},
        {"nothing", false, 0x22, false, 0, 0, "0x0"},
        {"a directory", true, -1, false, 0, 16, "<none>"},
        {"a hidden directory", true, -1, false, 2, 18, "0x2"},
        {"a directory made ordinary", true, 0x2, false, 0, 16, "<none>"},
    };
    int i = 0;
    for (auto& k : cases) {
        SCOPED_TRACE(k.what);
        std::string name = "E" + std::to_string(i++);
        if (k.dir) {
            c.dir(name);
        } else {
            c.file(name, "content");
        }
        if (k.storedBefore >= 0) c.dosattr(name, (unsigned)k.storedBefore);
        if (k.readOnlyBefore) c.readOnly(name);
        EXPECT_EQ(DosSetAttr(ToStr("C:\\" + name), k.set), DOS_OK);
        uint8_t attr = 0xFF;
        EXPECT_EQ(DosGetAttr(ToStr("C:\\" + name), attr), DOS_OK);
        EXPECT_EQ(attr, k.after);
        EXPECT_EQ(StoredAttr(c / name), k.stored);
        EXPECT_EQ(OwnerWritable(c / name), !(k.after & 1));
        if (!k.dir) {
            EXPECT_EQ(c.read(name), "content");
        }
    }
    // The directory bit is refused on a directory as well, as MS-DOS
    // refuses it (FreeDOS takes it), and nothing changes.
    c.dir("D");
    EXPECT_EQ(DosSetAttr(ToStr("C:\\D"), 16), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosSetAttr(ToStr("C:\\D"), 18), DOS_ACCESS_DENIED);
    EXPECT_EQ(StoredAttr(c / "D"), "<none>");
    c.file("F");
    EXPECT_EQ(DosSetAttr(ToStr("C:\\F"), 48), DOS_ACCESS_DENIED);   // a file cannot become a directory
    EXPECT_EQ(DosSetAttr(ToStr("C:\\F"), 40), DOS_ACCESS_DENIED);   // nor a label
    EXPECT_EQ(DosSetAttr(ToStr("C:\\"), 32), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosSetAttr(ToStr("C:\\NOPE"), 32), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(DosSetAttr(ToStr("C:\\NODIR\\F"), 32), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(StoredAttr(c / "F"), "<none>");
}

TEST_F(LinuxMapping, TheOwnerOfAFileCanChangeItsAttributesWithoutBeingRoot) {
    chmod(c.path().c_str(), 0777);
    c.file("OWN.TXT", "mine");
    c.file("ROOTS.TXT", "root's");
    chown((c / "OWN.TXT").c_str(), 65534, 65534);
    chmod((c / "OWN.TXT").c_str(), 0644);

    EXPECT_EQ(AsNobody([] { return DosSetAttr(ToStr("C:\\OWN.TXT"), 1); }), DOS_OK);
    EXPECT_FALSE(OwnerWritable(c / "OWN.TXT"));
    // Hidden added to a file that is already read-only.
    EXPECT_EQ(AsNobody([] { return DosSetAttr(ToStr("C:\\OWN.TXT"), 3); }), DOS_OK);
    EXPECT_EQ(StoredAttr(c / "OWN.TXT"), "0x2");
    EXPECT_FALSE(OwnerWritable(c / "OWN.TXT"));
    // And cleared again before a deletion, as the commands do.
    EXPECT_EQ(AsNobody([] { return DosSetAttr(ToStr("C:\\OWN.TXT"), 32); }), DOS_OK);
    EXPECT_EQ(StoredAttr(c / "OWN.TXT"), "0x20");
    EXPECT_TRUE(OwnerWritable(c / "OWN.TXT"));
    EXPECT_EQ(AsNobody([] { return DosDelete(ToStr("C:\\OWN.TXT")); }), DOS_OK);
    EXPECT_FALSE(c.exists("OWN.TXT"));

    // Someone else's file: the host refuses, and that is access denied.
    EXPECT_EQ(AsNobody([] { return DosSetAttr(ToStr("C:\\ROOTS.TXT"), 33); }), DOS_ACCESS_DENIED);
    EXPECT_EQ(AsNobody([] { return DosSetAttr(ToStr("C:\\ROOTS.TXT"), 34); }), DOS_ACCESS_DENIED);
    EXPECT_TRUE(OwnerWritable(c / "ROOTS.TXT"));
    EXPECT_EQ(StoredAttr(c / "ROOTS.TXT"), "<none>");
    chmod(c.path().c_str(), 0755);
    EXPECT_EQ(AsNobody([] { return DosDelete(ToStr("C:\\ROOTS.TXT")); }), DOS_ACCESS_DENIED);
    EXPECT_EQ(AsNobody([] {
                  FileHandle h;
                  return DosCreate(ToStr("C:\\NEW.TXT"), h);
              }),
              DOS_ACCESS_DENIED);
    EXPECT_EQ(c.read("ROOTS.TXT"), "root's");
}

TEST_F(LinuxMapping, WithoutUserExtendedAttributesHiddenAndSystemCannotBeSet) {
    Mount m(c / "ram", "ramfs", "");
    if (!m.ok) GTEST_SKIP() << "cannot mount ramfs here";
    Init("C=" + m.dir, m.dir);
    ASSERT_EQ(WriteDos("C:\\F.TXT", "x"), DOS_OK);
    uint8_t attr = 0;
    EXPECT_EQ(DosGetAttr(ToStr("C:\\F.TXT"), attr), DOS_OK);
    EXPECT_EQ(attr, 32);
    EXPECT_EQ(DosSetAttr(ToStr("C:\\F.TXT"), 34), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosSetAttr(ToStr("C:\\F.TXT"), 36), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosSetAttr(ToStr("C:\\F.TXT"), 33), DOS_OK);
    EXPECT_EQ(DosGetAttr(ToStr("C:\\F.TXT"), attr), DOS_OK);
    EXPECT_EQ(attr, 33);
    EXPECT_EQ(DosSetAttr(ToStr("C:\\F.TXT"), 32), DOS_OK);
    EXPECT_EQ(DosGetAttr(ToStr("C:\\F.TXT"), attr), DOS_OK);
    EXPECT_EQ(attr, 32);
    EXPECT_EQ(Names("C:\\*.*", 32), std::vector<std::string>{"F.TXT"});
}

// Samba keeps read-only in the attribute word of its binary value and
// leaves the mode alone; that file is read-only here too, for root as
// well. Setting 32 clears the word's read-only, hidden and system bits and
// sets archive, and keeps everything else of the value (its version, its
// flags, its creation time).
TEST_F(LinuxMapping, SambaBinaryValuesKeepReadOnlyAndSettingAttributesKeepsTheRestOfThem) {
    ASSERT_EQ(getuid(), 0u);
    struct Case {
        unsigned version;
        uint32_t word;
        uint8_t attr;
    } cases[] = {
        {3, 0x21, 33}, {4, 0x01, 1}, {5, 0x23, 35}, {5, 0x27, 39}, {5, 0x81, 1},  // 0x80: Samba's "normal"
    };
    for (auto& k : cases) {
        SCOPED_TRACE("version " + std::to_string(k.version) + " word " + std::to_string(k.word));
        c.file("SAMBA.WK3", "keep");
        const std::string value = SambaDosAttrib(k.version, k.word);
        c.rawattr("SAMBA.WK3", value);
        ASSERT_TRUE(OwnerWritable(c / "SAMBA.WK3"));
        uint8_t attr = 0;
        EXPECT_EQ(DosGetAttr(ToStr("C:\\SAMBA.WK3"), attr), DOS_OK);
        EXPECT_EQ(attr, k.attr);
        auto found = FindAll("C:\\*.WK3", 39);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].attr, k.attr);
        FileHandle h;
        EXPECT_EQ(DosDelete(ToStr("C:\\SAMBA.WK3")), DOS_ACCESS_DENIED);
        EXPECT_EQ(DosCreate(ToStr("C:\\SAMBA.WK3"), h), DOS_ACCESS_DENIED);
        EXPECT_EQ(OpenClose("C:\\SAMBA.WK3", OPEN_WRITE), DOS_ACCESS_DENIED);
        EXPECT_EQ(OpenClose("C:\\SAMBA.WK3", OPEN_READWRITE), DOS_ACCESS_DENIED);
        EXPECT_EQ(Content("C:\\SAMBA.WK3"), "keep");
        EXPECT_EQ(c.rawattr("SAMBA.WK3"), value);

        EXPECT_EQ(DosSetAttr(ToStr("C:\\SAMBA.WK3"), 32), DOS_OK);
        EXPECT_EQ(DosGetAttr(ToStr("C:\\SAMBA.WK3"), attr), DOS_OK);
        EXPECT_EQ(attr, 32);
        EXPECT_EQ(c.rawattr("SAMBA.WK3"), SambaDosAttrib(k.version, (k.word & ~0x27u) | 0x20));
        EXPECT_TRUE(OwnerWritable(c / "SAMBA.WK3"));
        // Read-only set from here goes into the word as well, for Samba to see.
        EXPECT_EQ(DosSetAttr(ToStr("C:\\SAMBA.WK3"), 35), DOS_OK);
        EXPECT_EQ(c.rawattr("SAMBA.WK3"), SambaDosAttrib(k.version, (k.word & ~0x27u) | 0x23));
        EXPECT_FALSE(OwnerWritable(c / "SAMBA.WK3"));
        EXPECT_EQ(DosSetAttr(ToStr("C:\\SAMBA.WK3"), 32), DOS_OK);
        EXPECT_EQ(DosDelete(ToStr("C:\\SAMBA.WK3")), DOS_OK);
        EXPECT_TRUE(c.list().empty());
    }
    // A value whose word Samba has not set: setting 32 sets the word and
    // says so in the flags; the creation time stays.
    c.file("NOWORD");
    c.rawattr("NOWORD", SambaDosAttrib(5, 0x01, 0x10));
    uint8_t attr = 0;
    EXPECT_EQ(DosGetAttr(ToStr("C:\\NOWORD"), attr), DOS_OK);
    EXPECT_EQ(attr, 32);  // no valid word: an ordinary file
    EXPECT_EQ(DosDelete(ToStr("C:\\NOWORD")), DOS_OK);
    c.file("NOWORD");
    c.rawattr("NOWORD", SambaDosAttrib(5, 0x01, 0x10));
    EXPECT_EQ(DosSetAttr(ToStr("C:\\NOWORD"), 34), DOS_OK);
    EXPECT_EQ(c.rawattr("NOWORD"), SambaDosAttrib(5, 0x22, 0x11));
    // A Samba directory made ordinary keeps its value too.
    c.dir("SDIR");
    c.rawattr("SDIR", SambaDosAttrib(4, 0x12));
    EXPECT_EQ(DosGetAttr(ToStr("C:\\SDIR"), attr), DOS_OK);
    EXPECT_EQ(attr, 18);
    EXPECT_EQ(DosSetAttr(ToStr("C:\\SDIR"), 0), DOS_OK);
    EXPECT_EQ(c.rawattr("SDIR"), SambaDosAttrib(4, 0x10));
}

// A file created, or created over, carries the archive bit as DOS gives
// it: in a Samba binary value its word alone changes, anything else
// becomes the hex text. (A hidden or system file is never created over.)
TEST_F(LinuxMapping, ACreatedFileCarriesTheArchiveBit) {
    struct Case {
        const char* what;
        std::string before;  // "" none
        std::string after;
    } cases[] = {
        {"a new file", "", "0x20"},
        {"over a file without archive", "0x0", "0x20"},
        {"over an unknown value", "junk", "0x20"},
        {"over a Samba ordinary file", SambaDosAttrib(5, 0x00), SambaDosAttrib(5, 0x20)},
        {"over a Samba version 3 value", SambaDosAttrib(3, 0x80, 0x11, "0x80"), SambaDosAttrib(3, 0xA0, 0x11, "0x80")},
        {"over a Samba version 4 value without a word", SambaDosAttrib(4, 0, 0x10), SambaDosAttrib(4, 0x20, 0x11)},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.what);
        if (!k.before.empty()) {
            c.file("NEW.WK3", "old");
            c.rawattr("NEW.WK3", k.before);
        }
        EXPECT_EQ(WriteDos("C:\\NEW.WK3", "new"), DOS_OK);
        EXPECT_EQ(c.read("NEW.WK3"), "new");
        EXPECT_EQ(c.rawattr("NEW.WK3"), k.after);
        uint8_t attr = 0;
        EXPECT_EQ(DosGetAttr(ToStr("C:\\NEW.WK3"), attr), DOS_OK);
        EXPECT_EQ(attr, 32);
        ASSERT_EQ(DosDelete(ToStr("C:\\NEW.WK3")), DOS_OK);
    }
}

TEST_F(LinuxMapping, ReadOnlyHoldsForRootToo) {
    ASSERT_EQ(getuid(), 0u) << "this test shows that the layer itself enforces read-only";
    c.file("RO.TXT", "keep", FileAttr::ReadOnly);
    FileHandle h;
    EXPECT_EQ(DosDelete(ToStr("C:\\RO.TXT")), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosCreate(ToStr("C:\\RO.TXT"), h), DOS_ACCESS_DENIED);
    EXPECT_EQ(DosCreate(ToStr("C:\\ro.txt"), h), DOS_ACCESS_DENIED);
    EXPECT_EQ(OpenClose("C:\\RO.TXT", OPEN_WRITE), DOS_ACCESS_DENIED);
    EXPECT_EQ(OpenClose("C:\\RO.TXT", OPEN_READWRITE), DOS_ACCESS_DENIED);
    EXPECT_EQ(c.read("RO.TXT"), "keep");
    EXPECT_EQ(Content("C:\\RO.TXT"), "keep");  // reading is allowed

    EXPECT_EQ(DosRename(ToStr("C:\\RO.TXT"), ToStr("C:\\MOVED.TXT")), DOS_OK);  // and renaming
    uint8_t attr = 0;
    EXPECT_EQ(DosGetAttr(ToStr("C:\\MOVED.TXT"), attr), DOS_OK);
    EXPECT_EQ(attr, 33);
    EXPECT_EQ(DosSetAttr(ToStr("C:\\MOVED.TXT"), 32), DOS_OK);
    EXPECT_EQ(DosDelete(ToStr("C:\\MOVED.TXT")), DOS_OK);
    EXPECT_TRUE(c.list().empty());
}

}  // namespace
