// Worksheet transfer: the companion rule, the single-file copy, and the
// copy, move, duplicate and rename of a worksheet with its format file.
#ifndef VARNEL_SUPPORT_TRANSFER_H
#define VARNEL_SUPPORT_TRANSFER_H

#include <stdint.h>
#include "dos.h"

// ------------------------------------------------------ companion rule
// Extensions (without the dot) of a worksheet's companion files, in order.
struct CompanionList {
    uint8_t count;
    const char* ext[2];
};

// The one companion file that a copy, move or duplicate of the worksheet
// dir\name.type carries along: the WYSIWYG file of the worksheet's own
// release, else an FMT file, else an ALL file. Only ordinary and read-only
// files count (a hidden companion is absent), and never the worksheet's
// own extension. False, with ext emptied, when there is none.
bool CompanionForCopy(const Str& dir, const Str& name, const Str& type, Str& ext);
// Companions of a worksheet type deleted in the destination before a
// COPY or MOVE.
CompanionList CompanionsToClear(const Str& type);
// Companions renamed along with a worksheet of this type; a later one is
// renamed only when every earlier one was absent or renamed.
CompanionList CompanionsToRename(const Str& type);

// ----------------------------------------------------- single-file copy
// CopyResult values.
const int16_t COPY_RESULT_FAILED = 0;
const int16_t COPY_RESULT_DONE = 1;

// Copies SourceDir\name.ext to DestDir under the same name (under the
// duplicate name, command-line argument 6, when CommandWord is DUPL), in
// 2048-byte blocks with one console dot per block, and keeps the source's
// date and time. COPY_RESULT_DONE when complete; COPY_RESULT_FAILED when
// the destination ran out of room (the partial copy is then deleted).
// Ends the program when the source cannot be opened or the destination
// cannot be created, after deleting the file takeBack names (0 for none:
// the worksheet copy, when this is its companion). From its creation until
// it is complete and closed, the copy is guarded: an end of the program in
// between deletes it.
void CopyOneFile(const Str& name, const Str& ext, int16_t& copyResult, const Str* takeBack);

// ---------------------------------------------------------- rename
// RenameOutcome: RENAME_ABSENT when there was no such file, 0 when the file
// was renamed, otherwise the DOS error of the rename.
const int16_t RENAME_ABSENT = -1;

// Renames SourceDir\oldName.ext to newName.ext, after deleting a file that
// already bears the new name.
int16_t RenameCompanion(const Str& oldName, const Str& newName, const char* ext);

// ---------------------------------------------------------- commands
// COPY, MOVE or DUPL of SourceDir\FileName.FileType with its companion.
// After it returns, the worksheet exists in DestDir (under the duplicate
// name for DUPL) exactly when the transfer succeeded. A worksheet or
// companion whose destination is its source file itself (one directory,
// the worksheet's own name, a hard link) ends the program before
// anything is touched.
void TransferWorksheet(const Str& operation);
// RENAME of SourceDir\FileName.FileType to NewName with its companions.
void RenameWorksheet();

#endif
