// Start and end of a DOS run: the command tail from the program segment
// prefix, the Ctrl-C and critical-error handlers, and the end of the
// program.
#include "dos.h"
#include "dos16.h"
#include "target.h"

void ProgramMain();

extern "C" void CriticalErrorEntry();
extern "C" void BreakEntry();
extern "C" void BreakKeyEntry();

volatile uint8_t g_breakKey = 0;   // declared extern "C" in dos16.h

namespace {

// The program segment prefix: the command tail's length at 80h, its text
// from 81h (ended by a CR, which is a separator like any code below 33).
const uint16_t kTailLength = 0x80;
const uint16_t kTailText = 0x81;

// A run ended by Ctrl-C or Ctrl-Break: the code a Linux shell reports for
// a program that Ctrl-C ended (128 + SIGINT), so a batch file sees that
// the run did not finish.
const uint8_t kBreakExitCode = 130;

// The interrupt vector table: the BIOS's Ctrl-Break vector and what it
// held before the program took it.
const uint16_t kBreakKeyVector = 0x1B * 4;
bool g_breakKeyHooked = false;
uint16_t g_oldBreakKey[2];

void SetVector(uint8_t number, void (*entry)()) {
    DosRegs r = Call(0x25, number);
    r.dx = Offset((const void*)entry);
    DosCall(&r);
}

}  // namespace

uint16_t Dos(DosRegs& r) {
    DosCall(&r);
    return (r.flags & kCarryFlag) ? r.ax : 0;
}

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
    uint16_t cs;
    __asm__("mov %%cs, %0" : "=r"(cs));
    return cs;
}

void HandlersStart() {
    // Both vectors are kept in the program segment prefix and put back by
    // DOS when the program ends, so they are never restored here.
    SetVector(0x24, CriticalErrorEntry);
    SetVector(0x23, BreakEntry);
    // INT 1Bh is not kept by DOS: set in the table directly and put back
    // by DosTerminate, the one way out.
    __asm__ volatile("cli");
    g_oldBreakKey[0] = FarWord(0, kBreakKeyVector);
    g_oldBreakKey[1] = FarWord(0, kBreakKeyVector + 2);
    FarPutWord(0, kBreakKeyVector, Offset((const void*)BreakKeyEntry));
    FarPutWord(0, kBreakKeyVector + 2, ProgramSegment());
    g_breakKeyHooked = true;
    __asm__ volatile("sti");
}

namespace {
// Ctrl-C or Ctrl-Break: the copy under way is deleted, so no cut file
// stays under the worksheet's name, "^C" is shown as DOS shows it, and
// the program ends.
[[noreturn]] void EndOnBreak(bool dosShowedIt) {
    DosDiscardGuardedCopy();
    ConShowBreak(dosShowedIt);
    ProgramExit(kBreakExitCode);
}
}  // namespace

extern "C" void OnBreak() { EndOnBreak(false); }

// INT 23h, from inside one of the program's DOS calls: DOS has written
// "^C" and a line end to the console before calling it (MS-DOS and
// FreeDOS do), so the program adds its own line only when the screen is
// redirected away from the console.
extern "C" void OnDosBreak() { EndOnBreak(ConScreenIsConsole()); }

namespace {
// DOS 3.0 brought the calls the programs rely on: the canonical name
// (60h) and Fail as an answer to a critical error.
const uint8_t kLeastDosMajor = 3;

bool DosIsRecentEnough() {
    DosRegs r = Call(0x30);
    DosCall(&r);
    return (uint8_t)r.ax >= kLeastDosMajor;
}
}  // namespace

extern "C" [[noreturn]] void DosStart() {
    if (!DosIsRecentEnough()) {
        static const char kTooOld[] = "This program needs DOS 3.0 or later.\r\n";
        uint16_t put;
        (void)DosWrite(2, kTooOld, sizeof kTooOld - 1, put);
        DosTerminate(1);
    }
    StackPaint();
    HandlersStart();
    const char* tail = (const char*)(uintptr_t)kTailText;
    uint8_t tailLength = *(const volatile uint8_t*)(uintptr_t)kTailLength;
    if (tailLength > kLongestWholeTail) {
        // Perhaps cut by the command interpreter: the last word could name
        // another file or directory.
        static const char kMaybeCut[] =
            "The command line fills all that DOS passes to a program and may have been cut - program ended.\r\n";
        uint16_t put;
        (void)DosWrite(2, kMaybeCut, sizeof kMaybeCut - 1, put);
        DosTerminate(2);
    }
    TailSet(tail, tailLength);
    ConStart();
    ProgramMain();
    ProgramExit(0);
}

void DosTerminate(uint8_t code) {
    if (g_breakKeyHooked) {
        __asm__ volatile("cli");
        FarPutWord(0, kBreakKeyVector, g_oldBreakKey[0]);
        FarPutWord(0, kBreakKeyVector + 2, g_oldBreakKey[1]);
        g_breakKeyHooked = false;
        __asm__ volatile("sti");
    }
    DosRegs r = Call(0x4C, code);
    DosCall(&r);
    for (;;) {
    }
}

void ProgramExit(uint8_t code) {
    ConFlush();
    EndRecord(code);
    DosTerminate(code);
}
