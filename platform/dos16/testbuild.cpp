// The test build of the DOS programs: what a test run under an emulator
// cannot see or wait for is written into the screen as records, each
// between the bytes 01h and 02h, which no screen text holds:
//   01h "P" milliseconds 02h                       a pause, not waited for
//   01h "E" code "," input taken "," verify "," input ended 02h
//                                                  the end of the run
// and the free space of a drive may be set in the environment, as
// VARNEL_FREE=C=1799;D=-1 (a drive not listed gets what DOS says). With
// VARNEL_STACK set, the end record is preceded by
//   01h "S" bytes of stack the run used 02h
// measured from a pattern laid into the free stack at the start.
#include "dos.h"
#include "dos16.h"
#include "target.h"

namespace {

const uint16_t kEnvironmentSegment = 0x2C;   // its word in the PSP
constexpr char kFreeVariable[] = "VARNEL_FREE=";
constexpr char kStackVariable[] = "VARNEL_STACK=";
constexpr char kFindFailVariable[] = "VARNEL_FINDFAIL=";
// The letter every one of them starts with: a string of the environment
// that starts with another is passed over at once.
const char kVariablesStart = 'V';
static_assert(kFreeVariable[0] == kVariablesStart && kStackVariable[0] == kVariablesStart &&
                  kFindFailVariable[0] == kVariablesStart,
              "the variables share their first letter");
const uint8_t kPaint = 0xA5;
extern "C" char __bss_end[];
extern "C" char __stack_top[];   // the stack pointer at the start (com.ld)

uint16_t Esp() {
    uint32_t esp;
    __asm__ volatile("movl %%esp, %0" : "=r"(esp));
    return (uint16_t)esp;
}

// Bytes of stack used: from the top down to the lowest byte that lost
// the pattern.
uint16_t StackUsed() {
    volatile uint8_t* p = (volatile uint8_t*)__bss_end;
    uint16_t at = Offset(__bss_end);
    const uint16_t top = Offset(__stack_top);
    while (at < top && p[at - Offset(__bss_end)] == kPaint) ++at;
    return (uint16_t)(top - at);
}

// Where the records go: the screen (ScreenPut). Each record is built
// whole in place in a buffer the caller has and handed over in one piece:
// it goes out with the screen text gathered before it, or in one write
// of its own when there is none. The writers below return the position
// after what they put.
bool (*g_screen)(const char* p, uint16_t n);

// Room for the records of one piece: each number has at most 10 digits.
const uint16_t kRecordRoom = 48;

char* RecordStart(char* at, char kind) {
    at[0] = '\x01';
    at[1] = kind;
    return at + 2;
}

// v in decimal.
char* PutNumber(char* at, uint32_t v) {
    char digits[10];
    char* first = digits + sizeof digits;
    do *--first = (char)('0' + v % 10);
    while (v /= 10);
    return PutBytes(at, first, (uint16_t)(digits + sizeof digits - first));
}

// A number and the byte that ends the record.
char* RecordEnd(char* at, uint32_t v) {
    at = PutNumber(at, v);
    *at = '\x02';
    return at + 1;
}

// The environment is scanned once, at the start, for the variables of
// the test build: where each one's value starts in the environment's
// segment (0: not set). Read with FS held on that segment for the scan.
const char* const kVariables[] = {kFreeVariable, kStackVariable, kFindFailVariable};
enum Variable : uint8_t { kFree, kStack, kFindFail, kVariableCount };
uint16_t g_valueAt[kVariableCount];
uint16_t g_environment = 0;

inline uint8_t EnvByte(uint16_t at) {
    uint8_t c;
    __asm__ volatile("movb %%fs:(%%bx), %0" : "=q"(c) : "b"(at), "m"(g_environment));
    return c;
}

// The offset just past the zero that ends the string at `at`, found by
// one string instruction (ES held on the environment for it).
inline uint16_t PastString(uint16_t at) {
    uint32_t di = at, left = 0xFFFF;
    __asm__ volatile("pushw %%es\n\tmovw %3, %%es\n\trepne scasb\n\tpopw %%es"
                     : "+D"(di), "+c"(left)
                     : "a"((uint8_t)0), "r"(g_environment)
                     : "cc", "memory");
    return (uint16_t)di;
}

void ScanEnvironment() {
    g_environment = FarWord(ProgramSegment(), kEnvironmentSegment);
    // FS is kept in a variable, not on the stack: the compiler addresses
    // its own variables through SP, which a push in between would move.
    uint16_t fs;
    __asm__ volatile("movw %%fs, %0\n\tmovw %1, %%fs" : "=&r"(fs) : "r"(g_environment) : "memory");
    uint16_t at = 0;
    for (uint8_t c; (c = EnvByte(at)) != 0 && at < 0x7FFF; at = PastString(at)) {
        if (c != kVariablesStart) continue;
        for (uint8_t v = 0; v < kVariableCount; ++v) {
            const char* nameIs = kVariables[v];
            uint16_t i = 0;
            while (nameIs[i] && EnvByte((uint16_t)(at + i)) == (uint8_t)nameIs[i]) ++i;
            if (nameIs[i] == '\0' && !g_valueAt[v]) g_valueAt[v] = (uint16_t)(at + i);
        }
    }
    __asm__ volatile("movw %0, %%fs" : : "r"(fs) : "memory");
}

// The value of one environment variable (its text after "NAME="), as the
// scan found it.
bool Environment(Variable v, Str& value) {
    value.clear();
    if (!g_valueAt[v]) return false;
    for (uint16_t at = g_valueAt[v]; value.length() < Str::Capacity; ++at) {
        char c = (char)FarByte(g_environment, at);
        if (c == '\0') break;
        value.add(c);
    }
    return true;
}

}  // namespace

