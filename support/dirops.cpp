// DELDIR and COPYDIR: deleting a directory with the files the user was
// shown, and the interactive copy between two directories.
#include "common.h"
#include "varnhlp.h"

// ================================================================ helpers

// A search pattern or a path built from one is never longer than this;
// DOS itself takes no longer path.
static const uint8_t kMaxSearchPath = 79;

static char Upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

// "X:" and nothing else.
static bool IsBareDrive(const Str& path) { return path.length() == 2 && path.at(1) == ':'; }

// dir, a backslash unless dir already ends in one (a root), and name.
static void JoinPath(Str& out, const Str& dir, const char* name) {
    out.set(dir);
    if (out.last() != '\\') out.add('\\');
    out.add(name);
}

static void Line2(const char* a, const Str& b) {
    Str line;
    line.set(a).add(b);
    ConLine(line);
}

static void Line3(const char* a, const Str& b, const char* c) {
    Str line;
    line.set(a).add(b).add(c);
    ConLine(line);
}

// ================================================================ DELDIR

// Files that DELDIR lists and deletes: ordinary, read-only and hidden;
// never system files or subdirectories.
static const uint8_t kDeletable = 35;
static const uint8_t kNamesPerPage = 17;

[[noreturn]] static void ReportDirectoryNotFound(const Str& path) {
    Line3("Directory ", path, " not found.");
    ConEndLine();
    ConLine("Some possible reasons are:");
    ConLine("    - Disk can not be accessed");
    ConLine("    - If a floppy, the wrong floppy is in the drive");
    ConLine("    - Directory has already been deleted");
    ConEndLine();
    ConLine("Press enter to exit.");
    WaitKey();
    ProgramExit(0);
}

void DeleteDirectory() {
    Str path;
    DosArg(4, path);
    bool directoryWording = path.length() >= 3;
    bool removeDirectory = path.length() >= 4;

    if (DosChDir(path) != DOS_OK) ReportDirectoryNotFound(path);

    // Everything below works on the directory the path names, spelled out
    // in full from its drive's root: a relative path would otherwise mean
    // another directory once the root is made current, and the deletion
    // must never reach past the directory that was listed. A bare drive
    // stands for its root.
    Str dir;
    if (IsBareDrive(path)) {
        dir.clear().add(Upper(path.first())).add(":\\");
    } else if (DosGetCurDir(0, dir) != DOS_OK) {
        ReportDirectoryNotFound(path);
    }
    Str pattern;
    JoinPath(pattern, dir, "*.*");
    // A pattern that had to be cut would name other files than the
    // directory's; such a path cannot be made current on DOS either.
    if (pattern.length() > kMaxSearchPath) ReportDirectoryNotFound(path);

    // Leave the directory, so that it can be removed.
    Str root;
    root.substr(dir, 0, 3);
    uint16_t err = DosChDir(root);
    if (err) FatalFileError(err);

    if (directoryWording) Line3("The option to delete directory ", path, " and all its files");
    else Line2("The option to delete all the files in ", path);
    ConLine("has been selected.");
    ConLine("The following is a list of files to be deleted:");
    ConEndLine();

    FindState st;
    uint8_t onPage = 0;
    bool any = false;
    for (uint16_t e = DosFindFirst(pattern, kDeletable, st); e == DOS_OK; e = DosFindNext(st)) {
        if (onPage == kNamesPerPage) {
            ConEndLine();
            Line2("Press enter to see additional filenames in ", path);
            WaitKey();
            onPage = 0;
        }
        Str line;
        line.set("  ").add(st.name);
        ConLine(line);
        ++onPage;
        any = true;
    }
    if (!any) ConLine("No files in the directory");

    char answer;
    do {
        ConEndLine();
        if (directoryWording) {
            Line2("Do you wish to delete directory ", path);
            ConLine("and all files in it (Y/N)?");
        } else {
            Line3("Do you wish to delete all files in ", path, " (Y/N)?");
        }
        answer = AskKey();
    } while (answer != 'Y' && answer != 'N');

    if (answer == 'N') {
        ConLine("No files deleted");
        return;
    }

    // The same search as the listing, so exactly the files shown go.
    for (uint16_t e = DosFindFirst(pattern, kDeletable, st); e == DOS_OK; e = DosFindNext(st)) {
        Str line;
        line.set("Deleting ").add(path).add('\\').add(st.name);
        ConLine(line);
        Str file;
        JoinPath(file, dir, st.name);
        (void)DosSetAttr(file, ATTR_ARCHIVE);  // a failure shows in the deletion
        err = DosDelete(file);
        if (err) FatalFileError(err);
    }

    if (!removeDirectory) return;
    if (DosRmDir(dir) != DOS_OK) {
        ConEndLine();
        Line2("Cannot Remove directory ", path);
        ConLine("There are still files remaining (possibly hidden files) or the");
        ConLine("directory has subdirectories that must be deleted first.");
        ConEndLine();
        ConLine("Press enter to exit.");
        WaitKey();
        ProgramExit(0);
    }
    ConEndLine();
    WriteCompletionFile();
    Line3("Directory ", path, " deleted.");
}

