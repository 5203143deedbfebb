// Internal header of the 16-bit DOS implementation of dos.h. Each room
// is one file, and calls only the rooms above it here:
//
//   start.S         the entry, the INT 21h call, the interrupt handlers'
//                   entries and the memory functions the compiler calls
//   common.cpp      what every room uses: a DOS call with its error,
//                   memory outside the program's segment, the verify flag
//   end.cpp         the end of a run (a break, ProgramExit, DosTerminate):
//                   it runs the step each room has registered for it
//   testbuild.cpp   the test build's records and settings, or real.cpp,
//     or real.cpp   where pauses wait and nothing is set
//   handles.cpp     the services on an open handle
//   drives.cpp      free space and the verify flag set
//   files.cpp       DOS paths and the services by name
//   guard.cpp       the copy under way, named when whole
//   console.cpp     the screen and the keys
//   handlers.cpp    Ctrl-C, Ctrl-Break and critical errors
//   run.cpp         the start of a run, which registers the steps of its
//                   end and where the test build's records go
//
// The programs run as a small-model EXE: the code in a segment of its
// own; data, BSS and then the stack the program needs in one data segment
// (DS = ES = SS), which ends with that stack: every pointer is an offset
// into the data segment, even though the code uses 32-bit registers (a
// 386 or later in real mode); only an interrupt vector names the code
// segment.
#ifndef VARNEL_PLATFORM_DOS16_H
#define VARNEL_PLATFORM_DOS16_H

#include <stdint.h>
#include "target.h"


// The registers an INT 21h call takes and gives back. DosCall loads them,
// calls DOS and stores them back with the flags; it keeps every 32-bit
// register that it does not pass (DOS and resident programs are free to
// change the high halves), and DS and ES stay the program's segment.
struct DosRegs {
    uint16_t ax, bx, cx, dx, si, di;
    uint16_t flags;
};
extern "C" void DosCall(DosRegs* r);

const uint16_t kCarryFlag = 1;

// Registers for a call: AH = function, the rest zero.
inline DosRegs Call(uint8_t function, uint8_t al = 0) {
    DosRegs r = {(uint16_t)((function << 8) | al), 0, 0, 0, 0, 0, 0};
    return r;
}
// Calls DOS; the DOS error code (AX when the carry flag is set), or 0.
uint16_t Dos(DosRegs& r);

// INT 21h for the calls made for every entry, every block and every file
// (set the transfer area, find-first, find-next, read, write, open,
// create, close, the date set): AX, BX, CX and DX
// in, AX and the carry out, without the register block that DosCall loads
// and stores. DOS and resident programs are free to change the high
// halves of the 32-bit registers, so all of them are saved and restored
// around the call; DS and ES are kept, as DosCall keeps them. The DOS
// error code, or 0.
// The DOS error of the cause the critical-error handler (INT 24h) last
// answered Fail to (19 write-protected, 21 not ready, ...), in the DOS
// call made last; 0 when that call met none. DosCall and QuickDos clear it.
extern "C" volatile uint16_t g_criticalError;

#define VARNEL_QUICK_INT21                                                                      \
    "movw $0, g_criticalError\n\tpushal\n\tpushw %%ds\n\tpushw %%es\n\tint $0x21\n\t" \
    "popw %%es\n\tpopw %%ds\n\tmovw %%ax, 28(%%esp)\n\tpopal"
inline __attribute__((always_inline)) uint16_t QuickDos(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, uint16_t& axOut) {
    // One push of every 32-bit register and one pop (which leaves the
    // flags as DOS gave them); AX goes out through its place among them,
    // so the caller saves none of its own around the call.
    bool carry;
    __asm__ volatile(VARNEL_QUICK_INT21 : "+a"(ax), "=@ccc"(carry) : "b"(bx), "c"(cx), "d"(dx) : "memory");
    axOut = ax;
    return carry ? ax : 0;
}
// The same for a call that takes AX alone (find-next).
inline __attribute__((always_inline)) uint16_t QuickDos(uint16_t ax) {
    bool carry;
    __asm__ volatile(VARNEL_QUICK_INT21 : "+a"(ax), "=@ccc"(carry) : : "memory");
    return carry ? ax : 0;
}
// The same for a call that takes AX and DX alone, for the AX DOS gives
// back (the version, the verify flag).
inline __attribute__((always_inline)) uint16_t QuickDosAx(uint16_t ax, uint16_t dx = 0) {
    __asm__ volatile(VARNEL_QUICK_INT21 : "+a"(ax) : "d"(dx) : "memory", "cc");
    return ax;
}
#undef VARNEL_QUICK_INT21

// n bytes from p to to: four at a time, then the rest, each a string
// instruction (a step per repetition), where the compiler's copy of a
// count it does not know takes a dozen steps around its word copy.
inline __attribute__((always_inline)) void CopyBytes(char* to, const char* p, uint16_t n) {
    uint32_t words = (uint32_t)(n >> 2);
    __asm__ volatile("rep movsl\n\tmovl %3, %%ecx\n\trep movsb"
                     : "+D"(to), "+S"(p), "+c"(words)
                     : "r"((uint32_t)(n & 3))
                     : "memory");
}

// An offset in the program's segment, as DOS takes it in DX, SI or DI.
inline uint16_t Offset(const void* p) { return (uint16_t)(uintptr_t)p; }

// A byte or word of memory outside the program's segment.
uint8_t FarByte(uint16_t segment, uint16_t offset);
uint16_t FarWord(uint16_t segment, uint16_t offset);

