/*
 * Makes the fixtures, run settings and expected texts of scenario tests, and runs built programs
 * as child processes. TempTree works on paths relative to a root of its own, which its destructor
 * removes with its contents. RunOn gathers settings call by call in one RunSpec, which the
 * in-process runners take by conversion. RunProcess instead hands a child its input and collects
 * its output through temporary files.
 */
#include "harness.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <algorithm>
#include <time.h>
#include <unistd.h>

namespace {

// Makes each leading part in turn: "/tmp/a/b" gives "/tmp", "/tmp/a", "/tmp/a/b". The scan starts
// at 1 so that the leading slash does not yield an empty path. Parts that exist already just make
// mkdir fail, which is ignored.
void MakeDirs(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            mkdir(part.c_str(), 0777);
        }
    }
}

void RemoveAll(const std::string& path) {
    struct stat st;
    // lstat, so that a symbolic link is itself unlinked and its target left untouched.
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        // A fixture may have made the directory read-only, which would refuse the removal of its
        // entries.
        chmod(path.c_str(), 0777);
        if (DIR* d = opendir(path.c_str())) {
            // The names are gathered and the directory closed before anything is deleted, so
            // entries do not vanish under readdir and deep trees do not pile up open descriptors.
            std::vector<std::string> names;
            while (struct dirent* e = readdir(d))
                if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
            closedir(d);
            for (auto& n : names) RemoveAll(path + "/" + n);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

}  // namespace

TempTree::TempTree() {
    // mkdtemp writes the name it chose over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/varnel-test-XXXXXX";
    char* p = mkdtemp(tmpl);
    if (!p) throw std::runtime_error("mkdtemp failed");
    root_ = p;
}

TempTree::~TempTree() { RemoveAll(root_); }

void TempTree::dir(const std::string& rel) const { MakeDirs(root_ + "/" + rel); }

void TempTree::file(const std::string& rel, const std::string& content) const {
    std::string full = root_ + "/" + rel;
    size_t slash = full.rfind('/');
    MakeDirs(full.substr(0, slash));
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + full);
    out << content;
}

void TempTree::dosattr(const std::string& rel, unsigned bits) const {
    char value[16];
    snprintf(value, sizeof value, "0x%x", bits);
    std::string full = root_ + "/" + rel;
    // strlen leaves the terminating zero out of the stored value. Unlike rawattr, this call
    // follows a symbolic link.
    if (setxattr(full.c_str(), "user.DOSATTRIB", value, strlen(value), 0) != 0)
        throw std::runtime_error("setxattr failed on " + full);
}

void TempTree::rawattr(const std::string& rel, const std::string& value) const {
    std::string full = root_ + "/" + rel;
    if (lsetxattr(full.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) != 0)
        throw std::runtime_error("setxattr failed on " + full);
}

std::string TempTree::rawattr(const std::string& rel) const {
    char buf[512];
    ssize_t n = lgetxattr((root_ + "/" + rel).c_str(), "user.DOSATTRIB", buf, sizeof buf);
    return n < 0 ? "<none>" : std::string(buf, (size_t)n);
}

std::string SambaDosAttrib(unsigned version, uint32_t attr, uint32_t valid, const std::string& text,
                           uint64_t stamp) {
    std::string v = text;
    v += '\0';
    // Counting its zero, "0x2" takes 4 bytes and needs no padding, while "" takes 1 and is padded
    // to 2.
    if (v.size() % 2) v += '\0';
    // Appends the low n bytes of x, lowest first, whatever the host's byte order: le(0x11, 4)
    // gives 11 00 00 00.
    auto le = [&v](uint64_t x, int n) {
        for (int i = 0; i < n; ++i) v += (char)((x >> (8 * i)) & 0xFF);
    };
    le(version, 2);
    le(version, 4);
    le(valid, 4);
    le(attr, 4);
    // The creation time sits 20 bytes after the attribute word in version 3, 8 bytes after it in
    // version 4, and directly after it otherwise. Neighbouring times get stamp + 1 or + 2, so that
    // a mix-up of fields shows.
    if (version == 3) {
        le(0, 4);           // size of the extended attributes
        le(1234, 8);        // size
        le(4096, 8);        // allocation size
        le(stamp, 8);       // creation time
        le(stamp + 1, 8);   // change time
    } else if (version == 4) {
        le(stamp + 2, 8);   // an internal time
        le(stamp, 8);       // creation time
    } else {
        le(stamp, 8);       // creation time
    }
    return v;
}

