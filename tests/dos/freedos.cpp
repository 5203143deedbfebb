#include "freedos.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "hostfiles.h"
#include "image.h"

#ifndef FREEDOS_LETTER_COM
#error "FREEDOS_LETTER_COM must name the assembled tests/dos/letter.asm"
#endif

namespace {

const unsigned kHeads = 16, kSectors = 63, kCylinder = kHeads * kSectors;
const unsigned long long kPartitionStart = 63;  // sectors
const unsigned long kFloppyBytes = 1474560;
// Ends the run: `out 0f4h, al` to QEMU's isa-debug-exit, then halts.
const unsigned char kPowerOff[] = {0xBA, 0xF4, 0x00, 0xB0, 0x00, 0xEE, 0xFA, 0xF4, 0xEB, 0xFD};
// The runner's own disk: room for the shell, the programs and the screen.
const unsigned long long kOwnDiskBytes = 16ull << 20;
const char kMasterBootRecord[] = "/usr/lib/syslinux/mbr/mbr.bin";
// SYSLINUX boots the runner's disk: its boot sector loads chain.c32, which
// loads KERNEL.SYS as FreeDOS's own boot sector would.
const char kSyslinuxModules[] = "/usr/lib/syslinux/modules/bios";
const char* const kChainModules[] = {"chain.c32", "libcom32.c32", "libutil.c32"};
const char kSyslinuxConfig[] =
    "DEFAULT dos\r\nPROMPT 0\r\nTIMEOUT 0\r\nLABEL dos\r\n  COM32 chain.c32\r\n  APPEND freedos=/KERNEL.SYS\r\n";
bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The path that `command -v` prints is dropped; the command's success is the answer.
bool OnPath(const char* tool) {
    std::string out;
    return RunShell(std::string("command -v ") + tool, out);
}

// Cylinder, head and sector of a sector number, as a partition entry
// keeps them (the cylinder capped at 1023).
void PutChs(unsigned char* p, unsigned long long lba) {
    // Sectors count from 1, cylinders and heads from 0: sector number 63, where the partition
    // starts, becomes cylinder 0, head 1, sector 1.
    unsigned long long c = lba / kCylinder;
    unsigned h = (unsigned)(lba % kCylinder / kSectors), s = (unsigned)(lba % kSectors + 1);
    if (c > 1023) c = 1023, h = kHeads - 1, s = kSectors;
    p[0] = (unsigned char)h;
    // The sector needs six bits; the top two of this byte hold bits 8 and 9 of the cylinder, whose
    // low eight bits follow in p[2].
    p[1] = (unsigned char)(((c >> 2) & 0xC0) | s);
    p[2] = (unsigned char)(c & 0xFF);
}

// Little-endian, as FAT stores its numbers. The casts keep bytes from 0x80 up from being
// sign-extended; the caller must make sure that at + 1 is inside the string.
unsigned Get16(const std::string& s, size_t at) { return (unsigned char)s[at] | (unsigned char)s[at + 1] << 8; }

}  // namespace

std::string FreedosFiles() {
    std::string dir;
    if (const char* env = getenv("VARNEL_FREEDOS")) dir = env;
    else dir = SOURCE_DIR "/../shared/freedos";
    // When VARNEL_FREEDOS is set, its folder is the one tried: if the kernel or the shell is
    // missing there, the result is "" without a look at the shared folder.
    return Exists(dir + "/KERNEL.SYS") && Exists(dir + "/COMMAND.COM") ? dir : "";
}

bool FreedosAvailable(std::string& why) {
    if (FreedosFiles().empty()) {
        why = "no FreeDOS files (VARNEL_FREEDOS, or shared/freedos beside the project)";
        return false;
    }
    for (const char* tool : {"qemu-system-i386", "mformat", "nasm"})
        if (!OnPath(tool)) {
            why = std::string("no ") + tool;
            return false;
        }
    if (!Exists(kMasterBootRecord)) {
        why = std::string("no ") + kMasterBootRecord + " (syslinux-common)";
        return false;
    }
    if (!OnPath("syslinux") || !Exists(std::string(kSyslinuxModules) + "/chain.c32")) {
        why = "no syslinux or its chain.c32 (syslinux, syslinux-common)";
        return false;
    }
    return true;
}

