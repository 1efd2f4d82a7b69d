// The image reader over images made by mkfs.fat, sfdisk, mtools and qemu-img:
// the bytes read through its mapping are the bytes mcopy reads out, on every
// kind of image it reads; the entry lies where it says; other formats are refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "image_tools.h"

namespace {

using image::Container;
using image::FatType;
using image::Problem;
using namespace image_test;

constexpr uint64_t KiB = 1024, MiB = 1024 * KiB;
constexpr size_t DEMO_SIZE = 65536;

enum class Table : uint8_t {
    NONE,     // the file system from the first sector on
    PRIMARY,  // partition 1
    SECOND,   // partition 2, after a Linux one
    LOGICAL,  // partition 6, the second logical one, asked for with @6
    HIDDEN,   // partition 1 of a hidden FAT type
    UNIT_4K,  // partition 1, the table counting 4096-byte sectors
};

struct ReadCase {
    const char* name;
    uint64_t disk_bytes;
    FatFormat fat;
    Table table;
    Container container;
    bool fragmented;
    const char* folder;  // where bvq.exe goes, "" for the root
    FatType type;
};

std::ostream& operator<<(std::ostream& os, const ReadCase& c) {
    return os << c.name;
}

// clang-format off
const ReadCase CASES[] = {
    {"floppy_160k", 160 * KiB, {12, 512, 1}, Table::NONE, Container::RAW, false, "GAMES/BVQ", FatType::FAT12},
    {"floppy_1440k_root", 1440 * KiB, {12, 512, 1}, Table::NONE, Container::RAW, false, "", FatType::FAT12},
    {"floppy_1440k_fragmented", 1440 * KiB, {12, 512, 1}, Table::NONE, Container::RAW, true, "GAMES", FatType::FAT12},
    {"floppy_2880k", 2880 * KiB, {12, 512, 2}, Table::NONE, Container::RAW, false, "GAMES/BVQ", FatType::FAT12},
    {"floppy_1024_byte_sectors", 4 * MiB, {12, 1024, 1}, Table::NONE, Container::RAW, false, "BVQ", FatType::FAT12},
    {"superfloppy_fat16", 64 * MiB, {16, 512, 4}, Table::NONE, Container::RAW, false, "GAMES/BVQ", FatType::FAT16},
    {"superfloppy_fat16_fragmented", 32 * MiB, {16, 512, 1}, Table::NONE, Container::RAW, true, "GAMES", FatType::FAT16},
    {"superfloppy_fat32", 64 * MiB, {32, 512, 1}, Table::NONE, Container::RAW, false, "", FatType::FAT32},
    {"superfloppy_fat32_fragmented", 64 * MiB, {32, 512, 1}, Table::NONE, Container::RAW, true, "GAMES/BVQ", FatType::FAT32},
    {"fat16_4096_byte_sectors", 64 * MiB, {16, 4096, 1}, Table::NONE, Container::RAW, false, "GAMES", FatType::FAT16},
    {"fat32_4096_byte_sectors", 300 * MiB, {32, 4096, 1}, Table::NONE, Container::RAW, false, "GAMES", FatType::FAT32},
    {"mbr_primary_fat16", 64 * MiB, {16, 512, 2}, Table::PRIMARY, Container::RAW, false, "GAMES/BVQ", FatType::FAT16},
    {"mbr_second_fat32", 80 * MiB, {32, 512, 1}, Table::SECOND, Container::RAW, true, "GAMES", FatType::FAT32},
    {"mbr_logical_fat12", 32 * MiB, {12, 512, 4}, Table::LOGICAL, Container::RAW, false, "GAMES/BVQ", FatType::FAT12},
    {"mbr_hidden_fat16", 32 * MiB, {16, 512, 1}, Table::HIDDEN, Container::RAW, false, "GAMES", FatType::FAT16},
    {"mbr_4096_byte_sectors", 128 * MiB, {16, 4096, 1}, Table::UNIT_4K, Container::RAW, false, "GAMES", FatType::FAT16},
    {"vhd_fixed_floppy", 1440 * KiB, {12, 512, 1}, Table::NONE, Container::VHD_FIXED, false, "GAMES", FatType::FAT12},
    {"vhd_fixed_mbr_fat16", 64 * MiB, {16, 512, 2}, Table::PRIMARY, Container::VHD_FIXED, true, "GAMES/BVQ", FatType::FAT16},
    {"vhd_dynamic_floppy", 1440 * KiB, {12, 512, 1}, Table::NONE, Container::VHD_DYNAMIC, true, "GAMES", FatType::FAT12},
    {"vhd_dynamic_mbr_fat16", 64 * MiB, {16, 512, 2}, Table::PRIMARY, Container::VHD_DYNAMIC, false, "GAMES/BVQ", FatType::FAT16},
    {"vhd_dynamic_fat32_fragmented", 64 * MiB, {32, 512, 1}, Table::NONE, Container::VHD_DYNAMIC, true, "GAMES", FatType::FAT32},
    {"vhd_dynamic_logical", 32 * MiB, {12, 512, 4}, Table::LOGICAL, Container::VHD_DYNAMIC, true, "GAMES", FatType::FAT12},
};
// clang-format on

uint8_t partition_type(int bits) {
    return bits == 12 ? 0x01 : bits == 16 ? 0x06 : 0x0C;
}

std::string line(uint64_t start, uint64_t size, unsigned type) {
    char text[80];
    std::snprintf(text, sizeof text, "start=%llu, size=%llu, type=%x\n", (unsigned long long)start,
                  (unsigned long long)size, type);
    return text;
}

struct Made {
    std::string image;       // the image under test
    uint64_t fs_at = 0;      // the file system's first byte in the raw image
    unsigned partition = 0;  // asked for
    unsigned expect_partition = 0;
    Bytes expected;      // bvq.exe as mcopy reads it
    std::string inside;  // its path for mtools
    std::vector<std::string> folders;
};

Made make_image(const ReadCase& c, TempDir& dir) {
    Made m;
    const std::string raw = dir.file("disk.img");
    blank(raw, c.disk_bytes);
    const uint64_t sectors = c.disk_bytes / 512;
    const uint8_t type = partition_type(c.fat.bits);
    switch (c.table) {
        case Table::NONE:
            format(raw, c.fat);
            break;
        case Table::PRIMARY:
            partition(raw, line(2048, sectors - 4096, type));
            format(raw, c.fat, 2048, sectors - 4096);
            m.fs_at = 2048 * 512;
            m.expect_partition = 1;
            break;
        case Table::SECOND:
            partition(raw, line(2048, 4096, 0x83) + line(8192, sectors - 10240, type));
            format(raw, c.fat, 8192, sectors - 10240);
            m.fs_at = 8192 * 512;
            m.expect_partition = 2;
            break;
        case Table::LOGICAL:
            partition(raw, line(2048, 8192, type) + line(10240, sectors - 12288, 5) +
                               line(12288, 8192, type) + line(22528, 8192, type));
            for (uint64_t at : {2048, 12288, 22528}) format(raw, c.fat, at, 8192);
            m.fs_at = 22528 * 512;
            m.partition = m.expect_partition = 6;
            break;
        case Table::HIDDEN:
            partition(raw, line(2048, sectors - 4096, 0x16));
            format(raw, c.fat, 2048, sectors - 4096);
            m.fs_at = 2048 * 512;
            m.expect_partition = 1;
            break;
        case Table::UNIT_4K: {
            // sfdisk counts in 512-byte sectors; the numbers it writes are read
            // here as the 4096-byte sectors of a disk that has them.
            const uint64_t units = c.disk_bytes / 4096;
            partition(raw, line(256, units - 512, type));
            format(raw, c.fat, 256, units - 512);
            m.fs_at = 256 * 4096;
            m.expect_partition = 1;
            break;
        }
    }
    const std::string demo = dir.file("bvq.exe");
    make_demo(demo, DEMO_SIZE);
    put_file(raw, m.fs_at, c.folder, demo, "BVQ.EXE", c.fragmented);
    m.inside = std::string("::/") + c.folder + (*c.folder ? "/" : "") + "BVQ.EXE";
    m.expected = take_file(raw, m.fs_at, m.inside);
    for (const char* f = c.folder; *f;) {
        const char* end = f;
        while (*end && *end != '/') ++end;
        m.folders.emplace_back(f, end);
        f = *end ? end + 1 : end;
    }
    m.image = raw;
    if (c.container != Container::RAW) {
        m.image = dir.file("disk.vhd");
        to_vhd(raw, m.image, c.container == Container::VHD_FIXED);
    }
    return m;
}

// Lower case, as a Linux user types it: DOS matches names without case.
std::vector<std::string> typed(const std::vector<std::string>& folders) {
    std::vector<std::string> out;
    for (std::string f : folders) {
        for (char& ch : f) ch = char(std::tolower(uint8_t(ch)));
        out.push_back(f);
    }
    return out;
}

Bytes image_bytes(const std::string& path, uint64_t at, size_t n) {
    FileReader r(path);
    Bytes b(n);
    size_t got = 0;
    EXPECT_EQ(r.read_at(at, b.data(), n, got), 0);
    EXPECT_EQ(got, n);
    return b;
}

class ImageRead : public testing::TestWithParam<ReadCase> {};

TEST_P(ImageRead, MapsTheBytesMcopyReadsAndTheEntry) {
    SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "sfdisk", "qemu-img");
    const ReadCase& c = GetParam();
    TempDir dir;
    const Made m = make_image(c, dir);
    ASSERT_EQ(m.expected.size(), DEMO_SIZE);

