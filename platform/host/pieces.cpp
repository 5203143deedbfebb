// ConLine's line on Linux, put together from its pieces and written with
// its end in one write when it fits.
#include "dos.h"
#include "target.h"

namespace {
// The line that ConLine is putting together from its pieces. What does
// not fit goes out first, so a long line is written whole.
char g_pieced[Str::Capacity + 1];
uint16_t g_piecedUsed;

void PieceBytes(const char* p, uint16_t n) {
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

}  // namespace

void ConPieces(const ConSpan* spans, uint8_t count) {
    for (uint8_t i = 0; i < count; ++i) {
        const char* p = (const char*)spans[i].p;
        uint16_t n = (uint16_t)(spans[i].nKind & ~kSpanKind);
        switch (spans[i].nKind & kSpanKind) {
        case kSpanName:
            PieceBytes(p, NameLength(p, n));
            break;
        case kSpanNumber: {
            char digits[kNumberText];
            char* end = digits + sizeof digits;
            char* first = NumberText(*(const ConNumber*)p, end);
            PieceBytes(first, (uint16_t)(end - first));
            break;
        }
        default:
            PieceBytes(p, n);
        }
    }
    ConPiecesEnd();
}

void ConPiecesEnd() {
    g_pieced[g_piecedUsed] = '\n';
    ConPutBytes(g_pieced, (uint16_t)(g_piecedUsed + 1));
    g_piecedUsed = 0;
}