std::string FreedosScreenText(const std::string& log) {
    std::string text;
    for (size_t i = 0; i < log.size(); ++i) {
        // Drops sequences of the form ESC [ digits and semicolons, letter: "\x1b[12;1HA" leaves
        // "A". One cut short by the end of the log is dropped too, while an ESC without a bracket
        // stays in the text.
        if (log[i] == '\x1b' && i + 1 < log.size() && log[i + 1] == '[') {
            size_t end = i + 2;
            while (end < log.size() && (isdigit((unsigned char)log[end]) || log[end] == ';')) ++end;
            // `end` is at the command letter, and the loop's own ++i then steps past it.
            i = end;  // the command letter too
            continue;
        }
        if (log[i] != '\r') text += log[i];
    }
    return text;
}

// ------------------------------------------------------------- the images

FatDisk::FatDisk(Kind kind, unsigned long long bytes) : kind_(kind) {
    dir_ = MakeHostTempDir("/tmp/varnel-freedos-XXXXXX");
    image_ = dir_ + "/DISK.IMG";
    std::string error;
    if (kind == Floppy) {
        if (!MakeFatImage(image_, kFloppyBytes, error)) throw std::runtime_error(error);
        return;
    }
    const bool bootable = kind == BootDisk;
    if (bootable) bytes = kOwnDiskBytes;
    unsigned long long want = (bytes + 511) / 512;
    unsigned long long total = (want + kPartitionStart + kCylinder - 1) / kCylinder * kCylinder;
    unsigned long long sectors = want;  // the disk is whole cylinders, the partition what was asked
    cylinders_ = (unsigned)(total / kCylinder);
    if (FILE* f = fopen(image_.c_str(), "wb")) fclose(f);
    if (truncate(image_.c_str(), (off_t)(total * 512)) != 0) throw std::runtime_error("FreeDOS runner: truncate");
    // 8 KiB clusters wherever FAT16 allows them: FreeDOS counts free space
    // a cluster at a time, which is slow on a disk of small clusters.
    std::string clusters;
    if (sectors / 16 >= 4200 && sectors / 16 < 65000) clusters = " -c 16";
    else if (sectors / 64 >= 4200) clusters = " -c 64";
    MustRunShell("mformat -i " + ShellQuoted(mtools()) + " -T " + std::to_string(sectors) + " -h " + std::to_string(kHeads) +
              " -s " + std::to_string(kSectors) + " -H " + std::to_string(kPartitionStart) + clusters + " ::");
    std::string type(5, '\0');
    if (FILE* f = fopen(image_.c_str(), "rb")) {
        fseek(f, (long)(kPartitionStart * 512 + 54), SEEK_SET);
        if (fread(&type[0], 1, 5, f) != 5) type.clear();
        fclose(f);
    }
    unsigned char id = type == "FAT12" ? 0x01 : sectors < 65536 ? 0x04 : 0x06;
    std::string mbr = ReadHostFile(kMasterBootRecord);
    mbr.resize(512, '\0');
    unsigned char entry[16] = {0};
    entry[0] = bootable ? 0x80 : 0;
    PutChs(entry + 1, kPartitionStart);
    entry[4] = id;
    PutChs(entry + 5, kPartitionStart + sectors - 1);
    for (int i = 0; i < 4; ++i) {
        entry[8 + i] = (unsigned char)(kPartitionStart >> (8 * i));
        entry[12 + i] = (unsigned char)(sectors >> (8 * i));
    }
    for (int i = 446; i < 510; ++i) mbr[i] = 0;
    memcpy(&mbr[446], entry, 16);
    mbr[510] = 0x55;
    mbr[511] = (char)0xAA;
    FILE* f = fopen(image_.c_str(), "r+b");
    if (!f || fwrite(mbr.data(), 1, 512, f) != 512) throw std::runtime_error("FreeDOS runner: master boot record");
    fclose(f);
    if (bootable) installSyslinux();
}