// =============================================================== COPYDIR

static const uint8_t kMaxEntries = 100;
static const uint8_t kPageEntries = 10;
static const int16_t kLastPageFirst = 91;
static const uint8_t kNameWidth = 12;
static const uint8_t kEntryChars = 19;  // a name filled to 12, then " copied"
static const int32_t kMaxBytes = 2147483647;
static const uint8_t kCopyable = 32;      // ordinary and read-only files
static const uint8_t kDestFiles = 35;     // ordinary, read-only and hidden files
static const uint8_t kListPerPage = 16;

// One menu entry: a file name, or once copied the name filled to 12
// characters followed by " copied".
struct MenuEntry {
    uint8_t len;
    char text[kEntryChars + 1];
};

// The menu, sorted once; entries 1 to g_count are g_entries[0 .. g_count-1].
static MenuEntry g_entries[kMaxEntries];
static uint8_t g_count;
// How many files matched, also beyond the 100 the menu holds.
static uint32_t g_matching;

static void EntryText(uint8_t n, Str& out) {
    const MenuEntry& e = g_entries[n - 1];
    out.clear().add(e.text, e.len);
}

static void SetEntry(uint8_t n, const Str& text) {
    MenuEntry& e = g_entries[n - 1];
    uint8_t len = text.length() > kEntryChars ? kEntryChars : text.length();
    for (uint8_t i = 0; i < len; ++i) e.text[i] = text.at(i);
    e.text[len] = '\0';
    e.len = len;
}

static bool IsMarked(uint8_t n) {
    const MenuEntry& e = g_entries[n - 1];
    return e.len >= 6 && StrEq(e.text + e.len - 6, "copied");
}

// Byte-wise on unsigned codes; a text that begins a longer one sorts first.
static int CompareEntry(const MenuEntry& e, const char* name) {
    for (uint8_t i = 0;; ++i) {
        unsigned char a = i < e.len ? (unsigned char)e.text[i] : 0;
        unsigned char b = (unsigned char)name[i];
        if (a != b || a == 0) return (int)a - (int)b;
    }
}

// Puts a name into its sorted place. With the menu full, a name that sorts
// after every entry is left out, and otherwise the last entry makes room,
// so the menu holds the first 100 names in sorted order.
static void InsertSorted(const char* name) {
    uint8_t at = 0;
    while (at < g_count && CompareEntry(g_entries[at], name) < 0) ++at;
    if (at == kMaxEntries) return;
    uint8_t last = g_count < kMaxEntries ? g_count : (uint8_t)(kMaxEntries - 1);
    for (uint8_t i = last; i > at; --i) g_entries[i] = g_entries[i - 1];
    if (g_count < kMaxEntries) ++g_count;
    Str text;
    text.set(name);
    SetEntry((uint8_t)(at + 1), text);
}

static void CollectEntries(const Str& type) {
    g_count = 0;
    g_matching = 0;
    Str pattern;
    pattern.set(SourceDir).add("\\*.").add(type);
    FindState st;
    for (uint16_t e = DosFindFirst(pattern, kCopyable, st); e == DOS_OK; e = DosFindNext(st)) {
        ++g_matching;
        InsertSorted(st.name);
    }
}

