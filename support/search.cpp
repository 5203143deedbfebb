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
// that grows and shrinks with the walk; the list file's lines are written
// field by field straight into the block that goes out to the file, and
// the screen lines are built in one buffer shared by the whole run.
#include "common.h"
#include "varnhlp.h"

namespace {

// The walk's directory text (drive, path and the final backslash), its
// search path and its type pattern are at most DOS_MAX_PATH characters:
// a directory whose text would be longer is beyond the walk's reach.

// The directory column of every line of the list file: 68 characters,
// which a longer directory pushes to the right.
const int16_t kDirColumn = 68;

// The fields after the directory column of a file line, and where each
// begins after it.
const uint8_t kNameColumn = 14;
const uint8_t kLongestName = 12;   // 8.3
const uint8_t kDateAt = kNameColumn + 1;   // MM/DD/YY
const uint8_t kTimeAt = kDateAt + 8 + 3;   // HH:MM
const uint8_t kSizeAt = kTimeAt + 5 + 1;
const uint8_t kSizeColumn = 12;
const uint8_t kFileFields = kSizeAt + kSizeColumn;
const uint8_t kShortestFileLine = kDirColumn + kFileFields;

// The fields of a file line for the packed date and time 0, as PutDate
// and PutTime write them, and the line end.
const char kFieldsOfTimeZero[kFileFields + 3] = "               00/00/80   00:00             \r\n";
static_assert(sizeof kFieldsOfTimeZero == kFileFields + 3, "fields of a file line");

// The screen line of one directory: "Searching ", the directory text in
// 30 columns and two blanks; then, once it is searched, the count in 3
// columns and kFound.
const char kSearching[] = "Searching ";
const uint8_t kSearchingLength = sizeof kSearching - 1;
const uint8_t kSearchingColumns = 30;
const char kFound[] = " qualifying files found";

TextFile g_list;         // the list file, open during the walk
UNCLEARED char g_block[DOS_BLOCK]; // its lines not yet written, below g_blockUsed
uint16_t g_blockUsed;
bool g_withSubdirs;      // argument 6 is exactly "1"
// Each string is set before it is read (the walk's start, each line's
// and each search's own start), so none is cleared at the start.
UNCLEARED Str g_dirText;     // the directory being visited
UNCLEARED Str g_line;        // a screen line or header line being built
UNCLEARED Str g_searchPath;  // directory text and type pattern
UNCLEARED FindState g_fileSearch;  // the file search of SearchDirectory (never nested)

// The list file goes out a block at a time, not a line at a time; a block
// that does not fit on the disk is the same fatal error as a line.
void FlushList() {
    if (g_blockUsed) TextWriteBytes(g_list, g_block, g_blockUsed);
    g_blockUsed = 0;
}

// Lines are written straight into the block, field by field: room for a
// line of n characters and its CR LF (the block goes out first when they
// do not fit), and where the line begins.
char* ListRoom(uint16_t n) {
    if (g_blockUsed + n + 2 > DOS_BLOCK) FlushList();
    return g_block + g_blockUsed;
}

// The line that ends at p is complete: its CR LF, and it joins the block.
void EndListLine(char* p) {
    p[0] = '\r';
    p[1] = '\n';
    g_blockUsed = (uint16_t)(p + 2 - g_block);
}

// SearchGoesOn for the walk's searches: before a failure ends the run,
// the lines listed so far go out to the list file, which stays as far as
// the walk got (without the completion file, nothing passes it for whole).
bool WalkGoesOn(uint16_t err) {
    if (err != DOS_OK && !NoSuchEntry(err)) FlushList();
    return SearchGoesOn(err);
}


// The directory column: the directory text without its final backslash,
// filled with blanks to 68 characters (a longer text is not cut), written
// straight into the line that starts with it, for the directory's line
// and its file line.
uint16_t ColumnLength(const Str& dirText) {
    uint16_t n = (uint16_t)(dirText.length() - 1);
    return n < kDirColumn ? (uint16_t)kDirColumn : n;
}

char* PutColumn(char* at, const Str& dirText) {
    uint16_t n = (uint16_t)(dirText.length() - 1);
    at = PutBytes(at, dirText.c_str(), n);
    return n < kDirColumn ? PutFill(at, ' ', (uint16_t)(kDirColumn - n)) : at;
}

// The file lines of one directory as far as they are alike: the column,
// blanks where the name and the size go, the separators, the line end,
// and the date and time of the file last written (the files of a
// directory often share them). A file line is this copied whole, with
// its name and size, and a date or time that differs, written over it.
UNCLEARED char g_fileLine[DOS_MAX_PATH - 1 + kFileFields + 2];  // StartFileLines writes it
uint16_t g_fileLineLength;   // without the line end
char* g_fields;              // where the fields after the column begin
uint16_t g_lineDate, g_lineTime;

void PutDate(char* fields, uint16_t date) {
    PutZeroPadded(fields + kDateAt, (date >> 5) & 15, 2);       // month
    PutZeroPadded(fields + kDateAt + 3, date & 31, 2);          // day
    PutZeroPadded(fields + kDateAt + 6, (1980u + (date >> 9)) % 100, 2);
}

void PutTime(char* fields, uint16_t time) {
    PutZeroPadded(fields + kTimeAt, time >> 11, 2);             // hour
    PutZeroPadded(fields + kTimeAt + 3, (time >> 5) & 63, 2);   // minute
}

// The file line of the directory dirText.
void StartFileLines(const Str& dirText) {
    g_fields = PutColumn(g_fileLine, dirText);
    PutBytes(g_fields, kFieldsOfTimeZero, kFileFields + 2);
    g_fileLineLength = (uint16_t)(g_fields - g_fileLine + kFileFields);
    g_lineDate = 0;
    g_lineTime = 0;
}

void WriteFileLine(const FindState& e) {
    if (e.date != g_lineDate) PutDate(g_fields, g_lineDate = e.date);
    if (e.time != g_lineTime) PutTime(g_fields, g_lineTime = e.time);
    uint16_t n = g_fileLineLength;
    char* line = ListRoom(n);
    // The usual length as a constant, which the compiler copies in words.
    if (n == kShortestFileLine) PutBytes(line, g_fileLine, kShortestFileLine + 2);
    else PutBytes(line, g_fileLine, (uint16_t)(n + 2));
    char* fields = line + (n - kFileFields);
    for (uint8_t i = 0; i < kLongestName && e.name[i]; ++i) fields[i] = e.name[i];
    char* digit = fields + kFileFields;
    uint32_t size = e.size;
    do {
        *--digit = (char)('0' + size % 10);
        size /= 10;
    } while (size);
    g_blockUsed = (uint16_t)(line + n + 2 - g_block);
}

// A listed entry: not "." or "..", and not a plain directory. The test is
// equality with 16, so a directory with any other bit set is listed.
bool Qualifies(const FindState& e) { return e.name[0] != '.' && e.attr != ATTR_DIRECTORY; }

// The calls below share the open list file of the run. dirText is the
// directory's path ending in one backslash, at most DOS_MAX_PATH
// characters; typePattern is "*." and the file type. foundCount collects
// the qualifying files of the whole run.

// PutBytes kept out of line, for the lines put together once a directory:
// a copy of a length known only at run time is long code when inlined.
__attribute__((noinline)) char* PutRun(char* at, const char* p, uint16_t n) { return PutBytes(at, p, n); }

// The line that ends a directory's progress line: count right-aligned in
// three columns (wider when it has more digits), then kFound, put in
// place at once.
void PutCountLine(uint32_t count) {
    static_assert(3 + 10 + sizeof kFound <= Str::Capacity, "a count line fits");
    char digits[10];
    char* first = digits + sizeof digits;
    do {
        *--first = (char)('0' + count % 10);
        count /= 10;
    } while (count);
    uint8_t n = (uint8_t)(digits + sizeof digits - first);
    char* p = PutFill(g_line.text, ' ', 3) - (n < 3 ? n : 3);
    p = PutBytes(PutRun(p, first, n), kFound, sizeof kFound - 1);
    *p = '\0';
    g_line.len = (uint8_t)(p - g_line.text);
}

// The file lines of one directory and its progress line on the screen.
void SearchDirectory(const Str& dirText, const Str& typePattern, uint32_t& foundCount) {
    // The line stays open while the directory is searched. Its bytes are
    // put in place at once: a directory text of DOS_MAX_PATH fits.
    static_assert(kSearchingLength + DOS_MAX_PATH + 2 <= Str::Capacity, "a Searching line fits");
    uint8_t n = dirText.length();
    char* p = PutBytes(g_line.text, kSearching, kSearchingLength);
    p = PutBytes(p, dirText.c_str(), n);
    if (n < kSearchingColumns) p = PutFill(p, ' ', (uint16_t)(kSearchingColumns - n));
    p = PutBytes(p, "  ", 2);
    *p = '\0';
    g_line.len = (uint8_t)(p - g_line.text);
    ConWrite(g_line);

    // Cut to 79 characters, as the search forms it, on every target: near
    // that length the cut pattern selects other files or none (a text of
    // 75 with "*.WK3" searches "*.WK"), but one tree gives one list file,
    // where each DOS would otherwise answer a longer path its own way.
    uint8_t m = typePattern.length();
    if (n + m > DOS_MAX_PATH) m = (uint8_t)(DOS_MAX_PATH - n);
    p = PutRun(PutRun(g_searchPath.text, dirText.c_str(), n), typePattern.c_str(), m);
    *p = '\0';
    g_searchPath.len = (uint8_t)(p - g_searchPath.text);
    uint32_t count = 0;
    for (uint16_t err = DosFindFirst(g_searchPath, MASK_ALL_BUT_VOLUMES, g_fileSearch); WalkGoesOn(err);
         err = DosFindNext(g_fileSearch)) {
        if (!Qualifies(g_fileSearch)) continue;
        // The file line is built for the first file that has one: a
        // directory without one, empty or of subdirectories only, needs none.
        if (!count) StartFileLines(dirText);
        WriteFileLine(g_fileSearch);
        ++count;
    }

    PutCountLine(count);
    ConLine(g_line);
    foundCount += count;
}

void SearchSubdirectories(Str& dirText, const Str& typePattern, uint32_t& foundCount);

// A directory's line, its files and, when subdirectories are wanted, the
// whole tree below it. The walk appends each subdirectory's name to
// dirText while it is being walked and restores it afterwards, so one
// buffer serves every level.
void SearchTree(Str& dirText, const Str& typePattern, uint32_t& foundCount) {
    char* p = PutColumn(ListRoom(ColumnLength(dirText) + 1), dirText);
    *p++ = '0';
    EndListLine(p);
    SearchDirectory(dirText, typePattern, foundCount);
    if (g_withSubdirs) SearchSubdirectories(dirText, typePattern, foundCount);
}

// SearchTree for every subdirectory (name without extension) of dirText,
// which ends in its separator.
void SearchSubdirectories(Str& dirText, const Str& typePattern, uint32_t& foundCount) {
    uint8_t base = dirText.length();
    // The pattern of names without extension, put in place with its zero.
    static_assert(DOS_MAX_PATH + 2 <= Str::Capacity, "a directory text and its pattern fit");
    PutBytes(dirText.text + base, "*.", 3);
    dirText.len = (uint8_t)(base + 2);
    FindState st;
    uint16_t err = DosFindFirst(dirText, MASK_ALL_BUT_VOLUMES, st);
    dirText.cut(base);
    for (; WalkGoesOn(err); err = DosFindNext(st)) {
        if (st.name[0] == '.' || !(st.attr & ATTR_DIRECTORY)) continue;
        // A subdirectory whose text would not fit is not visited: a cut
        // text would name another directory (and could lead the walk back
        // into the same one for ever).
        uint16_t n = StrLen(st.name);
        if (base + n + 1 > DOS_MAX_PATH) continue;
        dirText.addBytes(st.name, n).add('\\');
        SearchTree(dirText, typePattern, foundCount);
        dirText.cut(base);
    }
}

// "*." and the file type, cut to DOS_MAX_PATH characters.
void PutPattern(Str& pattern, const Str& type) {
    uint8_t n = type.length();
    if (n + 2 > DOS_MAX_PATH) n = DOS_MAX_PATH - 2;
    char* p = PutRun(PutBytes(pattern.text, "*.", 2), type.c_str(), n);
    *p = '\0';
    pattern.len = (uint8_t)(p - pattern.text);
}

}  // namespace

