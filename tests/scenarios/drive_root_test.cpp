// A drive root as the directory a command works in: the source, the
// destination and the directory searched of COPY, MOVE, DUPL, RENAME,
// COPYDIR and NEWDIR, given as A:\ or C:\ the way users type a floppy's
// root. A path built from a root has one backslash after it (A:\NAME):
// MS-DOS refuses A:\\NAME, and so does the Linux layer, so each of these
// runs fails on Linux where a command doubles it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "harness.h"
#include "transfer_test.h"

namespace {

using transfer_test::Dots;
using transfer_test::Question;

// Drives C and A as folders of one tree; the result files are C:\RES.*.
struct DriveRoot : ::testing::Test {
    TempTree t;

    void SetUp() override {
        t.file("C/DATA/BUDGET.WK3", "data sheet");
        t.file("C/DATA/BUDGET.FM3", "data format");
        t.file("C/BUDGET.WK3", "root sheet");
        t.file("C/BUDGET.FM3", "root format");
        t.dir("C/SAVE");
        t.file("A/BUDGET.WK3", "floppy sheet");
        t.file("A/BUDGET.FM3", "floppy format");
        t.file("A/OLD.WK3", "old");
    }

    RunResult Run(const std::string& word, std::vector<std::string> operands, const std::string& keys) {
        operands.insert(operands.begin(), {"X", word, "C:\\RES"});
        return RunVarnhlp(RunOn(t).drives("C=" + (t / "C") + ";A=" + (t / "A")).in("C").words(operands).keys(keys));
    }

    // Every file of the tree by its path below it ("C/DATA/BUDGET.WK3"),
    // with its content; a directory as "<dir>".
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> out;
        for (auto& e : std::filesystem::recursive_directory_iterator(t.path())) {
            std::string rel = e.path().string().substr(t.path().size() + 1);
            out[rel] = e.is_directory() ? "<dir>" : t.read(rel);
        }
        return out;
    }
};

std::string Completion(const std::string& word) { return word + " procedure completed successfully\r\n"; }

TEST_F(DriveRoot, EachTransferWorksInARoot) {
    const std::string two = Dots(10);  // one block and the empty read
    struct Case {
        const char* what;
        const char* word;
        std::vector<std::string> operands;
        const char* keys;
        std::vector<std::string> screen;                   // after the release line and its empty line
        std::map<std::string, const char*> changed;       // path: content, or nullptr for gone
    } cases[] = {
        {"COPY into a root that holds the worksheet", "C", {"C:\\DATA", "A:\\", "BUDGET", "WK3"}, "y",
         {}, {{"A/BUDGET.WK3", "data sheet"}, {"A/BUDGET.FM3", "data format"}}},
        {"COPY from a root", "COPY", {"C:\\", "C:\\SAVE", "BUDGET", "WK3"}, "",
         {}, {{"C/SAVE/BUDGET.WK3", "root sheet"}, {"C/SAVE/BUDGET.FM3", "root format"}}},
        {"MOVE from a root", "M", {"A:\\", "C:\\SAVE", "BUDGET", "WK3"}, "",
         {}, {{"C/SAVE/BUDGET.WK3", "floppy sheet"}, {"C/SAVE/BUDGET.FM3", "floppy format"},
              {"A/BUDGET.WK3", nullptr}, {"A/BUDGET.FM3", nullptr}}},
        {"MOVE into a root", "MOVE", {"C:\\DATA", "A:\\", "BUDGET", "WK3"}, "Y",
         {}, {{"A/BUDGET.WK3", "data sheet"}, {"A/BUDGET.FM3", "data format"},
              {"C/DATA/BUDGET.WK3", nullptr}, {"C/DATA/BUDGET.FM3", nullptr}}},
        {"DUPL in a root", "DUPL", {"A:\\", "BUDGET", "PLAN", "WK3"}, "",
         {"", "working" + two, two, "BUDGET.WK3 duplicated as PLAN.WK3", "", kReturning},
         {{"A/PLAN.WK3", "floppy sheet"}, {"A/PLAN.FM3", "floppy format"}}},
        {"RENAME in a root", "RENAME", {"C:\\", "BUDGET", "PLAN", "WK3"}, "",
         {"BUDGET.WK3 renamed to PLAN.WK3", "", kReturning},
         {{"C/PLAN.WK3", "root sheet"}, {"C/PLAN.FM3", "root format"}, {"C/BUDGET.WK3", nullptr},
          {"C/BUDGET.FM3", nullptr}}},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.what);
        std::filesystem::remove_all(t / "C");
        std::filesystem::remove_all(t / "A");
        SetUp();
        auto want = files();
        RunResult r = Run(k.word, k.operands, k.keys);

        std::vector<std::string> screen = k.screen;
        if (screen.empty()) {
            // A copy or move: the question where the destination holds the
            // worksheet, then the copies and the closing.
            const std::string& dest = k.operands[1];
            bool asked = *k.keys != '\0';
            if (asked) screen = Question("BUDGET.WK3", dest);
            std::string done = k.word[0] == 'M' ? "moved" : "copied";
            for (const std::string& line : {std::string(""), "working" + two, two,
                                            "BUDGET.WK3 " + done + " from " + k.operands[0] + " to " + dest, std::string(""),
                                            std::string(kReturning)})
                screen.push_back(line);
        }
        EXPECT_EQ(r.screen, VarnhlpScreen(screen));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.keysLeft, 0u);
        for (auto& c : k.changed) {
            if (c.second) want[c.first] = c.second;
            else want.erase(c.first);
        }
        std::string word = k.word;
        if (word == "C") word = "COPY";
        if (word == "M") word = "MOVE";
        want["C/RES.OK"] = Completion(word);
        EXPECT_EQ(files(), want);
    }
}