void ConPause(uint16_t milliseconds) {
    char record[kRecordRoom];
    char* end = RecordEnd(RecordStart(record, 'P'), milliseconds);
    g_screen(record, (uint16_t)(end - record));
}

namespace {
// The environment is read once for each variable: it does not change
// during a run.
bool g_freeRead = false;
bool g_freeGiven = false;
UNCLEARED Str g_freeList;   // set by Environment before g_freeGiven is
bool g_stackMeasured = false;
// VARNEL_FINDFAIL, read at the start (a look later would cost the deep
// search that makes it a string of stack).
char g_findFail[24];
uint8_t g_findFailLength = 0;
}  // namespace

bool FindFaultStrikes(const Str& pattern) {
    uint8_t n = g_findFailLength, at = pattern.length();
    if (n == 0 || at < n) return false;
    return __builtin_memcmp(pattern.c_str() + at - n, g_findFail, n) == 0;
}

bool FreeSpaceOverride(uint8_t drive, int32_t& bytes) {
    if (!g_freeRead) {
        g_freeGiven = Environment(kFree, g_freeList);
        g_freeRead = true;
    }
    if (!g_freeGiven) return false;
    const Str& list = g_freeList;
    // Entries "C=1799" between semicolons.
    uint8_t i = 0;
    while (i < list.length()) {
        uint8_t end = i;
        while (end < list.length() && list.at(end) != ';') ++end;
        char letter = list.at(i);
        if (letter >= 'a' && letter <= 'z') letter = (char)(letter - 'a' + 'A');
        if (end - i >= 3 && list.at((uint8_t)(i + 1)) == '=' && (uint8_t)(letter - 'A' + 1) == drive) {
            Str number;
            number.substr(list, (uint8_t)(i + 2), (uint8_t)(end - i - 2));
            int32_t v;
            if (number.toInt(v)) {
                bytes = v;
                return true;
            }
        }
        i = (uint8_t)(end + 1);
    }
    return false;
}

// Only when the stack is to be measured: the pattern takes a pass over
// the whole free stack, which a run that is timed should not pay for.
void StackPaint() {
    ScanEnvironment();
    Str value;
    if (Environment(kFindFail, value) && value.length() <= sizeof g_findFail) {
        g_findFailLength = value.length();
        __builtin_memcpy(g_findFail, value.c_str(), g_findFailLength);
    }
    g_stackMeasured = Environment(kStack, value);
    if (!g_stackMeasured) return;
    uint16_t from = Offset(__bss_end);
    uint16_t end = (uint16_t)(Esp() - 64);
    if (from < end) __builtin_memset(__bss_end, kPaint, (uint16_t)(end - from));
}

// The stack's record, if measured, and the end record, in one piece:
// handed to the screen before its last flush (ProgramExit).
void EndRecord(uint8_t code) {
    char e[kRecordRoom];
    char* at = e;
    if (g_stackMeasured) at = RecordEnd(RecordStart(at, 'S'), StackUsed());
    at = PutNumber(RecordStart(at, 'E'), code);
    *at++ = ',';
    at = PutNumber(at, g_inputTaken);
    at[0] = ',';
    at[1] = DosGetVerify() ? '1' : '0';
    at[2] = ',';
    at[3] = g_inputEnded ? '1' : '0';
    at[4] = '\x02';
    g_screen(e, (uint16_t)(at + 5 - e));
}

void RecordsTo(bool (*screen)(const char* p, uint16_t n)) { g_screen = screen; }
