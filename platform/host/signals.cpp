// The ending signals, owned here: one handler for all of them, which runs
// the step each room has registered (async-signal-safe, in the order of
// EndingStep) and then lets the signal do what it would have done. The
// rooms that need the signals register their steps and ask for the
// signals; none of them calls another's step.
#include "host.h"

#include <cerrno>
#include <csignal>

namespace {

void (*g_steps[(int)EndingStep::Count])(int sig);
bool g_hooked[NSIG];

void OnEndingSignal(int sig) {
    int saved = errno;
    RunEndingSteps(sig);
    signal(sig, SIG_DFL);
    raise(sig);  // delivered again once the handler returns
    errno = saved;
}

}  // namespace

void OnEnding(EndingStep step, void (*run)(int sig)) { g_steps[(int)step] = run; }

void RunEndingSteps(int sig) {
    for (auto* run : g_steps)
        if (run) run(sig);
}

void RunEndingStep(EndingStep step) {
    if (g_steps[(int)step]) g_steps[(int)step](0);
}

void HookEndingSignals(const int* signals, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        int sig = signals[i];
        if (sig <= 0 || sig >= NSIG || g_hooked[sig]) continue;
        g_hooked[sig] = true;
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;  // left ignored
        struct sigaction sa = {};
        sa.sa_handler = OnEndingSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}
