// The Ctrl-C and critical-error handlers: the vectors taken at the start
// (INT 1Bh put back at the end), and the break DOS raises INT 23h for.
#include "dos.h"
#include "dos16.h"
#include "target.h"

extern "C" void CriticalErrorEntry();
extern "C" void BreakEntry();
extern "C" void BreakKeyEntry();

volatile uint8_t g_breakKey = 0;   // declared extern "C" in dos16.h
volatile uint16_t g_criticalError = 0;

namespace {

// The interrupt vector table: the BIOS's Ctrl-Break vector and what it
// held before the program took it.
const uint16_t kBreakKeyVector = 0x1B * 4;
bool g_breakKeyHooked = false;
uint16_t g_oldBreakKey[2];

// INT 21h 25h takes the entry in DS:DX, and the entries are code.
void SetVector(uint8_t number, void (*entry)()) {
    __asm__ volatile("pushw %%ds\n\tpushw %%cs\n\tpopw %%ds\n\tint $0x21\n\tpopw %%ds"
                     :
                     : "a"((uint16_t)(0x2500 | number)), "d"(Offset((const void*)entry))
                     : "memory");
}

}  // namespace

void HandlersStart() {
    // Both vectors are kept in the program segment prefix and put back by
    // DOS when the program ends, so they are never restored here.
    SetVector(0x24, CriticalErrorEntry);
    SetVector(0x23, BreakEntry);
    // INT 1Bh is not kept by DOS: set in the table directly and put back
    // by HandlersEnd, the step DosTerminate, the one way out, runs.
    __asm__ volatile("cli");
    g_oldBreakKey[0] = FarWord(0, kBreakKeyVector);
    g_oldBreakKey[1] = FarWord(0, kBreakKeyVector + 2);
    FarPutWord(0, kBreakKeyVector, Offset((const void*)BreakKeyEntry));
    FarPutWord(0, kBreakKeyVector + 2, CodeSegment());
    g_breakKeyHooked = true;
    __asm__ volatile("sti");
}

// INT 23h, from inside one of the program's DOS calls: DOS has written
// "^C" and a line end to the console before calling it (MS-DOS and
// FreeDOS do), so the program adds its own line only when the screen is
// redirected away from the console.
extern "C" void OnDosBreak() { EndOnBreak(ConScreenIsConsole() ? BreakShown::ByDos : BreakShown::ByProgram); }

// A call that met a critical error and was failed by the handler: DOS
// answers it with a code that hides the cause (5, or 83 "fail on INT 24h"
// on MS-DOS), and the handler saw the cause itself.
uint16_t TargetRealCause(uint16_t code) {
    const uint16_t kFailOnCritical = 83;
    if ((code == DOS_ACCESS_DENIED || code == kFailOnCritical) && g_criticalError) return g_criticalError;
    return code;
}

void HandlersEnd() {
    (void)TakeBreakKeys();
    if (!g_breakKeyHooked) return;
    __asm__ volatile("cli");
    FarPutWord(0, kBreakKeyVector, g_oldBreakKey[0]);
    FarPutWord(0, kBreakKeyVector + 2, g_oldBreakKey[1]);
    g_breakKeyHooked = false;
    __asm__ volatile("sti");
}
