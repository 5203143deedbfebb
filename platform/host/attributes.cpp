// DOS attributes over Linux files: read-only is the owner write bit (or
// Samba's word, see below), hidden, system and archive live in the
// extended attribute user.DOSATTRIB. Every look and change goes through
// the descriptor of the entry's directory.
#include "layer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace hostfs {

namespace {

const char* const kAttrName = "user.DOSATTRIB";

uint32_t LittleEndian(const unsigned char* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void PutLittleEndian(unsigned char* p, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) p[i] = (unsigned char)(v >> (8 * i));
}

// What a user.DOSATTRIB value says. Two forms exist: the hex text "0x.."
// (Wine, DOSBox, and Samba ahead of its binary form), which keeps hidden,
// system and archive (read-only is the mode's); and Samba's binary
// versions 3 to 5 (after a text and its zero, at an even offset: the
// version as 16 and as 32 bits, the valid-field flags, the attribute word,
// then times and sizes that are Samba's), whose word keeps read-only too:
// Samba sets read-only there and leaves the mode alone. Anything else
// counts as no attribute at all.
struct DosAttrib {
    enum Form { kNone, kText, kBinary, kOther } form = kNone;
    bool valid = false;  // bits says something
    uint8_t bits = 0;    // of ATTR_READONLY, _HIDDEN, _SYSTEM, _ARCHIVE
    size_t flagsAt = 0;  // binary: where the valid-field flags and the word lie
    size_t wordAt = 0;
};

// What an entry is, for what its value may hold.
enum class EntryKind : uint8_t { File, Directory };

const uint8_t kStoredBits = ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;
const uint32_t kAttribValid = 1;  // Samba's flag: the attribute word is set

DosAttrib ParseDosAttrib(const unsigned char* v, ssize_t length) {
    DosAttrib a;
    if (length < 0) return a;
    size_t n = (size_t)length;
    a.form = DosAttrib::kOther;
    size_t text = 0;
    while (text < n && v[text]) ++text;
    if (text < n) {
        size_t at = (text + 2) & ~(size_t)1;  // the text, its zero, to an even offset
        uint32_t version = n >= at + 14 ? LittleEndian(v + at, 2) : 0;
        if (version >= 3 && version <= 5 && LittleEndian(v + at + 2, 4) == version) {
            a.form = DosAttrib::kBinary;
            a.flagsAt = at + 6;
            a.wordAt = at + 10;
            a.valid = (LittleEndian(v + a.flagsAt, 4) & kAttribValid) != 0;
            if (a.valid) a.bits = (uint8_t)(LittleEndian(v + a.wordAt, 4) & kStoredBits);
            return a;
        }
    }
    if (text > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
        uint32_t value = 0;
        for (size_t i = 2; i < text; ++i) {
            unsigned char c = v[i];
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0 || i > 9) return a;
            value = value << 4 | (uint32_t)digit;
        }
        a.form = DosAttrib::kText;
        a.valid = true;
        a.bits = (uint8_t)(value & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE));
    }
    return a;
}

// A value big enough for any DOSATTRIB Samba writes (version 3 is the
// longest, under 60 bytes after its text).
const size_t kAttribRoom = 256;

// The stored value of an entry of a directory (name empty: the directory
// itself). getxattrat (Linux 6.13 and later) reads it relative to the
// directory; without that call the path through the descriptor is used.
ssize_t ReadStoredAt(int dirFd, const char* name, unsigned char* buf, size_t size) {
    if (!*name) {
        ssize_t n = fgetxattr(dirFd, kAttrName, buf, size);
        if (n >= 0 || errno != EBADF) return n;
        return getxattr(ProcPath(dirFd, nullptr).c_str(), kAttrName, buf, size);  // a place only
    }
    static bool haveAt = true;
    if (haveAt) {
        struct {
            uint64_t value;
            uint32_t size;
            uint32_t flags;
        } args = {(uint64_t)(uintptr_t)buf, (uint32_t)size, 0};
        const long kGetXattrAt = 464;
        long n = syscall(kGetXattrAt, dirFd, name, AT_SYMLINK_NOFOLLOW, kAttrName, &args, sizeof args);
        if (n >= 0) return n;
        if (errno != ENOSYS && errno != EPERM && errno != EINVAL) return -1;
        haveAt = false;  // not in this kernel, or refused by a sandbox
    }
    return lgetxattr(ProcPath(dirFd, name).c_str(), kAttrName, buf, size);
}

