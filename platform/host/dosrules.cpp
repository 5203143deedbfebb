// DOS name, wildcard, attribute and date rules, as the Linux layer applies
// them.
#include "layer.h"
#include "target.h"

#include <cstring>
#include <time.h>

namespace dosrules {

// The characters DOS refuses in a name (the dot only separates base and
// extension): the rule every target shares.
static bool Forbidden(unsigned char c) { return NameCharRefused(c); }

static char Up(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

// Each byte's class for CheckName, from Forbidden and Up: 0 refused, 1 the
// dot, otherwise the byte as DOS stores it (upper case). Built once; a
// search checks every name of every directory it reads.
struct NameTable {
    unsigned char cls[256];
    NameTable() {
        for (int c = 0; c < 256; ++c)
            cls[c] = c == '.' ? 1 : Forbidden((unsigned char)c) ? 0 : (unsigned char)Up((char)c);
    }
};

bool CheckName(const char* name, char* upper, uint8_t* baseLength) {
    static const NameTable table;
    char own[13];
    if (!upper) upper = own;
    // The base: up to the end, a refused byte or the dot (all three of
    // class 0 or 1; the end is a refused byte as well).
    size_t n = 0;
    unsigned char u;
    for (;; ++n) {
        u = table.cls[(unsigned char)name[n]];
        if (u <= 1) break;
        if (n == 8) return false;
        upper[n] = (char)u;
    }
    if (n == 0) return false;   // no base (a name may not begin with the dot)
    if (baseLength) *baseLength = (uint8_t)n;
    if (u == 0) {
        if (name[n] != '\0') return false;
        upper[n] = '\0';
        return true;
    }
    // The extension: one to three characters after the one dot.
    upper[n] = '.';
    size_t dot = n;
    for (++n;; ++n) {
        u = table.cls[(unsigned char)name[n]];
        if (u <= 1) break;
        if (n - dot > 3) return false;
        upper[n] = (char)u;
    }
    if (u == 1 || name[n] != '\0' || n == dot + 1) return false;
    upper[n] = '\0';
    return true;
}

bool IsValidName(const std::string& name) {
    return name.find('\0') == std::string::npos && CheckName(name.c_str(), nullptr, nullptr);
}

std::string NormaliseName(const std::string& name) {
    if (name.size() > 0xFFFF || NameRefused(name.data(), (uint16_t)name.size())) return std::string();
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (base.size() > 8) base.resize(8);
    if (ext.size() > 3) ext.resize(3);
    std::string out;
    for (char c : base) out += Up(c);
    if (!ext.empty()) {
        out += '.';
        for (char c : ext) out += Up(c);
    }
    return out;
}

// One part of a name or pattern into width places.
static void Fill(char* out, const char* part, size_t n, size_t width) {
    size_t i = 0;
    for (; i < width && i < n; ++i) {
        if (part[i] == '*') break;
        out[i] = Up(part[i]);
    }
    char rest = i < width && i < n && part[i] == '*' ? '?' : ' ';
    for (; i < width; ++i) out[i] = rest;
}

void ExpandInto(const std::string& name, char (&out)[11]) {
    if (name == "." || name == "..") {
        Fill(out, name.data(), name.size(), 8);
        Fill(out + 8, "", 0, 3);
        return;
    }
    size_t dot = name.find('.');
    size_t baseLength = dot == std::string::npos ? name.size() : dot;
    Fill(out, name.data(), baseLength, 8);
    if (dot == std::string::npos) Fill(out + 8, "", 0, 3);
    else Fill(out + 8, name.data() + dot + 1, name.size() - dot - 1, 3);
}

std::string Expand(const std::string& name) {
    char out[11];
    ExpandInto(name, out);
    return std::string(out, sizeof out);
}

void MakePattern(const std::string& text, Pattern& out) {
    ExpandInto(text, out.form);
    out.anyBase = out.anyExtension = true;
    for (size_t i = 0; i < 8; ++i) out.anyBase = out.anyBase && out.form[i] == '?';
    for (size_t i = 8; i < 11; ++i) out.anyExtension = out.anyExtension && out.form[i] == '?';
}

// Whether the n characters of one part of a name, blanks after them up to
// width places, match that part of a pattern.
static bool PartMatches(const char* pattern, const char* part, size_t n, size_t width) {
    size_t i = 0;
    for (; i < n; ++i)
        if (pattern[i] != '?' && pattern[i] != part[i]) return false;
    for (; i < width; ++i)
        if (pattern[i] != '?' && pattern[i] != ' ') return false;
    return true;
}

// The one rule: a name's base and extension against the pattern's parts.
static bool PartsMatch(const Pattern& p, const char* base, size_t baseLength, const char* ext, size_t extLength) {
    return (p.anyBase || PartMatches(p.form, base, baseLength, 8)) &&
           (p.anyExtension || PartMatches(p.form + 8, ext, extLength, 3));
}

bool Matches(const Pattern& pattern, const char* name, uint8_t baseLength) {
    const char* ext = name + baseLength + (name[baseLength] == '.');
    return PartsMatch(pattern, name, baseLength, ext, strlen(ext));
}

bool Matches(const std::string& pattern, const std::string& name) {
    Pattern p;
    MakePattern(pattern, p);
    char form[11];
    ExpandInto(name, form);
    return PartsMatch(p, form, 8, form + 8, 3);
}

bool MaskAdmits(uint8_t mask, uint8_t attr) {
    const uint8_t significant = 2 | 4 | 8 | 16;
    return (attr & significant & (uint8_t)~mask) == 0;
}

uint32_t PackTime(int64_t seconds) {
    const uint32_t first = (1u << 21) | (1u << 16);  // 1 January 1980, 00:00:00
    const uint32_t last = (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    time_t t = (time_t)seconds;
    struct tm tm;
    // Beyond what the calendar can hold the sign tells which end applies.
    if (!localtime_r(&t, &tm)) return seconds < 0 ? first : last;
    int year = tm.tm_year + 1900;
    if (year < 1980) return first;
    if (year > 2107) return last;
    uint32_t date = ((uint32_t)(year - 1980) << 9) | ((uint32_t)(tm.tm_mon + 1) << 5) | (uint32_t)tm.tm_mday;
    uint32_t tod = ((uint32_t)tm.tm_hour << 11) | ((uint32_t)tm.tm_min << 5) | (uint32_t)(tm.tm_sec / 2);
    return (date << 16) | tod;
}

int64_t UnpackTime(uint32_t dateTime) {
    uint32_t date = dateTime >> 16, tod = dateTime & 0xFFFF;
    struct tm tm = {};
    tm.tm_year = (int)(date >> 9) + 80;
    tm.tm_mon = (int)((date >> 5) & 15) - 1;
    tm.tm_mday = (int)(date & 31);
    tm.tm_hour = (int)(tod >> 11);
    tm.tm_min = (int)((tod >> 5) & 63);
    tm.tm_sec = (int)(tod & 31) * 2;
    tm.tm_isdst = -1;
    return (int64_t)mktime(&tm);
}

}  // namespace dosrules

namespace hostfs {

namespace {

// The last time packed in the run (files written together share their
// times) and the local day it fell on: a time within that day, which has
// one offset from UTC throughout (no change to or from summer time in
// it), is that day's date and the time of day counted from its start,
// without asking the time zone again.
struct PackedTime {
    bool known = false;
    time_t seconds = 0;
    uint32_t packed = 0;
    bool dayKnown = false;
    time_t dayStart = 0;   // local midnight, in host seconds
    uint32_t dayDate = 0;  // its packed DOS date
};
PackedTime g_lastPacked;

const time_t kDay = 24 * 60 * 60;

// The day of seconds (packed as l.packed), when it lies within the DOS
// calendar and keeps one offset from its first second to its last.
void LearnDay(PackedTime& l, time_t seconds) {
    l.dayKnown = false;
    struct tm first, last;
    if (!localtime_r(&seconds, &first) || first.tm_year + 1900 < 1980 || first.tm_year + 1900 > 2107 ||
        first.tm_sec >= 60)
        return;
    time_t start = seconds - (first.tm_hour * 3600 + first.tm_min * 60 + first.tm_sec);
    time_t end = start + kDay - 1;
    if (localtime_r(&end, &last) && last.tm_gmtoff == first.tm_gmtoff && last.tm_mday == first.tm_mday &&
        last.tm_hour == 23 && last.tm_min == 59 && last.tm_sec == 59) {
        l.dayKnown = true;
        l.dayStart = start;
        l.dayDate = l.packed >> 16;
    }
}

}  // namespace

uint32_t PackTimeOfRun(time_t seconds) {
    PackedTime& l = g_lastPacked;
    if (l.known && seconds == l.seconds) return l.packed;
    if (l.dayKnown && seconds >= l.dayStart && seconds - l.dayStart < kDay) {
        uint32_t s = (uint32_t)(seconds - l.dayStart);
        l.packed = (l.dayDate << 16) | ((s / 3600) << 11) | ((s / 60 % 60) << 5) | (s % 60 / 2);
    } else {
        l.packed = dosrules::PackTime(seconds);
        LearnDay(l, seconds);
    }
    l.seconds = seconds;
    l.known = true;
    return l.packed;
}

void ForgetPackedTimes() { g_lastPacked = PackedTime(); }

}  // namespace hostfs
