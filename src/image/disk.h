// Private to src/image/: the disk inside the image file (a raw image is its own
// disk; a VHD holds one behind its footer and block table), the byte fields of
// the on-disk structures and the reader's failures.
#pragma once

#include <cstdint>
#include <vector>

#include "image/image.h"

namespace image::detail {

Failure fail(Problem problem, const char* format, ...) __attribute__((format(printf, 2, 3)));

inline uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t le32(const uint8_t* p) {
    return uint32_t(le16(p)) | uint32_t(le16(p + 2)) << 16;
}
inline uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint64_t be64(const uint8_t* p) {
    return uint64_t(be32(p)) << 32 | be32(p + 4);
}

inline bool is_power_of_two(uint64_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

// Exactly n bytes of the image file at offset; past its end is DAMAGED.
Failure read_image(Reader& reader, uint64_t image_length, uint64_t offset, void* buf, size_t n);

struct Disk {
    Reader* reader = nullptr;
    uint64_t image_length = 0;
    Container container = Container::RAW;
    uint64_t length = 0;  // the disk's own length

    // A dynamic VHD's block table and where its blocks may lie in the file.
    uint64_t table_offset = 0;
    uint32_t table_entries = 0;
    uint32_t block_size = 0;
    uint32_t bitmap_bytes = 0;
    uint64_t blocks_from = 0;
    uint64_t blocks_to = 0;
    // The last block looked at: its table entry and its sector bitmap.
    uint32_t cached_block = UINT32_MAX;
    uint32_t cached_sector = 0;
    std::vector<uint8_t> bitmap;
    // The blocks that hold mapped bytes and their places, for check_blocks_unshared.
    struct MappedBlock {
        uint32_t block, sector;
    };
    std::vector<MappedBlock> mapped_blocks;
};

inline constexpr uint32_t VHD_UNALLOCATED = 0xFFFFFFFF;
inline constexpr uint32_t VHD_SECTOR = 512;

// Recognises the image's format from its first bytes and its last 512:
// raw, a VHD (checked), or another format, refused with its conversion.
Failure open_disk(Reader& reader, uint64_t image_length, Disk& disk);

// Exactly n bytes of the disk at offset; what a dynamic VHD stores no data for
// reads as zeros, as its format says.
Failure read_disk(Disk& disk, uint64_t offset, void* buf, size_t n);

// Appends where the image holds [offset, offset + n) of the disk, as extents
// of the file from file_offset on; NOT_WRITABLE where a dynamic VHD stores no
// data for a sector of it (writing there would need its table or bitmap changed).
Failure map_disk(Disk& disk, uint64_t offset, uint32_t n, uint32_t file_offset,
                 std::vector<Extent>& out);

// A dynamic VHD's: no other entry of the block table places its block over
// one of the blocks map_disk used. Reads the whole table, a few kilobytes.
Failure check_blocks_unshared(Disk& disk);

// vhd.cpp: the VHD parts of the above.
Failure open_vhd(Disk& disk, const uint8_t* footer);
Failure read_vhd(Disk& disk, uint64_t offset, uint8_t* buf, size_t n);
Failure map_vhd(Disk& disk, uint64_t offset, uint32_t n, uint32_t file_offset,
                std::vector<Extent>& out);

}  // namespace image::detail
