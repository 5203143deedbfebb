// The Linux layer remembers the last directory it resolved and the last
// one it read. Within one run, a search must still see every change: one
// the program made itself, and one made from outside between two searches.
#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <vector>

#include "dos.h"
#include "harness.h"
#include "host.h"

namespace {

struct DirCache : ::testing::Test {
    TempTree c;
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(HostInit(("C=" + c.path()).c_str(), c.path(), {}, error)) << error;
    }
    void TearDown() override { HostShutdown(); }

    // The names a search finds, or the error as "error N".
    std::vector<std::string> Find(const std::string& pattern, uint8_t mask = 55) {
        Str p;
        p.set(pattern.c_str());
        FindState st;
        std::vector<std::string> names;
        uint16_t err = DosFindFirst(p, mask, st);
        if (err != DOS_OK && err != DOS_NO_MORE_FILES) return {"error " + std::to_string(err)};
        for (; err == DOS_OK; err = DosFindNext(st)) names.push_back(st.name);
        return names;
    }

    // A directory's modification time moved on, as a later change leaves it.
    void Touch(const std::string& rel, time_t secondsAhead) {
        struct stat sb;
        ASSERT_EQ(stat((c / rel).c_str(), &sb), 0);
        struct timespec t[2];
        t[0] = t[1] = sb.st_mtim;
        t[0].tv_sec += secondsAhead;
        t[1].tv_sec += secondsAhead;
        ASSERT_EQ(utimensat(AT_FDCWD, (c / rel).c_str(), t, 0), 0);
    }
};

using Names = std::vector<std::string>;

TEST_F(DirCache, ChangesMadeByTheProgramAreSeenAtOnce) {
    c.file("D/A.WK3");
    c.file("D/SUB/X.WK3");
    Str path;
    EXPECT_EQ(Find("C:\\D\\*.WK3"), (Names{"A.WK3"}));

    FileHandle h;
    ASSERT_EQ(DosCreate(path.set("C:\\D\\B.WK3"), h), DOS_OK);
    ASSERT_EQ(DosClose(h), DOS_OK);
    EXPECT_EQ(Find("C:\\D\\*.WK3"), (Names{"A.WK3", "B.WK3"}));

    ASSERT_EQ(DosDelete(path.set("C:\\D\\A.WK3")), DOS_OK);
    EXPECT_EQ(Find("C:\\D\\*.WK3"), (Names{"B.WK3"}));

    ASSERT_EQ(DosSetAttr(path.set("C:\\D\\B.WK3"), ATTR_HIDDEN), DOS_OK);
    EXPECT_EQ(Find("C:\\D\\*.WK3", 32), Names{});

    EXPECT_EQ(Find("C:\\D\\SUB\\*.WK3"), (Names{"X.WK3"}));
    Str to;
    ASSERT_EQ(DosRename(path.set("C:\\D\\SUB"), to.set("C:\\D\\NEW")), DOS_OK);
    EXPECT_EQ(Find("C:\\D\\SUB\\*.WK3"), (Names{"error 3"}));
    EXPECT_EQ(Find("C:\\D\\*."), (Names{".", "..", "NEW"}));
    EXPECT_EQ(Find("C:\\D\\NEW\\*.WK3"), (Names{"X.WK3"}));

    ASSERT_EQ(DosMkDir(path.set("C:\\D\\MADE")), DOS_OK);
    EXPECT_EQ(Find("C:\\D\\*."), (Names{".", "..", "MADE", "NEW"}));
    ASSERT_EQ(DosRmDir(path.set("C:\\D\\MADE")), DOS_OK);
    EXPECT_EQ(Find("C:\\D\\MADE\\*.*"), (Names{"error 3"}));
}

