// Linux entry of both programs: sets up the drives and the command tail,
// then runs the program.
#include "dos.h"
#include "host.h"
#include "target.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    // A screen that is gone shows as a failed write, not as a silent end.
    signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> words(argv + 1, argv + argc);
    char* cwd = getcwd(nullptr, 0);
    std::string error;
    bool ok = HostInit(getenv("VARNEL_DRIVES"), cwd ? cwd : "", words, error);
    free(cwd);
    if (!ok) {
        fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    ProgramMain();
    ProgramExit(0);
}
