// The command tail the Linux layer makes of a run's words, as DOS would
// pass it.
#include "platform_test.h"

namespace {

using namespace platform_test;

TEST_F(LinuxMapping, TheCommandTailIsSplitAtBlanksAndControlCharacters) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> expected;
    } cases[] = {
        {{"X", "C", "C:\\RES"}, {"X", "C", "C:\\RES"}},
        {{"", "A", ""}, {"A"}},                  // empty arguments disappear
        {{"B C"}, {"B", "C"}},                   // a blank splits one argument
        {{"  D\tE\x01" "F  "}, {"D", "E", "F"}},
        {{}, {}},
        {{std::string(124, 'w')}, {std::string(124, 'w')}},  // all DOS surely passes whole
        {{"X", std::string(122, 'w')}, {"X", std::string(122, 'w')}},
    };
    for (auto& k : cases) {
        Init("C=" + c.path(), c.path(), k.words);
        for (uint8_t n = 1; n <= 8; ++n) {
            Str w;
            DosArg(n, w);
            EXPECT_EQ(ToText(w), n <= k.expected.size() ? k.expected[n - 1] : "") << "word " << (int)n;
        }
        Str w;
        DosArg(0, w);
        EXPECT_TRUE(w.empty());
    }
}

TEST_F(LinuxMapping, ACommandTailLongerThanDosAllowsIsRefusedWithOneLine) {
    // DOS's tail holds 126 characters, the blank after the program's name
    // first; one that fills them may have been cut by DOS, so the DOS
    // build refuses it, and so words of more than 124 are refused here.
    const std::vector<std::string> tooLong[] = {
        {std::string(125, 'w')},
        {"X", std::string(123, 'w')},  // the blank between the words counts
        {std::string(126, 'w')},
        {std::string(300, 'w')},
    };
    for (auto& words : tooLong) {
        std::string error;
        EXPECT_FALSE(HostInit(("C=" + c.path()).c_str(), c.path(), words, error));
        EXPECT_NE(error.find("124"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

}  // namespace
