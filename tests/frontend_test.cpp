// The VARNHLP front end: start-up, the ends of a run, the command word,
// the replace question and the drive check.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

// GoogleTest builds the fixture anew for each test, so every run starts in its own empty tree,
// which is both drive C and the working directory.
struct FrontEnd : ::testing::Test {
    TempTree c;
    RunSpec spec(std::vector<std::string> args, std::string keys = "") {
        RunSpec s;
        s.drives = "C=" + c.path();
        s.cwd = c.path();
        s.args = std::move(args);
        s.keys = std::move(keys);
        return s;
    }
};

TEST_F(FrontEnd, EmptyFirstArgumentShowsOnlyTheReleaseLine) {
    // An old completion file is laid down first, so that a run that rewrites or deletes it can be
    // told from one that leaves it alone.
    c.file("RES.OK", "old\r\n");
    RunResult r = RunVarnhlp(spec({}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, "\f" + Lines({"Release 1.0 of VARNHLP.EXE"}));
    EXPECT_TRUE(r.pauses.empty());
    EXPECT_EQ(c.read("RES.OK"), "old\r\n");
}

TEST_F(FrontEnd, RunWithoutOperandsWritesTheCompletionFileAndPausesThreeSeconds) {
    RunResult r = RunVarnhlp(spec({"X", "C", "C:\\RES"}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen, "\f" + Lines({"Release 1.0 of VARNHLP.EXE", "", "", "Returning to 1-2-3....."}));
    EXPECT_EQ(r.pauses, std::vector<unsigned>{3000});
    // The operand C:\RES has no extension; the run's result lands in RES.OK.
    EXPECT_EQ(c.read("RES.OK"), " procedure completed successfully\r\n");
}

}  // namespace
