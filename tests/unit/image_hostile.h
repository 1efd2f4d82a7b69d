// The damaged and crafted images' tests: good images made by the real tools
// once, the test's changes laid over them as the reader reads them, and the
// check each changed image gets. Shared by image_hostile_test.cpp and
// image_hostile_disk_test.cpp.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "image_tools.h"

namespace image_hostile {

using image::Problem;
using namespace image_test;

inline constexpr uint64_t KiB = 1024, MiB = 1024 * KiB;

// The image as the tools left it, with the test's changes over it.
class Patched : public image::Reader {
public:
    explicit Patched(const std::string& path) : base_(path), length(base_.length()) {}
    int read_at(uint64_t offset, void* buf, size_t n, size_t& got) override {
        got = 0;
        if (offset >= length) return 0;
        n = size_t(std::min<uint64_t>(n, length - offset));
        if (const int err = base_.read_at(offset, buf, n, got)) return err;
        bytes_read += got;
        auto* p = static_cast<uint8_t*>(buf);
        for (const auto& [at, bytes] : patches_)
            for (size_t i = 0; i < bytes.size(); ++i)
                if (at + i >= offset && at + i < offset + got) p[at + i - offset] = bytes[i];
        return 0;
    }
    Bytes get(uint64_t at, size_t n) {
        Bytes b(n);
        size_t got = 0;
        const uint64_t saved = bytes_read;
        read_at(at, b.data(), n, got);
        bytes_read = saved;
        return b;
    }
    void put(uint64_t at, const Bytes& bytes) { patches_.emplace_back(at, bytes); }
    void put8(uint64_t at, uint8_t v) { put(at, {v}); }
    void put16(uint64_t at, uint16_t v) { put(at, {uint8_t(v), uint8_t(v >> 8)}); }
    void put32(uint64_t at, uint32_t v) {
        put(at, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
    void put_be32(uint64_t at, uint32_t v) {
        put(at, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
    void put_be64(uint64_t at, uint64_t v) {
        put_be32(at, uint32_t(v >> 32));
        put_be32(at + 4, uint32_t(v));
    }
    uint16_t get16(uint64_t at) {
        Bytes b = get(at, 2);
        return uint16_t(b[0] | b[1] << 8);
    }
    uint32_t get32(uint64_t at) {
        Bytes b = get(at, 4);
        return uint32_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24);
    }
    uint32_t get_be32(uint64_t at) {
        Bytes b = get(at, 4);
        return uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
    }
    uint64_t get_be64(uint64_t at) { return uint64_t(get_be32(at)) << 32 | get_be32(at + 4); }

    uint64_t bytes_read = 0;

private:
    FileReader base_;
    std::vector<std::pair<uint64_t, Bytes>> patches_;

public:
    uint64_t length;
};

// Where a raw image's file system keeps things, from its boot sector.
struct Layout {
    uint64_t fs_at = 0, fat_at = 0, data_at = 0;
    uint32_t cluster_bytes = 0;
    int bits = 12;
};

inline Layout layout_of(Patched& p, uint64_t fs_at, image::FatType type) {
    Layout l;
    l.fs_at = fs_at;
    const uint32_t bps = p.get16(fs_at + 11), reserved = p.get16(fs_at + 14);
    const uint32_t fats = p.get(fs_at + 16, 1)[0], root = p.get16(fs_at + 17);
    const uint32_t fat_sectors = p.get16(fs_at + 22) ? p.get16(fs_at + 22) : p.get32(fs_at + 36);
    l.fat_at = fs_at + uint64_t(reserved) * bps;
    l.data_at = l.fat_at + uint64_t(fats) * fat_sectors * bps + (root * 32 + bps - 1) / bps * bps;
    l.cluster_bytes = bps * p.get(fs_at + 13, 1)[0];
    l.bits = type == image::FatType::FAT12 ? 12 : type == image::FatType::FAT16 ? 16 : 32;
    return l;
}

inline void set_fat(Patched& p, const Layout& l, uint32_t n, uint32_t v) {
    if (l.bits == 12) {
        const uint64_t at = l.fat_at + n + n / 2;
        const uint16_t w = p.get16(at);
        p.put16(at,
                n & 1 ? uint16_t((w & 0x000F) | (v << 4)) : uint16_t((w & 0xF000) | (v & 0xFFF)));
    } else if (l.bits == 16) {
        p.put16(l.fat_at + 2ull * n, uint16_t(v));
    } else {
        p.put32(l.fat_at + 4ull * n, v);
    }
}

inline uint32_t end_mark(const Layout& l) {
    return l.bits == 12 ? 0xFFF : l.bits == 16 ? 0xFFFF : 0x0FFFFFFF;
}
inline uint32_t bad_mark(const Layout& l) {
    return end_mark(l) - 8;
}

// The VHD's checksum over n bytes, the field at `field` left out.
inline void fix_vhd_checksum(Patched& p, uint64_t at, size_t n, size_t field) {
    const Bytes b = p.get(at, n);
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        if (i < field || i >= field + 4) sum += b[i];
    p.put_be32(at + field, ~sum);
}

// --- the good images ------------------------------------------------------------

enum Base { FLOPPY, FAT16, FAT32, MBR, VHD, BASES };

struct Good {
    std::string path;
    uint64_t fs_at = 0;
    image::ImageFile file;
};

class HostileFixture : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!missing_tools({"mkfs.fat", "mcopy", "sfdisk", "qemu-img"}).empty()) return;
        if (dir_) return;  // made once for both suites
        dir_ = std::make_unique<TempDir>();
        const std::string demo = dir_->file("bvq.exe");
        make_demo(demo, 65536);
        // A file before bvq.exe puts it in the VHD's second block.
        const std::string filler = dir_->file("filler");
        blank(filler, 3 * MiB);

        good_[FLOPPY].path = dir_->file("floppy.img");
        blank(good_[FLOPPY].path, 1440 * KiB);
        format(good_[FLOPPY].path, FatFormat{12, 512, 1});
        put_file(good_[FLOPPY].path, 0, "GAMES", demo, "BVQ.EXE");

        good_[FAT16].path = dir_->file("fat16.img");
        blank(good_[FAT16].path, 32 * MiB);
        format(good_[FAT16].path, FatFormat{16, 512, 1});
        put_file(good_[FAT16].path, 0, "GAMES", demo, "BVQ.EXE");

        const std::string fat32 = dir_->file("fat32.img");
        good_[FAT32].path = fat32;
        blank(fat32, 64 * MiB);
        format(fat32, FatFormat{32, 512, 1});
        put_file(fat32, 0, "GAMES", demo, "README.TXT");
        put_file(fat32, 0, "", filler, "FILLER");
        run_tool({"mcopy", "-i", fat32, demo, "::/GAMES/BVQ.EXE"});

        good_[MBR].path = dir_->file("mbr.img");
        blank(good_[MBR].path, 32 * MiB);
        partition(good_[MBR].path,
                  "start=2048, size=20000, type=6\n"
                  "start=24576, size=32768, type=5\n"
                  "start=26624, size=8192, type=1\n"
                  "start=36864, size=8192, type=1\n");
        format(good_[MBR].path, FatFormat{16, 512, 1}, 2048, 20000);
        good_[MBR].fs_at = 2048 * 512;
        put_file(good_[MBR].path, good_[MBR].fs_at, "GAMES", demo, "BVQ.EXE");

        good_[VHD].path = dir_->file("fat32.vhd");
        to_vhd(fat32, good_[VHD].path, false);

        for (Good& g : good_) {
            FileReader r(g.path);
            const image::OpenResult o = image::open_file(r, request_for(r.length(), {"GAMES"}));
            if (o.failure) throw std::runtime_error(g.path + ": " + o.failure.text);
            g.file = o.file;
        }
    }
    void SetUp() override { SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "sfdisk", "qemu-img"); }

    inline static std::unique_ptr<TempDir> dir_;
    inline static Good good_[BASES];
};

struct Hostile {
    const char* name;
    Base base;
    std::function<void(Patched&, const Good&)> change;
    Problem problem;
    const char* text;
    const char* file = "BVQ.EXE";
};

inline void check(const Hostile& h, const Good& g) {
    SCOPED_TRACE(h.name);
    Patched p(g.path);
    h.change(p, g);
    const image::OpenResult r = image::open_file(p, request_for(p.length, {"GAMES"}, h.file));
    EXPECT_EQ(r.failure.problem, h.problem) << r.failure.text;
    EXPECT_NE(r.failure.text.find(h.text), std::string::npos) << r.failure.text;
    // However it is crafted, the reader stops after a bounded part of it.
    EXPECT_LT(p.bytes_read, 3 * MiB);
}

// The file system's own places in a good image.
inline Layout fs(Patched& p, const Good& g) {
    return layout_of(p, g.fs_at, g.file.fat);
}
inline uint32_t start(const Good& g) {
    return g.file.entry.start_cluster;
}
inline uint64_t entry_at(const Good& g) {
    return g.file.entry.image_offset;
}

}  // namespace image_hostile
