// A drive of the DOS suite held in a FAT image (made with mtools) instead
// of a mounted host folder, for the scenarios a folder cannot serve:
// - a small disk (a tiny tmpfs meant to fill up): on a folder DOSBox
//   reports a made-up free space and goes on writing to the host disk; on
//   an image it reports the image's real free space and a write that does
//   not fit comes back short, as on a real disk;
// - a fixture with hidden, system or read-only entries: DOSBox neither
//   shows nor keeps them on a folder, but does on an image;
// - an empty drive: DOSBox lists "." and ".." in the root of a folder,
//   where DOS has none.
// The image holds what the folder holds (names, contents, dates,
// attributes as the Linux layer reads them); after the run the folder is
// made to hold what the image holds, so the scenario reads the results
// where it put the fixture.
#ifndef VARNEL_TESTS_DOS_IMAGE_H
#define VARNEL_TESTS_DOS_IMAGE_H

#include <string>

class DosImage {
public:
    // The root of a tmpfs of at most 16 MiB.
    static bool IsSmallDisk(const std::string& folder);
    // Whether anything below the folder is hidden, system or read-only,
    // all of it fits a 1.44 MB floppy, and an image can show it as DOS
    // would (no file without extension, no hidden directory that holds
    // something).
    static bool NeedsAttributes(const std::string& folder);

    // Nothing in the folder.
    static bool IsEmpty(const std::string& folder);

    explicit DosImage(const std::string& folder);
    ~DosImage();
    DosImage(const DosImage&) = delete;
    DosImage& operator=(const DosImage&) = delete;

    const std::string& path() const { return image_; }
    void copyBack() const;

private:
    std::string folder_;
    std::string dir_;
    std::string image_;
};

// Makes an empty FAT image: a 1.44 MB floppy for bytes = 1474560, else
// one head and eight sectors a track (bytes a multiple of 4 KiB). False
// and mtools' words in error on failure.
bool MakeFatImage(const std::string& image, unsigned long bytes, std::string& error);

// The same for any FAT image as mtools names it ("IMG", or "IMG@@OFFSET"
// for a partition): fills it from a folder as the constructor above does,
// and makes the folder hold what it holds as copyBack() does, through a
// staging folder made in `work`.
void FillFatImage(const std::string& image, const std::string& folder);
void CopyBackFatImage(const std::string& image, const std::string& work, const std::string& folder);

// The DOS attributes of a host entry as the Linux layer reads them
// (read-only from the owner's write bit, the rest from user.DOSATTRIB).
unsigned HostDosAttributes(const std::string& path);

#endif
