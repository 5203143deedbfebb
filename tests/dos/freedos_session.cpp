// A session on FreeDOS under QEMU: one boot of its own, Y: the runner's
// disk (the keys, the screen, the exit code), every hard disk a FAT disk
// made from its folder and read back into it, every floppy a copy of its
// image written back over it, and the DOS screen kept from the serial
// port.
#include <memory>
#include <utility>

#include "freedos.h"
#include "session.h"

namespace {

class FreedosSession : public MachineSession {
public:
    FreedosSession() { machine_.showScreen(true); }

    void hardDisk(char letter, const TempTree& folder) override {
        disks_.emplace_back(new FatDisk(FatDisk::HardDisk, 40ull << 20));
        disks_.back()->fill(folder.path());
        folders_.push_back({disks_.back().get(), folder.path()});
        drives_.push_back({letter, disks_.back().get(), ""});
    }
    // A drive without a disk is there all the same: DOS calls INT 24h on it.
    void floppy(char letter, const std::string& image) override {
        FatDisk* disk = nullptr;
        if (!image.empty()) {
            disks_.emplace_back(FatDisk::FromImage(image));
            disk = disks_.back().get();
            images_.push_back({disk, image});
        }
        drives_.push_back({letter, disk, ""});
    }
    void put(const std::string& name, const std::string& content) override { machine_.put(name, content); }
    std::string get(const std::string& name) const override { return machine_.get(name); }

    bool run(const std::vector<std::string>& batch, const std::string& keys, int seconds) override {
        machine_.put("KEYS.TXT", keys);
        std::vector<std::string> lines = batch;
        for (const std::string& line : keepExitCode("Y:\\RC.TXT")) lines.push_back(line);
        boot_ = machine_.boot(drives_, lines, seconds);
        for (auto& f : folders_) f.first->copyBack(f.second);
        for (auto& i : images_) WriteHostFile(i.second, ReadHostFile(i.first->path()));
        return boot_.finished;
    }
    double seconds() const override { return boot_.seconds; }
    std::string log() const override { return FreedosScreenText(boot_.log); }
    std::string console() const override { return FreedosScreenText(boot_.log); }

    std::string path(const std::string& dir) const override { return dir; }
    // A boot and power-off take about half a second; the pause alone is
    // asked for.
    double startSeconds() const override { return 0; }

    std::vector<std::string> keepExitCode(const std::string& dosFile) const override {
        return {"ECHO %ERRORLEVEL% > " + dosFile};
    }
    std::vector<std::string> breakLeftToProgram() const override { return {"BREAK OFF"}; }

private:
    FreedosMachine machine_;
    std::vector<std::unique_ptr<FatDisk>> disks_;
    std::vector<std::pair<const FatDisk*, std::string>> folders_, images_;
    std::vector<FreedosDrive> drives_;
    FreedosBoot boot_;
};

}  // namespace

std::unique_ptr<MachineSession> NewMachineSession() { return std::unique_ptr<MachineSession>(new FreedosSession); }

void MachineCheck::SetUp() {
    std::string why;
    if (!FreedosAvailable(why)) GTEST_SKIP() << "FreeDOS cannot run here: " << why;
}