    FileReader reader(m.image);
    const image::OpenResult r = image::open_file(
        reader, request_for(reader.length(), typed(m.folders), "bvq.exe", m.partition));
    ASSERT_FALSE(r.failure) << r.failure.text;
    const image::ImageFile& f = r.file;
    EXPECT_EQ(f.container, c.container);
    EXPECT_EQ(f.fat, c.type);
    EXPECT_EQ(f.bytes_per_sector, c.fat.sector);
    EXPECT_EQ(f.partition, m.expect_partition);
    ASSERT_EQ(f.length, m.expected.size());

    Bytes through(f.length);
    ASSERT_FALSE(image::read_file(reader, f, 0, through.data(), f.length));
    EXPECT_EQ(through, m.expected);

    // The extents cover the file in order, without a gap.
    uint32_t next = 0;
    for (const image::Extent& e : f.extents) {
        EXPECT_EQ(e.file_offset, next);
        next += e.length;
    }
    EXPECT_EQ(next, f.length);
    if (c.fragmented) {
        EXPECT_GT(f.extents.size(), 1u) << file_clusters(dir.file("disk.img"), m.fs_at, m.inside);
    }

    // The entry is where it says, and names the file's first cluster and size.
    const Bytes entry = image_bytes(m.image, f.entry.image_offset, image::ENTRY_SIZE);
    EXPECT_TRUE(std::equal(entry.begin(), entry.end(), f.entry.bytes.begin()));
    EXPECT_EQ(std::string(entry.begin(), entry.begin() + 11), "BVQ     EXE");
    EXPECT_EQ(f.entry.size, m.expected.size());
    EXPECT_EQ(file_clusters(dir.file("disk.img"), m.fs_at, m.inside)
                  .substr(0, 1 + std::to_string(f.entry.start_cluster).size()),
              "<" + std::to_string(f.entry.start_cluster));
}

