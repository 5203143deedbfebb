// The end of a run, owned here: a run ends by a break, by ProgramExit or
// by DosTerminate, from any room. Each thing a room must do at the end is
// a step that the start of the run registers; the steps run in the order
// of EndStep, and no room calls another's step.
#include "dos.h"
#include "dos16.h"

void (*g_endSteps[(uint8_t)EndStep::Count])(uint8_t value);

namespace {

// A run ended by Ctrl-C or Ctrl-Break: the code a Linux shell reports for
// a program that Ctrl-C ended (128 + SIGINT), so a batch file sees that
// the run did not finish.
const uint8_t kBreakExitCode = 130;

}  // namespace

void OnEnd(EndStep step, void (*run)(uint8_t value)) { g_endSteps[(uint8_t)step] = run; }

// Ctrl-C or Ctrl-Break: the copy under way is deleted, so no cut file
// stays under the worksheet's name, "^C" is shown as DOS shows it, and
// the program ends.
void EndOnBreak(BreakShown shown) {
    RunEndStep(EndStep::BreakCame, 0);
    RunEndStep(EndStep::DiscardCopy, 0);
    RunEndStep(EndStep::ShowBreak, (uint8_t)shown);
    ProgramExit(kBreakExitCode);
}

extern "C" void OnBreak() { EndOnBreak(BreakShown::ByProgram); }

// The test build's record goes after the screen text still gathered, and
// both go out in the one flush.
void ProgramExit(uint8_t code) {
    RunEndStep(EndStep::Record, code);
    RunEndStep(EndStep::Flush, 0);
    DosTerminate(code);
}

void DosTerminate(uint8_t code) {
    RunEndStep(EndStep::Handlers, 0);
    DosRegs r = Call(0x4C, code);
    DosCall(&r);
    for (;;) {
    }
}
