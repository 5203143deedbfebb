// FreeDOS, a real DOS kernel, booted headless under QEMU as a test
// runner: one boot per batch file, every drive a disk image of its own.
//
// How a boot is laid out:
// - The first IDE disk is the runner's own: the FreeDOS kernel and shell,
//   its configuration, the batch file, the programs, the keys, and the
//   screen and exit code the run leaves. DOS boots it as C:.
// - Each hard disk of the run is one more IDE disk (at most three), a
//   master boot record and one FAT partition; both floppy drives (A:, B:)
//   are there, each with a floppy image or without a disk.
// - DOS gives letters by the order of the disks, so before the batch runs
//   tests/dos/letter.asm moves them: the runner's disk to Y:, each hard
//   disk to the letter the run names, and takes every other letter away,
//   so a letter the run lacks is no drive. A drive that is another's
//   folder (or a directory below it) is that drive's SUBST.
// - The batch file ends by powering the machine off (isa-debug-exit);
//   the results are then read from the images with mtools.
//
// Facts this is built on (FreeDOS kernel 2042, FreeCom 0.84-pre2, QEMU's
// TCG): a boot and power-off take about half a second; the kernel takes
// its configuration from the disk it boots only when that is C:; the
// shell reads a batch file again for every line, from the drive it was
// started from, so the runner's letter is moved before the batch file is
// called by its new name; the kernel reads a disk through the table entry
// of its drive parameter block's drive number and keeps its buffers by
// that number, so a disk that moves takes the number along and the
// buffers another disk left under it are dropped, or the kernel reads
// the wrong disk; with one floppy drive, B: is a second name of A:.
#ifndef VARNEL_TESTS_FREEDOS_H
#define VARNEL_TESTS_FREEDOS_H

#include <string>
#include <vector>

// The folder of the FreeDOS files: $VARNEL_FREEDOS, else shared/freedos
// beside the project; "" when neither holds a kernel. QEMU and mtools
// must be installed as well for FreeDOS to run.
std::string FreedosFiles();
bool FreedosAvailable(std::string& why);

// A FAT disk image of a drive, made from a host folder and read back into
// it. A floppy is 1.44 MB; a hard disk one partition of FAT at sector 63
// (16 heads, 63 sectors a track), 8 KiB clusters where its size allows.
// keepFree() leaves a disk only so much room: its other clusters are
// marked bad, so no file the run could see takes the room.
class FatDisk {
public:
    // BootDisk: the runner's own, FAT16 booted by SYSLINUX (bytes is then
    // not used); a floppy is always 1.44 MB.
    enum Kind { Floppy, HardDisk, BootDisk };
    FatDisk(Kind kind, unsigned long long bytes);
    enum CopyOf { Copy };
    FatDisk(const FatDisk& from, CopyOf);
    ~FatDisk();
    FatDisk(const FatDisk&) = delete;
    FatDisk& operator=(const FatDisk&) = delete;

    Kind kind() const { return kind_; }
    const std::string& path() const { return image_; }
    // The image as mtools names it (with the partition's offset).
    std::string mtools() const;
    unsigned cylinders() const { return cylinders_; }

    // Leaves only so many bytes free (whole clusters).
    void keepFree(unsigned long long freeBytes);
    // A copy of an image made elsewhere (a floppy).
    static FatDisk* FromImage(const std::string& image);
    // Fills the image from a folder: entries in the order the Linux layer
    // lists them (DOS lists a directory in the order of its entries), with
    // their dates and DOS attributes.
    void fill(const std::string& folder) const;
    // Makes the folder hold what the image holds; an entry the run did not
    // change is left exactly as it was.
    void copyBack(const std::string& folder) const;
    // One file of the image's root, and a file put there.
    std::string read(const std::string& name) const;
    void put(const std::string& name, const std::string& content) const;

private:
    void installSyslinux() const;
    Kind kind_;
    std::string dir_, image_;
    unsigned cylinders_ = 0;
};

// One boot. The disks are given by the IDE position (0 is the runner's)
// or the floppy drive (A or B); `batch` is the batch file's lines, which
// run with Y: the runner's disk and the run's drives at their letters.
struct FreedosDrive {
    char letter;          // the letter DOS shows it under
    const FatDisk* disk;  // nullptr: a floppy drive without a disk
    std::string subst;    // instead of a disk: the DOS path it is a SUBST of
    bool writeProtected = false;  // a floppy with its write-protect tab set
};
struct FreedosBoot {
    bool finished = false;      // powered off by the batch file in time
    bool powerCut = false;      // killed where powerCutAt showed
    double seconds = 0;
    std::string log;            // the serial port, with the screen where shown (showScreen)
    std::string qemuOutput;
};

// The serial log's text without sgabios's cursor movements: the screen
// as DOS showed it, line by line.
std::string FreedosScreenText(const std::string& log);

class FreedosMachine {
public:
    FreedosMachine();
    ~FreedosMachine();
    FreedosMachine(const FreedosMachine&) = delete;
    FreedosMachine& operator=(const FreedosMachine&) = delete;

    // The runner's own disk is made anew for each boot from one made at
    // the start. Files put before boot() are in Y:\ during the run; get()
    // reads Y:\ as the last boot left it ("" for a file it lacks).
    void put(const std::string& name, const std::string& content);
    std::string get(const std::string& name) const;
    // A file for Y:\ of every boot from now on.
    void keep(const std::string& name, const std::string& content);
    // Whether the serial log holds the text screen as DOS showed it (also
    // with $VARNEL_FREEDOS_SCREEN set); without it, only what was written
    // to COM1.
    void showScreen(bool on) { showScreen_ = on; }
    // A machine with one floppy drive: B: is then DOS's second name of A:
    // (a drive named B: in a boot is not given).
    void oneFloppyDrive(bool on) { oneFloppy_ = on; }

    // `clock`: the guest's date and time as QEMU takes it
    // ("2026-12-25T11:00:00"); "" is the host's local time. With
    // `powerCutAt`, the machine is killed (SIGKILL, nothing of it written
    // out) the moment that text shows on its serial port (COM1).
    FreedosBoot boot(const std::vector<FreedosDrive>& drives, const std::vector<std::string>& batch,
                     int timeoutSeconds, const std::string& clock = "", const std::string& powerCutAt = "");

private:
    std::string dir_;
    FatDisk* own_;       // the template
    FatDisk* run_ = nullptr;
    bool showScreen_ = false;
    bool oneFloppy_ = false;
    std::vector<std::pair<std::string, std::string>> pending_;
};

#endif
