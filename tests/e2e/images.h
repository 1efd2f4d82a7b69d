// Disk images for the end-to-end tests of bvq.exe inside one, made by the real
// tools (mkfs.fat, mtools, sfdisk, qemu-img, through tests/unit/image_tools.h)
// around a demo bvq.exe, and read back by them: mcopy, mdir, fsck.fat.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e/files.h"
#include "unit/image_tools.h"

namespace e2e::images {

// The kinds of image a test runs over.
struct Kind {
    const char* name;
    uint64_t disk_bytes;
    int fat_bits;
    uint32_t cluster_sectors;
    enum Table : uint8_t { NONE, PRIMARY, LOGICAL } table;
    bool fragmented;
    int vhd;             // 0 raw, 1 fixed, 2 dynamic
    const char* folder;  // where bvq.exe goes: "GAMES/BVQ", or "" for the root
};
extern const std::vector<Kind> KINDS;

// An image made in a folder, and how -C and mtools name what is in it.
struct Image {
    std::string path;      // the image file: raw, or the VHD
    std::string raw;       // the raw image it was made as
    uint64_t fs_at = 0;    // the file system's offset in the raw image
    std::string argument;  // -C's argument, as found from the folder: "disk.img@5::/games/bvq"
    std::string inside;    // mtools's path of bvq.exe: "::/GAMES/BVQ/BVQ.EXE"
    std::string shown;     // how messages name it: "disk.img@5::\games\bvq\BVQ.EXE"
};

// The image of kind k in folder d (its file named name, or as k, with .img or .vhd) with
// demo as BVQ.EXE in its folder, as an old copy leaves it: dated 1995, its
// archive bit clear.
Image make(const TempDir& d, const Kind& k, const std::string& demo, std::string name = "");

// bvq.exe as mcopy reads it out of the image (a VHD converted back to raw first).
Bytes take(const TempDir& d, const Image& image);
// mdir's line for BVQ.EXE.
std::string listing(const TempDir& d, const Image& image);
// Whether BVQ.EXE's archive bit is set, as mattrib shows it.
bool archived(const TempDir& d, const Image& image);
// fsck.fat -n on its file system: empty when it finds nothing, else its words.
std::string fsck_problems(const TempDir& d, const Image& image);

// Today's date as mdir writes it, "2024-05-06".
std::string today();

// qemu-io on the image (qemu-utils), holding QEMU's locks on it as a running
// emulator does, until the object goes; running() once it holds them.
class QemuIo {
public:
    explicit QemuIo(const std::string& image, const char* format = "raw");
    ~QemuIo();
    QemuIo(const QemuIo&) = delete;
    QemuIo& operator=(const QemuIo&) = delete;
    bool running() const { return running_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    bool running_ = false;
};

}  // namespace e2e::images
