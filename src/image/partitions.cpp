// Where on the disk the file system starts: the whole disk of a floppy or a
// "superfloppy", or a partition of the MBR's table (primary, or logical in the
// extended partition's chain), numbered as Linux numbers them. The table is
// checked whole: no partition overlaps another or a table, none runs past the
// disk's end, and the chain of logical partitions is bounded and loop-free.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "image/fat.h"

namespace image::detail {

namespace {

constexpr size_t TABLE_AT = 446;
constexpr unsigned MAX_LOGICAL = 255;
constexpr uint32_t UNITS[] = {512, 1024, 2048, 4096};

// FAT12, FAT16 (small, large, LBA), FAT32 (CHS, LBA), and each hidden.
constexpr uint8_t FAT_TYPES[] = {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E,
                                 0x11, 0x14, 0x16, 0x1B, 0x1C, 0x1E};
constexpr uint8_t GPT_PROTECTIVE = 0xEE;

bool is_fat_type(uint8_t t) {
    return std::find(std::begin(FAT_TYPES), std::end(FAT_TYPES), t) != std::end(FAT_TYPES);
}
bool is_extended(uint8_t t) {
    return t == 0x05 || t == 0x0F || t == 0x85;
}

struct Entry {
    uint8_t status, type;
    uint32_t start, count;
};

Entry entry_at(const uint8_t* sector, int i) {
    const uint8_t* p = sector + TABLE_AT + 16 * i;
    return Entry{p[0], p[4], le32(p + 8), le32(p + 12)};
}

bool has_signature(const uint8_t* s) {
    return s[510] == 0x55 && s[511] == 0xAA;
}

bool looks_like_table(const uint8_t* s) {
    if (!has_signature(s)) return false;
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        const Entry e = entry_at(s, i);
        if (e.status != 0x00 && e.status != 0x80) return false;
        any = any || e.type != 0;
    }
    return any;
}

// A partition or a table sector, in sectors of the disk.
struct Region {
    uint64_t start, end;
    unsigned number;  // 0: a partition table's sector
    uint8_t type;
};

// Whether a FAT boot sector whose sectors are `unit` bytes starts at sector lba.
bool boot_sector_at(Disk& d, uint64_t lba, uint32_t unit) {
    uint8_t s[512];
    if (lba == 0 || lba > d.length / unit || read_disk(d, lba * unit, s, sizeof s)) return false;
    return !check_boot_sector(s) && le16(s + 11) == unit;
}

// The table counts in the disk's sectors, which a 4096-byte disk makes larger
// than 512: the size at which the first FAT partition's boot sector says it.
uint32_t sector_unit(Disk& d, const uint8_t* mbr) {
    for (uint32_t unit : UNITS) {
        for (int i = 0; i < 4; ++i) {
            const Entry e = entry_at(mbr, i);
            if (e.count == 0) continue;
            if (is_fat_type(e.type) && boot_sector_at(d, e.start, unit)) return unit;
            if (!is_extended(e.type) || e.start == 0 || e.start > d.length / unit) continue;
            uint8_t ebr[512];
            if (read_disk(d, uint64_t(e.start) * unit, ebr, sizeof ebr) || !has_signature(ebr))
                continue;
            const Entry first = entry_at(ebr, 0);
            if (is_fat_type(first.type) && boot_sector_at(d, uint64_t(e.start) + first.start, unit))
                return unit;
        }
    }
    return UNITS[0];
}

const char* region_name(const Region& r, char* buf, size_t n) {
    if (r.number == 0) return "a partition table";
    std::snprintf(buf, n, "partition %u", r.number);
    return buf;
}

// The logical partitions, numbered from 5 in the order of the chain; their
// tables' sectors go into regions too.
Failure read_chain(Disk& d, uint32_t unit, const Region& ext, std::vector<Region>& regions) {
    std::vector<uint64_t> seen;
    unsigned number = 5;
    for (uint64_t ebr = ext.start;;) {
        if (seen.size() == MAX_LOGICAL)
            return fail(Problem::DAMAGED,
                        "the extended partition's chain goes on past %u tables (it may loop)",
                        MAX_LOGICAL);
        if (std::find(seen.begin(), seen.end(), ebr) != seen.end())
            return fail(Problem::DAMAGED,
                        "the extended partition's chain loops back to sector %llu",
                        (unsigned long long)ebr);
        if (ebr < ext.start || ebr >= ext.end)
            return fail(Problem::DAMAGED,
                        "the extended partition's chain leads to sector %llu, outside the "
                        "extended partition",
                        (unsigned long long)ebr);
        seen.push_back(ebr);
        uint8_t s[512];
        if (Failure f = read_disk(d, ebr * unit, s, sizeof s)) return f;
        if (!has_signature(s))
            return fail(Problem::DAMAGED,
                        "the extended partition's table at sector %llu has no signature",
                        (unsigned long long)ebr);
        regions.push_back(Region{ebr, ebr + 1, 0, 0});
        const Entry logical = entry_at(s, 0), next = entry_at(s, 1);
        if (logical.type != 0 && logical.count != 0 && !is_extended(logical.type)) {
            const uint64_t start = ebr + logical.start;
            const Region r{start, start + logical.count, number++, logical.type};
            if (logical.start == 0 || r.start < ext.start || r.end > ext.end)
                return fail(Problem::DAMAGED,
                            "logical partition %u lies outside its extended partition", r.number);
            regions.push_back(r);
        }
        if (!is_extended(next.type) || next.count == 0) return {};
        ebr = ext.start + next.start;
    }
}

}  // namespace

