// The names DOS refuses, as one rule for every target: the Linux layer
// applies it to the host names it shows and to every name it is asked to
// create, and the DOS layer to the names it hands DOS to create, because
// DOS does not always refuse them itself (DOSBox on a mounted host folder
// takes them all). Beside it, the path rules both targets share: the
// join of a directory and a name, the directory of a path, and the
// paths DOS takes for no entry.
#include "target.h"

namespace {
// The refused characters above the blank, a bit for each of 20h to 7Fh
// (bit (c - 20h) % 8 of byte (c - 20h) / 8): '"' '*' '+' ',' '.' '/' ':' ';' '<'
// '=' '>' '?' '[' '\\' ']' '|'. A name is checked a character at a time,
// for every path a copy is made under.
const uint8_t kRefusedAbove20[12] = {
    0x04, 0xDC,   // 20h-2Fh: '"' ; '*' '+' ',' '.' '/'
    0x00, 0xFC,   // 30h-3Fh: ':' ';' '<' '=' '>' '?'
    0x00, 0x00,   // 40h-4Fh
    0x00, 0x38,   // 50h-5Fh: '[' '\\' ']'
    0x00, 0x00,   // 60h-6Fh
    0x00, 0x10,   // 70h-7Fh: '|'
};

// Also the source of the table of the name walks below.
constexpr bool CharRefused(uint8_t c) {
    if (c <= 0x20) return true;
    if (c >= 0x80) return false;
    uint8_t k = (uint8_t)(c - 0x20);
    return (kRefusedAbove20[k / 8] >> (k % 8)) & 1;
}
}  // namespace

bool NameCharRefused(uint8_t c) { return CharRefused(c); }

namespace {
// What a byte is to the walks over a last name: a separator ends it, a
// dot counts, and a byte DOS refuses in a name refuses it (a separator
// too); every other byte is 0.
const uint8_t kDot = 1, kSeparator = 2, kRefusedInName = 4;
struct NameWalk {
    uint8_t kind[256];
};
constexpr NameWalk MakeNameWalk() {
    NameWalk w = {};
    for (unsigned c = 0; c < 256; ++c)
        if (c != '.' && CharRefused((uint8_t)c)) w.kind[c] = kRefusedInName;
    w.kind[(uint8_t)'.'] = kDot;
    w.kind[(uint8_t)'\\'] = kSeparator | kRefusedInName;
    w.kind[(uint8_t)'/'] = kSeparator | kRefusedInName;
    w.kind[(uint8_t)':'] = kSeparator | kRefusedInName;
    return w;
}
constexpr NameWalk kNameWalk = MakeNameWalk();
}  // namespace

bool PatternHasSecondDot(const char* pattern, uint16_t n) {
    // The last name of the path, counted from its end: its dots, and the
    // characters that are not dots from its length. One look in a table
    // a character.
    uint16_t dots = 0;
    const char* end = pattern + n;
    const char* p = end;
    for (; p != pattern; --p) {
        uint8_t kind = kNameWalk.kind[(uint8_t)p[-1]] & (kDot | kSeparator);
        if (!kind) continue;
        if (kind == kSeparator) break;
        ++dots;
    }
    return dots > 1 && (uint16_t)(end - p) > dots;  // ".." is the directory above
}

Str& PathIn(Str& path, const Str& dir) {
    // One copy of the directory, its backslash and the zero.
    uint16_t n = dir.len;
    char last = dir.last();
    if (&path != &dir) PutBytes(path.text, dir.text, n);
    if (last != '\\' && last != '/' && n < Str::Capacity) path.text[n++] = '\\';
    path.text[n] = '\0';
    path.len = (uint8_t)n;
    return path;
}

Str& DirectoryOf(Str& dir, const Str& path) {
    const char* p = path.text + path.length();
    while (p != path.text && !(kNameWalk.kind[(uint8_t)p[-1]] & kSeparator)) --p;
    uint16_t n = (uint16_t)(p - path.text);
    return &dir == &path ? dir.cut(n) : dir.clear().addBytes(path.text, n);
}

bool HasWildcards(const Str& text) {
    for (uint8_t i = 0; i < text.length(); ++i)
        if (text.text[i] == '*' || text.text[i] == '?') return true;
    return false;
}

bool PathEndsInSeparator(const char* path, uint16_t n) {
    uint16_t from = n >= 2 && path[1] == ':' ? 2 : 0;
    if (n == from || (path[n - 1] != '\\' && path[n - 1] != '/')) return false;
    for (uint16_t i = from; i < n; ++i)
        if (path[i] != '\\' && path[i] != '/') return true;
    return false;  // a root
}

bool NameRefused(const char* name, uint16_t n) {
    if (n == 0 || name[0] == '.') return true;   // no base name
    bool dot = false;
    for (uint16_t i = 0; i < n; ++i) {
        uint8_t kind = kNameWalk.kind[(uint8_t)name[i]];
        if (!kind) continue;
        if (kind & kRefusedInName) return true;
        if (dot) return true;   // a second dot
        dot = true;             // the one dot between base and extension
    }
    return false;
}

const char kCopyTempName[13] = "VARNCOPY.$$$";
const char kNextCopyTempName[13] = "VARNCOP2.$$$";

// Asked of every name a listing shows: most are told by their first letter.
bool IsHelperName(const char* name) {
    return name[0] == kCopyTempName[0] && (StrEq(name, kCopyTempName) || StrEq(name, kNextCopyTempName));
}
