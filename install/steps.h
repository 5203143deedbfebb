// The installer's file steps and the stop sequence they share. Each step
// either returns, meaning it succeeded, or ends the installation itself
// after its own message (exit code 0, after a wait for Enter).
#ifndef VARNEL_INSTALL_STEPS_H
#define VARNEL_INSTALL_STEPS_H

#include "dos.h"

// Every answer and every wait for Enter is one line of at most this many
// characters.
const uint8_t kAnswerLength = 126;

// Reads one answer: echoed, Backspace erases, Enter ends it.
void ReadAnswer(Str& answer);
// Writes the line (a request to press enter) and waits for Enter.
void WaitForEnterAfter(const char* line);
// The line, a wait for Enter, and the end of the program with exit code 0.
[[noreturn]] void EndAfterEnter(const char* line);

// The stop line and the wait for Enter, without ending the program.
void ShowStopLineAndWait();
// The stop sequence: the stop line, a wait for Enter, exit code 0.
[[noreturn]] void StopInstallation();

// Ends the installation when the answer is empty (blanks are not empty).
void StopIfEmpty(const Str& answer);

// What a Y/N question keeps of its answer line: all of it, or only its
// first character.
enum ReplyKept : uint8_t { kWholeReply, kFirstCharacter };

// A Y/N question answered by a line: writeQuestion() writes the question,
// then a line is read, cut as kept says and upper-cased, again and again
// until its first character is Y or N.
template <typename WriteQuestion>
void AskYesNoLine(Str& reply, ReplyKept kept, WriteQuestion writeQuestion) {
    reply.clear();
    while (reply.first() != 'Y' && reply.first() != 'N') {
        writeQuestion();
        ReadAnswer(reply);
        if (kept == kFirstCharacter) reply.cut(1);
        reply.upper();
    }
}

// Turns the upper-cased, non-empty source answer into the source path: a
// drive character, ":", "\" and optionally a path, always ending in "\".
// Ends the installation when a long answer lacks ":" second or "\" third.
void NormaliseSource(const Str& answer, Str& sourcePath);

// Ends the installation unless the destination directory (no trailing
// backslash; a drive alone as "C:") has a usable form and can be found.
void CheckDirectory(const Str& dir);

// Copies one shipped file from the source path (ending in "\") into a
// destination directory after a free-space test. Ends the installation
// when the file is not an ordinary file of the source, the destination is
// the source file itself under a second name (nothing is created), space
// is short, or the copy ends short (the partial file is deleted).
// kNamedWithNext: the whole copy gets its name only after the next one
// has got its own (a worksheet after its format file); an end before then
// deletes it.
enum CopyNaming : uint8_t { kNamedAtOnce, kNamedWithNext };
void CopyInstallFile(const Str& sourcePath, const char* name, const Str& destDir, CopyNaming naming = kNamedAtOnce);

// Renames dir\name to dir\backup, deleting an earlier dir\backup first.
// Ends the installation when the rename fails.
void RenameToBackup(const Str& dir, const char* name, const char* backup);

#endif