// Makes a directory current. A path that does not begin with its drive and
// root is replaced by the full path it names, so that every later path built
// from it means the same directory whatever is current by then.
static bool EnterDirectory(Str& dir) {
    if (DosChDir(dir) != DOS_OK) return false;
    bool full = dir.length() >= 3 && dir.at(1) == ':' && dir.at(2) == '\\';
    Str resolved;
    if (!full && DosGetCurDir(0, resolved) == DOS_OK) dir.set(resolved);
    return true;
}

// Needed: the bytes of every ordinary and read-only file of the source
// directory. The sum stops at the largest signed 32-bit figure instead of
// wrapping negative; no drive reports more free space than that, so a
// stopped sum always warns. Free: the destination drive's free bytes, -1
// for a drive DOS does not know.
static void EstimateSpace(const Str& source, const Str& dest, int32_t& needed, int32_t& freeBytes) {
    uint32_t sum = 0;
    Str pattern;
    pattern.set(source).add("\\*.*");
    FindState st;
    for (uint16_t e = DosFindFirst(pattern, kCopyable, st); e == DOS_OK; e = DosFindNext(st)) {
        sum = st.size > (uint32_t)kMaxBytes - sum ? (uint32_t)kMaxBytes : sum + st.size;
    }
    needed = (int32_t)sum;
    freeBytes = DosFreeSpace((uint8_t)((uint8_t)dest.first() - 64));
}

static void SplitFileName(const Str& entry) {
    int16_t dot = entry.find('.');
    if (dot < 0) {
        FileName.set(entry);
        FileType.clear();
    } else {
        FileName.substr(entry, 0, (uint8_t)dot);
        FileType.substr(entry, (uint8_t)(dot + 1), (uint8_t)(entry.length() - dot - 1));
    }
}

static char ConfirmReplace() {
    Str path;
    path.set(DestDir).add('\\').add(FileName).add('.').add(FileType);
    if (FindError(path, 63) != DOS_OK) return 'Y';
    Str mode;
    DosArg(7, mode);
    bool note = CommandWord.equals("COPYDIR") && mode.equals("B");
    Str exists, replace;
    exists.set("File ").add(FileName).add('.').add(FileType).add(" already exists in ").add(DestDir);
    replace.set("Do you wish to replace with the file in ").add(SourceDir).add(" (Y/N)?");
    char answer;
    do {
        ConClear();
        ConEndLine();
        ConEndLine();
        ConLine(exists);
        ConEndLine();
        ConLine(replace);
        if (note) {
            ConEndLine();
            ConLine("      Please note that if you replace the existing file, any documentation");
            ConLine("      that exists in the Varnel spreadsheet will be retained.");
            ConEndLine();
        }
        answer = AskKey();
    } while (answer != 'Y' && answer != 'N');
    return answer;
}

enum EntryOutcome { ENTRY_COPIED, ENTRY_DECLINED, ENTRY_NOT_COPIED };

static EntryOutcome CopyEntry(uint8_t n) {
    Str text;
    EntryText(n, text);
    SplitFileName(text);
    if (ConfirmReplace() == 'N') return ENTRY_DECLINED;
    Str operation;
    operation.set("COPY");
    TransferWorksheet(operation);
    // The copy's presence alone tells whether it succeeded.
    Str copy;
    copy.set(DestDir).add('\\').add(text);
    if (FindError(copy, kDestFiles) == DOS_OK) {
        text.padRight(kNameWidth).add(" copied");
        SetEntry(n, text);
        return ENTRY_COPIED;
    }
    ConLine("File was not copied.  Press enter.");
    WaitKey();
    return ENTRY_NOT_COPIED;
}

static void CopyPage(int16_t first) {
    for (int16_t n = first; n < first + kPageEntries && n <= g_count; ++n) {
        if (IsMarked((uint8_t)n)) continue;
        if (CopyEntry((uint8_t)n) == ENTRY_NOT_COPIED) return;
    }
}

