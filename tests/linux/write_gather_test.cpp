// The Linux layer gathers writes and reads ahead beneath the DOS file
// services. What a program sees must not change: a full disk shows as a
// short count on the write that does not fit (every byte accepted before
// is on disk, none after), a file's time set after the last write stands,
// pending data is visible to every other service and survives the end of
// the program, and no room stays reserved past the end of a closed file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "disk_faults.h"
#include "dos.h"
#include "harness.h"
#include "host.h"

namespace {

struct Gather : ::testing::Test {
    TempTree c;
    void init(const std::string& extraDrives = "") {
        std::string error;
        ASSERT_TRUE(HostInit(("C=" + c.path() + extraDrives).c_str(), c.path(), {}, error)) << error;
        DosSetVerify(true);  // as both programs run
    }
    void TearDown() override { HostShutdown(); }

    // Writes data in 2048-byte blocks; the number of bytes accepted, up to
    // and including the first short count.
    static size_t WriteBlocks(FileHandle h, const std::string& data, bool* cameShort = nullptr) {
        size_t accepted = 0;
        if (cameShort) *cameShort = false;
        for (size_t off = 0; off < data.size(); off += 2048) {
            uint16_t n = (uint16_t)std::min<size_t>(2048, data.size() - off), put = 0;
            EXPECT_EQ(DosWrite(h, data.data() + off, n, put), DOS_OK);
            accepted += put;
            if (put < n) {
                if (cameShort) *cameShort = true;
                break;
            }
        }
        return accepted;
    }