// COPYDIR from a root, and into one: the menu's files, the listing of the
// destination and its erase, the copy with its format file.
TEST_F(DriveRoot, CopyDirWorksFromAndIntoARoot) {
    RunResult from = Run("D", {"A:\\", "C:\\SAVE", "WK3", "A"}, "1\nE\n");
    EXPECT_NE(from.screen.find("There are a total of 2 files on A:\\, the source directory."), std::string::npos)
        << from.screen;
    EXPECT_NE(from.screen.find("BUDGET.WK3 copied from A:\\ to C:\\SAVE"), std::string::npos) << from.screen;
    EXPECT_EQ(t.read("C/SAVE/BUDGET.WK3"), "floppy sheet");
    EXPECT_EQ(t.read("C/SAVE/BUDGET.FM3"), "floppy format");
    EXPECT_EQ(t.read("C/RES.LST"),
              "this is a temporary file created by Varnel\r\nBUDGET.WK3   copied\r\nOLD.WK3\r\n");
    EXPECT_EQ(t.read("C/RES.OK"), Completion("COPYDIR"));

    // L lists the root's files; E and Y erase them; 1 copies the worksheet
    // with its format file into the emptied root.
    RunResult into = Run("D", {"C:\\DATA", "A:\\", "WK3", "X"}, "L\nEY1\nE\n");
    EXPECT_NE(into.screen.find(Lines({"The following is a list of files on A:\\", ""})), std::string::npos)
        << into.screen;
    for (const char* name : {"BUDGET.FM3", "BUDGET.WK3", "OLD.WK3"})  // in the order of the directory
        EXPECT_NE(into.screen.find("\n" + std::string(name) + "\n"), std::string::npos) << name;
    EXPECT_NE(into.screen.find(Lines({"", "", "Press enter to return to the previous menu,",
                                      "or enter \"E\" to erase the files on A:\\", "E",
                                      "Do you really want to erase all files on A:\\?", "Y"})),
              std::string::npos)
        << into.screen;
    EXPECT_NE(into.screen.find("BUDGET.WK3 copied from C:\\DATA to A:\\"), std::string::npos) << into.screen;
    EXPECT_EQ(t.list("A"), (std::vector<std::string>{"BUDGET.FM3", "BUDGET.WK3"}));
    EXPECT_EQ(t.read("A/BUDGET.WK3"), "data sheet");
    EXPECT_EQ(t.read("A/BUDGET.FM3"), "data format");
}

// A bare drive is its root, as in every other command, also when the
// drive's current directory is below it.
TEST_F(DriveRoot, CopyDirFromABareDriveOffersItsRoot) {
    t.file("A/SUB/INNER.WK3", "inner");
    RunResult r = RunVarnhlp(RunOn(t)
                                 .drives("C=" + (t / "C") + ";A=" + (t / "A"))
                                 .in("A/SUB")
                                 .words({"X", "D", "C:\\RES", "A:", "C:\\SAVE", "WK3", "A"})
                                 .keys("A\nE\n"));
    EXPECT_NE(r.screen.find("There are a total of 2 files on A:, the source directory."), std::string::npos)
        << r.screen;
    EXPECT_EQ(t.list("C/SAVE"), (std::vector<std::string>{"BUDGET.FM3", "BUDGET.WK3", "OLD.WK3"}));
    EXPECT_EQ(t.read("C/RES.LST"),
              "this is a temporary file created by Varnel\r\nBUDGET.WK3   copied\r\nOLD.WK3      copied\r\n");
}

TEST_F(DriveRoot, NewDirMakesADirectoryInARoot) {
    RunResult r = Run("NEWDIR", {"A:\\NEW"}, "");
    EXPECT_EQ(r.screen, VarnhlpScreen({"Directory A:\\NEW created", "", kReturning}));
    EXPECT_TRUE(std::filesystem::is_directory(t / "A/NEW"));
    EXPECT_EQ(t.read("C/RES.OK"), Completion("NEWDIR"));
}

}  // namespace