// The boot sector and loader of the runner's disk: SYSLINUX in
// \SYSLINUX, chaining to the FreeDOS kernel (copied on by the machine).
void FatDisk::installSyslinux() const {
    std::string modules;
    for (const char* m : kChainModules) modules += " " + ShellQuoted(std::string(kSyslinuxModules) + "/" + m);
    put("SYSLINUX.CFG", kSyslinuxConfig);
    MustRunShell("mmd -i " + ShellQuoted(mtools()) + " ::SYSLINUX && mcopy -i " + ShellQuoted(mtools()) + modules +
                 " ::SYSLINUX/ && mmove -i " + ShellQuoted(mtools()) + " ::SYSLINUX.CFG ::SYSLINUX/SYSLINUX.CFG");
    MustRunShell("syslinux --offset " + std::to_string(kPartitionStart * 512) + " --install --directory /SYSLINUX " +
                 ShellQuoted(image_));
}

// The copy has its own temporary folder, so either disk can be written or deleted without touching
// the other. The tag argument tells this from the deleted copy constructor.
FatDisk::FatDisk(const FatDisk& from, CopyOf) : kind_(from.kind_), cylinders_(from.cylinders_) {
    dir_ = MakeHostTempDir("/tmp/varnel-freedos-XXXXXX");
    image_ = dir_ + "/DISK.IMG";
    MustRunShell("cp --sparse=always " + ShellQuoted(from.image_) + " " + ShellQuoted(image_));
}

// The constructor's blank floppy is replaced whole by the copy. The caller owns the disk returned
// and must delete it.
FatDisk* FatDisk::FromImage(const std::string& image) {
    FatDisk* d = new FatDisk(Floppy, 0);
    MustRunShell("cp " + ShellQuoted(image) + " " + ShellQuoted(d->image_));
    return d;
}

FatDisk::~FatDisk() {
    if (!getenv("VARNEL_FREEDOS_KEEP")) RemoveHostTree(dir_);  // kept for finding faults in the runner
}

// mtools takes a byte offset after "@@": 63 * 512 gives "DISK.IMG@@32256".
std::string FatDisk::mtools() const {
    return kind_ == Floppy ? image_ : image_ + "@@" + std::to_string(kPartitionStart * 512);
}

// Works on the raw image: finds the FAT from the boot sector, marks every cluster after the first
// few as bad, and writes the table back. It does not look whether a cluster is in use, so it
// belongs before fill() or put().
void FatDisk::keepFree(unsigned long long freeBytes) {
    const unsigned long long base = kind_ == Floppy ? 0 : kPartitionStart * 512;
    FILE* f = fopen(image_.c_str(), "r+b");
    if (!f) throw std::runtime_error("FreeDOS runner: cannot open " + image_);
    std::string boot(512, '\0');
    fseek(f, (long)base, SEEK_SET);
    if (fread(&boot[0], 1, 512, f) != 512) throw std::runtime_error("FreeDOS runner: boot sector");
    unsigned bytesPerSector = Get16(boot, 11), perCluster = (unsigned char)boot[13], reserved = Get16(boot, 14);
    unsigned fats = (unsigned char)boot[16], rootEntries = Get16(boot, 17), perFat = Get16(boot, 22);
    // The 16-bit sector count is 0 when the disk has too many sectors for it; the 32-bit count at
    // byte 32 then holds the number.
    unsigned long long total = Get16(boot, 19);
    if (!total) total = Get16(boot, 32) | (unsigned long long)Get16(boot, 34) << 16;
    unsigned long long rootSectors = (rootEntries * 32 + bytesPerSector - 1) / bytesPerSector;
    // What is left after the reserved sectors, FATs and root directory. A usual 1.44 MB floppy:
    // (2880 - 1 - 2 * 9 - 14) / 1 = 2847 clusters.
    unsigned long long clusters =
        (total - reserved - fats * perFat - rootSectors) / perCluster;
    const bool fat12 = boot.substr(54, 5) == "FAT12";
    // Rounds down: 1000 bytes with 512-byte clusters keep one cluster. If `keep` reaches the
    // cluster count, the loop below marks nothing.
    unsigned long long keep = freeBytes / (bytesPerSector * perCluster);
    std::string fat(perFat * bytesPerSector, '\0');
    fseek(f, (long)(base + reserved * bytesPerSector), SEEK_SET);
    if (fread(&fat[0], 1, fat.size(), f) != fat.size()) throw std::runtime_error("FreeDOS runner: FAT");
    // Data clusters are numbered from 2; the first two table entries are not clusters and must
    // stay as they are.
    for (unsigned long long c = 2 + keep; c < 2 + clusters; ++c) {
        if (fat12) {
            // A FAT12 entry is a byte and a half, so neighbours share a byte. Cluster 4 starts at
            // byte 6 and takes the low 12 bits of the pair read there; cluster 5 starts at byte 7
            // and takes the high 12. The masks keep the four bits that belong to the neighbour.
            size_t at = (size_t)(c * 3 / 2);
            unsigned v = Get16(fat, at);
            v = c & 1 ? (v & 0x000F) | (0xFF7 << 4) : (v & 0xF000) | 0xFF7;
            fat[at] = (char)(v & 0xFF);
            fat[at + 1] = (char)(v >> 8);
        } else {
            fat[c * 2] = (char)0xF7;
            fat[c * 2 + 1] = (char)0xFF;
        }
    }
    // The copies of the FAT must agree, so the same table goes into each.
    for (unsigned i = 0; i < fats; ++i) {
        fseek(f, (long)(base + (reserved + i * perFat) * bytesPerSector), SEEK_SET);
        if (fwrite(fat.data(), 1, fat.size(), f) != fat.size()) throw std::runtime_error("FreeDOS runner: FAT");
    }
    fclose(f);
}

