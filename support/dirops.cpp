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

void CopyDirectory() {}
