// What the platform tests share: DOS services called on real temporary
// drive trees, and the host-side looks at what they did.
#ifndef VARNEL_TESTS_PLATFORM_TEST_H
#define VARNEL_TESTS_PLATFORM_TEST_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "dos.h"
#include "harness.h"
#include "host.h"

namespace platform_test {

struct Found {
    std::string name;
    uint8_t attr;
    uint32_t size;
    uint32_t dateTime;
};

inline std::vector<Found> FindAll(const std::string& pattern, uint8_t mask, uint16_t* firstError = nullptr) {
    std::vector<Found> out;
    FindState st;
    uint16_t err = DosFindFirst(ToStr(pattern), mask, st);
    if (firstError) *firstError = err;
    for (; err == DOS_OK; err = DosFindNext(st)) out.push_back({st.name, st.attr, st.size, st.dateTime()});
    EXPECT_EQ(err, DOS_NO_MORE_FILES) << pattern;
    return out;
}

inline std::vector<std::string> Names(const std::string& pattern, uint8_t mask, uint16_t* firstError = nullptr) {
    std::vector<std::string> names;
    for (auto& f : FindAll(pattern, mask, firstError)) names.push_back(f.name);
    return names;
}

// The whole content of a file read through the DOS services, or the error.
inline uint16_t ReadDos(const std::string& path, std::string& content) {
    content.clear();
    FileHandle h;
    uint16_t err = DosOpen(ToStr(path), OPEN_READ, h);
    if (err) return err;
    char buf[512];
    uint16_t got = 0;
    do {
        err = DosRead(h, buf, sizeof buf, got);
        if (err) break;
        content.append(buf, got);
    } while (got == sizeof buf);
    uint16_t closeErr = DosClose(h);
    return err ? err : closeErr;
}

inline std::string Content(const std::string& path) {
    std::string content;
    uint16_t err = ReadDos(path, content);
    return err ? "<error " + std::to_string(err) + ">" : content;
}

inline uint16_t WriteDos(const std::string& path, const std::string& content) {
    FileHandle h;
    uint16_t err = DosCreate(ToStr(path), h);
    if (err) return err;
    uint16_t put = 0;
    err = DosWrite(h, content.data(), (uint16_t)content.size(), put);
    uint16_t closeErr = DosClose(h);
    if (!err && put != content.size()) return DOS_DISK_FULL;
    return err ? err : closeErr;
}

inline uint16_t OpenClose(const std::string& path, uint8_t mode) {
    FileHandle h;
    uint16_t err = DosOpen(ToStr(path), mode, h);
    if (!err) DosClose(h);
    return err;
}

inline std::string CurDir(uint8_t drive = 0) {
    Str p;
    uint16_t err = DosGetCurDir(drive, p);
    return err ? "<error " + std::to_string(err) + ">" : ToText(p);
}

// The user.DOSATTRIB value of a host file, or "<none>".
inline std::string StoredAttr(const std::string& host) {
    char buf[256];
    ssize_t n = lgetxattr(host.c_str(), "user.DOSATTRIB", buf, sizeof buf);
    return n < 0 ? "<none>" : std::string(buf, (size_t)n);
}

inline void SetRawAttr(const std::string& host, const std::string& value) {
    ASSERT_EQ(lsetxattr(host.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0), 0) << host;
}

inline bool OwnerWritable(const std::string& host) {
    struct stat st;
    return lstat(host.c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
}

inline ino_t Inode(const std::string& host) {
    struct stat st;
    return lstat(host.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Runs fn in a child process as the unprivileged user 65534 and returns
// its result (0..255), so that a step meets the host's real permissions.
inline int AsNobody(const std::function<int()>& fn) {
    pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(254);
        _exit(fn() & 0xFF);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// A small file system mounted for one test and unmounted after it, even
// when the test fails.
struct Mount {
    std::string dir;
    bool ok = false;
    Mount(const std::string& where, const char* type, const char* options) : dir(where) {
        mkdir(dir.c_str(), 0777);
        ok = mount(type, dir.c_str(), type, 0, options) == 0;
    }
    ~Mount() {
        if (ok) umount2(dir.c_str(), MNT_DETACH);
    }
};

struct PlatformTest : ::testing::Test {
    TempTree c;
    void Init(const std::string& drives, const std::string& cwd, const std::vector<std::string>& words = {}) {
        std::string error;
        ASSERT_TRUE(HostInit(drives.c_str(), cwd, words, error)) << error;
    }
    void SetUp() override { Init("C=" + c.path(), c.path()); }
    void TearDown() override { HostShutdown(); }
};

// The tests of how the Linux layer maps DOS onto host directories, one
// fixture for the files they are split into (tests/linux/platform_linux_*_test.cpp).
struct LinuxMapping : PlatformTest {};

}  // namespace platform_test

#endif
