// VHD images: the footer and its checksum, the fixed disk before it, and the
// dynamic disk's header, block table and sector bitmaps, looked up one block
// at a time as the reads reach them.
#include <algorithm>
#include <cstring>

#include "image/disk.h"

namespace image::detail {

namespace {

constexpr size_t FOOTER_CHECKSUM_AT = 64;
constexpr size_t HEADER_SIZE = 1024;
constexpr size_t HEADER_CHECKSUM_AT = 36;
constexpr uint32_t TYPE_FIXED = 2;
constexpr uint32_t TYPE_DYNAMIC = 3;
constexpr uint32_t TYPE_DIFFERENCING = 4;
constexpr uint32_t MAX_BLOCK_SIZE = 256u << 20;
constexpr uint32_t TABLE_CHUNK = 1024;  // entries read at once by the sharing check
// 2 TiB, the format's largest disk, in blocks of 512 KiB: the check that no
// two blocks share their place reads it whole.
constexpr uint64_t MAX_TABLE_ENTRIES = 4u << 20;

// The one's complement of the byte sum, the checksum field itself left out.
uint32_t checksum(const uint8_t* p, size_t n, size_t field) {
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        if (i < field || i >= field + 4) sum += p[i];
    return ~sum;
}

Failure check_sum(const uint8_t* p, size_t n, size_t field, const char* what) {
    const uint32_t said = be32(p + field), sum = checksum(p, n, field);
    if (said == sum) return {};
    return fail(Problem::DAMAGED,
                "the VHD's %s checksum is wrong (it says %08x, its bytes give %08x)", what,
                unsigned(said), unsigned(sum));
}

bool overlap(uint64_t a, uint64_t a_end, uint64_t b, uint64_t b_end) {
    return a < b_end && b < a_end;
}

uint64_t block_end(const Disk& d, uint32_t sector) {
    return uint64_t(sector) * VHD_SECTOR + d.bitmap_bytes + d.block_size;
}

// Makes block the cached one: its table entry and, when it has data, its bitmap.
Failure load_block(Disk& d, uint32_t block) {
    if (d.cached_block == block) return {};
    d.cached_block = UINT32_MAX;
    uint8_t entry[4];
    if (Failure f = read_image(*d.reader, d.image_length, d.table_offset + 4ull * block, entry, 4))
        return f;
    const uint32_t sector = be32(entry);
    if (sector != VHD_UNALLOCATED) {
        const uint64_t start = uint64_t(sector) * VHD_SECTOR;
        if (start < d.blocks_from || start > d.blocks_to || block_end(d, sector) > d.blocks_to)
            return fail(Problem::DAMAGED,
                        "the VHD's block table places block %u at byte %llu, outside the "
                        "file's room for blocks",
                        unsigned(block), (unsigned long long)start);
        d.bitmap.resize(d.bitmap_bytes);
        if (Failure f =
                read_image(*d.reader, d.image_length, start, d.bitmap.data(), d.bitmap.size()))
            return f;
    }
    d.cached_block = block;
    d.cached_sector = sector;
    return {};
}

// The cached block's bitmap: the first sector is the top bit of the first byte.
bool has_data(const Disk& d, uint64_t sector_in_block) {
    return d.bitmap[sector_in_block / 8] & (0x80 >> (sector_in_block % 8));
}

uint64_t data_start(const Disk& d) {
    return uint64_t(d.cached_sector) * VHD_SECTOR + d.bitmap_bytes;
}

}  // namespace

Failure open_vhd(Disk& d, const uint8_t* footer) {
    if (Failure f = check_sum(footer, VHD_SECTOR, FOOTER_CHECKSUM_AT, "footer")) return f;
    const uint32_t version = be32(footer + 12);
    if (version >> 16 != 1)
        return fail(Problem::FORMAT,
                    "it is a VHD of format version %u.%u, which bvqconfg does not read",
                    unsigned(version >> 16), unsigned(version & 0xFFFF));
    const uint64_t size = be64(footer + 48);
    const uint32_t type = be32(footer + 60);
    if (type == TYPE_DIFFERENCING)
        return fail(Problem::FORMAT,
                    "it is a differencing VHD, whose data lies partly in its parent image; "
                    "qemu-img convert -O raw makes one raw image of both that bvqconfg can edit");
    if (type != TYPE_FIXED && type != TYPE_DYNAMIC)
        return fail(Problem::DAMAGED,
                    "the VHD's disk type %u is none of fixed, dynamic or differencing",
                    unsigned(type));
    if (size % VHD_SECTOR != 0)
        return fail(Problem::DAMAGED, "the VHD's disk size %llu is no whole number of sectors",
                    (unsigned long long)size);
    const uint64_t data_end = d.image_length - VHD_SECTOR;
    if (type == TYPE_FIXED) {
        if (size > data_end)
            return fail(Problem::DAMAGED,
                        "the fixed VHD's disk (%llu bytes) is larger than the file holds (%llu)",
                        (unsigned long long)size, (unsigned long long)data_end);
        d.container = Container::VHD_FIXED;
        d.length = size;
        return {};
    }

    const uint64_t header_at = be64(footer + 16);
    if (header_at < VHD_SECTOR || header_at > data_end || data_end - header_at < HEADER_SIZE)
        return fail(Problem::DAMAGED,
                    "the dynamic VHD's header (at byte %llu) lies outside the file",
                    (unsigned long long)header_at);
    uint8_t header[HEADER_SIZE];
    if (Failure f = read_image(*d.reader, d.image_length, header_at, header, sizeof header))
        return f;
    if (std::memcmp(header, "cxsparse", 8) != 0)
        return fail(Problem::DAMAGED, "the dynamic VHD has no header at byte %llu",
                    (unsigned long long)header_at);
    if (Failure f = check_sum(header, HEADER_SIZE, HEADER_CHECKSUM_AT, "header")) return f;
    const uint32_t header_version = be32(header + 24);
    if (header_version >> 16 != 1)
        return fail(Problem::FORMAT,
                    "it is a dynamic VHD of header version %u.%u, which bvqconfg does not read",
                    unsigned(header_version >> 16), unsigned(header_version & 0xFFFF));
    const uint64_t table_at = be64(header + 16);
    const uint32_t entries = be32(header + 28);
    const uint32_t block = be32(header + 32);
    if (!is_power_of_two(block) || block < VHD_SECTOR || block > MAX_BLOCK_SIZE)
        return fail(Problem::DAMAGED,
                    "the dynamic VHD's block size %u is no power of two from 512 bytes to 256 MiB",
                    unsigned(block));
    const uint64_t needed = size / block + (size % block != 0);
    if (needed > MAX_TABLE_ENTRIES)
        return fail(Problem::FORMAT,
                    "it is a dynamic VHD of %llu blocks, more than bvqconfg reads (%llu)",
                    (unsigned long long)needed, (unsigned long long)MAX_TABLE_ENTRIES);
    if (entries < needed)
        return fail(Problem::DAMAGED,
                    "the dynamic VHD's block table has %u entries where its disk needs %llu",
                    unsigned(entries), (unsigned long long)needed);
    const uint64_t table_bytes = uint64_t(entries) * 4;
    if (table_at < VHD_SECTOR || table_at > data_end || table_bytes > data_end - table_at)
        return fail(Problem::DAMAGED,
                    "the dynamic VHD's block table (%llu bytes at byte %llu) runs past the end "
                    "of the file",
                    (unsigned long long)table_bytes, (unsigned long long)table_at);
    if (overlap(table_at, table_at + table_bytes, header_at, header_at + HEADER_SIZE))
        return fail(Problem::DAMAGED, "the dynamic VHD's block table overlaps its header");

    d.container = Container::VHD_DYNAMIC;
    d.length = size;
    d.table_offset = table_at;
    d.table_entries = uint32_t(needed);
    d.block_size = block;
    // One bit a sector, in whole sectors.
    const uint32_t bitmap_bits_bytes = (block / VHD_SECTOR + 7) / 8;
    d.bitmap_bytes = (bitmap_bits_bytes + VHD_SECTOR - 1) / VHD_SECTOR * VHD_SECTOR;
    d.blocks_from = std::max(header_at + HEADER_SIZE, table_at + table_bytes);
    d.blocks_to = data_end;
    return {};
}

Failure read_vhd(Disk& d, uint64_t offset, uint8_t* buf, size_t n) {
    while (n > 0) {
        const uint32_t block = uint32_t(offset / d.block_size);
        const uint64_t in = offset % d.block_size;
        const size_t piece = size_t(std::min<uint64_t>(n, d.block_size - in));
        if (Failure f = load_block(d, block)) return f;
        if (d.cached_sector == VHD_UNALLOCATED) {
            std::memset(buf, 0, piece);
        } else {
            // Runs of sectors alike in the bitmap: read, or zeros.
            for (uint64_t at = in; at < in + piece;) {
                const bool data = has_data(d, at / VHD_SECTOR);
                uint64_t end = std::min<uint64_t>(in + piece, (at / VHD_SECTOR + 1) * VHD_SECTOR);
                while (end < in + piece && has_data(d, end / VHD_SECTOR) == data)
                    end = std::min<uint64_t>(in + piece, end + VHD_SECTOR);
                uint8_t* out = buf + (at - in);
                if (!data)
                    std::memset(out, 0, size_t(end - at));
                else if (Failure f = read_image(*d.reader, d.image_length, data_start(d) + at, out,
                                                size_t(end - at)))
                    return f;
                at = end;
            }
        }
        buf += piece;
        offset += piece;
        n -= piece;
    }
    return {};
}

Failure map_vhd(Disk& d, uint64_t offset, uint32_t n, uint32_t file_offset,
                std::vector<Extent>& out) {
    while (n > 0) {
        const uint32_t block = uint32_t(offset / d.block_size);
        const uint64_t in = offset % d.block_size;
        const uint32_t piece = uint32_t(std::min<uint64_t>(n, d.block_size - in));
        if (Failure f = load_block(d, block)) return f;
        if (d.cached_sector == VHD_UNALLOCATED)
            return fail(Problem::NOT_WRITABLE,
                        "the dynamic VHD stores no block for byte %llu of its disk, which the "
                        "file needs",
                        (unsigned long long)offset);
        for (uint64_t s = in / VHD_SECTOR; s <= (in + piece - 1) / VHD_SECTOR; ++s)
            if (!has_data(d, s))
                return fail(
                    Problem::NOT_WRITABLE,
                    "the dynamic VHD's sector bitmap marks sector %llu of its disk as "
                    "holding no data, and the file needs it",
                    (unsigned long long)(uint64_t(block) * (d.block_size / VHD_SECTOR) + s));
        const uint64_t at = data_start(d) + in;
        if (!out.empty() && out.back().image_offset + out.back().length == at &&
            out.back().file_offset + out.back().length == file_offset)
            out.back().length += piece;
        else
            out.push_back(Extent{file_offset, at, piece});
        const bool known =
            std::any_of(d.mapped_blocks.begin(), d.mapped_blocks.end(),
                        [&](const Disk::MappedBlock& m) { return m.block == block; });
        if (!known) d.mapped_blocks.push_back({block, d.cached_sector});
        offset += piece;
        file_offset += piece;
        n -= piece;
    }
    return {};
}

Failure check_blocks_unshared(Disk& d) {
    if (d.container != Container::VHD_DYNAMIC || d.mapped_blocks.empty()) return {};
    uint8_t chunk[TABLE_CHUNK * 4];
    for (uint32_t first = 0; first < d.table_entries; first += TABLE_CHUNK) {
        const uint32_t count = std::min(TABLE_CHUNK, d.table_entries - first);
        if (Failure f = read_image(*d.reader, d.image_length, d.table_offset + 4ull * first, chunk,
                                   size_t(count) * 4))
            return f;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t sector = be32(chunk + 4 * i);
            if (sector == VHD_UNALLOCATED) continue;
            const uint64_t start = uint64_t(sector) * VHD_SECTOR;
            for (const Disk::MappedBlock& m : d.mapped_blocks) {
                const uint64_t m_start = uint64_t(m.sector) * VHD_SECTOR;
                if (first + i != m.block &&
                    overlap(start, block_end(d, sector), m_start, block_end(d, m.sector)))
                    return fail(Problem::DAMAGED,
                                "the dynamic VHD's block table places blocks %u and %u over the "
                                "same bytes of the file",
                                unsigned(m.block), unsigned(first + i));
            }
        }
    }
    return {};
}

}  // namespace image::detail
