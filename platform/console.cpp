// The console calls that every target shares: the text wrappers over the
// target's byte writer, the key and line readers for a file or pipe, and
// the line editor over the target's single keys.
#include "dos.h"
#include "target.h"

namespace {
const char kEnter = 13;
const char kBackspace = 8;
const char kDelete = 127;   // what many keyboards send for Backspace

bool g_afterCr = false;     // the last piped byte was a CR

// A line answer read from a file or pipe: taken whole and then written with
// its end, so a transcript shows the answer as it stood on the screen.
void ReadPipedLine(Str& line, uint8_t maxLen) {
    bool any = false;
    for (;;) {
        int16_t c = ConPipedKey();
        // A read that fails ends the program as the end of the input does:
        // the part read so far is no answer.
        if (c == kInputFault) ConInputEnded("a line");
        if (c < 0) {
            if (!any) ConInputEnded("a line");
            break;
        }
        any = true;
        if (c == kEnter) break;
        if (c == kBackspace || c == kDelete) {
            line.dropLast();
            continue;
        }
        // DOS line input drops a zero byte; kept, it would end the text early.
        if (c == 0) continue;
        if (line.length() < maxLen) line.add((char)c);
    }
    ConLine(line);
}

// A line typed at the keyboard, echoed as it is typed. A character may take
// several bytes (a UTF-8 terminal); Backspace takes back a whole one.
void ReadTypedLine(Str& line, uint8_t maxLen) {
    uint8_t starts[(Str::Capacity + 8) / 8] = {};  // bit i: a character begins at byte i
    for (;;) {
        LineKey key;
        ConTypedLineKey(key);
        switch (key.kind) {
        case LineKey::Ended:
            ConInputEnded("a line");
        case LineKey::Enter:
            ConEndLine();
            return;
        case LineKey::Erase:
            if (!line.empty()) {
                uint8_t at = (uint8_t)(line.length() - 1);
                while (at > 0 && !(starts[at / 8] & (1 << (at % 8)))) --at;
                line.cut(at);
                ConPutBytes("\b \b", 3);
            }
            break;
        case LineKey::Character:
            if (key.n == 0 || key.n > 4 || key.bytes[0] == 0) break;
            if (line.length() + key.n <= maxLen) {
                uint8_t at = line.length();
                starts[at / 8] = (uint8_t)(starts[at / 8] | (1 << (at % 8)));
                line.add(key.bytes, key.n);
                ConPutBytes(key.bytes, key.n);
            }
            break;
        case LineKey::Ignored:
            break;
        }
    }
}
}  // namespace

void ConWrite(const char* s) { ConPutBytes(s, StrLen(s)); }
void ConWrite(const Str& s) { ConPutBytes(s.c_str(), s.length()); }
void ConWriteChar(char c) { ConPutBytes(&c, 1); }
// An empty line's end is a line of no pieces.
void ConEndLine() { ConPiecesEnd(); }

char* NumberText(const ConNumber& n, char* end) {
    bool negative = n.isSigned && n.value < 0;
    uint32_t v = negative ? (uint32_t)0 - (uint32_t)n.value : (uint32_t)n.value;
    char* first = end;
    do {
        *--first = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    if (negative) *--first = '-';
    return first;
}

uint16_t NameLength(const char* s, uint16_t most) {
    uint16_t n = 0;
    while (n < most && s[n]) ++n;
    return n;
}

int16_t ConPipedKey() {
    for (;;) {
        int16_t c = ConInputByte();
        if (c < 0) return c;
        bool afterCr = g_afterCr;
        g_afterCr = c == '\r';
        if (c == '\n') {
            if (afterCr) continue;  // the second half of a CR LF pair
            return kEnter;
        }
        return c;
    }
}

void ConResetInput() { g_afterCr = false; }

void InputEndedText(const char* what, Str& line) {
    line.set("Input ended while the program was waiting for ").add(what).add(" - program ended.");
}

char ConReadKey() {
    if (ConKeysTyped()) return ConTypedKey();
    int16_t c = ConPipedKey();
    if (c < 0) ConInputEnded("a key");
    return (char)c;
}

void ConReadLine(Str& line, uint8_t maxLen) {
    line.clear();
    if (ConKeysTyped()) ReadTypedLine(line, maxLen);
    else ReadPipedLine(line, maxLen);
}
