// The handle table: files open through DOS handles, with the read-ahead
// of handles open for reading only and the gathered writes of handles
// that can write.
#include "layer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace hostfs {

namespace {

// A handle open for reading only reads ahead: one read(2) of up to
// kReadAhead bytes serves many of the programs' small reads. Nothing else
// in the run changes a file while it is open for reading only (there is
// no seek), so the data read ahead cannot go stale.
const size_t kReadAhead = 64 * 1024;

// A handle that can write gathers its writes and hands them to write(2)
// kGather bytes at a time. The room for every byte is reserved before the
// write that brings it is accepted (fallocate past the end of the file,
// its size unchanged), so a disk that fills still shows as a short count
// on the write that does not fit, never later. Where the file system
// cannot reserve, the handle writes straight through as before. Pending
// data is written out before anything else can see the file: every
// service that looks at files by name (a search: for the files it comes
// upon), a read, the file's time, a truncation, the close, and the end of
// the program. A reservation left past the end of the file is given back
// before the file time is set and at the close.
const size_t kGather = 64 * 1024;
const off_t kReserveFirst = 256 * 1024;
const off_t kReserveLeast = 4096;
const off_t kReserveMost = 4 * 1024 * 1024;

struct Handle {
    bool open = false;
    int fd = -1;
    bool readable = false;
    bool writable = false;
    std::vector<char> ahead;  // read ahead, not yet handed out: [aheadPos, aheadLen)
    size_t aheadPos = 0;
    size_t aheadLen = 0;

    bool gather = false;        // writes are gathered
    std::vector<char> pending;  // accepted, not yet written: [0, pendingLen)
    size_t pendingLen = 0;
    off_t pos = 0;              // file offset where the pending data goes
    off_t reserved = 0;         // room is there up to this offset
    off_t reserveStep = kReserveFirst;
    bool lost = false;          // accepted data could not be written
    dev_t dev = 0;              // the file: for a search that comes upon it, and so
    ino_t ino = 0;              // that nothing clears a file the run reads from
};

const int kFirstHandle = 5;
const int kHandles = 20;
Handle g_handles[kHandles];

Handle* HandleOf(FileHandle h) {
    if (h < kFirstHandle || h >= kHandles || !g_handles[h].open) return nullptr;
    return &g_handles[h];
}

// write(2) of a handle's data at file offset at.
ssize_t WriteData(int fd, const void* p, size_t n, off_t at) {
    if (WriteFaultStrikes(at, n)) {
        errno = EIO;
        return -1;
    }
    return write(fd, p, n);
}

// read(2) of a handle's data, at most n bytes.
ssize_t ReadData(int fd, void* p, size_t n) {
    if (ReadFaultStrikes(fd, n)) {
        errno = EIO;
        return -1;
    }
    return read(fd, p, n);
}

// Writes the pending data out. A failure loses it: the handle then reports
// a write fault on its next write and at its close.
uint16_t WritePending(Handle& hd) {
    size_t done = 0;
    uint16_t err = DOS_OK;
    while (done < hd.pendingLen) {
        ssize_t w = WriteData(hd.fd, hd.pending.data() + done, hd.pendingLen - done, hd.pos + (off_t)done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            err = DOS_WRITE_FAULT;
            hd.lost = true;
            break;
        }
        done += (size_t)w;
    }
    hd.pos += (off_t)done;
    hd.pendingLen = 0;
    return err;
}

// Room up to the offset end. False when the disk has none left or the
// file system cannot reserve (the handle then writes straight through).
bool Reserve(Handle& hd, off_t end) {
    for (;;) {
        off_t want = std::max(end, hd.reserved + hd.reserveStep);
        if (fallocate(hd.fd, FALLOC_FL_KEEP_SIZE, hd.reserved, want - hd.reserved) == 0) {
            hd.reserved = want;
            hd.reserveStep = std::min(hd.reserveStep * 2, kReserveMost);
            return true;
        }
        int e = errno;
        if (e == EINTR) continue;
        if (e != ENOSPC && e != EDQUOT && e != EFBIG) {
            hd.gather = false;
            return false;
        }
        if (want == end) return false;
        // Less room than a step: ask for less, down to the bytes of this
        // write alone.
        hd.reserveStep = hd.reserveStep > kReserveLeast ? hd.reserveStep / 2 : 0;
    }
}

// Gives back room reserved past the end of the file (truncating a file to
// its own size frees blocks past its end, also on ext4).
void ReleaseReserve(Handle& hd) {
    struct stat st;
    if (fstat(hd.fd, &st) != 0 || hd.reserved <= st.st_size) return;
    if (ftruncate(hd.fd, st.st_size) == 0) hd.reserved = st.st_size;
}

}  // namespace