void TempTree::readOnly(const std::string& rel, bool on) const {
    std::string full = root_ + "/" + rel;
    struct stat st;
    if (stat(full.c_str(), &st) != 0) throw std::runtime_error("no " + full);
    mode_t m = st.st_mode & 07777;
    // Setting takes all three write bits away, clearing gives back only the owner's: 0666 becomes
    // 0444, then 0644.
    chmod(full.c_str(), on ? (m & ~(mode_t)0222) : (m | S_IWUSR));
}

const FileAttr FileAttr::Hidden{0x2, false};
const FileAttr FileAttr::System{0x4, false};
const FileAttr FileAttr::ReadOnly{0, true};

void TempTree::file(const std::string& rel, const std::string& content, FileAttr attr) const {
    file(rel, content);
    if (attr.stored) dosattr(rel, attr.stored);  // before the mode: a value is not written to a read-only file
    if (attr.readOnly) readOnly(rel);
}

// Only a reference to the tree is kept, for in(), so the tree must outlive this object.
RunOn::RunOn(const TempTree& c) : tree_(c) {
    run_.drives = "C=" + c.path();
    run_.cwd = c.path();
}

RunOn& RunOn::drive(char letter, const std::string& folder) {
    // The separator is left out for an empty table, as after drives("").
    run_.drives += (run_.drives.empty() ? "" : ";") + std::string(1, letter) + "=" + folder;
    return *this;
}

RunOn& RunOn::drives(const std::string& table) {
    // Drops whatever drive() added before, so further drives must be added after this call.
    run_.drives = table;
    return *this;
}

RunOn& RunOn::in(const std::string& rel) {
    run_.cwd = rel.empty() ? tree_.path() : tree_ / rel;
    return *this;
}

RunOn& RunOn::words(std::vector<std::string> words) {
    run_.args = std::move(words);
    return *this;
}

RunOn& RunOn::keys(std::string keys) {
    run_.keys = std::move(keys);
    return *this;
}

RunOn& RunOn::keyReadFailsAt(size_t offset) {
    run_.keyReadFailsAt = offset;
    return *this;
}

RunOn& RunOn::searchFails(const std::string& pathEnd) {
    run_.searchFails = pathEnd;
    return *this;
}

RunOn& RunOn::freeSpace(char letter, int32_t bytes) {
    run_.freeSpace.push_back({letter, bytes});
    return *this;
}

RunOn& RunOn::afterChar(std::function<void(char)> fn) {
    run_.afterChar = std::move(fn);
    return *this;
}

