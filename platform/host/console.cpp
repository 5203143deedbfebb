// The text console on a Linux terminal or pipe: the screen is standard
// output, keys come from standard input.
#include "dos.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

bool g_rawActive = false;
struct termios g_saved;

void RestoreTerminal() {
    if (g_rawActive) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
        g_rawActive = false;
    }
}

void OnSignal(int sig) {
    RestoreTerminal();
    signal(sig, SIG_DFL);
    raise(sig);
}

bool InputIsTerminal() {
    static int cached = -1;
    if (cached < 0) cached = isatty(STDIN_FILENO) ? 1 : 0;
    return cached == 1;
}

// Single keys from a terminal: no canonical mode, no echo; signals stay.
// Once entered, raw mode lasts until the program ends (restored on every
// way out, signals included).
void EnterRaw() {
    if (g_rawActive || !InputIsTerminal()) return;
    if (tcgetattr(STDIN_FILENO, &g_saved) != 0) return;
    struct termios raw = g_saved;
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    raw.c_iflag &= ~(tcflag_t)(ICRNL | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    static bool hooked = false;
    if (!hooked) {
        atexit(RestoreTerminal);
        int sigs[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
        for (int s : sigs) signal(s, OnSignal);
        hooked = true;
    }
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) g_rawActive = true;
}

void WriteOut(const char* p, size_t n) {
    while (n) {
        ssize_t w = write(STDOUT_FILENO, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            // The screen itself is gone: nothing can be shown any more.
            RestoreTerminal();
            fprintf(stderr, "File error %d: write fault on the screen - program ended.\n", DOS_WRITE_FAULT);
            _exit(DOS_WRITE_FAULT);
        }
        p += w;
        n -= (size_t)w;
    }
}

[[noreturn]] void InputEnded() {
    RestoreTerminal();
    WriteOut("\n", 1);
    fprintf(stderr, "Input ended while the program was waiting for a key.\n");
    exit(1);
}

// One byte of input, or -1 at its end.
int ReadByte() {
    for (;;) {
        unsigned char c;
        ssize_t r = read(STDIN_FILENO, &c, 1);
        if (r == 1) return c;
        if (r < 0 && errno == EINTR) continue;
        return -1;
    }
}

bool MoreWithin(int ms) {
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

}  // namespace

void ConClear() {
    if (isatty(STDOUT_FILENO)) WriteOut("\033[H\033[2J", 7);
    else WriteOut("\f", 1);
}

void ConWrite(const char* s) { WriteOut(s, strlen(s)); }
void ConWrite(const Str& s) { WriteOut(s.c_str(), s.length()); }
void ConWriteChar(char c) { WriteOut(&c, 1); }
void ConEndLine() { WriteOut("\n", 1); }
void ConLine(const char* s) {
    ConWrite(s);
    ConEndLine();
}
void ConLine(const Str& s) {
    ConWrite(s);
    ConEndLine();
}

char ConReadKey() {
    if (!InputIsTerminal()) {
        int c = ReadByte();
        if (c < 0) InputEnded();
        return c == '\n' ? '\r' : (char)c;
    }
    EnterRaw();
    for (;;) {
        int c = ReadByte();
        if (c < 0) InputEnded();
        if (c == 27 && MoreWithin(30)) {
            // A key that sends an escape sequence (arrows, function keys):
            // swallow the whole sequence and wait for a real key.
            while (MoreWithin(30)) ReadByte();
            continue;
        }
        return c == '\n' ? '\r' : (char)c;
    }
}

void ConReadLine(Str& line, uint8_t maxLen) {
    line.clear();
    if (!InputIsTerminal()) {
        // From a pipe or file the whole line is taken and echoed with its
        // end, so a transcript shows the answer as it stood on the screen.
        bool any = false;
        for (;;) {
            int c = ReadByte();
            if (c < 0) {
                if (!any) InputEnded();
                break;
            }
            any = true;
            if (c == '\n') break;
            if (c == '\r') continue;
            if (c == 8 || c == 127) {
                line.dropLast();
                continue;
            }
            if (line.length() < maxLen) line.add((char)c);
        }
        ConWrite(line);
        ConEndLine();
        return;
    }
    EnterRaw();
    for (;;) {
        int c = ReadByte();
        if (c < 0) InputEnded();
        if (c == '\r' || c == '\n') break;
        if (c == 8 || c == 127) {
            if (!line.empty()) {
                line.dropLast();
                WriteOut("\b \b", 3);
            }
            continue;
        }
        if (c == 27) {
            while (MoreWithin(30)) ReadByte();
            continue;
        }
        if ((unsigned char)c < 32) continue;
        if (line.length() < maxLen) {
            line.add((char)c);
            ConWriteChar((char)c);
        }
    }
    ConEndLine();
}

void ConPause(uint16_t milliseconds) {
    struct timespec ts;
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = (long)(milliseconds % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void ProgramExit(uint8_t code) {
    RestoreTerminal();
    exit(code);
}
