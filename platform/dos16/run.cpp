// The start of a DOS run: the steps of its end registered, the DOS
// version checked, the handlers taken and the command tail from the
// program segment prefix.
#include "dos.h"
#include "dos16.h"
#include "target.h"

namespace {

// The program segment prefix: the command tail's length at 80h, its text
// from 81h (ended by a CR, which is a separator like any code below 33).
const uint16_t kTailLength = 0x80;
const uint16_t kTailText = 0x81;

// DOS 3.0 brought the calls the programs rely on: the canonical name
// (60h) and Fail as an answer to a critical error.
const uint8_t kLeastDosMajor = 3;

bool DosIsRecentEnough() { return (uint8_t)QuickDosAx(0x3000) >= kLeastDosMajor; }
}  // namespace

// The steps of the end of a run (end.cpp), each the call of one room.
void EndBreakCame(uint8_t) { ConBreakCame(); }
void EndDiscardCopy(uint8_t) { DosDiscardGuardedCopy(); }
void EndShowBreak(uint8_t shown) { ConShowBreak((BreakShown)shown); }
void EndFlush(uint8_t) { ConFlush(); }
void EndHandlers(uint8_t) { HandlersEnd(); }

extern "C" [[noreturn]] void DosStart() {
    OnEnd(EndStep::BreakCame, EndBreakCame);
    OnEnd(EndStep::DiscardCopy, EndDiscardCopy);
    OnEnd(EndStep::ShowBreak, EndShowBreak);
    OnEnd(EndStep::Flush, EndFlush);
    OnEnd(EndStep::Record, EndRecord);
    OnEnd(EndStep::Handlers, EndHandlers);
    RecordsTo(ScreenPut);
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

