// FINDFILES: lists every file of one type in a directory, and on request
// in the whole tree below it, into the fixed-column list file that the
// worksheet imports.
//
// List file: three header lines, then for each directory visited (pre-order)
// its directory line and one 112-character file line per qualifying file.
// Both kinds of line begin with the directory, without its final
// backslash, in a column of 68 characters that a longer directory pushes
// to the right.
//
// Stack: the same code runs as a 16-bit DOS program, so each level of the
// walk holds only its own find state. The directory text is one buffer
// that grows and shrinks with the walk, and lines are built in buffers
// shared by the whole run (only one line is ever being built).
#include "common.h"
#include "varnhlp.h"

namespace {

// The longest directory text the walk builds (drive, path and the final
// backslash). A directory whose text would be longer is beyond its reach.
const uint8_t kDirTextLimit = 79;

TextFile g_list;         // the list file, open during the walk
char g_block[2048];      // its lines not yet written
uint16_t g_blockUsed;
bool g_withSubdirs;      // argument 6 is exactly "1"
Str g_dirText;           // the directory being visited
Str g_line;              // the line being built
Str g_field;             // one field of it
Str g_searchPath;        // directory text and type pattern
FindState g_fileSearch;  // the file search of SearchDirectory (never nested)

const uint8_t kPatternLimit = 79;
const uint8_t kSearchPathLimit = 79;   // directory text and type pattern
const uint16_t kBlock = sizeof g_block;

// The list file goes out a block at a time, not a line at a time; a block
// that does not fit on the disk is the same fatal error as a line.
void FlushList() {
    if (g_blockUsed) TextWriteBytes(g_list, g_block, g_blockUsed);
    g_blockUsed = 0;
}

void ListLine(const Str& line) {
    if (g_blockUsed + line.length() + 2 > kBlock) FlushList();
    for (uint8_t i = 0; i < line.length(); ++i) g_block[g_blockUsed++] = line.text[i];
    g_block[g_blockUsed++] = '\r';
    g_block[g_blockUsed++] = '\n';
}
const int16_t kDirColumn = 68;

// out becomes exactly width characters: the lowest width decimal digits of
// value with leading zeros (digits above the width are dropped).
void ZeroPad(Str& out, uint32_t value, int16_t width) {
    out.clear();
    if (width > Str::Capacity) width = Str::Capacity;
    for (int16_t i = 0; i < width; ++i) out.add('0');
    for (int16_t i = width - 1; i >= 0; --i) {
        out.text[i] = (char)('0' + value % 10);
        value /= 10;
    }
}

void AddZeroPadded(Str& line, uint32_t value, int16_t width) {
    ZeroPad(g_field, value, width);
    line.add(g_field);
}

// The directory column: the directory text without its final backslash,
// filled to 68 characters.
void StartLine(const Str& dirText) {
    g_line.set(dirText).dropLast().padRight(kDirColumn);
}

void WriteFileLine(const Str& dirText, const FindState& e) {
    StartLine(dirText);
    g_field.set(e.name).padRight(14);
    g_line.add(g_field);
    g_line.add(' ');
    AddZeroPadded(g_line, (e.date >> 5) & 15, 2);   // month
    g_line.add('/');
    AddZeroPadded(g_line, e.date & 31, 2);          // day
    g_line.add('/');
    AddZeroPadded(g_line, (1980u + (e.date >> 9)) % 100, 2);
    g_line.add("   ");
    AddZeroPadded(g_line, e.time >> 11, 2);         // hour
    g_line.add(':');
    AddZeroPadded(g_line, (e.time >> 5) & 63, 2);   // minute
    g_line.add(' ');
    g_field.clear().addUnsigned(e.size).padLeft(12);
    g_line.add(g_field);
    ListLine(g_line);
}

// A listed entry: not "." or "..", and not a plain directory. The test is
// equality with 16, so a directory with any other bit set is listed.
bool Qualifies(const FindState& e) { return e.name[0] != '.' && e.attr != ATTR_DIRECTORY; }

// The calls below share the open list file of the run. dirText is the
// directory's path ending in one backslash, at most kDirTextLimit
// characters; typePattern is "*." and the file type. foundCount collects
// the qualifying files of the whole run.

// The file lines of one directory and its progress line on the screen.
void SearchDirectory(const Str& dirText, const Str& typePattern, uint32_t& foundCount) {
    // "Searching ", the directory text in 30 columns, two blanks; the
    // line stays open while the directory is searched.
    g_line.set(dirText).padRight(30);
    g_field.set("Searching ").add(g_line).add("  ");
    ConWrite(g_field);

    // Cut to 79 characters, as the search forms it, on every target: near
    // that length the cut pattern selects other files or none (a text of
    // 75 with "*.WK3" searches "*.WK"), but one tree gives one list file,
    // where each DOS would otherwise answer a longer path its own way.
    g_searchPath.set(dirText).add(typePattern).cut(kSearchPathLimit);
    uint32_t count = 0;
    for (uint16_t err = DosFindFirst(g_searchPath, kMaskAllButVolumes, g_fileSearch); SearchGoesOn(err);
         err = DosFindNext(g_fileSearch)) {
        if (!Qualifies(g_fileSearch)) continue;
        WriteFileLine(dirText, g_fileSearch);
        ++count;
    }

    g_line.clear().addUnsigned(count).padLeft(3).add(" qualifying files found");
    ConLine(g_line);
    foundCount += count;
}

void SearchSubdirectories(Str& dirText, const Str& typePattern, uint32_t& foundCount);

// A directory's line, its files and, when subdirectories are wanted, the
// whole tree below it. The walk appends each subdirectory's name to
// dirText while it is being walked and restores it afterwards, so one
// buffer serves every level.
void SearchTree(Str& dirText, const Str& typePattern, uint32_t& foundCount) {
    StartLine(dirText);
    g_line.add('0');
    ListLine(g_line);
    SearchDirectory(dirText, typePattern, foundCount);
    if (g_withSubdirs) SearchSubdirectories(dirText, typePattern, foundCount);
}

// SearchTree for every subdirectory (name without extension) of dirText.
void SearchSubdirectories(Str& dirText, const Str& typePattern, uint32_t& foundCount) {
    uint8_t given = dirText.length();
    if (dirText.last() != '\\') dirText.add('\\');
    uint8_t base = dirText.length();
    dirText.add("*.");
    FindState st;
    uint16_t err = DosFindFirst(dirText, kMaskAllButVolumes, st);
    dirText.cut(base);
    for (; SearchGoesOn(err); err = DosFindNext(st)) {
        if (st.name[0] == '.' || !(st.attr & ATTR_DIRECTORY)) continue;
        // A subdirectory whose text would not fit is not visited: a cut
        // text would name another directory (and could lead the walk back
        // into the same one for ever).
        if (base + StrLen(st.name) + 1 > kDirTextLimit) continue;
        dirText.add(st.name).add('\\');
        SearchTree(dirText, typePattern, foundCount);
        dirText.cut(base);
    }
    dirText.cut(given);
}

}  // namespace

