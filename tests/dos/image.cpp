#include "image.h"

#include "hostfiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

const long kTmpfsMagic = 0x01021994;
const unsigned long kLargestSmallDisk = 16ul << 20;
const unsigned long kFloppy = 1474560;
// What a floppy's image can take with room to spare for the run.
const unsigned long kLargestFixture = 1ul << 20;

const unsigned kReadOnly = 1, kHidden = 2, kSystem = 4, kArchive = 32;




std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Removes a file, or a directory with everything in it.
void RemoveEntry(const std::string& p) {
    struct stat st;
    if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        chmod(p.c_str(), 0777);
        for (auto& n : Entries(p)) RemoveEntry(p + "/" + n);
        rmdir(p.c_str());
    } else {
        unlink(p.c_str());
    }
}

void RemoveBelow(const std::string& dir) {
    for (auto& n : Entries(dir)) RemoveEntry(dir + "/" + n);
}

// The DOS attributes of a host entry as the Linux layer reads them:
// read-only from the owner's write bit, hidden, system and archive from
// user.DOSATTRIB, archive alone for a file without it.
unsigned HostAttributes(const std::string& path, const struct stat& st) {
    unsigned attr = S_ISDIR(st.st_mode) ? 0 : kArchive;
    char value[64];
    ssize_t n = getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
    if (n > 0) {
        value[n] = 0;
        attr = (unsigned)strtoul(value, nullptr, 16) & (kHidden | kSystem | kArchive);
    }
    if (!(st.st_mode & S_IWUSR)) attr |= kReadOnly;
    return attr;
}

// What a folder holds, as far as the choice of an image goes.
struct Survey {
    unsigned long bytes = 0;
    bool attributes = false;       // an entry hidden, system or read-only
    bool bareFile = false;         // a file without extension
    bool hiddenDirectory = false;  // a hidden or system directory that holds something

    void walk(const std::string& dir) {
        for (auto& n : Entries(dir)) {
            std::string p = dir + "/" + n;
            struct stat st;
            if (lstat(p.c_str(), &st) != 0) continue;
            unsigned a = HostAttributes(p, st);
            if (a & (kReadOnly | kHidden | kSystem)) attributes = true;
            if (S_ISDIR(st.st_mode)) {
                if ((a & (kHidden | kSystem)) && !Entries(p).empty()) hiddenDirectory = true;
                walk(p);
            } else {
                bytes += (unsigned long)st.st_size + 512;
                if (n.find('.') == std::string::npos) bareFile = true;
            }
        }
    }
};

// Names in the order the Linux layer lists them: ascending bytes of the
// names in capitals. DOS lists a FAT directory in the order of its
// entries, so the image's entries are made in this order.
std::vector<std::string> SortedEntries(const std::string& dir) {
    std::vector<std::string> names = Entries(dir);
    auto upper = [](std::string s) {
        for (char& c : s) c = (char)toupper((unsigned char)c);
        return s;
    };
    std::sort(names.begin(), names.end(),
              [&](const std::string& a, const std::string& b) { return upper(a) < upper(b); });
    return names;
}

// Copies everything below dir into the image directory img: entries in
// listing order, with their dates (mcopy -m; a directory made by mmd
// takes its date from SOURCE_DATE_EPOCH) and attributes.
void CopyIn(const std::string& image, const std::string& dir, const std::string& img) {
    std::vector<std::string> files;
    auto flush = [&] {
        if (files.empty()) return;
        std::string sources;
        for (auto& f : files) sources += " " + ShellQuoted(dir + "/" + f);
        MustRunShell("mcopy -m -i " + ShellQuoted(image) + sources + " " + ShellQuoted(img + "/"));
        files.clear();
    };
    std::vector<std::string> names = SortedEntries(dir);
    for (auto& n : names) {
        struct stat st;
        if (stat((dir + "/" + n).c_str(), &st) != 0) continue;
        if (!S_ISDIR(st.st_mode)) {
            files.push_back(n);
            continue;
        }
        flush();
        MustRunShell("SOURCE_DATE_EPOCH=" + std::to_string((long long)st.st_mtime) + " mmd -i " + ShellQuoted(image) +
                  " " + ShellQuoted(img + "/" + n));
        CopyIn(image, dir + "/" + n, img + "/" + n);
    }
    flush();
    for (auto& n : names) {
        std::string p = dir + "/" + n;
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) continue;
        unsigned a = HostAttributes(p, st);
        if (a == (S_ISDIR(st.st_mode) ? 0u : kArchive)) continue;
        std::string flags;
        flags += a & kReadOnly ? " +r" : " -r";
        flags += a & kHidden ? " +h" : " -h";
        flags += a & kSystem ? " +s" : " -s";
        flags += a & kArchive ? " +a" : " -a";
        MustRunShell("mattrib -i " + ShellQuoted(image) + flags + " " + ShellQuoted(img + "/" + n));
    }
}

}  // namespace

