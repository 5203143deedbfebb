// A scripted console for in-process runs: keys come from a script, the
// screen is recorded, pauses are recorded instead of slept, and the end of
// the program unwinds back to the runner.
#include "dos.h"
#include "harness.h"
#include "host.h"
#include "target.h"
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
    size_t failsAt = std::string::npos;
    RunResult* result = nullptr;
    std::function<void(char)> afterChar;
} g_script;

int NextByte() {
    if (g_script.pos == g_script.failsAt) return kInputFault;
    if (g_script.pos >= g_script.keys.size()) return -1;
    return (unsigned char)g_script.keys[g_script.pos++];
}

[[noreturn]] void InputEnded() { throw ProgramEnded{1, true}; }

RunResult Run(void (*program)(), const RunSpec& runSpec) {
    RunResult result;
    std::string error;
    if (!HostInit(runSpec.drives.c_str(), runSpec.cwd, runSpec.args, error)) throw std::runtime_error(error);
    for (auto& fs : runSpec.freeSpace) HostOverrideFreeSpace((uint8_t)(fs.first - 'A' + 1), fs.second);
    std::string looks = runSpec.searchFails;
    for (char& ch : looks)
        if (ch == '\\') ch = '/';
    if (!looks.empty()) HostFailLooksAt("/" + looks, EIO);
    g_script.keys = runSpec.keys;
    g_script.pos = 0;
    g_script.failsAt = runSpec.keyReadFailsAt;
    ConResetInput();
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
    if (!looks.empty()) HostFailLooksAt("", 0);
    HostShutdown();
    return result;
}

}  // namespace

void ConClear() { g_script.result->screen += '\f'; }
void ConPutBytes(const char* p, uint16_t n) {
    g_script.result->screen.append(p, n);
    if (n == 1 && g_script.afterChar) g_script.afterChar(p[0]);
}

void ConPutReport(const char* p, uint16_t n) { ConPutBytes(p, n); }
void ConShowNow() {}  // the recorded screen holds every byte at once

bool ConMidLine() {
    const std::string& s = g_script.result->screen;
    return !s.empty() && s.back() != '\n' && s.back() != '\f';
}

// The script is read as a pipe is: one byte a key, lines ended by Enter.
bool ConKeysTyped() { return false; }
int16_t ConInputByte() { return (int16_t)NextByte(); }
char ConTypedKey() { InputEnded(); }
void ConTypedLineKey(LineKey& key) { key.kind = LineKey::Ended; }
void ConInputEnded(const char*) { InputEnded(); }

void ConPause(uint16_t milliseconds) { g_script.result->pauses.push_back(milliseconds); }

void ProgramExit(uint8_t code) { throw ProgramEnded{code, false}; }

RunResult RunVarnhlp(const RunSpec& runSpec) { return Run(VarnhlpMain, runSpec); }
RunResult RunVarninst(const RunSpec& runSpec) { return Run(VarninstMain, runSpec); }

// The in-process runner is the Linux build: nothing is skipped.
const char* DosCannot(DosLimit) { return nullptr; }
bool DosSkipsCase(DosLimit) { return false; }