uint16_t OpenHandle(int fd, Access access, FileHandle& h) {
    const bool writable = access != Access::Read;
    for (int i = kFirstHandle; i < kHandles; ++i) {
        if (!g_handles[i].open) {
            Handle& hd = g_handles[i];
            hd.open = true;
            hd.fd = fd;
            hd.readable = access != Access::Write;
            hd.writable = writable;
            struct stat st;
            if (fstat(fd, &st) == 0) {
                hd.dev = st.st_dev;
                hd.ino = st.st_ino;
                if (writable) {
                    hd.gather = true;
                    hd.pos = 0;
                    hd.reserved = st.st_size;  // the file's own blocks
                }
            }
            h = (FileHandle)i;
            return DOS_OK;
        }
    }
    close(fd);
    return DOS_TOO_MANY_OPEN;
}

bool HeldForReading(dev_t dev, ino_t ino, int skip) {
    for (int i = kFirstHandle; i < kHandles; ++i) {
        const Handle& hd = g_handles[i];
        if (i != skip && hd.open && hd.readable && hd.ino == ino && hd.dev == dev) return true;
    }
    return false;
}

uint16_t AdoptDescriptor(int fd, FileHandle& h) { return OpenHandle(fd, Access::ReadWrite, h); }

uint16_t FinishHandle(FileHandle h, int& fd) {
    fd = -1;
    Handle* hd = HandleOf(h);
    if (!hd) return DOS_INVALID_HANDLE;
    uint16_t err = DOS_OK;
    if (hd->writable) {
        if (hd->pendingLen) err = WritePending(*hd);
        if (hd->lost) err = DOS_WRITE_FAULT;
        ReleaseReserve(*hd);
        if (err == DOS_OK && g_verify && fsync(hd->fd) != 0) err = DOS_WRITE_FAULT;
        if (err == DOS_OK && CloseFaultStrikes()) err = DOS_WRITE_FAULT;
    }
    fd = hd->fd;
    *hd = Handle();
    return err;
}

void WriteAllPending() {
    for (auto& hd : g_handles)
        if (hd.open && hd.pendingLen) WritePending(hd);
}

bool WritePendingOf(const struct stat& st) {
    bool wrote = false;
    for (auto& hd : g_handles) {
        if (hd.open && hd.pendingLen && hd.ino == st.st_ino && hd.dev == st.st_dev) {
            WritePending(hd);
            wrote = true;
        }
    }
    return wrote;
}

void SettleOpenFiles() {
    for (auto& h : g_handles) {
        if (!h.open || !h.writable) continue;
        if (h.pendingLen) WritePending(h);
        ReleaseReserve(h);
    }
}

ChangeGuard::ChangeGuard() {
    WriteAllPending();
    ForgetCaches();
}

ChangeGuard::~ChangeGuard() { ForgetCaches(); }

void ResetHandles() {
    SettleOpenFiles();
    for (auto& h : g_handles) {
        if (h.open) close(h.fd);
        h = Handle();
    }
}

}  // namespace hostfs

using namespace hostfs;

int HostDescriptorOf(FileHandle h) {
    Handle* hd = HandleOf(h);
    return hd ? hd->fd : -1;
}

uint16_t DosRead(FileHandle h, void* buf, uint16_t n, uint16_t& got) {
    got = 0;
    Handle* hd = HandleOf(h);
    if (!hd) return DOS_INVALID_HANDLE;
    if (!hd->readable) return DOS_ACCESS_DENIED;
    char* p = static_cast<char*>(buf);
    if (!hd->writable) {
        while (got < n) {
            if (hd->aheadPos == hd->aheadLen) {
                if (hd->ahead.empty()) hd->ahead.resize(kReadAhead);
                ssize_t r = ReadData(hd->fd, hd->ahead.data(), hd->ahead.size());
                if (r < 0) {
                    if (errno == EINTR) continue;
                    return FromErrno(errno, DOS_READ_FAULT);
                }
                if (r == 0) break;
                hd->aheadPos = 0;
                hd->aheadLen = (size_t)r;
            }
            size_t take = std::min<size_t>(n - got, hd->aheadLen - hd->aheadPos);
            memcpy(p + got, hd->ahead.data() + hd->aheadPos, take);
            hd->aheadPos += take;
            got = (uint16_t)(got + take);
        }
        return DOS_OK;
    }
    if (hd->pendingLen) {
        uint16_t err = WritePending(*hd);
        if (err) return err;
    }
    while (got < n) {
        ssize_t r = ReadData(hd->fd, p + got, n - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return FromErrno(errno, DOS_READ_FAULT);
        }
        if (r == 0) break;
        got = (uint16_t)(got + r);
    }
    return DOS_OK;
}

