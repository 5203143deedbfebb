// DELDIR and COPYDIR: deleting a directory with the files the user was
// shown, and the interactive copy between two directories.
#include "common.h"
#include "varnhlp.h"

namespace {

// ================================================================ helpers

// "X:" and nothing else.
bool IsBareDrive(const Str& path) { return path.length() == 2 && path.at(1) == ':'; }

// Deletes every file the search finds, each after its line: the label,
// shownDir, "\" and the name. The attributes go first, so read-only and
// hidden files are deleted too (a file whose deletion fails keeps them);
// a deletion that fails is a fatal file error. filePrefix is the
// directory with its final backslash. A helper file that a cut copy left
// (IsHelperName) goes too, without a line: it was never listed.
void DeleteFound(const Str& pattern, uint8_t mask, const Str& filePrefix, const char* label, const Str& shownDir) {
    FindState st;
    // The directory part is the same for every file: set once, and each
    // name put after it in place of the last.
    Str file;
    file.set(filePrefix);
    uint16_t prefixLength = file.length();
    for (uint16_t e = DosFindFirst(pattern, mask, st); SearchGoesOn(e); e = DosFindNext(st)) {
        if (!IsHelperName(st.name)) ConLine(label, shownDir, '\\', st.name);
        ConShowNow();  // the line is on the screen before its file goes
        file.cut(prefixLength).add(st.name);
        MustDos(DeleteFoundFile(file, st.attr));
    }
}

// Lists the files that pattern finds with mask, one name a line after the
// indent. Before each further page of perPage names: an empty line, the
// more line, and a wait for a key (the screen is not cleared). Whether
// any name was listed. The programs' own helper files are not listed.
bool ListPaged(const Str& pattern, uint8_t mask, uint8_t perPage, const char* indent, const Str& more) {
    FindState st;
    uint8_t onPage = 0;
    bool any = false;
    for (uint16_t e = DosFindFirst(pattern, mask, st); SearchGoesOn(e); e = DosFindNext(st)) {
        if (IsHelperName(st.name)) continue;
        if (onPage == perPage) {
            ConEndLine();
            ConLine(more);
            WaitKey();
            onPage = 0;
        }
        ConLine(indent, st.name);
        ++onPage;
        any = true;
    }
    return any;
}

// ================================================================ DELDIR

// Files that DELDIR lists and deletes: ordinary, read-only and hidden;
// never system files or subdirectories.
const uint8_t kDeletable = MASK_FILES_AND_HIDDEN;
const uint8_t kNamesPerPage = 17;

[[noreturn]] void ReportDirectoryNotFound(const Str& path) {
    ConLine("Directory ", path, " not found.");
    ConEndLine();
    ConLine("Some possible reasons are:");
    ConLine("    - Disk can not be accessed");
    ConLine("    - If a floppy, the wrong floppy is in the drive");
    ConLine("    - Directory has already been deleted");
    ConEndLine();
    EndAfterKey("Press enter to exit.");
}

// Whether DELDIR speaks of the directory or of all the files in it (a
// bare drive), by the length of the path typed.
enum Wording : uint8_t { kAllFilesWording, kDirectoryWording };

// Enters the directory and leaves it again for its drive's root, so that
// it can be removed. Sets dir to the directory the path names, spelled
// out in full from its drive's root, and pattern to every file in it:
// a relative path would otherwise mean another directory once the root
// is made current, and the deletion must never reach past the directory
// that was listed. A bare drive stands for its root. Ends the program
// with the not-found report when the path cannot be made current.
void EnterDirectoryToDelete(const Str& path, Str& dir, Str& pattern) {
    if (DosChDir(path) != DOS_OK) ReportDirectoryNotFound(path);
    if (IsBareDrive(path)) {
        dir.clear().add(UpperChar(path.first())).add(":\\");
    } else if (DosGetCurDir(DRIVE_CURRENT, dir) != DOS_OK) {
        ReportDirectoryNotFound(path);
    }
    PathIn(pattern, dir).add("*.*");
    // A pattern that had to be cut would name other files than the
    // directory's; such a path cannot be made current on DOS either.
    if (pattern.length() > DOS_MAX_PATH) ReportDirectoryNotFound(path);
    Str root;
    root.substr(dir, 0, 3);
    MustDos(DosChDir(root));
}

// The announcement and the files that would go, a page at a time.
void ListFilesToDelete(const Str& path, const Str& pattern, Wording wording) {
    if (wording == kDirectoryWording) ConLine("The option to delete directory ", path, " and all its files");
    else ConLine("The option to delete all the files in ", path);
    ConLine("has been selected.");
    ConLine("The following is a list of files to be deleted:");
    ConEndLine();

    Str more;
    more.set("Press enter to see additional filenames in ").add(path);
    if (!ListPaged(pattern, kDeletable, kNamesPerPage, "  ", more)) ConLine("No files in the directory");
}

// The one question before anything goes: Y or N.
char AskToDelete(const Str& path, Wording wording) {
    return AskYesNo([&] {
        ConEndLine();
        if (wording == kDirectoryWording) {
            ConLine("Do you wish to delete directory ", path);
            ConLine("and all files in it (Y/N)?");
        } else {
            ConLine("Do you wish to delete all files in ", path, " (Y/N)?");
        }
    });
}

// Deletes the files listed, by the same search as the listing, so exactly
// the files shown go.
void DeleteListedFiles(const Str& dir, const Str& pattern, const Str& path) {
    Str prefix;
    PathIn(prefix, dir);
    DeleteFound(pattern, kDeletable, prefix, "Deleting ", path);
}

// Removes the emptied directory, or ends the program saying why it
// cannot; the completion file and the closing line once it is gone.
void RemoveDeletedDirectory(const Str& dir, const Str& path) {
    if (DosRmDir(dir) != DOS_OK) {
        ConEndLine();
        ConLine("Cannot Remove directory ", path);
        ConLine("There are still files remaining (possibly hidden files) or the");
        ConLine("directory has subdirectories that must be deleted first.");
        ConEndLine();
        EndAfterKey("Press enter to exit.");
    }
    ConEndLine();
    WriteCompletionFile();
    ConLine("Directory ", path, " deleted.");
}

}  // namespace

