// Fixed-capacity string used by all program code.
//
// At most 255 characters. Appending never overflows: whatever does not fit
// is cut off. The text is always kept zero-terminated so it can be handed to
// services that want a C string. The type is a plain aggregate (no
// constructors), so globals of it need no start-up code.
#ifndef VARNEL_PLATFORM_STR_H
#define VARNEL_PLATFORM_STR_H

#include <stdint.h>

uint16_t StrLen(const char* s);

// The length of a C string: worked out by the compiler for a literal (and
// for any text it can see whole), measured at run time otherwise. Inline
// and always so, for the compiler to see the literal a caller passes.
inline __attribute__((always_inline)) uint16_t TextLength(const char* s) {
    return __builtin_constant_p(__builtin_strlen(s)) ? (uint16_t)__builtin_strlen(s) : StrLen(s);
}

struct Str {
    enum { Capacity = 255 };

    uint8_t len;
    char text[Capacity + 1];

    // Contents
    uint8_t length() const { return len; }
    bool empty() const { return len == 0; }
    const char* c_str() const { return text; }
    char at(uint8_t i) const { return i < len ? text[i] : '\0'; }
    char first() const { return len ? text[0] : '\0'; }   // '\0' when empty
    __attribute__((always_inline)) char last() const { return len ? text[len - 1] : '\0'; }

    // Building; every call returns *this so calls chain.
    Str& clear();
    __attribute__((always_inline)) Str& set(const char* s) { return clear().add(s); }
    Str& set(const Str& s);
    __attribute__((always_inline)) Str& add(const char* s) { return addBytes(s, TextLength(s)); }
    Str& add(const char* s, uint16_t n);   // at most n characters of s
    Str& add(const Str& s);
    __attribute__((always_inline)) Str& add(char c) {
        if (len < Capacity) text[len++] = c;
        text[len] = '\0';
        return *this;
    }
    Str& addBytes(const char* p, uint16_t n);  // exactly n bytes, zeros too
    Str& addFill(char c, uint16_t n);          // n copies of c
    Str& addNum(int32_t v);        // decimal, '-' for negatives, no blanks
    Str& addUnsigned(uint32_t v);  // decimal, no blanks
    // Decimal, right-aligned in width columns with blanks on the left; a
    // number of more digits is added whole (never cut).
    Str& addUnsigned(uint32_t v, int16_t width);
    // Exactly width characters: the lowest width decimal digits of v with
    // leading zeros (digits above the width are dropped).
    Str& addZeroPadded(uint32_t v, uint8_t width);
    Str& cut(uint16_t n);          // keep at most the first n characters
    Str& dropLast();               // remove the last character, if any
    Str& upper();                  // ASCII a-z to A-Z, nothing else
    Str& padRight(int16_t width);  // blanks on the right up to width; never cuts
    Str& padLeft(int16_t width);   // blanks on the left up to width; never cuts
    Str& substr(const Str& s, uint8_t from, uint8_t count);  // part of s

    // Comparison: exact and case-sensitive.
    // Against a literal, texts of other lengths differ at once.
    __attribute__((always_inline)) bool equals(const char* s) const {
        uint16_t n = TextLength(s);
        return n == len && sameBytes(s, n);
    }
    bool equals(const Str& s) const;
    // Byte-wise on unsigned codes; a text that begins a longer one sorts
    // first. Negative, zero or positive.
    int compare(const Str& s) const;
    // Position of the first c at or after from, or -1.
    int16_t find(char c, uint8_t from = 0) const;

    // The whole text as a signed decimal number: leading blanks allowed, an
    // optional sign, at least one digit, nothing after the digits, and the
    // value within 32 bits. False (and v untouched) otherwise.
    bool toInt(int32_t& v) const;

    // Whether the first n characters are the n bytes at s.
    bool sameBytes(const char* s, uint16_t n) const;
};

// C-string helpers for program code that may not use the C library
// (StrLen above).
bool StrEq(const char* a, const char* b);

// Writers into a buffer that the caller has made large enough, for texts
// built in place (the list file's lines), whole runs of bytes at a time.
// Each returns the position after what it wrote.
// n bytes from p.
inline char* PutBytes(char* at, const char* p, uint16_t n) {
    __builtin_memcpy(at, p, n);
    return at + n;
}
// n copies of c.
inline char* PutFill(char* at, char c, uint16_t n) {
    __builtin_memset(at, c, n);
    return at + n;
}
// The lowest width decimal digits of v with leading zeros: exactly width
// characters.
inline char* PutZeroPadded(char* at, uint32_t v, uint8_t width) {
    for (char* p = at + width; p != at; v /= 10) *--p = (char)('0' + v % 10);
    return at + width;
}

#endif
