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

// The whole program: start-up, one command, closing. Ends the program.
void VarnhlpMain();

// ------------------------------------------------------------ front end
void WriteCompletionFile();
void CheckDrive(const Str& path);
bool PathExists();
void NewDirectory();       // the NEWDIR command
void ReportNotFound();

// ---------------------------------------------------------- operations
void FindFiles();
void TransferWorksheet(const Str& operation);
void RenameWorksheet();
void DeleteDirectory();
void CopyDirectory();

#endif
