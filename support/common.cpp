#include "common.h"

uint16_t FindError(const Str& path, uint8_t mask) {
    FindState st;
    return DosFindFirst(path, mask, st);
}

void TextCreate(TextFile& f, const Str& path) {
    uint16_t err = DosCreate(path, f.handle);
    if (err) FatalFileError(err);
}

void TextWriteBytes(TextFile& f, const char* data, uint16_t n) {
    uint16_t put = 0;
    uint16_t err = DosWrite(f.handle, data, n, put);
    if (err) FatalFileError(err);
    if (put != n) FatalFileError(DOS_DISK_FULL);
}

void TextWrite(TextFile& f, const Str& text) { TextWriteBytes(f, text.c_str(), text.length()); }

void TextWriteLine(TextFile& f, const Str& line) {
    Str end;
    if (line.length() <= Str::Capacity - 2) {
        end.set(line).add("\r\n");  // one write per line
    } else {
        TextWrite(f, line);
        end.set("\r\n");
    }
    TextWrite(f, end);
}

void TextClose(TextFile& f) {
    uint16_t err = DosClose(f.handle);
    if (err) FatalFileError(err);
}

void WaitKey() { (void)ConReadKey(); }

char AskKey() {
    char c = ConReadKey();
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    ConWriteChar(c);
    ConEndLine();
    return c;
}