bool MakeFatImage(const std::string& image, unsigned long bytes, std::string& error) {
    std::string out;
    std::string geometry = bytes == kFloppy ? "-f 1440" : "-T " + std::to_string(bytes / 512) + " -h 1 -s 8";
    if (!RunShell("mformat -C -i " + ShellQuoted(image) + " " + geometry + " ::", out)) {
        error = "mformat: " + out;
        return false;
    }
    return true;
}

bool DosImage::IsSmallDisk(const std::string& folder) {
    struct statfs fs;
    struct stat st, parent;
    if (statfs(folder.c_str(), &fs) != 0 || fs.f_type != kTmpfsMagic) return false;
    if (stat(folder.c_str(), &st) != 0 || stat((folder + "/..").c_str(), &parent) != 0) return false;
    return st.st_dev != parent.st_dev && (unsigned long)fs.f_blocks * fs.f_bsize <= kLargestSmallDisk;
}

bool DosImage::IsEmpty(const std::string& folder) {
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && Entries(folder).empty();
}

bool DosImage::NeedsAttributes(const std::string& folder) {
    Survey s;
    s.walk(folder);
    // DOSBox shows a file without extension on an image with a final dot
    // and cannot look inside a hidden directory there: such a fixture
    // stays on a folder (and its scenario names the limit).
    return s.attributes && s.bytes <= kLargestFixture && !s.bareFile && !s.hiddenDirectory;
}

DosImage::DosImage(const std::string& folder) : folder_(folder) {
    char tmpl[] = "/tmp/varnel-image-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    image_ = dir_ + "/DISK.IMG";
    unsigned long bytes = kFloppy;
    if (IsSmallDisk(folder)) {
        struct statfs fs;
        statfs(folder.c_str(), &fs);
        bytes = (unsigned long)fs.f_blocks * fs.f_bsize / 4096 * 4096;
    }
    std::string error;
    if (!MakeFatImage(image_, bytes, error)) throw std::runtime_error(error);
    FillFatImage(image_, folder);
}

DosImage::~DosImage() {
    RemoveBelow(dir_);  // the image, and what a failed copy back left
    rmdir(dir_.c_str());
}

