// A scripted console for in-process runs: keys come from a script, the
// screen is recorded, pauses are recorded instead of slept, and the end of
// the program unwinds back to the runner.
#include "dos.h"
#include "harness.h"
#include "host.h"
#include "varnhlp.h"
#include "varninst.h"

#include <stdexcept>

namespace {

struct ProgramEnded {
    int code;
    bool inputEnded;
};

struct Script {
    std::string keys;
    size_t pos = 0;
    RunResult* result = nullptr;
    std::function<void(char)> afterChar;
} g_script;

int NextByte() {
    if (g_script.pos >= g_script.keys.size()) return -1;
    return (unsigned char)g_script.keys[g_script.pos++];
}

[[noreturn]] void InputEnded() { throw ProgramEnded{1, true}; }

RunResult Run(void (*program)(), const RunSpec& runSpec) {
    RunResult result;
    std::string error;
    if (!HostInit(runSpec.drives.c_str(), runSpec.cwd, runSpec.args, error)) throw std::runtime_error(error);
    for (auto& fs : runSpec.freeSpace) HostOverrideFreeSpace((uint8_t)(fs.first - 'A' + 1), fs.second);
    g_script.keys = runSpec.keys;
    g_script.pos = 0;
    g_script.result = &result;
    g_script.afterChar = runSpec.afterChar;
    try {
        program();
        result.exitCode = 0;
    } catch (const ProgramEnded& e) {
        result.exitCode = e.code;
        result.inputEnded = e.inputEnded;
    }
    result.keysLeft = g_script.keys.size() - g_script.pos;
    g_script.result = nullptr;
    g_script.afterChar = nullptr;
    HostShutdown();
    return result;
}

}  // namespace

void ConClear() { g_script.result->screen += '\f'; }
void ConWrite(const char* s) { g_script.result->screen += s; }
void ConWrite(const Str& s) { g_script.result->screen.append(s.c_str(), s.length()); }
void ConWriteChar(char c) {
    g_script.result->screen += c;
    if (g_script.afterChar) g_script.afterChar(c);
}
void ConEndLine() { g_script.result->screen += '\n'; }
void ConLine(const char* s) {
    ConWrite(s);
    ConEndLine();
}
void ConLine(const Str& s) {
    ConWrite(s);
    ConEndLine();
}

char ConReadKey() {
    int c = NextByte();
    if (c < 0) InputEnded();
    return c == '\n' ? '\r' : (char)c;
}

void ConReadLine(Str& line, uint8_t maxLen) {
    line.clear();
    int c = NextByte();
    if (c < 0) InputEnded();
    for (; c >= 0 && c != '\n'; c = NextByte()) {
        if (c == '\r') continue;
        if (c == 8 || c == 127) {
            line.dropLast();
            continue;
        }
        if (line.length() < maxLen) line.add((char)c);
    }
    ConWrite(line);
    ConEndLine();
}

void ConPause(uint16_t milliseconds) { g_script.result->pauses.push_back(milliseconds); }

void ProgramExit(uint8_t code) { throw ProgramEnded{code, false}; }

RunResult RunVarnhlp(const RunSpec& runSpec) { return Run(VarnhlpMain, runSpec); }
RunResult RunVarninst(const RunSpec& runSpec) { return Run(VarninstMain, runSpec); }
