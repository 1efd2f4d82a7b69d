// Damaged and crafted images: good ones made by the real tools, then changed
// by the test where a damage or an attacker would change them. Each is refused
// with its own message, in bounded reading, and the reader never writes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "image_tools.h"

namespace {

using image::Problem;
using namespace image_test;

constexpr uint64_t KiB = 1024, MiB = 1024 * KiB;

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
    void put32(uint64_t at, uint32_t v) { put(at, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
    void put_be32(uint64_t at, uint32_t v) { put(at, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); }
    void put_be64(uint64_t at, uint64_t v) {
        put_be32(at, uint32_t(v >> 32));
        put_be32(at + 4, uint32_t(v));
    }
    uint16_t get16(uint64_t at) { Bytes b = get(at, 2); return uint16_t(b[0] | b[1] << 8); }
    uint32_t get32(uint64_t at) { Bytes b = get(at, 4); return uint32_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24); }
    uint32_t get_be32(uint64_t at) { Bytes b = get(at, 4); return uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]; }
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

Layout layout_of(Patched& p, uint64_t fs_at, image::FatType type) {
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

void set_fat(Patched& p, const Layout& l, uint32_t n, uint32_t v) {
    if (l.bits == 12) {
        const uint64_t at = l.fat_at + n + n / 2;
        const uint16_t w = p.get16(at);
        p.put16(at, n & 1 ? uint16_t((w & 0x000F) | (v << 4)) : uint16_t((w & 0xF000) | (v & 0xFFF)));
    } else if (l.bits == 16) {
        p.put16(l.fat_at + 2ull * n, uint16_t(v));
    } else {
        p.put32(l.fat_at + 4ull * n, v);
    }
}

uint32_t end_mark(const Layout& l) { return l.bits == 12 ? 0xFFF : l.bits == 16 ? 0xFFFF : 0x0FFFFFFF; }
uint32_t bad_mark(const Layout& l) { return end_mark(l) - 8; }

// The VHD's checksum over n bytes, the field at `field` left out.
void fix_vhd_checksum(Patched& p, uint64_t at, size_t n, size_t field) {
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

class ImageHostile : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!missing_tools({"mkfs.fat", "mcopy", "sfdisk", "qemu-img"}).empty()) return;
        dir_ = new TempDir;
        const std::string demo = dir_->file("bvq.exe");
        make_demo(demo, 65536);
        // A file before bvq.exe puts it in the VHD's second block.
        const std::string filler = dir_->file("filler");
        blank(filler, 3 * MiB);

        good_[FLOPPY].path = dir_->file("floppy.img");
        blank(good_[FLOPPY].path, 1440 * KiB);
        format(good_[FLOPPY].path, FatSpec{12, 512, 1});
        put_file(good_[FLOPPY].path, 0, "GAMES", demo, "BVQ.EXE");

        good_[FAT16].path = dir_->file("fat16.img");
        blank(good_[FAT16].path, 32 * MiB);
        format(good_[FAT16].path, FatSpec{16, 512, 1});
        put_file(good_[FAT16].path, 0, "GAMES", demo, "BVQ.EXE");

        const std::string fat32 = dir_->file("fat32.img");
        good_[FAT32].path = fat32;
        blank(fat32, 64 * MiB);
        format(fat32, FatSpec{32, 512, 1});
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
        format(good_[MBR].path, FatSpec{16, 512, 1}, 2048, 20000);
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
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "sfdisk", "qemu-img"); }

    static TempDir* dir_;
    static Good good_[BASES];
};

TempDir* ImageHostile::dir_ = nullptr;
Good ImageHostile::good_[BASES];

struct Hostile {
    const char* name;
    Base base;
    std::function<void(Patched&, const Good&)> change;
    Problem problem;
    const char* text;
    const char* file = "BVQ.EXE";
};