void FindFiles() {
    Str start;
    DosArg(4, start);
    // A start directory whose text would not fit the walk's limit is
    // refused like one that does not exist (DOS itself refuses such paths).
    // A relative one (C:DATA) is resolved once, as it is made current: the
    // walk's paths are built from it afterwards, and would otherwise name
    // a directory below it.
    if (start.length() + 1 > DOS_MAX_PATH || !EnterDirectory(start) || start.length() + 1 > DOS_MAX_PATH) {
        DosArg(4, start);
        ConLine("directory  ", start, " not found");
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
    // The lines that say what the file is, in the block as one piece.
    static const char kHeader[] =
        "This file may be deleted - it is a temporary file\r\n"
        "created by the Varnel program.  Normally, it is\r\n"
        "deleted when the macro completes execution.\r\n";
    PutBytes(g_block, kHeader, sizeof kHeader - 1);
    g_blockUsed = sizeof kHeader - 1;

    PathIn(g_dirText, start);
    Str type, pattern;
    DosArg(5, type);
    PutPattern(pattern, type);
    SearchTree(g_dirText, pattern, foundCount);
    FlushList();
    TextClose(g_list);

    WriteCompletionFile();
    ConEndLine();
    ConLine("File search complete.  ", ConUnsigned(foundCount), " qualifying files found with a ", type, " filetype");
}