void FatDisk::fill(const std::string& folder) const { FillFatImage(mtools(), folder); }

void FatDisk::copyBack(const std::string& folder) const { CopyBackFatImage(mtools(), dir_, folder); }

// Gives "" when mcopy fails, as for a missing file, so a caller cannot tell that from an empty
// file. The early unlink keeps a leftover READ.TMP from being taken for the result.
std::string FatDisk::read(const std::string& name) const {
    std::string out = dir_ + "/READ.TMP", text;
    unlink(out.c_str());
    if (!RunShell("mcopy -n -i " + ShellQuoted(mtools()) + " " + ShellQuoted("::" + name) + " " + ShellQuoted(out), text)) return "";
    std::string content = ReadHostFile(out);
    unlink(out.c_str());
    return content;
}

// The content passes through a host file of the same name beside the image, so `name` should be a
// plain file name. An existing file of that name in the image is replaced (-o).
void FatDisk::put(const std::string& name, const std::string& content) const {
    std::string in = dir_ + "/" + name;
    WriteHostFile(in, content);
    MustRunShell("mcopy -o -i " + ShellQuoted(mtools()) + " " + ShellQuoted(in) + " " + ShellQuoted("::" + name));
    unlink(in.c_str());
}

// ------------------------------------------------------------ the machine

FreedosMachine::FreedosMachine() {
    dir_ = MakeHostTempDir("/tmp/varnel-freedos-XXXXXX");
    const std::string files = FreedosFiles();
    if (files.empty()) throw std::runtime_error("FreeDOS runner: no FreeDOS files");
    own_ = new FatDisk(FatDisk::BootDisk, 0);
    // LASTDRIVE=Z makes room for Y: and for the letters U: to W: that boot() uses on the way.
    std::string config = "SWITCHES=/F /N\r\nLASTDRIVE=Z\r\nSHELL=C:\\COMMAND.COM C:\\ /E:2048 /P=C:\\AUTOEXEC.BAT\r\n";
    // The runner's disk moves to Y:, then the batch file is called by that
    // name (the shell reads it again for every line).
    std::string autoexec = "@C:\\LETTER C Y M\r\n@Y:\r\n@Y:\\GO.BAT\r\n";
    own_->put("FDCONFIG.SYS", config);
    own_->put("AUTOEXEC.BAT", autoexec);
    own_->put("POWEROFF.COM", std::string((const char*)kPowerOff, sizeof kPowerOff));
    own_->put("LETTER.COM", ReadHostFile(FREEDOS_LETTER_COM));
    MustRunShell("mcopy -i " + ShellQuoted(own_->mtools()) + " " + ShellQuoted(files + "/KERNEL.SYS") + " " +
              ShellQuoted(files + "/COMMAND.COM") + " " + ShellQuoted(files + "/SWSUBST.EXE") + " ::");
}

