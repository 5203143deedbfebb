// The text console on DOS. The screen is standard output (handle 1) and
// the keys come from standard input (handle 0), so both can be
// redirected: at the console device the screen is cleared through the
// BIOS and keys are read one at a time without echo; redirected, a clear
// screen is a form feed and the input is read as bytes, so that its end
// is seen.
#include "dos.h"
#include "dos16.h"
#include "target.h"

bool g_inputEnded = false;
uint16_t g_inputTaken = 0;

namespace {

const uint16_t kStdin = 0;
const uint16_t kStdout = 1;
const uint16_t kStderr = 2;

// IOCTL 4400h device information: a device, and which console half.
const uint16_t kIsDevice = 0x80;
const uint16_t kConsoleIn = 0x01;
const uint16_t kConsoleOut = 0x02;
const uint16_t kNulDevice = 0x04;

bool g_keysTyped = false;      // handle 0 is the console device
bool g_screenIsConsole = false; // handle 1 is the console device
bool g_midLine = false;        // the screen's last character was not a line end

// Screen output gathered, line ends turned into CR LF, and written where
// it must be seen: when a line is left open (a copy's dots, a question),
// before a key is read or a pause taken, before a step that may take long
// (ConShowNow), before anything goes to standard error, and at the end.
// The menus and listings go out in one DOS call each, not one a line.
UNCLEARED char g_out[2048];   // only its first g_outUsed bytes are read, all written
uint16_t g_outUsed = 0;
bool g_writing = false;   // a write of the screen is under way

// Redirected input, read a block at a time.
UNCLEARED char g_in[128];     // only below g_inHave, the bytes the last read gave
uint16_t g_inUsed = 0;
uint16_t g_inHave = 0;
bool g_inEnded = false;

uint16_t DeviceInfo(uint16_t handle) {
    DosRegs r = Call(0x44, 0x00);
    r.bx = handle;
    return Dos(r) ? 0 : r.dx;
}

// Standard error, for the last line of a run: whatever fails, nothing
// more can be done about it.
void WriteError(const Str& line) {
    uint16_t put;
    (void)DosWrite(kStderr, line.c_str(), line.length(), put);
    (void)DosWrite(kStderr, "\r\n", 2, put);
}

// The screen itself is gone (a full disk under a redirected screen):
// nothing can be shown there any more. A fatal end: the copy under way,
// if any, goes first, so that no cut copy stays under its real name. Out
// of the writer's way, so that its strings are on the stack only here.
[[noreturn]] __attribute__((noinline)) void ScreenGone() {
    Str line;
    (void)DiscardGuardedFiles(line, line);  // what stayed cannot be shown
    ScreenFaultText(line);
    WriteError(line);
    DosTerminate((uint8_t)DOS_WRITE_FAULT);
}

void WriteScreen(const char* p, uint16_t n) {
    g_writing = true;
    while (n) {
        uint16_t put = 0;
        uint16_t err = QuickDos(0x4000, kStdout, n, Offset(p), put);
        if (err || put == 0) {
            g_outUsed = 0;
            g_writing = false;
            ScreenGone();
        }
        p += put;
        n = (uint16_t)(n - put);
    }
    g_writing = false;
}

void FlushScreen() {
    if (g_outUsed) WriteScreen(g_out, g_outUsed);
    g_outUsed = 0;
}

// Whether anything was gathered and not yet written.
bool ScreenPending() { return g_outUsed != 0; }

void PutScreenByte(char c) {
    if (g_outUsed == sizeof g_out) FlushScreen();
    g_out[g_outUsed++] = c;
}

// n bytes for the screen, copied in runs as long as the buffer has room.
void PutScreenBytes(const char* p, uint16_t n) {
    while (n) {
        if (g_outUsed == sizeof g_out) FlushScreen();
        uint16_t room = (uint16_t)(sizeof g_out - g_outUsed);
        uint16_t k = n < room ? n : room;
        __builtin_memcpy(g_out + g_outUsed, p, k);
        g_outUsed = (uint16_t)(g_outUsed + k);
        p += k;
        n = (uint16_t)(n - k);
    }
}

// How many bytes from p come before the first line end (n when none does).
inline __attribute__((always_inline)) uint16_t BeforeLineEnd(const char* p, uint16_t n) {
    uint16_t left = n;
    if (!left) return 0;
    __asm__("repne scasb" : "+D"(p), "+c"(left) : "a"((uint8_t)'\n'), "m"(*(const char(*)[0xFFFF])p) : "cc");
    // Past the line end when it was found: left counts what follows it.
    return p[-1] == '\n' ? (uint16_t)(n - left - 1) : n;
}

// Text into the gathered screen: runs between line ends, each line end
// made CR LF.
void GatherText(const char* p, uint16_t n) {
    while (n) {
        uint16_t run = BeforeLineEnd(p, n);
        PutScreenBytes(p, run);
        if (run == n) break;
        PutScreenBytes("\r\n", 2);
        p += run + 1;
        n = (uint16_t)(n - run - 1);
    }
}

// DOS hands Ctrl-C to the break handler only where it checks for it (and
// some emulators never do); a Ctrl-C that comes through as a key ends the
// run the same way.
const uint8_t kCtrlC = 3;

// The key waiting at the BIOS keyboard, if any (INT 16h 01h), and taking
// it (00h).
bool PeekKey(uint16_t& key) {
    uint8_t none;
    __asm__ volatile("int $0x16\n\tsetz %1" : "=a"(key), "=q"(none) : "a"((uint16_t)0x0100) : "cc");
    return !none;
}

void TakeKey() {
    uint16_t key;
    __asm__ volatile("int $0x16" : "=a"(key) : "a"((uint16_t)0x0000) : "cc");
}

// A key from the console through DOS (INT 21h 08h: no echo; Ctrl-C and
// Ctrl-Break reach the break handler). An extended key comes as 0 and its
// scan code; -1 stands for it.
int16_t ConsoleKey() {
    FlushScreen();  // the question is on the screen before its key is read
    PollBreak();
    DosRegs r = Call(0x08);
    DosCall(&r);
    uint8_t c = (uint8_t)r.ax;
    if (c != 0) return c;
    r = Call(0x08);
    DosCall(&r);
    // Ctrl-Break leaves a key of code 0 behind it.
    PollBreak();
    return -1;
}

}  // namespace

