// The text console on a Linux terminal or pipe: the screen is standard
// output, keys come from standard input.
#include "dos.h"
#include "host.h"
#include "target.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

// The terminal is (or is being put) in single-key mode. Set before the
// change is made, so that a signal arriving meanwhile still restores it.
volatile sig_atomic_t g_rawActive = 0;
bool g_rawWanted = false;   // single-key mode was entered (and is wanted back after a stop)
struct termios g_saved;
struct termios g_raw;
bool g_midLine = false;     // the screen's last character was not a line end
int g_pending = -1;         // a byte read ahead and not yet taken

// Bytes of one key's escape sequence arrive together; a lone Escape is
// followed by nothing for at least this long.
const int kSequenceGapMs = 50;

// Screen output for a pipe or file is gathered here and written in
// blocks, as the C library does for its streams: a run writes two
// progress lines per directory it searches and a dot per block it copies,
// and one write(2) each costs more than the work they report. The block
// goes out before every key or line is read, before every pause, before
// anything goes to standard error, at the end of the program and on every
// fatal path and ending signal. At a terminal every write is immediate:
// there the progress line is what the user watches.
const size_t kGatherBytes = 4096;
char g_gathered[kGatherBytes];
volatile sig_atomic_t g_gatheredLen = 0;  // set after the bytes are in, for a signal handler

// Writes the gathered output; only async-signal-safe calls, so that an
// ending signal can use it too. False when the screen is gone.
bool WriteGathered() {
    size_t n = (size_t)g_gatheredLen, done = 0;
    bool ok = true;
    while (done < n) {
        ssize_t w = write(STDOUT_FILENO, g_gathered + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            ok = false;
            break;
        }
        done += (size_t)w;
    }
    g_gatheredLen = 0;
    return ok;
}

void ScreenGone();

void FlushScreen() {
    if (g_gatheredLen && !WriteGathered()) ScreenGone();
}

void RestoreTerminal() {
    if (g_rawActive) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
        g_rawActive = 0;
    }
}

// "^C" on a line of its own, after the screen output gathered so far.
void ShowBreak() {
    if (!WriteGathered()) return;
    // A screen that is a terminal in line mode echoing control characters
    // has shown the "^C" itself where the cursor was, and the shell starts
    // a new line after it.
    struct termios now;
    const tcflag_t shows = ISIG | ECHO | ECHOCTL;
    if (tcgetattr(STDOUT_FILENO, &now) == 0 && (now.c_lflag & shows) == shows) return;
    static const char kEcho[] = "\n^C\n";
    const char* p = g_midLine ? kEcho : kEcho + 1;
    size_t n = strlen(p);
    while (n) {
        ssize_t w = write(STDOUT_FILENO, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= (size_t)w;
    }
}

// The console's step at an ending signal (see EndingStep::Screen): the
// screen, then the terminal put back. Registered before anything runs:
// the guard may take the signals before the console ever asks for them.
void ScreenOnSignal(int sig) {
    if (sig == SIGINT) ShowBreak();
    (void)WriteGathered();
    RestoreTerminal();
}
const bool g_registered = (OnEnding(EndingStep::Screen, ScreenOnSignal), true);

// A stop (Ctrl-Z): the terminal is put back while stopped and single-key
// mode comes back when the program goes on.
void OnStop(int) {
    int saved = errno;
    bool wasRaw = g_rawActive;
    RestoreTerminal();
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);  // stops here until continued
    struct sigaction sa = {};
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, nullptr);
    if (wasRaw) {
        g_rawActive = 1;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &g_raw) != 0) g_rawActive = 0;
    }
    errno = saved;
}

void HookSignals() {
    static bool hooked = false;
    if (hooked) return;
    hooked = true;
    atexit(RestoreTerminal);
    atexit(FlushScreen);  // runs first: the screen, then the terminal
    // Fatal signals too: the terminal is put back on every way out.
    static const int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE,
                                  SIGILL, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};
    HookEndingSignals(kEnding, sizeof kEnding / sizeof kEnding[0]);
    struct sigaction sa = {};
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, nullptr);
}

