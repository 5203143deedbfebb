// The drives: free space and the verify flag set.
#include "dos.h"
#include "dos16.h"
#include "target.h"

namespace {

const uint16_t kLargestFree = 0x7FFF;   // high word of 2,147,483,647

}  // namespace

int32_t DosFreeSpace(uint8_t drive) {
    int32_t bytes;
    if (FreeSpaceOverride(drive, bytes)) return bytes;
    // A letter that shares its drive with another (B: on a machine with
    // one floppy drive) is made the one the drive answers to (IOCTL 440Fh;
    // nothing happens for any other drive), so that DOS asks for no disk
    // swap, a prompt that would wait for a key.
    uint16_t ax;
    (void)QuickDos(0x440F, drive, 0, 0, ax);
    // A drive without a disk meets the critical-error handler, which fails
    // the call: AX = FFFFh, as for a drive that does not exist.
    DosRegs r = Call(0x36);
    r.dx = drive;
    DosCall(&r);
    if (r.ax == 0xFFFF) return -1;
    uint32_t cluster = (uint32_t)r.ax * r.cx;
    if (cluster == 0) return 0;
    // Clusters times their size, capped without leaving 32 bits.
    uint32_t cap = ((uint32_t)kLargestFree << 16) | 0xFFFF;
    if (r.bx > cap / cluster) return (int32_t)cap;
    return (int32_t)(cluster * r.bx);
}

void DosSetVerify(bool on) { (void)QuickDosAx(on ? 0x2E01 : 0x2E00); }
