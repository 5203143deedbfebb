// The command tail and its words, as DOS hands it to a program: words are
// split at every character of code 32 or below, and there is no quoting.
// The tail is split once, when it is kept: each word's place in it is in
// a small table, so that a request for a word copies just that word.
#include "dos.h"
#include "target.h"

namespace {
// All three are written by TailSet before anything reads them: the tail
// as far as its length, a word's place for each of the g_words words.
// The tail is followed by a separator of its own, so that the split
// needs no count of what is left.
UNCLEARED char g_tail[kTailCapacity + 1];
// Where each word starts in g_tail and how long it is; a tail of
// kTailCapacity bytes holds at most half as many words.
const uint8_t kMostWords = (kTailCapacity + 1) / 2;
UNCLEARED uint8_t g_wordAt[kMostWords];
UNCLEARED uint8_t g_wordLength[kMostWords];
uint8_t g_words = 0;

bool Separates(char c) { return (unsigned char)c <= 32; }
}  // namespace

void TailSet(const char* text, uint16_t n) {
    if (n > kTailCapacity) n = kTailCapacity;
    __builtin_memcpy(g_tail, text, n);
    g_tail[n] = '\0';
    const char* p = g_tail;
    const char* end = g_tail + n;
    uint8_t words = 0;
    for (;;) {
        while (p != end && Separates(*p)) ++p;
        if (p == end || words == kMostWords) break;
        const char* start = p;
        do ++p;
        while (!Separates(*p));   // the separator after the tail ends the last
        g_wordAt[words] = (uint8_t)(start - g_tail);
        g_wordLength[words] = (uint8_t)(p - start);
        ++words;
    }
    g_words = words;
}

// A word is shorter than a string's capacity: it is copied whole, without
// the string's checks of its room.
static_assert(kTailCapacity < Str::Capacity, "a word of the tail fits a string");

void DosArg(uint8_t n, Str& word) {
    uint8_t length = 0;
    const char* at = g_tail;
    if (n >= 1 && n <= g_words) {
        at += g_wordAt[n - 1];
        length = g_wordLength[n - 1];
    }
    __builtin_memcpy(word.text, at, length);
    word.text[length] = '\0';
    word.len = length;
}