void check(const Hostile& h, const Good& g) {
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
Layout fs(Patched& p, const Good& g) { return layout_of(p, g.fs_at, g.file.fat); }
uint32_t start(const Good& g) { return g.file.entry.start_cluster; }
uint64_t entry_at(const Good& g) { return g.file.entry.image_offset; }

TEST_F(ImageHostile, BrokenChainsAreRefused) {
    const Hostile cases[] = {
        {"a chain that loops", FLOPPY, [](Patched& p, const Good& g) { set_fat(p, fs(p, g), start(g) + 2, start(g)); },
         Problem::DAMAGED, "loops back to cluster"},
        {"a chain that loops past the size", FAT16, [](Patched& p, const Good& g) {
             const uint32_t last = start(g) + 127;
             set_fat(p, fs(p, g), last, start(g));
         }, Problem::DAMAGED, "goes on past the 128 clusters its size needs"},
        {"a chain that runs out of the FAT", FAT16, [](Patched& p, const Good& g) { set_fat(p, fs(p, g), start(g) + 1, 0xFFF0); },
         Problem::DAMAGED, "points from cluster"},
        {"a chain to a cluster past the end", FAT32, [](Patched& p, const Good& g) { set_fat(p, fs(p, g), start(g) + 1, 0x0FFFFF00); },
         Problem::DAMAGED, "which is none of its data clusters"},
        {"a chain into a free cluster", FLOPPY, [](Patched& p, const Good& g) { set_fat(p, fs(p, g), start(g) + 1, 0); },
         Problem::DAMAGED, "runs into a free cluster after cluster"},
        {"a chain into a bad cluster", FAT32, [](Patched& p, const Good& g) {
             const Layout l = fs(p, g);
             set_fat(p, l, start(g) + 1, bad_mark(l));
         }, Problem::DAMAGED, "runs into a cluster marked bad"},
        {"a chain shorter than the size", FLOPPY, [](Patched& p, const Good& g) {
             const Layout l = fs(p, g);
             set_fat(p, l, start(g) + 1, end_mark(l));
         }, Problem::DAMAGED, "ends after 2 clusters, shorter than its size (65536 bytes) needs"},
        {"a size shorter than the chain", FAT16, [](Patched& p, const Good& g) { p.put32(entry_at(g) + 28, 65536 - 2048); },
         Problem::DAMAGED, "goes on past the 124 clusters"},
        {"a first cluster past the end", FLOPPY, [](Patched& p, const Good& g) { p.put16(entry_at(g) + 26, 0xFF0); },
         Problem::DAMAGED, "starts at cluster 4080, which is no data cluster"},
        {"a first cluster of 1", FAT32, [](Patched& p, const Good& g) {
             p.put16(entry_at(g) + 20, 0);
             p.put16(entry_at(g) + 26, 1);
         }, Problem::DAMAGED, "starts at cluster 1"},
        {"a size larger than any program", FAT16, [](Patched& p, const Good& g) { p.put32(entry_at(g) + 28, 0xFFFFFFFF); },
         Problem::DAMAGED, "says it is 4294967295 bytes long, more than any DOS program"},
        {"a size larger than the file system", FLOPPY, [](Patched& p, const Good& g) { p.put32(entry_at(g) + 28, 4 << 20); },
         Problem::DAMAGED, "is larger (4194304 bytes) than the whole file system"},
        {"the file in its folder's cluster", FLOPPY, [](Patched& p, const Good& g) {
             const Layout l = fs(p, g);
             p.put16(entry_at(g) + 26, uint16_t((entry_at(g) - l.data_at) / l.cluster_bytes + 2));
             p.put32(entry_at(g) + 28, 100);
         }, Problem::DAMAGED, "shares cluster"},
        {"a folder that never ends", FAT32, [](Patched& p, const Good& g) {
             // The folder's cluster: every free entry deleted, its chain back to itself.
             const Layout l = fs(p, g);
             const uint64_t cluster_at = entry_at(g) - (entry_at(g) - l.data_at) % l.cluster_bytes;
             for (uint64_t e = cluster_at; e < cluster_at + l.cluster_bytes; e += 32)
                 if (p.get(e, 1)[0] == 0) p.put8(e, 0xE5);
             const uint32_t c = uint32_t((cluster_at - l.data_at) / l.cluster_bytes + 2);
             set_fat(p, l, c, c);
         }, Problem::DAMAGED, "the folder \\GAMES never ends", "NOPE.EXE"},
        {"a folder that starts past the end", FAT16, [](Patched& p, const Good& g) {
             // GAMES's entry in the root: the first entry after the label.
             const Layout l = fs(p, g);
             for (uint64_t e = l.data_at - 512 * 32; e < l.data_at; e += 32)
                 if (p.get(e, 11) == Bytes{'G', 'A', 'M', 'E', 'S', ' ', ' ', ' ', ' ', ' ', ' '}) {
                     p.put16(e + 26, 0xFFF0);
                     return;
                 }
         }, Problem::DAMAGED, "the folder \\GAMES starts at cluster 65520"},
        {"an image cut short", FLOPPY, [](Patched& p, const Good&) { p.length = 40 * KiB; },
         Problem::DAMAGED, "the image may be cut short"},
        {"an image cut before its root", FAT16, [](Patched& p, const Good&) { p.length = 8 * KiB; },
         Problem::DAMAGED, "the image ends at byte 8192"},
    };
    for (const Hostile& h : cases) check(h, good_[h.base]);
}

TEST_F(ImageHostile, BadBootSectorsAreRefused) {
    const Hostile cases[] = {
        {"no bytes per sector", FLOPPY, [](Patched& p, const Good&) { p.put16(11, 0); }, Problem::DAMAGED, "bytes per sector (0)"},
        {"odd bytes per sector", FLOPPY, [](Patched& p, const Good&) { p.put16(11, 768); }, Problem::DAMAGED, "bytes per sector (768) is no power of two"},
        {"8192 bytes per sector", FAT16, [](Patched& p, const Good&) { p.put16(11, 8192); }, Problem::DAMAGED, "bytes per sector (8192)"},
        {"no sectors per cluster", FAT16, [](Patched& p, const Good&) { p.put8(13, 0); }, Problem::DAMAGED, "sectors per cluster (0)"},
        {"three sectors per cluster", FAT32, [](Patched& p, const Good&) { p.put8(13, 3); }, Problem::DAMAGED, "sectors per cluster (3) is no power of two"},
        {"no FATs", FLOPPY, [](Patched& p, const Good&) { p.put8(16, 0); }, Problem::DAMAGED, "gives the file system no FAT"},
        {"no reserved sectors", FAT16, [](Patched& p, const Good&) { p.put16(14, 0); }, Problem::DAMAGED, "no reserved sectors"},
        {"no sectors", FLOPPY, [](Patched& p, const Good&) { p.put16(19, 0); p.put32(32, 0); }, Problem::DAMAGED, "gives the file system no sectors"},
        {"a FAT of no sectors", FAT16, [](Patched& p, const Good&) { p.put16(22, 0); p.put32(36, 0); }, Problem::DAMAGED, "gives its FAT no sectors"},
        {"a FAT too small", FAT16, [](Patched& p, const Good&) { p.put16(22, 1); }, Problem::DAMAGED, "the FAT (512 bytes) is too small"},
        {"a FAT too small for FAT32", FAT32, [](Patched& p, const Good&) { p.put32(36, 16); }, Problem::DAMAGED, "is too small for the file system's"},
        {"FATs that fill the disk", FLOPPY, [](Patched& p, const Good&) { p.put16(22, 0x2000); }, Problem::DAMAGED, "leave no room for data"},
        {"an unknown media byte", FLOPPY, [](Patched& p, const Good&) { p.put8(21, 0x12); }, Problem::DAMAGED, "media byte (0x12)"},
        {"FAT32 clusters in a FAT16 layout", FAT32, [](Patched& p, const Good&) { p.put16(22, 1200); }, Problem::DAMAGED, "so it is FAT32, but its boot sector is laid out for FAT12 or FAT16"},
        {"a root folder past the end", FAT32, [](Patched& p, const Good&) { p.put32(44, 0x0FFFFFF0); }, Problem::DAMAGED, "root folder cluster (268435440)"},
        {"a FAT in use past the FATs", FAT32, [](Patched& p, const Good&) { p.put16(40, 0x83); }, Problem::DAMAGED, "names FAT 4 in use, of 2"},
        {"a newer FAT32", FAT32, [](Patched& p, const Good&) { p.put16(42, 0x0100); }, Problem::FORMAT, "version 1.0"},
        {"a partition's boot sector", MBR, [](Patched& p, const Good& g) { p.put8(g.fs_at + 16, 0); }, Problem::DAMAGED, "partition 1: the boot sector gives the file system no FAT"},
        {"a file system larger than its partition", MBR, [](Patched& p, const Good& g) { p.put16(g.fs_at + 19, 0); p.put32(g.fs_at + 32, 20001); },
         Problem::DAMAGED, "partition 1: the file system (10240512 bytes) is larger than its partition (10240000 bytes)"},
        {"nothing at all", FLOPPY, [](Patched& p, const Good&) { p.put(0, Bytes(512, 0)); }, Problem::NO_FILE_SYSTEM, "neither a FAT file system nor a partition table"},
    };
    for (const Hostile& h : cases) check(h, good_[h.base]);
}

// The MBR's entries, from byte 446.
uint64_t mbr_entry(int i) { return 446 + 16 * i; }

TEST_F(ImageHostile, BadPartitionTablesAreRefused) {
    const Hostile cases[] = {
        {"partitions that overlap", MBR, [](Patched& p, const Good&) {
             p.put(mbr_entry(2), {0, 0, 0, 0, 0x06, 0, 0, 0});
             p.put32(mbr_entry(2) + 8, 10000);
             p.put32(mbr_entry(2) + 12, 100);
         }, Problem::DAMAGED, "partition 1 and partition 3 overlap"},
        {"a partition past the end", MBR, [](Patched& p, const Good&) { p.put32(mbr_entry(0) + 12, 0x00100000); },
         Problem::DAMAGED, "partition 1 runs past the end of the disk"},
        {"a partition over the table", MBR, [](Patched& p, const Good&) { p.put32(mbr_entry(0) + 8, 0); },
         Problem::DAMAGED, "a partition table and partition 1 overlap"},
        {"a primary partition inside the extended one", MBR, [](Patched& p, const Good&) {
             p.put(mbr_entry(2), {0, 0, 0, 0, 0x06, 0, 0, 0});
             p.put32(mbr_entry(2) + 8, 30000);
             p.put32(mbr_entry(2) + 12, 100);
         }, Problem::DAMAGED, "partition 3 overlaps the extended partition 2"},
        {"two extended partitions", MBR, [](Patched& p, const Good&) {
             p.put(mbr_entry(2), {0, 0, 0, 0, 0x0F, 0, 0, 0});
             p.put32(mbr_entry(2) + 8, 60000);
             p.put32(mbr_entry(2) + 12, 100);
         }, Problem::DAMAGED, "more than one extended partition"},
        {"a chain of logical partitions that loops", MBR, [](Patched& p, const Good&) {
             // The second logical partition's table leads back to the first's.
             const uint64_t second = 24576ull * 512 + p.get32(24576ull * 512 + mbr_entry(1) + 8) * 512ull;
             p.put32(second + mbr_entry(1) + 8, 0);
             p.put8(second + mbr_entry(1) + 4, 0x05);
             p.put32(second + mbr_entry(1) + 12, 100);
         }, Problem::DAMAGED, "the extended partition's chain loops back to sector 24576"},
        {"a logical partition outside the extended one", MBR, [](Patched& p, const Good&) { p.put32(24576ull * 512 + mbr_entry(0) + 12, 60000); },
         Problem::DAMAGED, "logical partition 5 lies outside its extended partition"},
        {"a chain out of the extended partition", MBR, [](Patched& p, const Good&) { p.put32(24576ull * 512 + mbr_entry(1) + 8, 40000); },
         Problem::DAMAGED, "outside the extended partition"},
        {"a logical table without its signature", MBR, [](Patched& p, const Good&) { p.put8(24576ull * 512 + 510, 0); },
         Problem::DAMAGED, "table at sector 24576 has no signature"},
        {"a GPT disk", MBR, [](Patched& p, const Good&) { p.put8(mbr_entry(3) + 4, 0xEE); }, Problem::FORMAT, "GPT"},
        {"no FAT partition", MBR, [](Patched& p, const Good&) { p.put8(mbr_entry(0) + 4, 0x83); p.put8(mbr_entry(1) + 4, 0); },
         Problem::NO_FILE_SYSTEM, "none of the disk's partitions is of a FAT type"},
    };
    for (const Hostile& h : cases) check(h, good_[h.base]);
}

// A dynamic VHD's footer, header and table.
uint64_t footer_at(Patched& p) { return p.length - 512; }
uint64_t header_at(Patched& p) { return p.get_be64(footer_at(p) + 16); }
uint64_t table_at(Patched& p) { return p.get_be64(header_at(p) + 16); }
uint32_t block_size(Patched& p) { return p.get_be32(header_at(p) + 32); }
void fix_footer(Patched& p) { fix_vhd_checksum(p, footer_at(p), 512, 64); }
void fix_header(Patched& p) { fix_vhd_checksum(p, header_at(p), 1024, 36); }

TEST_F(ImageHostile, BadVhdsAreRefused) {
    // bvq.exe's first byte on the disk: where the raw image it was made from holds it.
    static uint64_t on_disk;
    on_disk = good_[FAT32].file.extents[0].image_offset;
    auto block_of_file = [](Patched& p) { return uint32_t(on_disk / block_size(p)); };
    auto entry_of_file = [=](Patched& p) { return table_at(p) + 4ull * block_of_file(p); };
    const Hostile cases[] = {
        {"a footer's checksum", VHD, [](Patched& p, const Good&) { p.put8(footer_at(p) + 24, 0x5A); },
         Problem::DAMAGED, "the VHD's footer checksum is wrong"},
        {"a header's checksum", VHD, [](Patched& p, const Good&) { p.put8(header_at(p) + 24 + 3, 0x5A); },
         Problem::DAMAGED, "the VHD's header checksum is wrong"},
        {"a differencing VHD", VHD, [](Patched& p, const Good&) { p.put_be32(footer_at(p) + 60, 4); fix_footer(p); },
         Problem::FORMAT, "differencing VHD"},
        {"an unknown disk type", VHD, [](Patched& p, const Good&) { p.put_be32(footer_at(p) + 60, 7); fix_footer(p); },
         Problem::DAMAGED, "disk type 7"},
        {"a newer VHD", VHD, [](Patched& p, const Good&) { p.put_be32(footer_at(p) + 12, 0x00020000); fix_footer(p); },
         Problem::FORMAT, "format version 2.0"},
        {"a size of part of a sector", VHD, [](Patched& p, const Good&) { p.put_be64(footer_at(p) + 48, 1000); fix_footer(p); },
         Problem::DAMAGED, "disk size 1000 is no whole number of sectors"},
        {"a header outside the file", VHD, [](Patched& p, const Good&) { p.put_be64(footer_at(p) + 16, 1ull << 40); fix_footer(p); },
         Problem::DAMAGED, "lies outside the file"},
        {"an odd block size", VHD, [](Patched& p, const Good&) { p.put_be32(header_at(p) + 32, 3000); fix_header(p); },
         Problem::DAMAGED, "block size 3000"},
        {"a table too large", VHD, [](Patched& p, const Good&) {
             p.put_be64(footer_at(p) + 48, 1ull << 40);
             fix_footer(p);
             p.put_be32(header_at(p) + 32, 512);
             fix_header(p);
         }, Problem::FORMAT, "more than bvqconfg reads"},
        {"a table too short", VHD, [](Patched& p, const Good&) { p.put_be32(header_at(p) + 28, 1); fix_header(p); },
         Problem::DAMAGED, "has 1 entries where its disk needs"},
        {"a table past the end", VHD, [](Patched& p, const Good&) { p.put_be64(header_at(p) + 16, p.length - 600); fix_header(p); },
         Problem::DAMAGED, "runs past the end of the file"},
        {"a table over the header", VHD, [](Patched& p, const Good&) { p.put_be64(header_at(p) + 16, header_at(p) + 512); fix_header(p); },
         Problem::DAMAGED, "overlaps its header"},
        {"a block outside the file", VHD, [=](Patched& p, const Good&) { p.put_be32(entry_of_file(p), 0x7FFFFFF0); },
         Problem::DAMAGED, "outside the file's room for blocks"},
        {"a block over the table", VHD, [=](Patched& p, const Good&) { p.put_be32(entry_of_file(p), uint32_t(table_at(p) / 512)); },
         Problem::DAMAGED, "outside the file's room for blocks"},
        {"the file's block not stored", VHD, [=](Patched& p, const Good&) { p.put_be32(entry_of_file(p), 0xFFFFFFFF); },
         Problem::NOT_WRITABLE, "stores no block for byte"},
        {"the file's sector not marked", VHD, [=](Patched& p, const Good&) {
             const uint64_t bitmap = uint64_t(p.get_be32(entry_of_file(p))) * 512;
             const uint64_t sector = on_disk % block_size(p) / 512;
             const uint8_t byte = p.get(bitmap + sector / 8, 1)[0];
             p.put8(bitmap + sector / 8, uint8_t(byte & ~(0x80 >> sector % 8)));
         }, Problem::NOT_WRITABLE, "sector bitmap marks sector"},
        {"two blocks in one place", VHD, [=](Patched& p, const Good&) {
             p.put_be32(table_at(p) + 4 * 31, p.get_be32(entry_of_file(p)));
         }, Problem::DAMAGED, "over the same bytes of the file"},
        {"a VHD cut short", VHD, [](Patched& p, const Good&) { p.length -= 512; },
         Problem::DAMAGED, "a VHD whose footer at its end is missing or damaged"},
    };
    for (const Hostile& h : cases) check(h, good_[h.base]);
}

TEST_F(ImageHostile, TheGoodImagesOpen) {
    // What the changes above start from.
    for (const Good& g : good_) {
        SCOPED_TRACE(g.path);
        EXPECT_EQ(g.file.length, 65536u);
    }
    EXPECT_EQ(good_[VHD].file.container, image::Container::VHD_DYNAMIC);
    EXPECT_EQ(good_[MBR].file.partition, 1u);
    // The file lies in a later block of the VHD than the FAT and its folder.
    EXPECT_GE(good_[FAT32].file.extents[0].image_offset, 2 * MiB);
    EXPECT_LT(good_[FAT32].file.entry.image_offset, 2 * MiB);
}

}  // namespace
