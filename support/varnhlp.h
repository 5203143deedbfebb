// VARNHLP: the request fields of one run and the operations the front end
// dispatches to.
#ifndef VARNEL_SUPPORT_VARNHLP_H
#define VARNEL_SUPPORT_VARNHLP_H

#include <stdint.h>
#include "dos.h"

// ----------------------------------------------------------- request fields
// Set by the front end, read by the operations. Global to one run.
extern Str CommandWord;
extern Str SourceDir;
extern Str DestDir;
extern Str FileName;
extern Str FileType;
extern Str NewName;
extern int16_t SourceError;
extern int16_t DestDirError;
extern int16_t DestFileError;
extern char ReplaceAnswer;
// Whether SourceDir and DestDir are one directory, asked once in a run
// (by the first copy's same-file test); not known when a directory could
// not be looked at. Zero, not asked, is also its value before any run.
enum : uint8_t { kDirectoriesNotAsked = 0, kDirectoriesOne = 1, kDirectoriesTwo = 2 };
extern uint8_t SameDirectories;

// The whole program: start-up, one command, closing. Ends the program.
void VarnhlpMain();

// ------------------------------------------------------------ front end
// The completion file: argument 3 and ".OK", holding the command word and
// " procedure completed successfully"; none when argument 3 is empty.
void WriteCompletionFile();
void NewDirectory();       // the NEWDIR command

// ---------------------------------------------------------- operations
// How the copy of one file ended: made whole, declined by the user (a
// file of that name stays), or not made (the destination ran out of room).
enum CopyOutcome : uint8_t { kCopied, kDeclined, kNotCopied };

// FINDFILES: every file of a type in a directory, and on request in the
// tree below it, into the list file argument 3 and ".LST".
void FindFiles();
// COPY, MOVE or DUPL of SourceDir\FileName.FileType with its companion.
// After it returns, the worksheet exists in DestDir (under the duplicate
// name for DUPL) exactly when the transfer succeeded. A worksheet or
// companion whose destination is its source file itself (one directory,
// the worksheet's own name, a hard link) ends the program before
// anything is touched.
void TransferWorksheet(const Str& operation);
// The same for an operation told already (COPY, MOVE, DUPL: any other
// copies nothing), with what the caller knows of the worksheet copy's
// destination, DestDir\FileName.FileType (not a DUPL's): the path it
// built, used for every step, and whether a look at every kind of entry
// (MASK_ANY_ENTRY) has just found nothing of that name, so that the copy
// does not look again. No path: it is built here, and looked at.
enum TransferOperation : uint8_t { kTransferCopy, kTransferMove, kTransferDupl, kTransferOther };
struct KnownDestination {
    const Str* path;
    bool absent;
};
void TransferWorksheet(TransferOperation op, const KnownDestination& known);
// RENAME of SourceDir\FileName.FileType to NewName with its companions.
void RenameWorksheet();
// DELDIR: lists a directory's files, asks once, deletes them and removes
// the directory.
void DeleteDirectory();
// COPYDIR: the numbered, paged menu of a directory's files to copy.
void CopyDirectory();

#endif