void TempTree::mtime(const std::string& rel, int year, int month, int day, int hour, int minute,
                     int second) const {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = (time_t)LocalSeconds(year, month, day, hour, minute, second);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    std::string full = root_ + "/" + rel;
    // Sets access and modification time alike, on a link itself rather than its target. Call it
    // after writing the content, since a later write dates the file anew.
    utimensat(AT_FDCWD, full.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

int64_t LocalSeconds(int year, int month, int day, int hour, int minute, int second) {
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 lets mktime find out whether summer time applied; 0 would put summer dates an hour off.
    tm.tm_isdst = -1;
    return (int64_t)mktime(&tm);
}

// 1994-01-02 03:04:05 gives date 14<<9 | 1<<5 | 2 = 0x1C22 and time 3<<11 | 4<<5 | 2 = 0x1882,
// together 0x1C221882. Seconds are kept in steps of two, so 5 becomes 4. Years start at 1980.
uint32_t PackedDosTime(int year, int month, int day, int hour, int minute, int second) {
    uint32_t date = ((uint32_t)(year - 1980) << 9) | ((uint32_t)month << 5) | (uint32_t)day;
    uint32_t time = ((uint32_t)hour << 11) | ((uint32_t)minute << 5) | (uint32_t)(second / 2);
    return date << 16 | time;
}

bool TempTree::exists(const std::string& rel) const {
    struct stat st;
    return lstat((root_ + "/" + rel).c_str(), &st) == 0;
}

std::string TempTree::read(const std::string& rel) const {
    std::ifstream in(root_ + "/" + rel, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + rel);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> TempTree::list(const std::string& rel) const {
    std::vector<std::string> names;
    std::string full = rel.empty() ? root_ : root_ + "/" + rel;
    if (DIR* d = opendir(full.c_str())) {
        while (struct dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order, so sorting makes lists comparable. A directory that cannot be
    // opened gives an empty list.
    std::sort(names.begin(), names.end());
    return names;
}

const char kRelease[] = "Release 1.0 of VARNHLP.EXE";
const char kReturning[] = "Returning to 1-2-3.....";

std::string VarnhlpScreen(const std::vector<std::string>& lines) {
    std::vector<std::string> all = {kRelease, ""};
    all.insert(all.end(), lines.begin(), lines.end());
    return "\f" + Lines(all);
}

std::string WildcardRefusedScreen(const std::string& name) {
    return VarnhlpScreen({name + " is not a valid name: * and ? are not allowed.", "", "Press enter to exit."});
}

bool HoldsWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

Str ToStr(const std::string& s) {
    Str r;
    r.set(s.c_str());
    return r;
}

std::string ToText(const Str& s) { return std::string(s.c_str(), s.length()); }

std::string PseudoRandomBytes(size_t n, unsigned seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods; the unsigned arithmetic wraps at 32 bits by design.
        s[i] = (char)(x >> 24);
    }
    return s;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (auto& l : lines) out += l + "\n";
    return out;
}

std::string LastScreen(const std::string& screen) {
    size_t p = screen.rfind('\f');
    // "\fA\n\fB\n" gives "B\n"; a screen never cleared is returned whole.
    return p == std::string::npos ? screen : screen.substr(p + 1);
}

static std::string ReadAll(int fd) {
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, (size_t)n);
    }
    return out;
}

ProcessResult RunProcess(const std::string& binary, const std::vector<std::string>& args,
                         const std::string& cwd, const std::string& drives, const std::string& input,
                         bool setDrives) {
    // With files instead of pipes, neither process can block on a full pipe, however much the
    // child writes.
    char inName[] = "/tmp/varnel-in-XXXXXX";
    char outName[] = "/tmp/varnel-out-XXXXXX";
    char errName[] = "/tmp/varnel-err-XXXXXX";
    int in = mkstemp(inName), out = mkstemp(outName), err = mkstemp(errName);
    if (write(in, input.data(), input.size()) != (ssize_t)input.size()) throw std::runtime_error("write");
    // The child inherits this descriptor with its offset, which the write left at the end; without
    // the rewind it would read no input.
    lseek(in, 0, SEEK_SET);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // _exit keeps the forked copy from running the test process's exit handlers or flushing
        // its buffers twice.
        if (chdir(cwd.c_str()) != 0) _exit(127);
        if (setDrives) setenv("VARNEL_DRIVES", drives.c_str(), 1);
        else unsetenv("VARNEL_DRIVES");
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(binary.c_str()));
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ProcessResult r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A child ended by a signal reports as in a shell: signal 11 gives 139.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The child's writes moved the shared offsets to the end, so both files are rewound before
    // reading.
    lseek(out, 0, SEEK_SET);
    lseek(err, 0, SEEK_SET);
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    close(in);
    close(out);
    close(err);
    unlink(inName);
    unlink(outName);
    unlink(errName);
    return r;
}