TEST_F(DirCache, ChangesMadeFromOutsideBetweenSearchesAreSeen) {
    c.file("D/A.WK3");
    c.file("D/SUB/X.WK3");
    EXPECT_EQ(Find("C:\\D\\*.WK3"), (Names{"A.WK3"}));

    c.file("D/B.WK3");
    Touch("D", 5);
    EXPECT_EQ(Find("C:\\D\\*.WK3"), (Names{"A.WK3", "B.WK3"}));

    // Removed: the path is gone (3), not merely empty.
    EXPECT_EQ(Find("C:\\D\\SUB\\*.WK3"), (Names{"X.WK3"}));
    ASSERT_EQ(std::rename((c / "D/SUB").c_str(), (c / "D/OTHER").c_str()), 0);
    EXPECT_EQ(Find("C:\\D\\SUB\\*.WK3"), (Names{"error 3"}));
    EXPECT_EQ(Find("C:\\D\\OTHER\\*.WK3"), (Names{"X.WK3"}));

    // Replaced by another directory of the same name and time.
    struct stat before;
    ASSERT_EQ(stat((c / "D/OTHER").c_str(), &before), 0);
    ASSERT_EQ(std::rename((c / "D/OTHER").c_str(), (c / "GONE").c_str()), 0);
    c.file("D/OTHER/Y.WK3");
    struct timespec t[2] = {before.st_mtim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, (c / "D/OTHER").c_str(), t, 0), 0);
    EXPECT_EQ(Find("C:\\D\\OTHER\\*.WK3"), (Names{"Y.WK3"}));
}

// A listing is kept for the directory it was read from only.
TEST_F(DirCache, NestedSearchesOfDifferentDirectoriesKeepTheirOwnEntries) {
    c.file("D/A.WK3");
    c.file("D/B.WK3");
    c.file("E/C.WK3");
    c.file("E/D.WK3");
    Str p, q;
    FindState outer, inner;
    ASSERT_EQ(DosFindFirst(p.set("C:\\D\\*.WK3"), 55, outer), DOS_OK);
    EXPECT_STREQ(outer.name, "A.WK3");
    ASSERT_EQ(DosFindFirst(q.set("C:\\E\\*.WK3"), 55, inner), DOS_OK);
    EXPECT_STREQ(inner.name, "C.WK3");
    ASSERT_EQ(DosFindNext(outer), DOS_OK);
    EXPECT_STREQ(outer.name, "B.WK3");
    ASSERT_EQ(DosFindNext(inner), DOS_OK);
    EXPECT_STREQ(inner.name, "D.WK3");
    EXPECT_EQ(DosFindNext(outer), DOS_NO_MORE_FILES);
    EXPECT_EQ(Find("C:\\D\\*.WK3"), (Names{"A.WK3", "B.WK3"}));
}

// The descriptors the program has open.
int OpenDescriptors() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (d && readdir(d)) ++n;
    if (d) closedir(d);
    return n;
}

// A walk goes into each subdirectory its search found. Once the program
// has waited or changed anything, it looks the subdirectory up by its path
// again; and what it opened for the walk never stays open beyond it.
TEST_F(DirCache, AWalkAfterAChangeOrAWaitLooksItsSubdirectoriesUpAgain) {
    c.file("D/ONE/A.WK3");
    c.file("D/SIX/B.WK3");
    c.file("D/TWO/C.WK3");
    Str p;
    FindState outer;
    auto nextDir = [&](const char* name) {
        ASSERT_EQ(DosFindNext(outer), DOS_OK);
        EXPECT_STREQ(outer.name, name);
    };
    HostAfterWait();  // nothing held open
    int before = OpenDescriptors();
    auto startWalk = [&]() {
        ASSERT_EQ(DosFindFirst(p.set("C:\\D\\*."), 55, outer), DOS_OK);
        EXPECT_STREQ(outer.name, ".");
        nextDir("..");
        nextDir("ONE");
        EXPECT_EQ(Find("C:\\D\\ONE\\*.WK3"), (Names{"A.WK3"}));
    };

    // A change by the program, then one from outside: SIX is gone.
    startWalk();
    ASSERT_EQ(std::rename((c / "D/SIX").c_str(), (c / "GONE").c_str()), 0);
    ASSERT_EQ(DosMkDir(p.set("C:\\MADE")), DOS_OK);
    nextDir("SIX");
    EXPECT_EQ(Find("C:\\D\\SIX\\*.WK3"), (Names{"error 3"}));

    // A wait, and TWO is another directory by then.
    startWalk();
    HostAfterWait();
    ASSERT_EQ(std::rename((c / "D/TWO").c_str(), (c / "OLD").c_str()), 0);
    c.file("D/TWO/NEW.WK3");
    nextDir("TWO");
    EXPECT_EQ(Find("C:\\D\\TWO\\*.WK3"), (Names{"NEW.WK3"}));
    EXPECT_EQ(DosFindNext(outer), DOS_NO_MORE_FILES);

    // A walk left halfway holds nothing open after the next wait.
    ASSERT_EQ(DosFindFirst(p.set("C:\\D\\*."), 55, outer), DOS_OK);
    HostAfterWait();
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
