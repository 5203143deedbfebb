// The command tail and its words, as DOS hands it to a program: words are
// split at every character of code 32 or below, and there is no quoting.
// The tail is kept as it came and split again on each request, which costs
// nothing next to the work of a run and keeps no table of words.
#include "dos.h"
#include "target.h"

namespace {
char g_tail[kTailCapacity];
uint8_t g_tailLen = 0;

bool Separates(char c) { return (unsigned char)c <= 32; }
}  // namespace

void TailSet(const char* text, uint16_t n) {
    if (n > kTailCapacity) n = kTailCapacity;
    for (uint16_t i = 0; i < n; ++i) g_tail[i] = text[i];
    g_tailLen = (uint8_t)n;
}

void DosArg(uint8_t n, Str& word) {
    word.clear();
    uint8_t i = 0;
    for (uint8_t k = 1; n >= 1; ++k) {
        while (i < g_tailLen && Separates(g_tail[i])) ++i;
        if (i == g_tailLen) return;
        uint8_t start = i;
        while (i < g_tailLen && !Separates(g_tail[i])) ++i;
        if (k == n) {
            word.add(g_tail + start, (uint16_t)(i - start));
            return;
        }
    }
}