namespace {

bool SameContent(const std::string& a, const std::string& b) {
    FILE* fa = fopen(a.c_str(), "rb");
    FILE* fb = fopen(b.c_str(), "rb");
    bool same = fa && fb;
    while (same) {
        char ba[4096], bb[4096];
        size_t na = fread(ba, 1, sizeof ba, fa), nb = fread(bb, 1, sizeof bb, fb);
        if (na != nb || memcmp(ba, bb, na) != 0) same = false;
        if (na == 0) break;
    }
    if (fa) fclose(fa);
    if (fb) fclose(fb);
    return same;
}

// Moves a file, also onto another file system (a small disk), keeping its
// date.
void MoveFile(const std::string& from, const std::string& to, const struct stat& st) {
    if (rename(from.c_str(), to.c_str()) == 0) return;
    FILE* in = fopen(from.c_str(), "rb");
    FILE* out = fopen(to.c_str(), "wb");
    bool ok = in && out;
    char buf[8192];
    size_t n;
    while (ok && (n = fread(buf, 1, sizeof buf, in)) > 0) ok = fwrite(buf, 1, n, out) == n;
    if (in) fclose(in);
    if (out && fclose(out) != 0) ok = false;
    if (!ok) throw std::runtime_error("DOS suite: cannot copy " + from + " to " + to);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    utimensat(AT_FDCWD, to.c_str(), times, 0);
}

// Makes the host folder hold what the staging folder (the image's
// contents) holds. An entry the run did not change (same contents, the
// same date to the two seconds FAT keeps, the same attributes) is left
// exactly as it was, so a scenario that checks that the run touched
// nothing sees the fixture itself.
void Sync(const std::string& staged, const std::string& host, const std::map<std::string, unsigned>& attrs,
          const std::string& rel) {
    std::vector<std::string> keep = Entries(staged);
    for (auto& n : Entries(host)) {
        bool wanted = false;
        for (auto& k : keep) wanted |= k == n;
        if (!wanted) RemoveEntry(host + "/" + n);
    }
    for (auto& n : keep) {
        std::string from = staged + "/" + n, to = host + "/" + n, r = rel + "/" + n;
        struct stat sst, hst;
        if (lstat(from.c_str(), &sst) != 0) continue;
        auto a = attrs.find(r);
        unsigned want = a == attrs.end() ? (S_ISDIR(sst.st_mode) ? 0u : kArchive) : a->second;
        bool there = lstat(to.c_str(), &hst) == 0;
        if (S_ISDIR(sst.st_mode)) {
            if (there && !S_ISDIR(hst.st_mode)) unlink(to.c_str()), there = false;
            if (!there) mkdir(to.c_str(), 0777);
            chmod(to.c_str(), 0777);
            Sync(from, to, attrs, r);
        } else {
            bool same = there && S_ISREG(hst.st_mode) && SameContent(from, to) &&
                        sst.st_mtime == hst.st_mtime - hst.st_mtime % 2 &&
                        (HostAttributes(to, hst) & ~kReadOnly) == (want & ~kReadOnly);
            if (same) {
                if (hst.st_mode & S_IWUSR) {
                    if (!(want & kReadOnly)) continue;
                } else if (want & kReadOnly) {
                    continue;
                }
            }
            if (there && S_ISDIR(hst.st_mode)) {
                RemoveBelow(to);
                rmdir(to.c_str());
            } else if (there) {
                unlink(to.c_str());
            }
            MoveFile(from, to, sst);
        }
        removexattr(to.c_str(), "user.DOSATTRIB");
        if (want & (kHidden | kSystem) || (!S_ISDIR(sst.st_mode) && !(want & kArchive))) {
            char value[16];
            snprintf(value, sizeof value, "0x%x", want & (kHidden | kSystem | kArchive));
            setxattr(to.c_str(), "user.DOSATTRIB", value, strlen(value), 0);
        }
        struct stat now;
        if (lstat(to.c_str(), &now) == 0)
            chmod(to.c_str(), want & kReadOnly ? now.st_mode & ~(mode_t)0222 : now.st_mode | S_IWUSR);
    }
}

}  // namespace

void DosImage::copyBack() const { CopyBackFatImage(image_, dir_, folder_); }

void FillFatImage(const std::string& image, const std::string& folder) { CopyIn(image, folder, "::"); }

void CopyBackFatImage(const std::string& image, const std::string& work, const std::string& folder) {
    std::string listing;
    // Every entry with its attributes: "  A  R   ::/DIR/NAME".
    RunShell("mattrib -/ -i " + ShellQuoted(image) + " '::*'", listing);
    std::map<std::string, unsigned> attrs;
    std::stringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        size_t at = line.find("::/");
        if (at == std::string::npos) continue;
        std::string flags = line.substr(0, at);
        unsigned a = 0;
        if (flags.find('A') != std::string::npos) a |= kArchive;
        if (flags.find('H') != std::string::npos) a |= kHidden;
        if (flags.find('S') != std::string::npos) a |= kSystem;
        if (flags.find('R') != std::string::npos) a |= kReadOnly;
        attrs["/" + line.substr(at + 3)] = a;
    }
    std::string staged = work + "/out";
    mkdir(staged.c_str(), 0777);
    if (!attrs.empty()) MustRunShell("mcopy -s -m -n -i " + ShellQuoted(image) + " '::*' " + ShellQuoted(staged + "/"));
    Sync(staged, folder, attrs, "");
    RemoveBelow(staged);
    rmdir(staged.c_str());
}

unsigned HostDosAttributes(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? HostAttributes(path, st) : 0;
}
