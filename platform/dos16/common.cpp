// What every room of the DOS layer uses: a DOS call with its error,
// memory outside the program's segment, and the verify flag as it stands
// (which the test build's end record also shows).
#include "dos16.h"

uint16_t Dos(DosRegs& r) {
    DosCall(&r);
    return (r.flags & kCarryFlag) ? r.ax : 0;
}

bool DosGetVerify() { return (QuickDosAx(0x5400) & 0xFF) != 0; }

uint8_t FarByte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    __asm__ volatile("pushw %%fs\n\tmov %1, %%fs\n\tmovb %%fs:(%%bx), %0\n\tpopw %%fs"
                     : "=q"(value)
                     : "r"(segment), "b"(offset)
                     : "memory");
    return value;
}

void FarPutWord(uint16_t segment, uint16_t offset, uint16_t value) {
    __asm__ volatile("pushw %%es\n\tmov %0, %%es\n\tmovw %2, %%es:(%%bx)\n\tpopw %%es"
                     :
                     : "r"(segment), "b"(offset), "r"(value)
                     : "memory");
}

uint16_t FarWord(uint16_t segment, uint16_t offset) {
    return (uint16_t)(FarByte(segment, offset) | (FarByte(segment, (uint16_t)(offset + 1)) << 8));
}

uint16_t ProgramSegment() {
    uint16_t ds;
    __asm__("mov %%ds, %0" : "=r"(ds));
    return ds;
}

uint16_t CodeSegment() {
    uint16_t cs;
    __asm__("mov %%cs, %0" : "=r"(cs));
    return cs;
}