void FindFiles() {
    Str start;
    DosArg(4, start);
    // A start directory whose text would not fit the walk's limit is
    // refused like one that does not exist (DOS itself refuses such paths).
    if (start.length() + 1 > kDirTextLimit || DosChDir(start) != DOS_OK) {
        Str line;
        line.set("directory  ").add(start).add(" not found");
        ConLine(line);
        return;
    }
    Str arg;
    DosArg(6, arg);
    g_withSubdirs = arg.equals("1");
    // The count is 32 bits so that the total is right for any tree.
    uint32_t foundCount = 0;

    // A relative name lies in the start directory, which is now current.
    // The name is used whole: a cut one would leave the list file where
    // the worksheet does not look while the completion file says success.
    DosArg(3, arg);
    arg.add(".LST");
    TextCreate(g_list, arg);
    g_blockUsed = 0;
    arg.set("This file may be deleted - it is a temporary file");
    ListLine(arg);
    arg.set("created by the Varnel program.  Normally, it is");
    ListLine(arg);
    arg.set("deleted when the macro completes execution.");
    ListLine(arg);

    g_dirText.set(start).add('\\');
    Str type, pattern;
    DosArg(5, type);
    pattern.set("*.").add(type).cut(kPatternLimit);
    SearchTree(g_dirText, pattern, foundCount);
    FlushList();
    TextClose(g_list);

    WriteCompletionFile();
    ConEndLine();
    g_line.set("File search complete.  ")
        .addUnsigned(foundCount)
        .add(" qualifying files found with a ")
        .add(type)
        .add(" filetype");
    ConLine(g_line);
}
