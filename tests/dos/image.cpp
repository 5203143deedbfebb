#include "image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace {

const long kTmpfsMagic = 0x01021994;
const unsigned long kLargestSmallDisk = 16ul << 20;

std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool Shell(const std::string& command, std::string& output) {
    output.clear();
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return false;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    return pclose(p) == 0;
}

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

void RemoveBelow(const std::string& dir) {
    for (auto& n : Entries(dir)) {
        std::string p = dir + "/" + n;
        struct stat st;
        if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            RemoveBelow(p);
            rmdir(p.c_str());
        } else {
            unlink(p.c_str());
        }
    }
}

}  // namespace

bool MakeFatImage(const std::string& image, unsigned long bytes, std::string& error) {
    unsigned long sectors = bytes / 512;
    std::string out;
    // One head, eight sectors a track: any multiple of 4 KiB is a whole
    // number of tracks.
    if (!Shell("mformat -C -i " + Quoted(image) + " -T " + std::to_string(sectors) + " -h 1 -s 8 ::", out)) {
        error = "mformat: " + out;
        return false;
    }
    return true;
}

bool DosImage::IsSmallDisk(const std::string& folder) {
    struct statfs fs;
    struct stat st, parent;
    if (statfs(folder.c_str(), &fs) != 0 || fs.f_type != kTmpfsMagic) return false;
    if (stat(folder.c_str(), &st) != 0 || stat((folder + "/..").c_str(), &parent) != 0) return false;
    return st.st_dev != parent.st_dev && (unsigned long)fs.f_blocks * fs.f_bsize <= kLargestSmallDisk;
}

DosImage::DosImage(const std::string& folder) : folder_(folder) {
    char tmpl[] = "/tmp/varnel-image-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    image_ = dir_ + "/DISK.IMG";
    struct statfs fs;
    statfs(folder.c_str(), &fs);
    unsigned long bytes = (unsigned long)fs.f_blocks * fs.f_bsize / 4096 * 4096;
    std::string error, out;
    if (!MakeFatImage(image_, bytes, error)) throw std::runtime_error(error);
    std::string sources;
    for (auto& n : Entries(folder)) sources += " " + Quoted(folder + "/" + n);
    if (!sources.empty() && !Shell("mcopy -s -m -i " + Quoted(image_) + sources + " ::", out))
        throw std::runtime_error("mcopy into " + image_ + ": " + out);
}

DosImage::~DosImage() {
    unlink(image_.c_str());
    rmdir(dir_.c_str());
}

void DosImage::copyBack() const {
    RemoveBelow(folder_);
    std::string out;
    Shell("mdir -b -i " + Quoted(image_) + " ::", out);
    if (out.find_first_not_of(" \r\n") == std::string::npos) return;  // the image is empty
    if (!Shell("mcopy -s -m -n -i " + Quoted(image_) + " '::*' " + Quoted(folder_ + "/"), out))
        throw std::runtime_error("mcopy out of " + image_ + ": " + out);
}