void DeleteDirectory() {
    Str path;
    DosArg(4, path);
    Wording wording = path.length() >= 3 ? kDirectoryWording : kAllFilesWording;
    bool removeDirectory = path.length() >= 4;

    Str dir, pattern;
    EnterDirectoryToDelete(path, dir, pattern);
    ListFilesToDelete(path, pattern, wording);
    if (AskToDelete(path, wording) == 'N') {
        ConLine("No files deleted");
        return;
    }

    DeleteListedFiles(dir, pattern, path);
    if (removeDirectory) RemoveDeletedDirectory(dir, path);
}

// =============================================================== COPYDIR

namespace {

const uint8_t kMaxEntries = 100;
const uint8_t kPageEntries = 10;
const int16_t kLastPageFirst = 91;
const uint8_t kNameWidth = 12;
const uint8_t kEntryChars = 19;  // a name filled to 12, then " copied"
const int32_t kMaxBytes = 2147483647;
const uint8_t kCopyable = MASK_PLAIN_FILES;       // the files offered and summed
const uint8_t kDestFiles = MASK_FILES_AND_HIDDEN;  // the files listed and erased
const uint8_t kListPerPage = 16;

// The search pattern of every file of a directory.
void AllFiles(Str& pattern, const Str& dir) { PathIn(pattern, dir).add("*.*"); }

// One menu entry: a file name, or once copied the name filled to 12
// characters followed by " copied".
struct MenuEntry {
    uint8_t len;
    char text[kEntryChars + 1];
};

// The menu, sorted once; entries 1 to g_count are g_entries[0 .. g_count-1],
// and no entry beyond them is read.
UNCLEARED MenuEntry g_entries[kMaxEntries];
uint8_t g_count;
// How many files matched, also beyond the 100 the menu holds.
uint32_t g_matching;

void EntryText(uint8_t n, Str& out) {
    const MenuEntry& e = g_entries[n - 1];
    out.clear().addBytes(e.text, e.len);  // a name holds no zero
}

// Marks an entry copied: its name filled to 12 characters, then
// " copied", in place.
void MarkCopied(uint8_t n) {
    MenuEntry& e = g_entries[n - 1];
    const char* word = " copied";
    uint8_t len = e.len;
    while (len < kNameWidth) e.text[len++] = ' ';
    for (uint8_t i = 0; word[i] && len < kEntryChars; ++i) e.text[len++] = word[i];
    e.text[len] = '\0';
    e.len = len;
}

bool IsMarked(uint8_t n) {
    const MenuEntry& e = g_entries[n - 1];
    return e.len >= 6 && StrEq(e.text + e.len - 6, "copied");
}

// Byte-wise on unsigned codes; a text that begins a longer one sorts first.
// While the menu is collected every entry is an 8.3 name, as the listed
// name is: the entry and its zero lie within the name's 13 bytes.
int CompareEntry(const MenuEntry& e, const char (&name)[13]) {
    uint8_t n = e.len < sizeof name - 1 ? e.len : (uint8_t)(sizeof name - 1);
    return __builtin_memcmp(e.text, name, n + 1u);
}

// Puts a name into its sorted place. With the menu full, a name that sorts
// after every entry is left out, and otherwise the last entry makes room,
// so the menu holds the first 100 names in sorted order.
void InsertSorted(const char (&name)[13]) {
    // The first entry that does not sort before the name, by halving: a
    // directory mostly lists its names in the order they were made, so a
    // walk from the first entry would compare with nearly every one. For
    // the same reason the last entry is asked first: a name made later
    // mostly sorts after it.
    uint8_t at = 0, end = g_count;
    if (end > 0) {
        if (CompareEntry(g_entries[end - 1], name) < 0) at = end;
        else --end;
    }
    while (at < end) {
        uint8_t mid = (uint8_t)((at + end) / 2);
        if (CompareEntry(g_entries[mid], name) < 0) at = (uint8_t)(mid + 1);
        else end = mid;
    }
    if (at == kMaxEntries) return;
    uint8_t last = g_count < kMaxEntries ? g_count : (uint8_t)(kMaxEntries - 1);
    for (uint8_t i = last; i > at; --i) g_entries[i] = g_entries[i - 1];
    if (g_count < kMaxEntries) ++g_count;
    MenuEntry& e = g_entries[at];
    uint8_t len = 0;
    for (; name[len] && len < kEntryChars; ++len) e.text[len] = name[len];
    e.text[len] = '\0';
    e.len = len;
}

void CollectEntries(const Str& type) {
    g_count = 0;
    g_matching = 0;
    Str pattern;
    PathIn(pattern, SourceDir).add("*.").add(type);
    FindState st;
    for (uint16_t e = DosFindFirst(pattern, kCopyable, st); SearchGoesOn(e); e = DosFindNext(st)) {
        ++g_matching;
        InsertSorted(st.name);
    }
}

// Needed: the bytes of every ordinary and read-only file of the source
// directory. The sum stops at the largest signed 32-bit figure instead of
// wrapping negative; no drive reports more free space than that, so a
// stopped sum always warns. Free: the destination drive's free bytes, -1
// for a drive DOS does not know.
void EstimateSpace(const Str& source, const Str& dest, int32_t& needed, int32_t& freeBytes) {
    uint32_t sum = 0;
    Str pattern;
    AllFiles(pattern, source);
    (void)SearchGoesOn(DosFindSizes(pattern, kCopyable, sum));
    needed = (int32_t)sum;
    freeBytes = DosFreeSpace(DriveNumber(dest.first()));
}

// FileName and FileType from an entry's name, straight from the menu.
void SplitFileName(uint8_t n) {
    const MenuEntry& e = g_entries[n - 1];
    uint8_t dot = 0;
    while (dot < e.len && e.text[dot] != '.') ++dot;
    FileName.clear().addBytes(e.text, dot);
    FileType.clear();
    if (dot < e.len) FileType.addBytes(e.text + dot + 1, (uint16_t)(e.len - dot - 1));
}

// Whether the replace question carries the note on the worksheet's
// documentation (COPYDIR in mode B): told once per run.
bool g_replaceNote;

// Whether the copy may go to dest, DestDir\FileName.FileType: Y when no
// entry of any kind bears that name (absent), else the user's answer.
char ConfirmReplace(const Str& dest, bool& absent) {
    absent = !DosExists(dest, MASK_ANY_ENTRY);
    if (absent) return 'Y';
    bool note = g_replaceNote;
    return AskYesNo([&] {
        ConClear();
        ConEndLine();
        ConEndLine();
        ConLine("File ", FileName, '.', FileType, " already exists in ", DestDir);
        ConEndLine();
        ConLine("Do you wish to replace with the file in ", SourceDir, " (Y/N)?");
        if (note) {
            ConEndLine();
            ConLine("      Please note that if you replace the existing file, any documentation");
            ConLine("      that exists in the Varnel spreadsheet will be retained.");
            ConEndLine();
        }
    });
}

// The destination's path is built once, for the question's look, every
// step of the copy and the look after it.
CopyOutcome CopyEntry(uint8_t n) {
    SplitFileName(n);
    Str dest;
    FilePath(dest, DestDir, FileName, FileType);
    KnownDestination known = {&dest, false};
    if (ConfirmReplace(dest, known.absent) == 'N') return kDeclined;
    TransferWorksheet(kTransferCopy, known);
    // The copy's presence alone tells whether it succeeded.
    if (DosExists(dest, kDestFiles)) {
        MarkCopied(n);
        return kCopied;
    }
    WaitKeyAfter("File was not copied.  Press enter.");
    return kNotCopied;
}

void CopyPage(int16_t first) {
    for (int16_t n = first; n < first + kPageEntries && n <= g_count; ++n) {
        if (IsMarked((uint8_t)n)) continue;
        if (CopyEntry((uint8_t)n) == kNotCopied) return;
    }
}

void EraseDestination() {
    Str pattern, prefix;
    AllFiles(pattern, DestDir);
    PathIn(prefix, DestDir);
    DeleteFound(pattern, kDestFiles, prefix, "Erasing ", DestDir);
}

// The files on the destination, 16 names a page, with the offer to erase
// them all. The key that answers the erase question is no menu command.
void ListDestination() {
    ConClear();
    ConEndLine();
    ConLine("The following is a list of files on ", DestDir);
    ConEndLine();
    Str pattern, more;
    AllFiles(pattern, DestDir);
    more.set("Press enter to see more files");
    bool any = ListPaged(pattern, kDestFiles, kListPerPage, "", more);
    ConEndLine();
    if (!any) {
        ConLine("No files present on ", DestDir);
        ConEndLine();
        ConLine("Press enter to return to the previous menu");
    } else {
        ConEndLine();
        ConLine("Press enter to return to the previous menu,");
        ConLine("or enter \"E\" to erase the files on ", DestDir);
    }
    if (AskKey() != 'E') return;
    ConLine("Do you really want to erase all files on ", DestDir, "?");
    if (AskKey() == 'Y') EraseDestination();
}

void WriteListFile() {
    Str name;
    DosArg(3, name);
    if (name.empty()) return;  // like the completion file: no prefix, no file
    name.add(".LST");
    TextFile f;
    TextCreate(f, name);
    Str line;
    line.set("this is a temporary file created by Varnel");
    TextWriteLine(f, line);
    for (uint8_t n = 1; n <= g_count; ++n) {
        EntryText(n, line);
        TextWriteLine(f, line);
    }
    TextClose(f);
}

void WriteMenu(int16_t first) {
    int16_t last = first + kPageEntries - 1;
    if (last > g_count) last = g_count;
    ConEndLine();
    ConLine("Please select a file to be copied from ", SourceDir);
    ConLine("to ", DestDir, " by entering its number,");
    ConLine("\"A\" to copy all (files ", ConNum(first), " to ", ConNum(last), "), or \"E\" to EXIT");
    ConEndLine();
    if (g_count > kPageEntries) ConLine("To list files on ", DestDir, ", enter a \"L\".");
    ConEndLine();
    ConLine("There are a total of ", ConNum(g_count), " files on ", SourceDir, ", the source directory.");
    ConLine("To see more files, enter \"N\" for the next list, \"P\" for the previous list.");
    ConEndLine();
    // Each entry right of its number, the numbers ending in column 12:
    // each indent a text of its own, measured when the program is built.
    for (int16_t n = first; n < first + kPageEntries && n <= g_count; ++n) {
        if (n < 10) ConLine("           ", ConNum(n), "  ", g_entries[n - 1].text);
        else ConLine("          ", ConNum(n), "  ", g_entries[n - 1].text);
    }
    ConEndLine();
}

}  // namespace

