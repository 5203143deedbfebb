#include "str.h"

// Every text piece of a screen line is measured here. No string
// instruction with an open count: an emulator may charge such a scan
// its whole count, not the bytes it looked at.
uint16_t StrLen(const char* s) {
    // Four characters a pass: the loop's own steps are paid once for them.
    const char* p = s;
    for (;; p += 4) {
        if (!p[0]) break;
        if (!p[1]) return (uint16_t)(p + 1 - s);
        if (!p[2]) return (uint16_t)(p + 2 - s);
        if (!p[3]) return (uint16_t)(p + 3 - s);
    }
    return (uint16_t)(p - s);
}

// Stops at the first difference or at the end of a; the two characters there decide. "AB" against
// "ABC" compares the zero with 'C' and gives false.
bool StrEq(const char* a, const char* b) {
    while (*a && *a == *b) { ++a; ++b; }
    return *a == *b;
}

namespace {

// Whole runs of bytes at a time: the compiler's memory functions (a
// string instruction on the DOS build) instead of a checked store per
// character.
inline void Copy(char* to, const char* from, uint16_t n) { PutBytes(to, from, n); }
inline void Fill(char* to, char c, uint16_t n) { PutFill(to, c, n); }

// The decimal digits of v, written backwards so that they end at end;
// where they begin.
inline char* Digits(char* end, uint32_t v) {
    // The test comes last so that 0 still gives one digit.
    do {
        *--end = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    return end;
}

// 4294967295 has ten digits. Digits checks no bound, so a buffer passed to it must hold this many.
const uint8_t kMostDigits = 10;   // of a 32-bit number

// Of n more characters, how many fit after the text.
inline uint16_t Fitting(const Str& s, uint16_t n) {
    uint16_t room = (uint16_t)(Str::Capacity - s.len);
    return n > room ? room : n;
}

// The text grown by the n characters just written after it.
inline Str& Grown(Str& s, uint16_t n) {
    s.len = (uint8_t)(s.len + n);
    s.text[s.len] = '\0';
    return s;
}

}  // namespace

Str& Str::clear() {
    len = 0;
    text[0] = '\0';
    return *this;
}

Str& Str::set(const Str& s) {
    // Copying a text onto itself would hand memcpy overlapping ranges, which it does not allow.
    if (&s != this) {
        len = s.len;
        Copy(text, s.text, len);
        text[len] = '\0';
    }
    return *this;
}

Str& Str::add(const char* s, uint16_t n) {
    uint16_t i = 0;
    n = Fitting(*this, n);
    while (i < n && s[i]) ++i;
    return addBytes(s, i);
}

// The source never overlaps the part written: added to itself, the text
// is copied from its start to its end.
Str& Str::add(const Str& s) { return addBytes(s.text, s.len); }

Str& Str::addBytes(const char* p, uint16_t n) {
    n = Fitting(*this, n);
    Copy(text + len, p, n);
    return Grown(*this, n);
}

Str& Str::addFill(char c, uint16_t n) {
    n = Fitting(*this, n);
    Fill(text + len, c, n);
    return Grown(*this, n);
}

Str& Str::addUnsigned(uint32_t v) {
    char digits[kMostDigits];
    char* first = Digits(digits + kMostDigits, v);
    return addBytes(first, (uint16_t)(digits + kMostDigits - first));
}

Str& Str::addUnsigned(uint32_t v, int16_t width) {
    char digits[kMostDigits];
    char* first = Digits(digits + kMostDigits, v);
    int16_t n = (int16_t)(digits + kMostDigits - first);
    // For 42 in width 5, n is 2 and three blanks go first; a zero or negative width adds none.
    if (width > n) addFill(' ', (uint16_t)(width - n));
    return addBytes(first, (uint16_t)n);
}

Str& Str::addZeroPadded(uint32_t v, uint8_t width) {
    uint16_t room = (uint16_t)(Capacity - len);
    // With 2 characters of room, 1234 in width 4 drops two digits and writes "12"; without the
    // division PutZeroPadded would write the lowest digits, "34".
    uint16_t n = width;
    if (n > room) {
        // Cut at the capacity like any append: the leading digits stay.
        for (uint16_t drop = (uint16_t)(n - room); drop; --drop) v /= 10;
        n = room;
    }
    PutZeroPadded(text + len, v, (uint8_t)n);
    len = (uint8_t)(len + n);
    text[len] = '\0';
    return *this;
}

Str& Str::addNum(int32_t v) {
    if (v < 0) {
        add('-');
        // Subtracting in unsigned arithmetic gives the right size even for -2147483648, which has
        // no positive int32_t.
        return addUnsigned((uint32_t)0 - (uint32_t)v);
    }
    return addUnsigned((uint32_t)v);
}

Str& Str::cut(uint16_t n) {
    if (n < len) {
        len = (uint8_t)n;
        text[len] = '\0';
    }
    return *this;
}

Str& Str::dropLast() { return len ? cut(len - 1) : *this; }

Str& Str::upper() {
    for (uint8_t i = 0; i < len; ++i)
        if (text[i] >= 'a' && text[i] <= 'z') text[i] = (char)(text[i] - 'a' + 'A');
    return *this;
}

Str& Str::padRight(int16_t width) {
    if ((int16_t)len < width) addFill(' ', (uint16_t)(width - len));
    return *this;
}

Str& Str::padLeft(int16_t width) {
    if ((int16_t)len >= width) return *this;
    // Capping the target keeps shift plus len within the buffer.
    uint16_t target = width > (int16_t)Capacity ? (uint16_t)Capacity : (uint16_t)width;
    uint16_t shift = (uint16_t)(target - len);
    // The old and new places overlap when shift is less than len, so this must be a memmove, and
    // it must come before the blanks overwrite the start.
    __builtin_memmove(text + shift, text, len);
    Fill(text, ' ', shift);
    len = (uint8_t)target;
    text[len] = '\0';
    return *this;
}

Str& Str::substr(const Str& s, uint8_t from, uint8_t count) {
    // clear() below would empty the source before it is read, so a text cut from itself works from
    // a copy.
    if (&s == this) {
        Str copy;
        copy.set(s);
        return substr(copy, from, count);
    }
    clear();
    if (from < s.len) {
        // Five characters from position 3 leave 2, so a count of 10 takes only those 2.
        uint8_t n = (uint8_t)(s.len - from);
        addBytes(s.text + from, n < count ? n : count);
    }
    return *this;
}

// One string instruction on DOS, where a byte loop costs five a byte.
bool Str::sameBytes(const char* s, uint16_t n) const { return __builtin_memcmp(s, text, n) == 0; }

bool Str::equals(const Str& s) const { return s.len == len && sameBytes(s.text, len); }

int Str::compare(const Str& s) const {
    uint8_t n = len < s.len ? len : s.len;
    for (uint8_t i = 0; i < n; ++i) {
        unsigned char a = (unsigned char)text[i], b = (unsigned char)s.text[i];
        if (a != b) return a < b ? -1 : 1;
    }
    return len == s.len ? 0 : (len < s.len ? -1 : 1);
}

int16_t Str::find(char c, uint8_t from) const {
    for (uint16_t i = from; i < len; ++i)
        if (text[i] == c) return (int16_t)i;
    return -1;
}

bool Str::toInt(int32_t& v) const {
    uint8_t i = 0;
    while (i < len && text[i] == ' ') ++i;
    bool negative = false;
    if (i < len && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= len) return false;
    uint32_t value = 0;
    // The negative side reaches one further than the positive.
    uint32_t limit = negative ? 2147483648u : 2147483647u;
    for (; i < len; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        uint32_t d = (uint32_t)(c - '0');
        // Tested before multiplying, so value cannot wrap. For 2147483648 without a sign, value is
        // 214748364 at the last digit and (2147483647 - 8) / 10 is 214748363, so it is refused;
        // with a minus the limit gives 214748364 and it passes.
        if (value > (limit - d) / 10) return false;
        value = value * 10 + d;
    }
    v = negative ? (int32_t)(0u - value) : (int32_t)value;
    return true;
}
