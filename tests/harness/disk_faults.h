// Real file-system faults for scenario tests: a tiny tmpfs drive that
// fills up, and files or directories made immutable. Each guard undoes its
// fault when it goes out of scope, also when the test fails.
#ifndef VARNEL_TESTS_DISK_FAULTS_H
#define VARNEL_TESTS_DISK_FAULTS_H

#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// A tmpfs of the given size ("64k") mounted on dir (made if missing).
// Needs root; mounted() is false where mounting is not permitted.
class SmallDisk {
public:
    SmallDisk(const std::string& dir, const std::string& size) : dir_(dir) {
        mkdir(dir.c_str(), 0777);
        std::string options = "size=" + size + ",mode=0777";
        mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string dir_;
    bool mounted_ = false;
};

// The immutable flag (chattr +i) on a file or directory: it can then be
// neither renamed, deleted nor written, not even by root. Works on ext4
// (/tmp here), not on tmpfs; set() is false where the flag is refused.
class Immutable {
public:
    explicit Immutable(const std::string& path) : path_(path) { set_ = Change(true); }
    ~Immutable() {
        if (set_) Change(false);
    }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    bool set() const { return set_; }

private:
    bool Change(bool on) {
        int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close(fd);
        return ok;
    }
    std::string path_;
    bool set_ = false;
};

#endif