void CopyDirectory() {
    if (!EnterDirectory(SourceDir)) {
        ConLine("Directory ", SourceDir, " not found.");
        ConLine("No files copied.");
        return;
    }
    if (!EnterDirectory(DestDir)) {
        ConLine("Directory ", DestDir, " not found.");
        return;
    }
    Str type, mode;
    DosArg(6, type);
    DosArg(7, mode);
    g_replaceNote = CommandWord.equals("COPYDIR") && mode.equals("B");
    CollectEntries(type);

    int16_t first = 1;
    Str choice;
    choice.set("x");
    for (;;) {
        int32_t needed = 0, freeBytes = 0;
        EstimateSpace(SourceDir, DestDir, needed, freeBytes);
        if (freeBytes < needed || needed == kMaxBytes)
            ConLine("There may not be enough space to copy all ", ConNum(g_count), " files");
        if (g_matching > g_count)
            ConLine("Only the first ", ConNum(g_count), " of the ", ConUnsigned(g_matching), " files found are offered.");
        WriteMenu(first);

        ConReadLine(choice, Str::Capacity);
        ConEndLine();
        // An empty line has no command letter and shows the menu again.
        char letter = UpperChar(choice.first());
        if (letter == 'E') {
            if (mode.equals("A")) WriteListFile();
            ProgramExit(0);
        }
        int32_t value = 0;
        int32_t selected = 0;
        if (choice.toInt(value) && value >= 0 && value <= g_count) selected = value;
        if (letter == 'N') first = (int16_t)(first + kPageEntries);
        if (letter == 'P') first = (int16_t)(first - kPageEntries);
        if (letter == 'L') ListDestination();
        if (first > kLastPageFirst) first = kLastPageFirst;
        if (first > g_count) first = (int16_t)(first - kPageEntries);
        if (first < 1) first = 1;
        // A number beyond the page shown is ignored; one from an earlier
        // page is taken.
        if (selected > first + kPageEntries - 1) selected = 0;
        if (selected > 0 && IsMarked((uint8_t)selected)) selected = 0;
        if (selected > 0) (void)CopyEntry((uint8_t)selected);
        if (letter == 'A') CopyPage(first);
        ConClear();
    }
}
