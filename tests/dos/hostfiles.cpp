/*
 * Runs shell commands, handles whole files and makes or removes directories on the host. RunShell
 * reports failure as false and ReadHostFile as an empty string, while MustRunShell, WriteHostFile,
 * DosProgramImage and MakeHostTempDir throw std::runtime_error. No state is kept between calls.
 */
#include "hostfiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

std::string ShellQuoted(const std::string& s) {
    std::string q = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and reopens it: a'b becomes 'a'\''b'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool RunShell(const std::string& command, std::string& output) {
    output.clear();
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return false;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    return pclose(p) == 0;
}

void MustRunShell(const std::string& command) {
    std::string out;
    if (!RunShell(command, out)) throw std::runtime_error("DOS suite: " + command + ": " + out);
}

std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteHostFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("DOS suite: cannot write " + path);
}

std::string UnixLines(const std::string& s) {
    std::string out;
    // Only a CR directly before LF is dropped: a lone CR stays, and CR CR LF becomes CR LF.
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
    return out;
}

std::string DosProgramImage(const std::string& folder, const char* name) {
    std::string image = ReadHostFile(folder + "/" + name);
    // An empty file counts as missing too, since ReadHostFile returns the same for both.
    if (image.empty())
        throw std::runtime_error("DOS suite: no " + folder + "/" + name + " (bash scripts/build-dos.sh builds it)");
    return image;
}

void RemoveHostTree(const std::string& path) {
    if (DIR* d = opendir(path.c_str())) {
        while (struct dirent* e = readdir(d)) {
            if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
            std::string p = path + "/" + e->d_name;
            struct stat st;
            // lstat does not follow links, so a symbolic link to a directory is unlinked and its
            // target left alone.
            if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) RemoveHostTree(p);
            else unlink(p.c_str());
        }
        closedir(d);
    }
    rmdir(path.c_str());
}

std::string MakeHostTempDir(const char* pattern) {
    // mkdtemp overwrites the X's in place, so it needs a writable copy.
    std::string tmpl = pattern;
    if (!mkdtemp(&tmpl[0])) throw std::runtime_error("DOS suite: mkdtemp failed");
    return tmpl;
}
