// The command tail and its words, as DOS hands it to a program: words are
// split at every character of code 32 or below, and there is no quoting.
// The tail is split once, when it is kept: each word's place in it is in
// a small table, so that a request for a word copies just that word.
#include "dos.h"
#include "target.h"

namespace {
// All three are written by TailSet before anything reads them: the tail
// as far as its length, a word's place for each of the g_words words.
UNCLEARED char g_tail[kTailCapacity];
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
    for (uint16_t i = 0; i < n; ++i) g_tail[i] = text[i];
    g_words = 0;
    uint8_t i = 0;
    for (;;) {
        while (i < n && Separates(g_tail[i])) ++i;
        if (i == n || g_words == kMostWords) return;
        uint8_t start = i;
        while (i < n && !Separates(g_tail[i])) ++i;
        g_wordAt[g_words] = start;
        g_wordLength[g_words] = (uint8_t)(i - start);
        ++g_words;
    }
}

void DosArg(uint8_t n, Str& word) {
    word.clear();
    if (n < 1 || n > g_words) return;
    word.addBytes(g_tail + g_wordAt[n - 1], g_wordLength[n - 1]);
}
