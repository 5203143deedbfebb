// Small services shared by the VARNHLP commands.
#ifndef VARNEL_SUPPORT_COMMON_H
#define VARNEL_SUPPORT_COMMON_H

#include "dos.h"

// The DOS error code of a find-first on one path (0 = an entry was found).
uint16_t FindError(const Str& path, uint8_t mask);

// A text file written line by line; every failure is a fatal file error,
// and a write that stops short (a full disk) is fatal with code 101.
struct TextFile {
    FileHandle handle;
};
void TextCreate(TextFile& f, const Str& path);
void TextWrite(TextFile& f, const Str& text);   // no line end
void TextWriteBytes(TextFile& f, const char* data, uint16_t n);  // raw bytes
void TextWriteLine(TextFile& f, const Str& line);  // the line, then CR LF
void TextClose(TextFile& f);

// Waits for any key, read without echo.
void WaitKey();
// Reads one key without echo, upper-cases it and writes it back on a line
// of its own.
char AskKey();

#endif