bool OutputIsTerminal() {
    static int cached = -1;
    if (cached < 0) cached = isatty(STDOUT_FILENO) ? 1 : 0;
    return cached == 1;
}

bool InputIsTerminal() {
    static int cached = -1;
    if (cached < 0) cached = isatty(STDIN_FILENO) ? 1 : 0;
    return cached == 1;
}

// Single keys from a terminal: no canonical mode, no echo; Ctrl-C and
// Ctrl-Z still signal. Once entered, single-key mode lasts until the
// program ends; the terminal is restored on every way out, signals
// included.
void EnterRaw() {
    if (g_rawActive || !InputIsTerminal()) return;
    if (!g_rawWanted) {
        if (tcgetattr(STDIN_FILENO, &g_saved) != 0) return;
        g_raw = g_saved;
        g_raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
        g_raw.c_iflag &= ~(tcflag_t)(ICRNL | IXON);
        g_raw.c_cc[VMIN] = 1;
        g_raw.c_cc[VTIME] = 0;
        HookSignals();
        g_rawWanted = true;
    }
    g_rawActive = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &g_raw) != 0) g_rawActive = 0;
}

// The screen itself is gone: nothing can be shown any more.
void ScreenGone() {
    RestoreTerminal();
    RunEndingStep(EndingStep::DiscardCopies);  // a fatal end: no cut copy stays behind
    Str line;
    ScreenFaultText(line);
    fprintf(stderr, "%s\n", line.c_str());
    _exit(DOS_WRITE_FAULT);
}

void WriteOut(const char* p, size_t n) {
    if (n) g_midLine = p[n - 1] != '\n';
    if (!OutputIsTerminal()) {
        HookSignals();  // an ending signal writes out what is gathered
        while (n) {
            size_t len = (size_t)g_gatheredLen;
            if (len == kGatherBytes) {
                FlushScreen();
                len = 0;
            }
            size_t take = n < kGatherBytes - len ? n : kGatherBytes - len;
            memcpy(g_gathered + len, p, take);
            g_gatheredLen = (sig_atomic_t)(len + take);
            p += take;
            n -= take;
        }
        return;
    }
    while (n) {
        ssize_t w = write(STDOUT_FILENO, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            ScreenGone();
        }
        p += w;
        n -= (size_t)w;
    }
}

// The input ended while the program waited for it: it cannot go on.
[[noreturn]] void InputEnded(const char* what) {
    RestoreTerminal();
    if (g_midLine) WriteOut("\n", 1);
    FlushScreen();
    Str line;
    InputEndedText(what, line);
    fprintf(stderr, "%s\n", line.c_str());
    exit(1);
}

// One byte of input, or -1 at its end.
int ReadByte() {
    FlushScreen();  // the question is on the screen before the answer is read
    HostAfterWait();
    if (g_pending >= 0) {
        int c = g_pending;
        g_pending = -1;
        return c;
    }
    for (;;) {
        unsigned char c;
        ssize_t r = read(STDIN_FILENO, &c, 1);
        if (r == 1) return c;
        if (r < 0 && errno == EINTR) continue;
        return r < 0 ? kInputFault : -1;
    }
}

bool MoreWithin(int ms) {
    if (g_pending >= 0) return true;
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    for (;;) {
        int r = poll(&p, 1, ms);
        if (r < 0 && errno == EINTR) continue;
        return r > 0;
    }
}

// The next byte if it arrives at once, or -1.
int NextOfKey() { return MoreWithin(kSequenceGapMs) ? ReadByte() : -1; }

// The continuation bytes of a UTF-8 character whose first byte is lead, as
// far as they arrive; a byte that is no continuation is kept for later.
std::string Utf8Rest(int lead) {
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    std::string rest;
    for (; more > 0; --more) {
        int c = NextOfKey();
        if (c < 0) break;
        if ((c & 0xC0) != 0x80) {
            g_pending = c;
            break;
        }
        rest += (char)c;
    }
    return rest;
}