uint8_t AttrFrom(const struct stat& st, const DosAttrib& stored) {
    bool dir = S_ISDIR(st.st_mode);
    uint8_t a = dir ? ATTR_DIRECTORY : 0;
    if (!(st.st_mode & S_IWUSR)) a |= ATTR_READONLY;
    if (stored.valid) a |= stored.bits;
    else if (!dir) a |= ATTR_ARCHIVE;
    return a;
}

// The value that gives a file or directory the attribute bits attr (of
// kStoredBits), made from the value it holds (old, n bytes, as parsed):
// a Samba binary value keeps everything but its attribute word (and the
// flag that says the word is set), so its creation time survives;
// anything else becomes the hex text, which keeps no read-only bit.
// Empty when the value is to be removed (a directory made ordinary, with
// no binary value to keep).
std::string AttribValue(const unsigned char* old, ssize_t n, const DosAttrib& parsed, uint8_t attr,
                        EntryKind kind) {
    const bool dir = kind == EntryKind::Directory;
    if (parsed.form == DosAttrib::kBinary) {
        std::string v((const char*)old, (size_t)n);
        unsigned char* p = reinterpret_cast<unsigned char*>(&v[0]);
        uint32_t word = (LittleEndian(p + parsed.wordAt, 4) & ~(uint32_t)kStoredBits) | (attr & kStoredBits);
        PutLittleEndian(p + parsed.wordAt, word, 4);
        PutLittleEndian(p + parsed.flagsAt, LittleEndian(p + parsed.flagsAt, 4) | kAttribValid, 4);
        return v;
    }
    uint8_t bits = attr & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE);
    if (dir && bits == 0) return std::string();
    char text[8];
    snprintf(text, sizeof text, "0x%x", bits);
    return text;
}

// The content of one file into another.
bool CopyContent(int in, int out, off_t size) {
    bool ok = true;
    for (off_t done = 0; ok && done < size;) {
        ssize_t n = copy_file_range(in, nullptr, out, nullptr, (size_t)(size - done), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
            char buf[65536];
            n = pread(in, buf, sizeof buf, done);
            if (n > 0 && write(out, buf, (size_t)n) != n) n = -1;
        }
        if (n <= 0) ok = n == 0 && done == size;
        else done += n;
    }
    return ok;
}

// The extended attributes of one file onto another. What cannot be
// carried over (a long value, one only the kernel sets) stays with the
// other names; the stored DOS attributes must come along.
bool CopyExtendedAttributes(int in, int out) {
    char names[4096];
    ssize_t len = flistxattr(in, names, sizeof names);
    for (ssize_t i = 0; len > 0 && i < len; i += (ssize_t)strlen(names + i) + 1) {
        unsigned char v[kAttribRoom];
        ssize_t vn = fgetxattr(in, names + i, v, sizeof v);
        if (vn >= 0 && fsetxattr(out, names + i, v, (size_t)vn, 0) != 0 && strcmp(names + i, kAttrName) == 0)
            return false;
    }
    return true;
}

// The owner, mode and times of st onto a file made for it.
bool CopyOwnerModeTimes(int out, const struct stat& st) {
    if (fchown(out, st.st_uid, st.st_gid) != 0) {
        // Only root gives a file away. A name's own file that belonged to
        // the user where the shared one did not would let the user lift a
        // read-only bit the user cannot lift on the shared file: refused,
        // as the change itself would be. A group the user is no member of
        // is kept by the shared file only.
        struct stat made;
        if (fstat(out, &made) != 0 || made.st_uid != st.st_uid) {
            errno = EACCES;
            return false;
        }
    }
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    return fchmod(out, st.st_mode & 07777) == 0 && futimens(out, times) == 0;
}

