#include "str.h"

uint16_t StrLen(const char* s) {
    uint16_t n = 0;
    while (s[n]) ++n;
    return n;
}

bool StrEq(const char* a, const char* b) {
    while (*a && *a == *b) { ++a; ++b; }
    return *a == *b;
}

Str& Str::clear() {
    len = 0;
    text[0] = '\0';
    return *this;
}

Str& Str::set(const char* s) { return clear().add(s); }

Str& Str::set(const Str& s) {
    if (&s != this) {
        len = s.len;
        for (uint16_t i = 0; i <= len; ++i) text[i] = s.text[i];
        text[len] = '\0';
    }
    return *this;
}

Str& Str::add(const char* s) {
    while (*s && len < Capacity) text[len++] = *s++;
    text[len] = '\0';
    return *this;
}

Str& Str::add(const char* s, uint16_t n) {
    for (uint16_t i = 0; i < n && s[i] && len < Capacity; ++i) text[len++] = s[i];
    text[len] = '\0';
    return *this;
}

Str& Str::add(const Str& s) {
    if (&s == this) {
        uint8_t n = len;
        for (uint8_t i = 0; i < n && len < Capacity; ++i) text[len++] = text[i];
    } else {
        for (uint8_t i = 0; i < s.len && len < Capacity; ++i) text[len++] = s.text[i];
    }
    text[len] = '\0';
    return *this;
}

Str& Str::add(char c) {
    if (len < Capacity) text[len++] = c;
    text[len] = '\0';
    return *this;
}

Str& Str::addUnsigned(uint32_t v) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    while (n) add(digits[--n]);
    return *this;
}

Str& Str::addNum(int32_t v) {
    if (v < 0) {
        add('-');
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
    while ((int16_t)len < width && len < Capacity) text[len++] = ' ';
    text[len] = '\0';
    return *this;
}

Str& Str::padLeft(int16_t width) {
    if ((int16_t)len >= width) return *this;
    uint16_t target = width > (int16_t)Capacity ? (uint16_t)Capacity : (uint16_t)width;
    uint16_t shift = target - len;
    for (int16_t i = (int16_t)len - 1; i >= 0; --i) text[i + shift] = text[i];
    for (uint16_t i = 0; i < shift; ++i) text[i] = ' ';
    len = (uint8_t)target;
    text[len] = '\0';
    return *this;
}

Str& Str::substr(const Str& s, uint8_t from, uint8_t count) {
    if (&s == this) {
        Str copy;
        copy.set(s);
        return substr(copy, from, count);
    }
    clear();
    for (uint16_t i = from; i < s.len && (uint16_t)(i - from) < count; ++i) add(s.text[i]);
    return *this;
}

bool Str::equals(const char* s) const {
    uint16_t i = 0;
    for (; i < len; ++i)
        if (s[i] == '\0' || s[i] != text[i]) return false;  // never past the end of s
    return s[i] == '\0';
}

bool Str::equals(const Str& s) const {
    if (s.len != len) return false;
    for (uint8_t i = 0; i < len; ++i)
        if (s.text[i] != text[i]) return false;
    return true;
}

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
    uint32_t limit = negative ? 2147483648u : 2147483647u;
    for (; i < len; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        uint32_t d = (uint32_t)(c - '0');
        if (value > (limit - d) / 10) return false;
        value = value * 10 + d;
    }
    v = negative ? (int32_t)(0u - value) : (int32_t)value;
    return true;
}