// Ctrl-Break, or a Ctrl-C typed while the program writes (a long copy
// writes only its dots): a Ctrl-C is taken from the keyboard and acted on
// at once. Any other key waiting is left for the next read.
void PollBreak() {
    uint16_t key;
    if (g_breakKey) {
        // The BIOS puts a key of code 0 behind a Ctrl-Break; it is taken
        // with it, so that it does not reach the next program.
        if (PeekKey(key) && key == 0) TakeKey();
        OnBreak();
    }
    if (PeekKey(key) && (key & 0xFF) == kCtrlC) {
        TakeKey();
        OnBreak();
    }
}

namespace {

// INT 10h, the video BIOS: some BIOSes change BP in the scroll call, so
// it is kept, and every register passed counts as changed.
void Video(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, uint16_t& axOut, uint16_t& bxOut) {
    __asm__ volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                     : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
                     :
                     : "si", "di", "memory");
    axOut = ax;
    bxOut = bx;
}

void ClearConsole() {
    // Scroll the whole page blank with the usual attribute, then home the
    // cursor. Columns come from the BIOS, rows from its data area (EGA and
    // later; 25 rows before that).
    uint16_t mode, page;
    Video(0x0F00, 0, 0, 0, mode, page);
    uint8_t columns = (uint8_t)(mode >> 8);
    uint8_t rows = FarByte(0x40, 0x84);
    if (rows == 0) rows = 24;
    uint16_t ignored1, ignored2;
    Video(0x0600, 0x0700, 0, (uint16_t)((rows << 8) | (uint8_t)(columns - 1)), ignored1, ignored2);
    Video(0x0200, (uint16_t)(page & 0xFF00), 0, 0, ignored1, ignored2);
}

}  // namespace

void ConStart() {
    uint16_t in = DeviceInfo(kStdin);
    uint16_t out = DeviceInfo(kStdout);
    g_keysTyped = (in & kIsDevice) && (in & kConsoleIn);
    // Input from NUL has ended before it begins (some emulators hand out
    // zero bytes from NUL for ever instead).
    if ((in & kIsDevice) && (in & kNulDevice)) g_inEnded = true;
    g_screenIsConsole = (out & kIsDevice) && (out & kConsoleOut);
}

void ConFlush() { FlushScreen(); }

bool ConScreenIsConsole() { return g_screenIsConsole; }

void ConBreakCame() {
    if (g_writing) g_outUsed = 0;
    g_writing = false;
}

void ConShowBreak(BreakShown shown) {
    // Output gathered but not yet handed to DOS goes out before the "^C",
    // as it was meant to be seen before it.
    if (shown == BreakShown::ByDos) return;
    if (g_midLine) ScreenPut("\n", 1);
    ScreenPut("^C\n", 3);
}

void ConClear() {
    if (g_screenIsConsole) {
        FlushScreen();
        ClearConsole();
    } else {
        PutScreenByte('\f');
    }
    g_midLine = false;
}

bool ScreenPut(const char* p, uint16_t n) {
    if (!n) return false;
    g_midLine = p[n - 1] != '\n';
    // With nothing gathered before it, text without a line end (a copy's
    // dot, the start of a progress line) is written as it is, at once. A
    // single character that is no line end is told by that alone.
    if (g_outUsed == 0 && g_midLine && (n == 1 || BeforeLineEnd(p, n) == n)) {
        WriteScreen(p, n);
        return true;
    }
    GatherText(p, n);
    // A line left open is watched as it grows: it is shown at once.
    if (!g_midLine) return false;
    FlushScreen();
    return true;
}