FreedosMachine::~FreedosMachine() {
    delete run_;
    delete own_;
    if (!getenv("VARNEL_FREEDOS_KEEP")) RemoveHostTree(dir_);
}

// Waits in pending_ for the next boot() and is gone from the list after it; keep() writes to the
// template instead, so its file is in every later boot but not in the disk of the last one.
void FreedosMachine::put(const std::string& name, const std::string& content) { pending_.push_back({name, content}); }

void FreedosMachine::keep(const std::string& name, const std::string& content) { own_->put(name, content); }

std::string FreedosMachine::get(const std::string& name) const { return run_ ? run_->read(name) : ""; }

namespace {

// QEMU's command line for a boot, before its disks: a headless i386 that
// powers off through isa-debug-exit and writes COM1 to SERIAL.LOG in dir.
std::vector<std::string> QemuArguments(const std::string& dir, const std::string& clock, bool showScreen) {
    std::vector<std::string> qemu = {"qemu-system-i386",
                                     "-accel", "tcg", "-m", "16", "-display", "none", "-no-reboot", "-nodefaults",
                                     "-vga", "none", "-machine", "graphics=off",
                                     "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04", "-monitor", "none",
                                     "-serial", "file:" + dir + "/SERIAL.LOG", "-boot", "c",
                                     "-rtc", "base=" + (clock.empty() ? std::string("localtime") : clock)};
    // sgabios copies the text screen to the serial log, at a quarter of a
    // second a boot.
    if (showScreen || getenv("VARNEL_FREEDOS_SCREEN")) {
        qemu.push_back("-device");
        qemu.push_back("sga");
    }
    return qemu;
}

// The IDE disk at this unit (0 the first bus's master).
void AddIdeDisk(std::vector<std::string>& qemu, unsigned unit, const FatDisk& disk) {
    std::string id = "d" + std::to_string(unit);
    qemu.push_back("-drive");
    qemu.push_back("file=" + disk.path() + ",format=raw,if=none,id=" + id);
    qemu.push_back("-device");
    qemu.push_back("ide-hd,drive=" + id + ",bus=ide." + std::to_string(unit / 2) + ",unit=" +
                   std::to_string(unit % 2) + ",cyls=" + std::to_string(disk.cylinders()) + ",heads=16,secs=63");
}

// The letter plan. DOS gives C: to the runner's disk (the first IDE disk:
// the kernel takes its configuration only from C:) and the letters after
// it to the run's hard disks. The runner's disk has moved to Y: before
// the batch file runs; each of the run's disks moves to its own letter by
// way of a letter no run uses (tests/dos/letter.asm). The floppy drives
// are A: and B: as they are. Puts the run's drives on QEMU's command line
// and gives the LETTER call that moves them.
std::string PlanLetters(std::vector<std::string>& qemu, const std::vector<FreedosDrive>& drives, bool oneFloppy) {
    unsigned unit = 1;
    bool floppy[2] = {false, false};
    std::vector<std::string> letters, moves;  // commands of one LETTER call
    for (const FreedosDrive& d : drives) {
        if (!d.subst.empty()) continue;
        std::string letter(1, d.letter);
        if (d.letter == 'A' || d.letter == 'B') {
            floppy[d.letter - 'A'] = true;
            qemu.push_back("-drive");
            qemu.push_back("if=floppy,index=" + std::to_string(d.letter - 'A') +
                           (d.disk ? ",format=raw,file=" + d.disk->path() : "") +
                           (d.writeProtected ? ",readonly=on" : ""));
        } else if (d.disk) {
            if (unit >= 4) throw std::runtime_error("FreeDOS runner: at most three hard disks");
            std::string physical(1, (char)('C' + unit)), staged(1, (char)('T' + unit));
            AddIdeDisk(qemu, unit++, *d.disk);
            letters.push_back(physical + " " + staged + " M");
            letters.push_back(physical + " -");
            moves.push_back(staged + " " + letter + " M");
            moves.push_back(staged + " -");
        }
    }
    letters.push_back("C -");
    // Both floppy drives are there (with one, DOS makes B: a second name
    // of A: and asks for the other disk); a letter the run lacks goes.
    for (int i = 0; i < (oneFloppy ? 1 : 2); ++i) {
        if (floppy[i]) continue;
        qemu.push_back("-drive");
        qemu.push_back("if=floppy,index=" + std::to_string(i));
        letters.push_back(std::string(1, (char)('A' + i)) + " -");
    }
    letters.insert(letters.end(), moves.begin(), moves.end());
    std::string call = "Y:\\LETTER ";
    for (size_t i = 0; i < letters.size(); ++i) call += (i ? "," : "") + letters[i];
    return call;
}

// The batch file the runner's shell runs: the letters moved, the SUBST
// drives made, the run's own lines, and the power-off.
std::string BatchFile(const std::string& letterCall, const std::vector<FreedosDrive>& drives,
                      const std::vector<std::string>& batch) {
    std::vector<std::string> go = {"@ECHO OFF", letterCall};
    for (const FreedosDrive& d : drives)
        if (!d.subst.empty()) go.push_back("Y:\\SWSUBST " + std::string(1, d.letter) + ": " + d.subst);
    go.push_back("SET COMSPEC=Y:\\COMMAND.COM");
    go.push_back("@ECHO ON");
    go.insert(go.end(), batch.begin(), batch.end());
    go.push_back("Y:\\POWEROFF");
    std::string text;
    for (auto& l : go) text += l + "\r\n";
    return text;
}

// Runs QEMU until the machine powers itself off, the time is up or, with
// powerCutAt, that text shows on COM1 (SERIAL.LOG in dir); QEMU's own
// output goes to QEMU.LOG there.
FreedosBoot RunQemu(const std::vector<std::string>& qemu, const std::string& dir, int timeoutSeconds,
                    const std::string& powerCutAt) {
    FreedosBoot b;
    const std::string serial = dir + "/SERIAL.LOG";
    unlink(serial.c_str());
    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDONLY), log = open((dir + "/QEMU.LOG").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, 0);
        dup2(log, 1);
        dup2(log, 2);
        std::vector<char*> argv;
        for (auto& a : qemu) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) throw std::runtime_error("FreeDOS runner: fork");
    int status = 0;
    bool cut = false;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        // The power cut: the machine stopped the moment the marker shows.
        if (!cut && (elapsed() > timeoutSeconds || (!powerCutAt.empty() && ReadHostFile(serial).find(powerCutAt) != std::string::npos))) {
            kill(pid, SIGKILL);
            cut = true;
        }
        usleep(5000);
    }
    b.seconds = elapsed();
    // QEMU's isa-debug-exit ends it with status 1 for the value 0.
    b.finished = WIFEXITED(status) && WEXITSTATUS(status) == 1;
    b.powerCut = cut && !powerCutAt.empty() && elapsed() <= timeoutSeconds + 1;
    b.log = ReadHostFile(serial);
    b.qemuOutput = ReadHostFile(dir + "/QEMU.LOG");
    return b;
}

}  // namespace

FreedosBoot FreedosMachine::boot(const std::vector<FreedosDrive>& drives, const std::vector<std::string>& batch,
                                 int timeoutSeconds, const std::string& clock, const std::string& powerCutAt) {
    delete run_;
    run_ = nullptr;
    // The runner's disk of this boot: the template, then this run's files.
    run_ = new FatDisk(*own_, FatDisk::Copy);
    std::vector<std::string> qemu = QemuArguments(dir_, clock, showScreen_);
    AddIdeDisk(qemu, 0, *run_);
    const std::string letterCall = PlanLetters(qemu, drives, oneFloppy_);
    pending_.push_back({"GO.BAT", BatchFile(letterCall, drives, batch)});
    for (auto& p : pending_) run_->put(p.first, p.second);
    pending_.clear();
    return RunQemu(qemu, dir_, timeoutSeconds, powerCutAt);
}