uint16_t DosWrite(FileHandle h, const void* buf, uint16_t n, uint16_t& put) {
    put = 0;
    Handle* hd = HandleOf(h);
    if (!hd) return DOS_INVALID_HANDLE;
    if (!hd->writable) return DOS_ACCESS_DENIED;
    if (hd->lost) return DOS_WRITE_FAULT;
    if (hd->pendingLen) {
        // A truncation, or bytes that no longer fit the buffer or have no
        // room reserved, go after what is pending.
        off_t end = hd->pos + (off_t)(hd->pendingLen + n);
        if (n == 0 || hd->pendingLen + n > kGather || end > hd->reserved) {
            uint16_t err = WritePending(*hd);
            if (err) return err;
        }
    }
    if (n == 0) {
        if (HeldForReading(hd->dev, hd->ino, h)) return DOS_ACCESS_DENIED;
        ReleaseReserve(*hd);
        off_t pos = lseek(hd->fd, 0, SEEK_CUR);
        if (pos < 0 || ftruncate(hd->fd, pos) != 0) return FromErrno(errno, DOS_WRITE_FAULT);
        if (hd->reserved > pos) hd->reserved = pos;
        return DOS_OK;
    }
    const char* p = static_cast<const char*>(buf);
    if (hd->gather) {
        off_t end = hd->pos + (off_t)(hd->pendingLen + n);
        if (end <= hd->reserved || Reserve(*hd, end)) {
            if (hd->pending.empty()) hd->pending.resize(kGather);
            memcpy(hd->pending.data() + hd->pendingLen, p, n);
            hd->pendingLen += n;
            put = n;
            return DOS_OK;
        }
        // No room for all of it (Reserve gives up gathering on any other
        // failure): nothing of it is written, as MS-DOS writes nothing of
        // a block that does not fit (FreeDOS writes what fits).
        if (hd->gather) return DOS_OK;
    }
    struct stat before;
    bool sized = fstat(hd->fd, &before) == 0;
    while (put < n) {
        ssize_t w = WriteData(hd->fd, p + put, n - put, hd->pos + put);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;  // short count
            return FromErrno(errno, DOS_WRITE_FAULT);
        }
        if (w == 0) break;
        put = (uint16_t)(put + w);
    }
    // What fitted of a block that did not is taken back: MS-DOS's answer.
    if (put < n && put > 0 && sized && ftruncate(hd->fd, std::max(before.st_size, hd->pos)) == 0) put = 0;
    hd->pos += put;
    return DOS_OK;
}

uint16_t DosClose(FileHandle h) {
    int fd;
    uint16_t err = FinishHandle(h, fd);  // written out, the handle free
    if (fd < 0) return err;
    if (close(fd) != 0 && err == DOS_OK) err = DOS_WRITE_FAULT;
    return err;
}

uint16_t DosGetFileTime(FileHandle h, uint32_t& dateTime) {
    Handle* hd = HandleOf(h);
    if (!hd) return DOS_INVALID_HANDLE;
    if (hd->pendingLen) WritePending(*hd);
    struct stat st;
    if (fstat(hd->fd, &st) != 0) return FromErrno(errno, DOS_ACCESS_DENIED);
    dateTime = dosrules::PackTime(st.st_mtime);
    return DOS_OK;
}

uint16_t DosSetFileTime(FileHandle h, uint32_t dateTime) {
    Handle* hd = HandleOf(h);
    if (!hd) return DOS_INVALID_HANDLE;
    // Nothing may touch the file between the stamp and the close.
    if (hd->writable) {
        if (hd->pendingLen) WritePending(*hd);
        ReleaseReserve(*hd);
    }
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = (time_t)dosrules::UnpackTime(dateTime);
    times[1].tv_nsec = 0;
    if (SetTimeFaultStrikes() || futimens(hd->fd, times) != 0) return FromErrno(errno, DOS_WRITE_FAULT);
    return DOS_OK;
}

