// Files opened and created by name: the checks DOS makes before it hands
// out a handle (read-only, hidden and system files, a file read from),
// and a name of a hard-linked file given a file of its own when created
// over.
#include "layer.h"

#include <cerrno>
#include <fcntl.h>

using namespace hostfs;

uint16_t DosCreate(const Str& path, FileHandle& h) {
    ChangeGuard guard;
    Target t;
    uint16_t err = ResolveNew(path, t);
    if (err) return err;
    int fd;
    if (!t.hostName.empty()) {
        const char* name = t.hostName.c_str();
        if (t.type != 'f' || ReadOnlyAt(t.dirFd(), name)) return DOS_ACCESS_DENIED;
        // A file this program reads from is never cleared under it (a
        // hard link of a copy's own source, whatever its name).
        struct stat st;
        bool statted = fstatat(t.dirFd(), name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        // DOS creates over an ordinary file only: a hidden or system one
        // is refused, as a read-only one is.
        if (statted && (AttrAt(t.dirFd(), name, st) & (ATTR_HIDDEN | ATTR_SYSTEM))) return DOS_ACCESS_DENIED;
        if (statted && HeldForReading(st.st_dev, st.st_ino, -1)) return DOS_ACCESS_DENIED;
        if (statted && st.st_nlink > 1) {
            // The name is one of several of one file (a hard link; DOS has
            // none): it gets a new file of its own, for truncating the
            // shared one would write the new data into every other name.
            if (unlinkat(t.dirFd(), name, 0) != 0) return FromErrno(errno, DOS_ACCESS_DENIED);
            fd = openat(t.dirFd(), name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) return FromErrno(errno, DOS_ACCESS_DENIED);
            MarkCreated(fd, Creation::New);
            return OpenHandle(fd, Access::ReadWrite, h);
        }
        fd = openat(t.dirFd(), name, O_RDWR | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return FromErrno(errno, DOS_ACCESS_DENIED);
        MarkCreated(fd, Creation::OverEarlier);
    } else {
        fd = openat(t.dirFd(), t.dosName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return FromCreateErrno(errno);
        MarkCreated(fd, Creation::New);
    }
    return OpenHandle(fd, Access::ReadWrite, h);
}

uint16_t DosOpen(const Str& path, uint8_t mode, FileHandle& h) {
    WriteAllPending();
    mode &= 7;  // the sharing and inheritance bits mean nothing here
    if (mode > OPEN_READWRITE) return DOS_INVALID_ACCESS;
    Target t;
    uint16_t err = ResolveTarget(path, t);
    if (err) return err;
    if (t.hostName.empty()) return t.typed.empty() ? DOS_ACCESS_DENIED : DOS_FILE_NOT_FOUND;
    if (t.type != 'f') return DOS_ACCESS_DENIED;
    const char* name = t.hostName.c_str();
    if (mode != OPEN_READ && ReadOnlyAt(t.dirFd(), name)) return DOS_ACCESS_DENIED;
    int flags = mode == OPEN_READ ? O_RDONLY : mode == OPEN_WRITE ? O_WRONLY : O_RDWR;
    int fd = openat(t.dirFd(), name, flags | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return FromErrno(errno, DOS_ACCESS_DENIED);
    Access access = mode == OPEN_READ ? Access::Read : mode == OPEN_WRITE ? Access::Write : Access::ReadWrite;
    return OpenHandle(fd, access, h);
}
