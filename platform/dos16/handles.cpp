// The services on an open handle: read, write, close and the file's time.
#include "dos.h"
#include "dos16.h"
#include "target.h"

namespace {
// Read (3Fh) or write (40h) of n bytes at buf through a handle; done gets
// the count DOS moved (0 on an error).
inline __attribute__((always_inline)) uint16_t Transfer(uint8_t function, FileHandle h, const void* buf, uint16_t n, uint16_t& done) {
    uint16_t ax;
    uint16_t err = QuickDos((uint16_t)(function << 8), (uint16_t)h, n, Offset(buf), ax);
    done = err ? 0 : ax;
    return err;
}
}  // namespace

uint16_t DosRead(FileHandle h, void* buf, uint16_t n, uint16_t& got) { return Transfer(0x3F, h, buf, n, got); }

uint16_t DosWrite(FileHandle h, const void* buf, uint16_t n, uint16_t& put) { return Transfer(0x40, h, buf, n, put); }

uint16_t DosClose(FileHandle h) {
    uint16_t ax;
    return QuickDos(0x3E00, (uint16_t)h, 0, 0, ax);
}

uint16_t DosGetFileTime(FileHandle h, uint32_t& dateTime) {
    DosRegs r = Call(0x57, 0);
    r.bx = (uint16_t)h;
    uint16_t err = Dos(r);
    if (!err) dateTime = ((uint32_t)r.dx << 16) | r.cx;
    return err;
}

uint16_t DosSetFileTime(FileHandle h, uint32_t dateTime) {
    uint16_t ax;
    return QuickDos(0x5701, (uint16_t)h, (uint16_t)dateTime, (uint16_t)(dateTime >> 16), ax);
}
