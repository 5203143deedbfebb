// A session on DOSBox: one start of its own, Y: a private folder (the
// keys, the screen, the exit code), and the batch mounting the rest
// first: each hard disk as the folder itself, each floppy as its image.
#include "dosbox.h"
#include "session.h"

namespace {

class DosboxSession : public MachineSession {
public:
    void hardDisk(char letter, const TempTree& folder) override {
        mounts_.push_back(std::string("mount ") + letter + " " + folder.path() + " > NUL");
    }
    // Nothing mounted is a drive without a disk, as in a DOSBox whose
    // floppy drive is empty.
    void floppy(char letter, const std::string& image) override {
        if (!image.empty()) mounts_.push_back(std::string("imgmount ") + letter + " " + image + " -t floppy > NUL");
    }
    void put(const std::string& name, const std::string& content) override { y_.file(name, content); }
    std::string get(const std::string& name) const override { return y_.exists(name) ? y_.read(name) : ""; }

    bool run(const std::vector<std::string>& batch, const std::string& keys, int seconds) override {
        y_.file("KEYS.TXT", keys);
        std::vector<std::string> lines = mounts_;
        lines.insert(lines.end(), batch.begin(), batch.end());
        for (const std::string& line : keepExitCode("Y:\\RC.TXT")) lines.push_back(line);
        start_ = RunDosboxOnce(y_.path(), lines, seconds);
        return start_.finished;
    }
    double seconds() const override { return start_.seconds; }
    std::string log() const override { return start_.log; }
    // DOSBox runs headless: its screen is not kept.
    std::string console() const override { return screen(); }

    // DOSBox's own commands are on Z:.
    std::string path(const std::string& dir) const override { return dir + ";Z:\\"; }
    // A start costs about 0.65 s whatever it runs, most of it a fixed wait.
    double startSeconds() const override { return 0.5; }

    // The chain of its own per file: the labels are the file's base name.
    std::vector<std::string> keepExitCode(const std::string& dosFile) const override {
        std::string base = dosFile.substr(dosFile.find_last_of("\\:") + 1);
        return {DosboxExitCodeLines(dosFile, base.substr(0, base.find('.')))};
    }
    // DOSBox raises no INT 23h of its own: the program alone sees a Ctrl-C.
    std::vector<std::string> breakLeftToProgram() const override { return {}; }

private:
    TempTree y_;
    std::vector<std::string> mounts_;
    DosboxStart start_;
};

}  // namespace

std::unique_ptr<MachineSession> NewMachineSession() { return std::unique_ptr<MachineSession>(new DosboxSession); }

void MachineCheck::SetUp() {}
