// What the runs of the built programs share (tests/linux/e2e_*_test.cpp):
// the prompt they look for, counts on a transcript, a process's state, and
// a child that becomes the built program.
#ifndef VARNEL_TESTS_E2E_TEST_H
#define VARNEL_TESTS_E2E_TEST_H

#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace e2e_test {

inline const char kPrompt[] = "Press enter to chk disk again or type \"E\" to EXIT.";

inline size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t p = 0; (p = text.find(part, p)) != std::string::npos; p += part.size()) ++n;
    return n;
}

// The state letter of a process ('T' when stopped).
inline char ProcessState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t p = all.rfind(')');
    return p == std::string::npos || p + 2 >= all.size() ? '?' : all[p + 2];
}

inline bool OneLine(const std::string& s) { return !s.empty() && s.back() == '\n' && Count(s, "\n") == 1; }

// In a child: becomes the built program with these words, started in cwd
// with this drive table (127 where it cannot start).
[[noreturn]] inline void ExecProgram(const char* program, const std::vector<std::string>& words, const std::string& cwd,
                                     const std::string& drives) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    setenv("VARNEL_DRIVES", drives.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    for (auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execv(program, argv.data());
    _exit(127);
}

}  // namespace e2e_test

#endif