// Gives a name that is one of several of one file (a hard link, which
// DOS does not have) a file of its own: the same content, mode, owner,
// times and extended attributes under this name only, so that a change of
// its attributes (read-only cleared before a deletion, say) reaches no
// other name. Anything that fails leaves the name as it was.
uint16_t GiveOwnFile(int dirFd, const char* name, const struct stat& st) {
    int in = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return FromErrno(errno, DOS_ACCESS_DENIED);
    struct stat now;
    if (fstat(in, &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
        close(in);
        return DOS_ACCESS_DENIED;  // replaced meanwhile
    }
    // Made unnamed where the file system can, else under a name DOS never
    // shows; put in place over the name by one rename.
    NewFile made;
    bool ok = MakeNewFile(dirFd, kOwnFileName, 0600, made) && CopyContent(in, made.fd, st.st_size) &&
              CopyExtendedAttributes(in, made.fd) && CopyOwnerModeTimes(made.fd, st) &&
              PublishNewFile(made, dirFd, name, Earlier::Replaced);
    int why = errno;
    if (!ok) (void)DiscardNewFile(made);
    if (made.fd >= 0) close(made.fd);
    close(in);
    return ok ? DOS_OK : FromErrno(why, DOS_ACCESS_DENIED);
}

}  // namespace

uint8_t AttrAt(int dirFd, const char* name, const struct stat& st) {
    unsigned char buf[kAttribRoom];
    ssize_t n = ReadStoredAt(dirFd, name, buf, sizeof buf);
    return AttrFrom(st, ParseDosAttrib(buf, n));
}

bool ReadOnlyAt(int dirFd, const char* name) {
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!(st.st_mode & S_IWUSR)) return true;  // the value is only read for a file the mode leaves writable
    return (AttrAt(dirFd, name, st) & ATTR_READONLY) != 0;
}

void MarkCreated(int fd, Creation creation) {
    unsigned char buf[kAttribRoom] = {};
    ssize_t n = creation == Creation::OverEarlier ? fgetxattr(fd, kAttrName, buf, sizeof buf) : -1;
    std::string v = AttribValue(buf, n, ParseDosAttrib(buf, n), ATTR_ARCHIVE, EntryKind::File);
    if (n == (ssize_t)v.size() && memcmp(buf, v.data(), v.size()) == 0) return;
    // Without user extended attributes nothing is written; the archive bit
    // is then what a file without a value has anyway.
    (void)fsetxattr(fd, kAttrName, v.data(), v.size(), 0);
}

namespace {

// A change of attributes of the entry name of dirFd (entry: its path
// through the directory): the mode from mode to want, and the stored
// value (value, when it changes; empty removes it), for the attribute
// byte attr.
struct AttrChange {
    int dirFd;
    const char* name;
    const std::string& entry;
    mode_t mode, want;
    const std::string* value;
    uint8_t attr;
};

// Writes a change of attributes. A failure leaves the file as it was.
uint16_t WriteAttributes(const AttrChange& c) {
    const int dirFd = c.dirFd;
    const char* name = c.name;
    const std::string& entry = c.entry;
    const mode_t mode = c.mode, want = c.want;
    const std::string* value = c.value;
    const uint8_t attr = c.attr;
    bool change = value != nullptr;
    // Anyone but root needs write permission to change user extended
    // attributes: the write bit comes first and goes last.
    mode_t now = mode;
    if (change && !(now & S_IWUSR)) {
        if (fchmodat(dirFd, name, now | S_IWUSR, AT_SYMLINK_NOFOLLOW) != 0) return FromErrno(errno, DOS_ACCESS_DENIED);
        now |= S_IWUSR;
    }
    uint16_t err = DOS_OK;
    if (change && value->empty()) {
        if (lremovexattr(entry.c_str(), kAttrName) != 0 && errno != ENODATA && errno != ENOTSUP &&
            errno != EOPNOTSUPP)
            err = FromErrno(errno, DOS_ACCESS_DENIED);
    } else if (change) {
        if (lsetxattr(entry.c_str(), kAttrName, value->data(), value->size(), 0) != 0) {
            // Without user extended attributes only the archive bit may be lost.
            bool unsupported = errno == ENOTSUP || errno == EOPNOTSUPP;
            if (!unsupported || (attr & (ATTR_HIDDEN | ATTR_SYSTEM))) err = DOS_ACCESS_DENIED;
        }
    }
    mode_t final = err != DOS_OK ? mode : want;  // a failure leaves the file as it was
    if (final != now && fchmodat(dirFd, name, final, AT_SYMLINK_NOFOLLOW) != 0 && err == DOS_OK)
        err = FromErrno(errno, DOS_ACCESS_DENIED);
    return err;
}

}  // namespace

}  // namespace hostfs

