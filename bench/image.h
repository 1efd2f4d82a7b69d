// bvq.exe opened inside a 2 GiB disk image (sparse, FAT32; raw and dynamic VHD)
// beside the same file read as a plain file: the bytes each reads and the time.
#pragma once

#include <string>

namespace bench {

struct ImageRow {
    unsigned long long open_bytes = 0;  // to find bvq.exe, before reading it
    unsigned long long bytes_read = 0;  // to open and read bvq.exe once
    unsigned calls = 0;                 // read calls
    double median_ms = 0;
};

// The whole program: bvqconfg --print, its start to its end.
struct PrintRow {
    unsigned long long bytes_read = 0;  // every read call of the process (rchar), its libraries' too
    double median_ms = 0;
};

struct ImageFigures {
    ImageRow plain, raw, vhd;
    PrintRow print_plain, print_raw, print_vhd;  // -C FOLDER, -C large.img::GAMES, the VHD
    int runs = 0;
    std::string error;  // why there are no figures
    bool ok() const { return error.empty(); }
};

// Makes the images in dir with mkfs.fat, mtools and qemu-img around a demo
// bvq.exe from demo_tool, then opens and reads it `runs` times in each, and
// runs `binary --print` on each `runs` times.
ImageFigures run_image_benchmark(const std::string& dir, const std::string& demo_tool,
                                 const std::string& binary, int runs);

}  // namespace bench