// A Ctrl-C waiting is looked for where the screen was written: a long
// copy shows each dot, a deletion its line first.
void ConPutBytes(const char* p, uint16_t n) {
    // A copy's dot, with nothing gathered before it, goes out at once, as
    // ScreenPut would send it, without its tests.
    if (n == 1 && g_outUsed == 0 && *p != '\n') {
        g_midLine = true;
        WriteScreen(p, 1);
        PollBreak();
        return;
    }
    if (ScreenPut(p, n)) PollBreak();
}

// ConLine's pieces go straight into the gathered screen, copied once;
// its end closes the line there. A closed line waits, as any does, for
// the next write that must be seen.
namespace {
inline __attribute__((always_inline)) void PutPiece(const char* p, uint16_t n) {
    uint16_t used = g_outUsed;
    if (n > sizeof g_out - used) {
        PutScreenBytes(p, n);   // written out as the gathered screen fills
        return;
    }
    CopyBytes(g_out + used, p, n);
    g_outUsed = (uint16_t)(used + n);
}

// Text that may hold a line end: as a rule it holds none.
inline __attribute__((always_inline)) void PutBytesPiece(const char* p, uint16_t n) {
    if (BeforeLineEnd(p, n) == n) PutPiece(p, n);
    else GatherText(p, n);
}

// A name measured to its zero, or a number.
__attribute__((noinline)) void PutMeasuredPiece(const char* p, uint16_t nKind) {
    uint16_t n = (uint16_t)(nKind & ~kSpanKind);
    if ((nKind & kSpanKind) == kSpanNumber) {
        char digits[kNumberText];
        char* end = digits + sizeof digits;
        const char* first = NumberText(*(const ConNumber*)p, end);
        PutPiece(first, (uint16_t)(end - first));
        return;
    }
    if (n) {
        // The name ends at its zero, which a scan bounded by its array
        // finds; without one it is all n bytes.
        uint16_t left = n;
        const char* q = p;
        __asm__("repne scasb" : "+D"(q), "+c"(left) : "a"((uint8_t)0), "m"(*(const char(*)[0xFFFF])p) : "cc");
        if (q[-1] == '\0') n = (uint16_t)(q - p - 1);
    }
    PutBytesPiece(p, n);
}
}  // namespace

void ConPieces(const ConSpan* span, uint8_t count) {
    for (const ConSpan* end = span + count; span != end; ++span) {
        const char* p = (const char*)span->p;
        uint16_t nKind = span->nKind;
        if (nKind < kSpanBytes) PutPiece(p, nKind);
        else if (nKind < kSpanName) PutBytesPiece(p, (uint16_t)(nKind - kSpanBytes));
        else PutMeasuredPiece(p, nKind);
    }
    ConPiecesEnd();
}

void ConPiecesEnd() {
    if (g_outUsed <= sizeof g_out - 2) {
        g_out[g_outUsed] = '\r';
        g_out[g_outUsed + 1] = '\n';
        g_outUsed = (uint16_t)(g_outUsed + 2);
    } else {
        PutScreenBytes("\r\n", 2);
    }
    g_midLine = false;
}

void ConShowNow() {
    if (!ScreenPending()) return;
    FlushScreen();
    PollBreak();
}

void ConPutReport(const char* p, uint16_t n) { ScreenPut(p, n); }

bool ConMidLine() { return g_midLine; }
bool ConKeysTyped() { return g_keysTyped; }

int16_t ConInputByte() {
    FlushScreen();  // the question is on the screen before its answer is read
    if (g_inUsed == g_inHave) {
        if (g_inEnded) return -1;
        uint16_t got = 0;
        uint16_t err = DosRead(kStdin, g_in, sizeof g_in, got);
        if (err || got == 0) {
            g_inEnded = true;
            return err ? kInputFault : -1;
        }
        g_inHave = got;
        g_inUsed = 0;
    }
    ++g_inputTaken;
    return (uint8_t)g_in[g_inUsed++];
}

void ConInputEnded(const char* what) {
    g_inputEnded = true;
    if (g_midLine) ConPutBytes("\n", 1);
    Str line;
    InputEndedText(what, line);
    FlushScreen();  // what the screen was given comes first
    WriteError(line);
    ProgramExit(1);
}

char ConTypedKey() {
    for (;;) {
        int16_t c = ConsoleKey();
        if (c < 0) continue;  // a cursor or function key is no letter
        if (c == kCtrlC) OnBreak();
        return (char)c;
    }
}

void ConTypedLineKey(LineKey& key) {
    key.kind = LineKey::Ignored;
    key.n = 0;
    int16_t c = ConsoleKey();
    if (c == kCtrlC) OnBreak();
    if (c == '\r' || c == '\n') {
        key.kind = LineKey::Enter;
    } else if (c == 8 || c == 127) {
        key.kind = LineKey::Erase;
    } else if (c >= 32) {
        key.kind = LineKey::Character;
        key.n = 1;
        key.bytes[0] = (char)c;
    }
}
