// The installer's dialogue: introduction, proceed question, where the
// shipped files are, part one (the 1-2-3 directory: worksheet, format file
// and autoload worksheet), part two (the support program) and completion.
#include "varninst.h"

#include "steps.h"

namespace {

// Lines written one after another; "" is a blank line.
template <uint16_t N>
void ShowLines(const char* const (&lines)[N]) {
    for (uint16_t i = 0; i < N; ++i) ConLine(lines[i]);
}

constexpr const char* kRule = "---------------------------------------------------------------------";

const char* const kIntroduction[] = {
    "                     \"Varnel\" Installation Program",
    "",
    "The install program installs four files to your hard drive:",
    "",
    "   VARNELWK.WK3 - the spreadsheet that stores file information",
    "   VARNELWK.FM3 - the WYSIWYG format file for the above spreadsheet",
    "   AUTO123.WK3  - A spreadsheet that automatically loads VARNELWK.WK3",
    "   VARNHLP.EXE - A support program needed to do file functions",
    "",
    "You will need to know the following in order to install \"Varnel\":",
    "",
    " - The name and path of your Lotus 1-2-3 default directory.",
    " - The name and path of a directory that is in the path while 1-2-3 is running.",
    "",
    "Detailed instructions on how to determine the above are found in the manual.",
    "",
    "You will also need about 300K of disk space to install the programs.",
    "",
    "",
};

const char* const kSourcePrompt[] = {
    "",
    "",
    "Please enter either the letter of the floppy drive containing the above files",
    "or the full path and directory where the above files are located.",
    "",
};

// The shipped files in the order the source is checked: the spelling used
// to look for each, and the name it is copied and reported as.
struct ShippedFile {
    const char* lookFor;
    const char* name;
};
const ShippedFile kShipped[] = {
    {"VARNELWK.wk3", "VARNELWK.WK3"},
    {"VARNELWK.fm3", "VARNELWK.FM3"},
    {"VARNHLP.exe", "VARNHLP.EXE"},
    {"AUTO123.wk3", "AUTO123.WK3"},
};

const char* const kWorksheet = "VARNELWK.WK3";
const char* const kFormatFile = "VARNELWK.FM3";
const char* const kAutoload = "AUTO123.WK3";
const char* const kSupportProgram = "VARNHLP.EXE";

// Upper-case, drop one trailing backslash, a lone drive letter becomes
// "X:", and stop when nothing is left.
void NormaliseDirectory(Str& dir) {
    dir.upper();
    if (dir.last() == '\\') dir.dropLast();
    if (dir.length() == 1) dir.add(':');
    StopIfEmpty(dir);
}

// Whether a destination directory is where the shipped files are: the same
// text as the source path once a backslash ends it, or the same directory
// under another spelling (copying a file onto itself would empty it).
bool SameLocation(const Str& sourcePath, const Str& dir) {
    Str key;
    PathIn(key, dir);
    if (sourcePath.equals(key)) return true;
    bool same = false;
    return DosSameFile(sourcePath, key, same) == DOS_OK && same;
}

void AskProceed(Str& reply) {
    AskYesNoLine(reply, kWholeReply, [] {
        ConLine("Do you wish to proceed (Y/N)?");
        ConEndLine();
    });
    if (reply.first() == 'N') {
        ShowStopLineAndWait();
        ConClear();
        ProgramExit(0);
    }
}

void AskSource(Str& reply, Str& sourcePath) {
    ShowLines(kSourcePrompt);
    ReadAnswer(reply);
    StopIfEmpty(reply);
    reply.upper();
    NormaliseSource(reply, sourcePath);

    Str path;
    for (uint16_t i = 0; i < sizeof(kShipped) / sizeof(kShipped[0]); ++i) {
        path.set(sourcePath).add(kShipped[i].lookFor);
        if (!DosExists(path, MASK_ANY_ENTRY)) {
            ConLine("The location specified, ", reply, ", does not contain ", kShipped[i].name);
            StopInstallation();
        }
    }
}

void AskLotusDirectory(const Str& sourcePath, Str& lotusDir) {
    static const char* const prompt[] = {
        "",
        "Please enter your default Lotus 1-2-3 startup directory and its path.",
        kRule,
        "Example:  C:\\WKSFILE",
        "If uncertain, press enter to exit and check the installation instructions",
        "for information on how to determine your startup directory.",
        "",
    };
    ShowLines(prompt);
    ReadAnswer(lotusDir);
    ConEndLine();
    NormaliseDirectory(lotusDir);
    if (SameLocation(sourcePath, lotusDir)) {
        ConLine("The location of the source files and the Lotus directory");
        ConLine("should be different, however you entered the same drive.");
        StopInstallation();
    }
    CheckDirectory(lotusDir);
}

// The worksheet is copied first but named last, so that it never stands
// under its name without its format file.
void CopyWorksheetAndFormatFile(const Str& sourcePath, const Str& lotusDir) {
    CopyInstallFile(sourcePath, kWorksheet, lotusDir, kNamedWithNext);
    CopyInstallFile(sourcePath, kFormatFile, lotusDir);
}

// An earlier worksheet in the 1-2-3 directory: keep it as the backup and
// copy the new one, or leave both worksheet and format file as they are.
void ReplaceWorksheet(Str& reply, const Str& sourcePath, const Str& lotusDir) {
    ConClear();
    AskYesNoLine(reply, kFirstCharacter, [&] {
        ConEndLine();
        ConEndLine();
        ConLine("The Directory specified, ", lotusDir, ", already contains a copy of VARNELWK.WK3.");
        ConEndLine();
        ConLine("Is it ok to rename it to OLDVARN.WK3 so that the new version can be copied");
        ConLine("to the directory (Y/N)?.  Instructions on how to transfer data from the old ");
        ConLine("version to the new are in the instruction manual. ");
        ConEndLine();
    });
    ConClear();
    if (reply.first() == 'N') {
        WaitForEnterAfter("VARNELWK.WK3 not copied.  Press enter to continue.");
        return;
    }
    RenameToBackup(lotusDir, kWorksheet, "OLDVARN.WK3");
    Str path;
    PathIn(path, lotusDir).add("VARNELWK.fm3");
    if (DosExists(path, MASK_ANY_ENTRY)) RenameToBackup(lotusDir, kFormatFile, "OLDVARN.FM3");
    CopyWorksheetAndFormatFile(sourcePath, lotusDir);
}

void InstallPartOne(Str& reply, const Str& sourcePath, const Str& lotusDir) {
    Str path;
    PathIn(path, lotusDir).add("VARNELWK.wk3");
    bool earlier = DosExists(path, MASK_ANY_ENTRY);
    ConEndLine();
    if (earlier) ReplaceWorksheet(reply, sourcePath, lotusDir);
    else CopyWorksheetAndFormatFile(sourcePath, lotusDir);

    // An autoload worksheet of the user's own is never replaced.
    PathIn(path, lotusDir).add("auto123.wk3");
    bool autoload = DosExists(path, MASK_ANY_ENTRY);
    ConEndLine();
    if (!autoload) {
        CopyInstallFile(sourcePath, kAutoload, lotusDir);
    } else {
        ConEndLine();
        ConEndLine();
        ConLine("The Directory specified, ", lotusDir, ", already contains an AUTO123 spreadsheet");
        ConEndLine();
        ConLine("You will need to modify it to automatically load VARNELWK.WK3.");
        ConLine("the macro instructions you should add are:  /frVARNELWK.WK3~");
    }

    ConEndLine();
    ConEndLine();
    WaitForEnterAfter("Part one of the installation is complete.  Press enter to go to the next step.");
    ConClear();
}

void InstallPartTwo(const Str& sourcePath, Str& supportDir) {
    static const char* const prompt[] = {
        "",
        "",
        "The last step in the installation is to copy VARNHLP.EXE to ",
        "a directory that is in your path whenever you run 1-2-3.",
        "",
        "The preferred directory is your main directory,",
        "(For example: C:\\), as it is almost always in your path.",
        "",
        "Please enter the destination for VARNHLP.EXE or press enter to exit.",
        kRule,
        "(To install in your main directory, just type the letter of the drive.)",
        "",
    };
    ShowLines(prompt);
    ReadAnswer(supportDir);
    ConEndLine();
    NormaliseDirectory(supportDir);
    if (SameLocation(sourcePath, supportDir)) {
        ConEndLine();
        ConLine("The location of the source files and the above directory");
        ConLine("should be different, however you entered the same location.");
        StopInstallation();
    }
    CheckDirectory(supportDir);
    CopyInstallFile(sourcePath, kSupportProgram, supportDir);
}

}  // namespace

void VarninstMain() {
    // The latest answer, where the shipped files are, and the two
    // destinations; kept for the whole run.
    Str reply, sourcePath, lotusDir, supportDir;

    DosSetVerify(true);
    ConClear();
    ShowLines(kIntroduction);
    AskProceed(reply);
    AskSource(reply, sourcePath);
    AskLotusDirectory(sourcePath, lotusDir);
    InstallPartOne(reply, sourcePath, lotusDir);
    InstallPartTwo(sourcePath, supportDir);

    EndAfterEnter("Installation program completed.  Press enter to exit.");
}
