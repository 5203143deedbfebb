// Host-side pieces every DOS suite runner shares: the shell, whole files,
// and the DOS programs it hands a machine.
#ifndef VARNEL_TESTS_DOS_HOSTFILES_H
#define VARNEL_TESTS_DOS_HOSTFILES_H

#include <string>

// A word for sh: in single quotes.
std::string ShellQuoted(const std::string& s);
// Runs a command under sh; its standard output and error in output, true
// when it exits 0.
bool RunShell(const std::string& command, std::string& output);
// The same, a failure thrown with the command and what it said.
void MustRunShell(const std::string& command);

// A whole file, "" when it cannot be read.
std::string ReadHostFile(const std::string& path);
// Writes a whole file; a failure is thrown.
void WriteHostFile(const std::string& path, const std::string& content);

// A directory with everything in it removed; a fresh directory from a
// mkdtemp pattern ("/tmp/varnel-x-XXXXXX").
void RemoveHostTree(const std::string& path);
std::string MakeHostTempDir(const char* pattern);

// CR LF as "\n".
std::string UnixLines(const std::string& s);

// A DOS program of the build in folder (DOS_PROGRAMS, DOS_TEST_PROGRAMS);
// a missing one is thrown, naming the script that builds it.
std::string DosProgramImage(const std::string& folder, const char* name);

#endif