    struct stat statOf(const std::string& rel) const {
        struct stat st = {};
        EXPECT_EQ(stat((c / rel).c_str(), &st), 0) << rel;
        return st;
    }
    // Room held by the file beyond its own blocks.
    long long heldBeyond(const std::string& rel) const {
        struct stat st = statOf(rel);
        long long own = (st.st_size + 4095) / 4096 * 4096;
        return (long long)st.st_blocks * 512 - own;
    }
};

TEST_F(Gather, AFullDiskShowsOnTheWriteThatDoesNotFitAndKeepsEverythingAccepted) {
    SmallDisk disk(c / "A", "64k");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    init(";A=" + (c / "A"));
    // One file fills the disk; a second one then finds it full from its
    // first write on.
    const std::string data = PseudoRandomBytes(200 * 1024, 1);
    FileHandle h = 0;
    ASSERT_EQ(DosCreate(ToStr("A:\\BIG.DAT"), h), DOS_OK);
    bool cameShort = false;
    size_t accepted = WriteBlocks(h, data, &cameShort);
    EXPECT_TRUE(cameShort);
    uint16_t put = 99;
    EXPECT_EQ(DosWrite(h, data.data(), 2048, put), DOS_OK);
    EXPECT_EQ(put, 0u) << "nothing more fits";
    ASSERT_EQ(DosClose(h), DOS_OK);
    EXPECT_GT(accepted, 48u * 1024) << "the disk's room was used";
    EXPECT_EQ(c.read("A/BIG.DAT"), data.substr(0, accepted));
    EXPECT_LE(heldBeyond("A/BIG.DAT"), 0);

    ASSERT_EQ(DosCreate(ToStr("A:\\MORE.DAT"), h), DOS_OK);
    EXPECT_EQ(WriteBlocks(h, PseudoRandomBytes(8192, 2), &cameShort), 0u);
    EXPECT_TRUE(cameShort);
    ASSERT_EQ(DosClose(h), DOS_OK);
    EXPECT_EQ(c.read("A/MORE.DAT"), "");

    // With the first file gone its room serves again, all of it.
    ASSERT_EQ(DosDelete(ToStr("A:\\BIG.DAT")), DOS_OK);
    ASSERT_EQ(DosCreate(ToStr("A:\\AGAIN.DAT"), h), DOS_OK);
    EXPECT_EQ(WriteBlocks(h, data.substr(0, accepted)), accepted);
    ASSERT_EQ(DosClose(h), DOS_OK);
    EXPECT_EQ(c.read("A/AGAIN.DAT"), data.substr(0, accepted));
}

TEST_F(Gather, TheTimeSetAfterTheLastWriteStandsAndNoRoomStaysReserved) {
    init();
    const std::string data = PseudoRandomBytes(300 * 1024 + 5, 3);
    const uint32_t stamp = dosrules::PackTime(772990000);  // mid-1994
    FileHandle h = 0;
    ASSERT_EQ(DosCreate(ToStr("C:\\T.DAT"), h), DOS_OK);
    EXPECT_EQ(WriteBlocks(h, data), data.size());
    ASSERT_EQ(DosSetFileTime(h, stamp), DOS_OK);
    ASSERT_EQ(DosClose(h), DOS_OK);
    EXPECT_EQ(c.read("T.DAT"), data);
    EXPECT_EQ(statOf("T.DAT").st_mtime, (time_t)dosrules::UnpackTime(stamp));
    EXPECT_LE(heldBeyond("T.DAT"), 0);
}

TEST_F(Gather, PendingDataIsSeenByEveryOtherService) {
    init();
    const std::string data = PseudoRandomBytes(3000, 4);
    FileHandle h = 0, r = 0;
    ASSERT_EQ(DosCreate(ToStr("C:\\V.DAT"), h), DOS_OK);
    EXPECT_EQ(WriteBlocks(h, data), data.size());

    FindState st;
    ASSERT_EQ(DosFindFirst(ToStr("C:\\V.DAT"), 32, st), DOS_OK);
    const uint32_t size = st.size;  // FindState is packed
    EXPECT_EQ(size, 3000u);
    ASSERT_EQ(DosOpen(ToStr("C:\\V.DAT"), OPEN_READ, r), DOS_OK);
    char buf[4096];
    uint16_t got = 0;
    ASSERT_EQ(DosRead(r, buf, sizeof buf, got), DOS_OK);
    EXPECT_EQ(std::string(buf, got), data);
    EXPECT_EQ(DosClose(r), DOS_OK);
    EXPECT_EQ(DosClose(h), DOS_OK);
    EXPECT_EQ(c.read("V.DAT"), data);
    EXPECT_LE(heldBeyond("V.DAT"), 0) << "the close gives back the room reserved";
}

// A wildcard search writes out only the pending data of the files it
// comes upon, and it comes upon them under every name they have.
TEST_F(Gather, AWildcardSearchSeesPendingDataUnderEveryName) {
    init();
    c.file("D/OTHER.DAT", "abc");
    const std::string data = PseudoRandomBytes(5000, 5);
    FileHandle h = 0, g = 0;
    ASSERT_EQ(DosCreate(ToStr("C:\\D\\V.DAT"), h), DOS_OK);
    ASSERT_EQ(DosCreate(ToStr("C:\\W.DAT"), g), DOS_OK);
    ASSERT_EQ(link((c / "D/V.DAT").c_str(), (c / "LINKED.DAT").c_str()), 0);
    EXPECT_EQ(WriteBlocks(h, data), data.size());
    EXPECT_EQ(WriteBlocks(g, data.substr(0, 100)), 100u);

    auto sizes = [&](const char* pattern) {
        std::vector<std::pair<std::string, uint32_t>> found;
        FindState st;
        for (uint16_t err = DosFindFirst(ToStr(pattern), 55, st); err == DOS_OK; err = DosFindNext(st))
            found.emplace_back(st.name, (uint32_t)st.size);
        return found;
    };
    using Found = std::vector<std::pair<std::string, uint32_t>>;
    EXPECT_EQ(sizes("C:\\D\\*.DAT"), (Found{{"OTHER.DAT", 3}, {"V.DAT", 5000}}));
    EXPECT_EQ(sizes("C:\\*.DAT"), (Found{{"LINKED.DAT", 5000}, {"W.DAT", 100}}));
    EXPECT_EQ(WriteBlocks(h, data), data.size());
    EXPECT_EQ(sizes("C:\\*.DAT"), (Found{{"LINKED.DAT", 10000}, {"W.DAT", 100}}));
    EXPECT_EQ(DosClose(h), DOS_OK);
    EXPECT_EQ(DosClose(g), DOS_OK);
    EXPECT_EQ(c.read("D/V.DAT"), data + data);
}

TEST_F(Gather, ATruncationAndAReadGoAfterWhatIsPending) {
    init();
    c.file("RW.DAT", "0123456789");
    FileHandle h = 0;
    ASSERT_EQ(DosOpen(ToStr("C:\\RW.DAT"), OPEN_READWRITE, h), DOS_OK);
    uint16_t put = 0, got = 0;
    ASSERT_EQ(DosWrite(h, "AB", 2, put), DOS_OK);
    char buf[3];
    ASSERT_EQ(DosRead(h, buf, 3, got), DOS_OK);
    EXPECT_EQ(std::string(buf, got), "234");
    ASSERT_EQ(DosWrite(h, "cd", 2, put), DOS_OK);
    ASSERT_EQ(DosWrite(h, "", 0, put), DOS_OK);  // cut the file here
    ASSERT_EQ(DosClose(h), DOS_OK);
    EXPECT_EQ(c.read("RW.DAT"), "AB234cd");
}

// A program that ends with a file still open (a fatal error while writing
// it) keeps what it wrote, as DOS closes the files of a program that ends.
TEST_F(Gather, TheEndOfARunWritesWhatIsPending) {
    init();
    FileHandle h = 0;
    ASSERT_EQ(DosCreate(ToStr("C:\\OPEN.DAT"), h), DOS_OK);
    const std::string data = PseudoRandomBytes(3000, 5);
    EXPECT_EQ(WriteBlocks(h, data), data.size());
    HostShutdown();
    EXPECT_EQ(c.read("OPEN.DAT"), data);
    EXPECT_LE(heldBeyond("OPEN.DAT"), 0);
}

// A text file of the real program that fills the disk: FINDFILES ends
// with error 101 on the line that does not fit, and the list file holds
// every byte accepted before it.
TEST(GatherProcess, AListFileThatFillsTheDiskKeepsWhatFitAfterTheFatalEnd) {
    TempTree c;
    SmallDisk disk(c / "A", "64k");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    for (int i = 0; i < 700; ++i) c.file("TOP/F" + std::to_string(i) + ".WK3", "x");
    const std::string drives = "C=" + c.path() + ";A=" + (c / "A");
    // The whole list, in-process (its closing pause is not slept).
    ASSERT_EQ(RunVarnhlp(RunOn(c).drives(drives).words({"X", "F", "C:\\FULL", "C:\\TOP", "WK3"})).exitCode, 0);
    const std::string list = c.read("FULL.LST");
    ASSERT_GT(list.size(), 64u * 1024);

    ProcessResult cut = RunProcess(VARNHLP_BIN, {"X", "F", "A:\\RES", "C:\\TOP", "WK3"}, c.path(), drives, "");
    EXPECT_EQ(cut.exitCode, 101) << cut.out << cut.err;
    const std::string partial = c.read("A/RES.LST");
    EXPECT_GT(partial.size(), 48u * 1024);
    EXPECT_EQ(partial, list.substr(0, partial.size()));
    EXPECT_FALSE(c.exists("A/RES.OK"));
}

}  // namespace
