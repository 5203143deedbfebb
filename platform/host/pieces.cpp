// ConLine's line on Linux, put together from its pieces and written with
// its end in one write when it fits.
#include "dos.h"
#include "target.h"

namespace {
// The line that ConLine is putting together from its pieces. What does
// not fit goes out first, so a long line is written whole.
char g_pieced[Str::Capacity + 1];
uint16_t g_piecedUsed;
}  // namespace

void ConPieceBytes(const char* p, uint16_t n) {
    if (g_piecedUsed + n > Str::Capacity) {
        ConPutBytes(g_pieced, g_piecedUsed);
        g_piecedUsed = 0;
        if (n > Str::Capacity) {
            ConPutBytes(p, n);
            return;
        }
    }
    PutBytes(g_pieced + g_piecedUsed, p, n);
    g_piecedUsed = (uint16_t)(g_piecedUsed + n);
}

void ConPieceText(const char* p, uint16_t n) { ConPieceBytes(p, n); }
void ConPieceName(const char* s, uint16_t most) {
    uint16_t n = 0;
    while (n < most && s[n]) ++n;
    ConPieceBytes(s, n);
}

void ConPiecesEnd() {
    g_pieced[g_piecedUsed] = '\n';
    ConPutBytes(g_pieced, (uint16_t)(g_piecedUsed + 1));
    g_piecedUsed = 0;
}