// The fragmented images only.
class ImageReadFragmented : public ImageRead {};

TEST_P(ImageReadFragmented, MapsRangesAcrossClusters) {
    SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "sfdisk", "qemu-img");
    const ReadCase& c = GetParam();
    TempDir dir;
    const Made m = make_image(c, dir);
    FileReader reader(m.image);
    const image::OpenResult r =
        image::open_file(reader, request_for(reader.length(), m.folders, "BVQ.EXE", m.partition));
    ASSERT_FALSE(r.failure) << r.failure.text;
    // A range across the first break between extents is two extents, each
    // holding what mcopy read there.
    ASSERT_GT(r.file.extents.size(), 1u);
    const uint32_t split = r.file.extents[1].file_offset;
    const std::vector<image::Extent> parts = image::map_range(r.file, split - 3, 9);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].file_offset, split - 3);
    EXPECT_EQ(parts[0].length, 3u);
    EXPECT_EQ(parts[1].file_offset, split);
    EXPECT_EQ(parts[1].length, 6u);
    for (const image::Extent& e : parts) {
        const Bytes at = image_bytes(m.image, e.image_offset, e.length);
        EXPECT_EQ(at, Bytes(m.expected.begin() + e.file_offset,
                            m.expected.begin() + e.file_offset + e.length));
    }
    // Within one extent, one.
    EXPECT_EQ(image::map_range(r.file, 0, 2).size(), 1u);
    EXPECT_EQ(image::map_range(r.file, r.file.length - 1, 1).size(), 1u);
}

std::string case_name(const testing::TestParamInfo<ReadCase>& i) {
    return i.param.name;
}

std::vector<ReadCase> fragmented_cases() {
    std::vector<ReadCase> out;
    for (const ReadCase& c : CASES)
        if (c.fragmented) out.push_back(c);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Images, ImageRead, testing::ValuesIn(CASES), case_name);
INSTANTIATE_TEST_SUITE_P(Images, ImageReadFragmented, testing::ValuesIn(fragmented_cases()),
                         case_name);

}  // namespace