// The program's data segment, whose first 256 bytes are a copy of the
// program segment prefix (start.S); the code segment, for the entries of
// the interrupt handlers.
uint16_t ProgramSegment();
uint16_t CodeSegment();

// Whether a path ends in a separator after a name (C:\DATA\): refused
// with 3, as DOS refuses it, before DOSBox opens or creates the name
// before the separator. Most paths end in a name, which the last
// character tells.
inline __attribute__((always_inline)) bool EndsInSeparator(const Str& path) {
    char last = path.last();
    return (last == '\\' || last == '/') && PathEndsInSeparator(path.c_str(), path.length());
}

// DosCreate and DosRename for paths the layer has built itself from a
// name already checked (the copy's temporary name beside it): the name
// is not checked again, the call is DOS's alone.
uint16_t CreateAsBuilt(const Str& path, int16_t& h);   // h: a FileHandle
uint16_t RenameAsBuilt(const Str& from, const Str& to);

// Start-up of the console and of the handlers, at the start of a run.
void ConStart();
void HandlersStart();
// The Ctrl-Break vector given back and the keyboard left without a break
// (the end of a run; DOS puts back the other vectors itself).
void HandlersEnd();
// Text for the screen, gathered and written where it must be seen (see
// console.cpp); whether it went to DOS now. ConPutBytes also acts on a
// Ctrl-C waiting at the keyboard when it did; this does not.
bool ScreenPut(const char* p, uint16_t n);
// Screen output not yet handed to DOS is written out (before the end).
void ConFlush();

// What differs in the test build (testbuild.cpp against real.cpp): there
// a pause is a record on the screen instead of a wait, a drive's free
// space may be set from the environment, and the end of the run writes a
// record of its exit code and input. The real build waits, asks DOS and
// writes nothing.
bool FreeSpaceOverride(uint8_t drive, int32_t& bytes);
// The test build: a find-first of a path that ends in the text of
// VARNEL_FINDFAIL fails with a read fault (30), as on a failing disk.
bool FindFaultStrikes(const Str& pattern);
const uint16_t kFindFault = 30;
// The test build fills the free stack with a pattern at the start, so that
// the end can tell how deep the stack went.
void StackPaint();
void EndRecord(uint8_t code);
// Where the test build writes its records: the screen (ScreenPut).
void RecordsTo(bool (*screen)(const char* p, uint16_t n));
// Set by the console for the end record.
extern bool g_inputEnded;       // the run ends because the input ended
extern uint16_t g_inputTaken;   // bytes of redirected input taken

void FarPutWord(uint16_t segment, uint16_t offset, uint16_t value);

// Ctrl-C or Ctrl-Break: deletes the copy under way, shows "^C" on a line
// of its own and ends the program. OnBreak is for a break the program
// noticed itself; OnDosBreak for one DOS raised INT 23h for, which DOS
// has already shown when the screen is the console.
extern "C" [[noreturn]] void OnBreak();
extern "C" [[noreturn]] void OnDosBreak();
// A break has come: screen output that it cut short in the middle of a
// write is not written again (DOS checks for Ctrl-C in a write and drops
// the rest). First thing on a break, before anything else is shown.
void ConBreakCame();
// Who shows the "^C" line of a break: DOS, which has written it to the
// console before it called INT 23h, or the program itself.
enum class BreakShown : uint8_t { ByProgram, ByDos };
// The "^C" line of a break, unless DOS has shown it.
void ConShowBreak(BreakShown shown);
// Whether the screen is the console device.
bool ConScreenIsConsole();
// Set by the Ctrl-Break interrupt; the program acts on it by calling
// PollBreak, which also takes a Ctrl-C waiting at the keyboard.
extern "C" volatile uint8_t g_breakKey;
void PollBreak();
// Takes every Ctrl-C, and the key a Ctrl-Break leaves, out of the BIOS
// keyboard buffer, leaving the other keys in their order, and clears the
// BIOS's Ctrl-Break flag: no break reaches the next program or the shell
// ("Terminate batch file?"). Whether there was a break among them.
extern "C" bool TakeBreakKeys();

// The end of a run (end.cpp). What each room must do at the end is a
// step, registered at the start and run in this order: on a break the
// first three, then those of ProgramExit, then DosTerminate's.
enum class EndStep : uint8_t {
    BreakCame,     // the console drops a write the break cut short
    DiscardCopy,   // the copy under way is deleted
    ShowBreak,     // the "^C" line (value: the BreakShown)
    Flush,         // screen output not yet handed to DOS is written out
    Record,        // the test build's end record (value: the exit code)
    Handlers,      // the Ctrl-Break vector given back
    Count
};
void OnEnd(EndStep step, void (*run)(uint8_t value));
// Runs one step, if registered; RunEndStep(EndStep::Flush, 0) is also the
// flush of the screen for a room above the console. Inline, so that each
// call through a step is the caller's own and the stack measure
// (scripts/dos-stack.py) knows which steps each caller runs.
extern void (*g_endSteps[(uint8_t)EndStep::Count])(uint8_t value);
inline __attribute__((always_inline)) void RunEndStep(EndStep step, uint8_t value) {
    if (g_endSteps[(uint8_t)step]) g_endSteps[(uint8_t)step](value);
}
// Ctrl-C or Ctrl-Break ended the run; shown: who shows the "^C".
[[noreturn]] void EndOnBreak(BreakShown shown);
// Ends the program at once with an exit code (INT 21h 4Ch).
[[noreturn]] void DosTerminate(uint8_t code);

// Whether the last name a path gives is one DOS refuses to create or
// rename to (refused before DOS sees it, with 3; files.cpp).
bool NewNameRefused(const Str& path);

#endif