Failure find_volume(Disk& d, unsigned wanted, Partition& out) {
    out = Partition{};
    uint8_t mbr[512];
    if (d.length < sizeof mbr)
        return fail(Problem::NO_FILE_SYSTEM,
                    "the disk is too small (%llu bytes) to hold a FAT file system",
                    (unsigned long long)d.length);
    if (Failure f = read_disk(d, 0, mbr, sizeof mbr)) return f;
    const Failure boot = check_boot_sector(mbr);
    if (!boot) {
        if (wanted != 0)
            return fail(Problem::NO_FILE_SYSTEM,
                        "the disk has no partition table, only one file system from its first "
                        "sector on: leave out @%u",
                        wanted);
        out.length = d.length;
        return {};
    }
    if (!looks_like_table(mbr)) {
        if (has_jump(mbr)) return boot;
        return fail(Problem::NO_FILE_SYSTEM,
                    "it holds neither a FAT file system nor a partition table at its start");
    }
    for (int i = 0; i < 4; ++i)
        if (entry_at(mbr, i).type == GPT_PROTECTIVE)
            return fail(Problem::FORMAT,
                        "its disk is partitioned with GPT; bvqconfg reads MBR partitions only");

    const uint32_t unit = sector_unit(d, mbr);
    const uint64_t disk_sectors = d.length / unit;
    std::vector<Region> regions{Region{0, 1, 0, 0}};
    const Region* ext = nullptr;
    Region ext_region{};
    for (int i = 0; i < 4; ++i) {
        const Entry e = entry_at(mbr, i);
        if (e.type == 0 || e.count == 0) continue;
        const Region r{e.start, uint64_t(e.start) + e.count, unsigned(i + 1), e.type};
        if (r.end > disk_sectors)
            return fail(Problem::DAMAGED,
                        "partition %u runs past the end of the disk (to byte %llu of %llu)",
                        r.number, (unsigned long long)(r.end * unit), (unsigned long long)d.length);
        if (!is_extended(e.type)) {
            regions.push_back(r);
            continue;
        }
        if (ext)
            return fail(Problem::DAMAGED,
                        "the partition table has more than one extended partition");
        ext_region = r;
        ext = &ext_region;
    }
    // Primary partitions lie beside the extended one, never in it.
    if (ext)
        for (const Region& r : regions)
            if (r.number != 0 && r.start < ext->end && ext->start < r.end)
                return fail(Problem::DAMAGED, "partition %u overlaps the extended partition %u",
                            r.number, ext->number);
    if (ext)
        if (Failure f = read_chain(d, unit, *ext, regions)) return f;

    std::vector<Region> by_start = regions;
    std::stable_sort(by_start.begin(), by_start.end(),
                     [](const Region& a, const Region& b) { return a.start < b.start; });
    for (size_t i = 1; i < by_start.size(); ++i) {
        if (by_start[i].start >= by_start[i - 1].end) continue;
        char a[32], b[32];
        return fail(Problem::DAMAGED, "%s and %s overlap on the disk",
                    region_name(by_start[i - 1], a, sizeof a),
                    region_name(by_start[i], b, sizeof b));
    }

    const Region* chosen = nullptr;
    for (const Region& r : regions) {
        if (r.number == 0) continue;
        if (wanted == 0 ? is_fat_type(r.type) : r.number == wanted) {
            if (!chosen || r.number < chosen->number) chosen = &r;
        }
    }
    if (!chosen) {
        if (wanted == 0)
            return fail(Problem::NO_FILE_SYSTEM, "none of the disk's partitions is of a FAT type");
        if (ext && ext->number == wanted)
            return fail(Problem::NO_FILE_SYSTEM,
                        "partition %u is the extended one, which holds the logical partitions "
                        "numbered from 5 on",
                        wanted);
        return fail(Problem::NO_FILE_SYSTEM, "the disk has no partition %u", wanted);
    }
    out.number = chosen->number;
    out.type = chosen->type;
    out.start = chosen->start * unit;
    out.length = (chosen->end - chosen->start) * unit;
    return {};
}

}  // namespace image::detail