// After an Escape byte: swallows the rest of the escape sequence a key
// sent (cursor and function keys, Alt with a key). False when nothing
// followed: the Escape key by itself.
bool SwallowSequence() {
    int c = NextOfKey();
    if (c < 0) return false;
    if (c == 27) {  // Alt with a key that sends a sequence itself
        SwallowSequence();
        return true;
    }
    if (c == '[') {
        // Control sequence: parameter and intermediate bytes up to a final
        // byte. The Linux console sends its F1 to F5 as ESC [ [ letter.
        for (int n = 0; n < 32; ++n) {
            int b = NextOfKey();
            if (b < 0) return true;
            if (n == 0 && b == '[') {
                NextOfKey();
                return true;
            }
            if (b >= 0x40 && b <= 0x7E) return true;
        }
        return true;
    }
    if (c == 'O') {  // F1 to F4 and the keypad on many terminals
        NextOfKey();
        return true;
    }
    Utf8Rest(c);  // Alt with an ordinary key
    return true;
}

}  // namespace

void ConClear() {
    if (isatty(STDOUT_FILENO)) WriteOut("\033[H\033[2J", 7);
    else WriteOut("\f", 1);
    g_midLine = false;
}

// Text for the screen. On a terminal Enter written back shows as DOS shows
// it, the line end that follows alone: a carriage return, which only
// moves to the line start, is left out (the screen's text has none but a
// key written back). Any other control character but line feed, Tab and
// Backspace is shown as ^ and its letter (^[ for Escape), as the terminal
// itself echoes a key; written raw it would act on the terminal (an
// Escape takes the next characters for a sequence).
void ConPutReport(const char* p, uint16_t n) { ConPutBytes(p, n); }

void ConPutBytes(const char* p, uint16_t n) {
    if (!OutputIsTerminal()) {
        WriteOut(p, n);
        return;
    }
    uint16_t done = 0;
    for (uint16_t i = 0; i < n; ++i) {
        unsigned char u = (unsigned char)p[i];
        bool control = (u < 32 && u != '\n' && u != '\t' && u != '\b') || u == 127;
        if (!control) continue;
        WriteOut(p + done, i - done);
        if (u != '\r') {
            char shown[2] = {'^', (char)(u ^ 0x40)};
            WriteOut(shown, 2);
        }
        done = (uint16_t)(i + 1);
    }
    WriteOut(p + done, n - done);
}

void ConShowNow() { FlushScreen(); }

bool ConMidLine() { return g_midLine; }
bool ConKeysTyped() { return InputIsTerminal(); }

int16_t ConInputByte() { return (int16_t)ReadByte(); }

void ConInputEnded(const char* what) { InputEnded(what); }

char ConTypedKey() {
    EnterRaw();
    for (;;) {
        int c = ReadByte();
        if (c < 0) InputEnded("a key");
        if (c == 27) {
            if (SwallowSequence()) continue;  // never taken as letters
            return 27;
        }
        if (c >= 0xC0) Utf8Rest(c);  // one character typed is one key
        if (c == '\n') return '\r';
        if (c == 127) return 8;  // the Backspace key
        return (char)c;
    }
}

void ConTypedLineKey(LineKey& key) {
    EnterRaw();
    key.kind = LineKey::Ignored;
    key.n = 0;
    int c = ReadByte();
    if (c < 0) {
        key.kind = LineKey::Ended;
    } else if (c == '\r' || c == '\n') {
        key.kind = LineKey::Enter;
    } else if (c == 8 || c == 127) {
        key.kind = LineKey::Erase;
    } else if (c == 27) {
        SwallowSequence();
    } else if (c >= 32) {
        std::string ch(1, (char)c);
        if (c >= 0xC0) ch += Utf8Rest(c);
        key.kind = LineKey::Character;
        key.n = (uint8_t)ch.size();
        memcpy(key.bytes, ch.data(), ch.size());
    }
}

void ConPause(uint16_t milliseconds) {
    FlushScreen();
    HostAfterWait();
    struct timespec ts;
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = (long)(milliseconds % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void ProgramExit(uint8_t code) {
    FlushScreen();
    RestoreTerminal();
    exit(code);
}
