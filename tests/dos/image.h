// A small disk for the DOS suite: where a scenario's drive is a tiny
// tmpfs (a disk meant to fill up), DOSBox gets a FAT image of the same
// size instead, made with mtools. On a mounted host folder DOSBox reports
// a made-up free space and would go on writing to the host disk; on an
// image it reports the image's real free space and a write that does not
// fit comes back short, as on a real disk.
#ifndef VARNEL_TESTS_DOS_IMAGE_H
#define VARNEL_TESTS_DOS_IMAGE_H

#include <string>

class DosImage {
public:
    // Whether a drive folder is a small disk: the root of a tmpfs of at
    // most 16 MiB.
    static bool IsSmallDisk(const std::string& folder);

    // Makes the image, the size of the folder's file system, holding what
    // the folder holds (names, contents, dates).
    explicit DosImage(const std::string& folder);
    ~DosImage();
    DosImage(const DosImage&) = delete;
    DosImage& operator=(const DosImage&) = delete;

    const std::string& path() const { return image_; }
    // After the run: the folder is made to hold what the image holds, so
    // the scenario reads the results where it put the fixture.
    void copyBack() const;

private:
    std::string folder_;
    std::string dir_;
    std::string image_;
};

// Makes a FAT image of `bytes` (a multiple of 4 KiB, at most 1,474,560
// for a floppy) with mtools; false and mtools' words in error on failure.
bool MakeFatImage(const std::string& image, unsigned long bytes, std::string& error);

#endif