using namespace hostfs;

uint16_t DosGetAttr(const Str& path, uint8_t& attr) {
    WriteAllPending();
    Target t;
    uint16_t err = ResolveExisting(path, t);
    if (err) return err;
    struct stat st;
    const char* name = t.hostName.c_str();
    if (!t.dir.fd.ok()) return DOS_FILE_NOT_FOUND;
    int r = *name ? StatAt(t.dirFd(), name, &st) : fstatat(t.dirFd(), name, &st, AT_EMPTY_PATH);
    if (r != 0) return Absent(errno) ? DOS_FILE_NOT_FOUND : FromErrno(errno, DOS_READ_FAULT);
    attr = AttrAt(t.dirFd(), name, st);
    // A root has no entry of its own: MS-DOS answers with no directory
    // bit (FreeDOS with it), so no caller may tell a root by it.
    if (t.typed.empty()) attr = 0;
    return DOS_OK;
}

uint16_t DosSetAttr(const Str& path, uint8_t attr) {
    ChangeGuard guard;
    Target t;
    uint16_t err = ResolveNamed(path, t);
    if (err) return err;
    bool dir = t.type == 'd';
    if (attr & ATTR_VOLUME) return DOS_ACCESS_DENIED;
    // The directory bit is DOS's own: a program sets it on nothing, as
    // MS-DOS refuses it on a directory too (FreeDOS takes it there).
    if (attr & ATTR_DIRECTORY) return DOS_ACCESS_DENIED;
    int dirFd = t.dirFd();
    const char* name = t.hostName.c_str();
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return DOS_FILE_NOT_FOUND;
    mode_t mode = st.st_mode & 07777;
    mode_t want = (attr & ATTR_READONLY) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);

    const std::string entry = ProcPath(dirFd, name);  // the entry, through its directory
    unsigned char old[kAttribRoom];
    ssize_t n = lgetxattr(entry.c_str(), kAttrName, old, sizeof old);
    if (n < 0 && errno == ERANGE) n = (ssize_t)sizeof old + 1;  // present, too long for any form
    DosAttrib parsed = ParseDosAttrib(old, n <= (ssize_t)sizeof old ? n : -1);
    if (n > (ssize_t)sizeof old) parsed.form = DosAttrib::kOther;
    // A change that changes no DOS attribute writes nothing: setting 32 on
    // a file without a stored value (every deletion does) must not give it
    // one, nor give one to every other name of a hard-linked file.
    if ((AttrFrom(st, parsed) & kStoredBits) == (attr & kStoredBits) && want == mode) return DOS_OK;
    std::string value = AttribValue(old, n, parsed, attr, dir ? EntryKind::Directory : EntryKind::File);
    bool present = n >= 0;
    bool change = value.empty() ? present
                                : !(present && n == (ssize_t)value.size() && memcmp(old, value.data(), value.size()) == 0);
    // Outside Samba's binary value the stored value holds hidden, system
    // and archive only (the mode says read-only): when those stay, it is
    // not written, so a file without one (archive) does not gain one.
    const uint8_t kValueBits = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;
    if (parsed.form != DosAttrib::kBinary && (AttrFrom(st, parsed) & kValueBits) == (attr & kValueBits)) change = false;

    // One of several names of one file: the change is for this name only.
    if (S_ISREG(st.st_mode) && st.st_nlink > 1 && AttrFrom(st, parsed) != (attr & kStoredBits) &&
        (change || want != mode)) {
        err = GiveOwnFile(dirFd, name, st);
        if (err) return err;
    }

    return WriteAttributes({dirFd, name, entry, mode, want, change ? &value : nullptr, attr});
}