static void EraseDestination() {
    Str pattern;
    pattern.set(DestDir).add("\\*.*");
    FindState st;
    for (uint16_t e = DosFindFirst(pattern, kDestFiles, st); e == DOS_OK; e = DosFindNext(st)) {
        Str file;
        file.set(DestDir).add('\\').add(st.name);
        Line2("Erasing ", file);
        (void)DosSetAttr(file, ATTR_ARCHIVE);  // a failure shows in the deletion
        uint16_t err = DosDelete(file);
        if (err) FatalFileError(err);
    }
}

// The files on the destination, 16 names a page, with the offer to erase
// them all. The key that answers the erase question is no menu command.
static void ListDestination() {
    ConClear();
    ConEndLine();
    Line2("The following is a list of files on ", DestDir);
    ConEndLine();
    Str pattern;
    pattern.set(DestDir).add("\\*.*");
    FindState st;
    uint8_t onPage = 0;
    bool any = false;
    for (uint16_t e = DosFindFirst(pattern, kDestFiles, st); e == DOS_OK; e = DosFindNext(st)) {
        if (onPage == kListPerPage) {
            ConEndLine();
            ConLine("Press enter to see more files");
            WaitKey();
            onPage = 0;
        }
        ConLine(st.name);
        ++onPage;
        any = true;
    }
    ConEndLine();
    if (!any) {
        Line2("No files present on ", DestDir);
        ConEndLine();
        ConLine("Press enter to return to the previous menu");
    } else {
        ConEndLine();
        ConLine("Press enter to return to the previous menu,");
        Line2("or enter \"E\" to erase the files on ", DestDir);
    }
    if (AskKey() != 'E') return;
    Line3("Do you really want to erase all files on ", DestDir, "?");
    if (AskKey() == 'Y') EraseDestination();
}

static void WriteListFile() {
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

static void WriteMenu(int16_t first) {
    int16_t last = first + kPageEntries - 1;
    if (last > g_count) last = g_count;
    Str line;
    ConEndLine();
    Line2("Please select a file to be copied from ", SourceDir);
    Line3("to ", DestDir, " by entering its number,");
    line.set("\"A\" to copy all (files ").addNum(first).add(" to ").addNum(last).add("), or \"E\" to EXIT");
    ConLine(line);
    ConEndLine();
    if (g_count > kPageEntries) Line3("To list files on ", DestDir, ", enter a \"L\".");
    ConEndLine();
    line.set("There are a total of ").addNum(g_count).add(" files on ").add(SourceDir).add(", the source directory.");
    ConLine(line);
    ConLine("To see more files, enter \"N\" for the next list, \"P\" for the previous list.");
    ConEndLine();
    for (int16_t n = first; n < first + kPageEntries && n <= g_count; ++n) {
        Str text;
        EntryText((uint8_t)n, text);
        line.clear().padRight(n < 10 ? 11 : 10).addNum(n).add("  ").add(text);
        ConLine(line);
    }
    ConEndLine();
}

void CopyDirectory() {
    if (!EnterDirectory(SourceDir)) {
        Line3("Directory ", SourceDir, " not found.");
        ConLine("No files copied.");
        return;
    }
    if (!EnterDirectory(DestDir)) {
        Line3("Directory ", DestDir, " not found.");
        return;
    }
    Str type, mode;
    DosArg(6, type);
    DosArg(7, mode);
    CollectEntries(type);

    int16_t first = 1;
    Str choice;
    choice.set("x");
    for (;;) {
        int32_t needed = 0, freeBytes = 0;
        EstimateSpace(SourceDir, DestDir, needed, freeBytes);
        if (freeBytes < needed || needed == kMaxBytes) {
            Str line;
            line.set("There may not be enough space to copy all ").addNum(g_count).add(" files");
            ConLine(line);
        }
        if (g_matching > g_count) {
            Str line;
            line.set("Only the first ").addNum(g_count).add(" of the ").addUnsigned(g_matching)
                .add(" files found are offered.");
            ConLine(line);
        }
        WriteMenu(first);

        ConReadLine(choice, Str::Capacity);
        ConEndLine();
        // An empty line has no command letter and shows the menu again.
        char letter = Upper(choice.first());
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
