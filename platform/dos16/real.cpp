// The real programs: pauses wait, the free space is what DOS says, and the
// end of a run writes nothing of its own.
#include "dos.h"
#include "dos16.h"

namespace {
// The BIOS clock ticks 1,193,180 / 65,536 times a second (about 18.2) and
// wraps at midnight after this many ticks.
const uint32_t kTicksPerDay = 0x1800B0;

// The tick count kept by the BIOS clock interrupt at 0040:006Ch, read
// there rather than through INT 1Ah, whose call would take the midnight
// flag that DOS needs to advance the date.
uint32_t Ticks() {
    __asm__ volatile("cli");
    uint16_t low = FarWord(0x40, 0x6C);
    uint16_t high = FarWord(0x40, 0x6E);
    __asm__ volatile("sti");
    return ((uint32_t)high << 16) | low;
}
}  // namespace

// Waits by the BIOS clock, so a pause lasts as long on every processor.
// A Ctrl-C or Ctrl-Break typed meanwhile ends the run, as at every other
// wait; the other keys typed stay for whoever reads next.
void ConPause(uint16_t milliseconds) {
    RunEndStep(EndStep::Flush, 0);  // what the pause is for is on the screen first
    // Ticks, rounded up: ms * 18.2065 / 1000.
    uint32_t wanted = ((uint32_t)milliseconds * 1193 + 65535) / 65536;
    if (wanted == 0 && milliseconds) wanted = 1;
    uint32_t start = Ticks();
    for (;;) {
        uint32_t now = Ticks();
        uint32_t passed = now >= start ? now - start : now + kTicksPerDay - start;
        if (passed >= wanted) return;
        if (TakeBreakKeys() || g_breakKey) OnBreak();
        __asm__ volatile("sti\n\thlt");  // idle until the next interrupt
    }
}

bool FreeSpaceOverride(uint8_t, int32_t&) { return false; }

bool FindFaultStrikes(const Str&) { return false; }

void StackPaint() {}

void EndRecord(uint8_t) {}

void RecordsTo(bool (*)(const char*, uint16_t)) {}
