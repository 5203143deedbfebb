// FINDFILES: the fixed-column list file, the search of one directory and
// the walk of a directory tree.
#ifndef VARNEL_SUPPORT_SEARCH_H
#define VARNEL_SUPPORT_SEARCH_H

#include <stdint.h>
#include "dos.h"

// The longest directory text the walk builds (drive, path and the final
// backslash). A directory whose text would be longer is beyond its reach.
const uint8_t kDirTextLimit = 79;

// Blanks on the right up to width characters; a longer text is kept whole.
void PadRight(Str& text, int16_t width);
// Removes the last character, if there is one.
void DropLastChar(Str& text);
// out becomes exactly width characters: the lowest width decimal digits of
// value with leading zeros (digits above the width are dropped).
void ZeroPad(Str& out, uint32_t value, int16_t width);

// The three calls below share the open list file of the run. dirText is
// the directory's path ending in one backslash, at most kDirTextLimit
// characters; typePattern is "*." and the file type. foundCount collects
// the qualifying files of the whole run.
//
// The file lines of one directory and its progress line on the screen.
void SearchDirectory(const Str& dirText, const Str& typePattern, uint32_t& foundCount);
// A directory's line, its files and, when subdirectories are wanted, the
// whole tree below it. The walk appends each subdirectory's name to
// dirText while it is being walked and restores it afterwards, so one
// buffer serves every level.
void SearchTree(Str& dirText, const Str& typePattern, uint32_t& foundCount);
// SearchTree for every subdirectory (name without extension) of dirText.
void SearchSubdirectories(Str& dirText, const Str& typePattern, uint32_t& foundCount);

#endif
