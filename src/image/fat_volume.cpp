// A FAT file system's boot sector and its FAT: the sizes checked against each
// other, the type told by the number of clusters as the FAT's own rules do,
// and the FAT's entries read through one cached sector.
#include "image/fat.h"

namespace image::detail {

namespace {

constexpr uint32_t MIN_SECTOR = 512;
constexpr uint32_t MAX_SECTOR = 4096;
constexpr uint32_t MAX_SECTORS_PER_CLUSTER = 128;
constexpr uint32_t FAT12_CLUSTERS = 4085;   // fewer: FAT12
constexpr uint32_t FAT16_CLUSTERS = 65525;  // fewer: FAT16; else FAT32
constexpr uint32_t FAT32_MAX_CLUSTERS = 0x0FFFFFF5;
constexpr uint32_t FAT32_MASK = 0x0FFFFFFF;

struct Bpb {
    uint32_t bytes_per_sector, sectors_per_cluster, reserved, fats, root_entries;
    uint32_t total_16, total_32, fat_16, fat_32, media;
    uint32_t total() const { return total_16 ? total_16 : total_32; }
    uint32_t fat_sectors() const { return fat_16 ? fat_16 : fat_32; }
};

Bpb read_bpb(const uint8_t* s) {
    return Bpb{le16(s + 11), s[13],        le16(s + 14), s[16],        le16(s + 17),
               le16(s + 19), le32(s + 32), le16(s + 22), le32(s + 36), s[21]};
}

}  // namespace

bool has_jump(const uint8_t* s) {
    return s[0] == 0xEB || s[0] == 0xE9;
}

Failure check_boot_sector(const uint8_t* s) {
    if (!has_jump(s))
        return fail(Problem::NO_FILE_SYSTEM,
                    "its first sector is no FAT boot sector (no jump at its start)");
    const Bpb b = read_bpb(s);
    if (!is_power_of_two(b.bytes_per_sector) || b.bytes_per_sector < MIN_SECTOR ||
        b.bytes_per_sector > MAX_SECTOR)
        return fail(Problem::DAMAGED,
                    "the boot sector's bytes per sector (%u) is no power of two from 512 to 4096",
                    unsigned(b.bytes_per_sector));
    if (!is_power_of_two(b.sectors_per_cluster) || b.sectors_per_cluster > MAX_SECTORS_PER_CLUSTER)
        return fail(Problem::DAMAGED,
                    "the boot sector's sectors per cluster (%u) is no power of two up to 128",
                    unsigned(b.sectors_per_cluster));
    if (b.reserved == 0) return fail(Problem::DAMAGED, "the boot sector gives no reserved sectors");
    if (b.fats == 0) return fail(Problem::DAMAGED, "the boot sector gives the file system no FAT");
    if (b.total() == 0)
        return fail(Problem::DAMAGED, "the boot sector gives the file system no sectors");
    if (b.fat_sectors() == 0)
        return fail(Problem::DAMAGED, "the boot sector gives its FAT no sectors");
    if (b.media != 0xF0 && b.media < 0xF8)
        return fail(Problem::DAMAGED,
                    "the boot sector's media byte (0x%02X) is none that DOS knows",
                    unsigned(b.media));
    return {};
}

Failure open_volume(Disk& disk, uint64_t start, uint64_t limit, Volume& v) {
    v = Volume{};
    v.disk = &disk;
    uint8_t s[MIN_SECTOR];
    if (Failure f = read_disk(disk, start, s, sizeof s)) return f;
    if (Failure f = check_boot_sector(s)) return f;
    const Bpb b = read_bpb(s);

    const uint64_t root_sectors =
        (uint64_t(b.root_entries) * ENTRY_SIZE + b.bytes_per_sector - 1) / b.bytes_per_sector;
    const uint64_t fat_area = uint64_t(b.fats) * b.fat_sectors();
    const uint64_t first_data = b.reserved + fat_area + root_sectors;
    if (first_data >= b.total())
        return fail(Problem::DAMAGED,
                    "the file system's FATs and root folder (%llu sectors) leave no room for "
                    "data in its %u sectors",
                    (unsigned long long)first_data, unsigned(b.total()));
    const uint64_t clusters = (b.total() - first_data) / b.sectors_per_cluster;
    if (clusters == 0)
        return fail(Problem::DAMAGED, "the file system has no room for a single cluster");
    v.clusters = uint32_t(clusters);
    v.type = clusters < FAT12_CLUSTERS   ? FatType::FAT12
             : clusters < FAT16_CLUSTERS ? FatType::FAT16
                                         : FatType::FAT32;
    const bool fat32_layout = b.fat_16 == 0;

    uint32_t active = 0;
    if (v.type == FatType::FAT32) {
        if (!fat32_layout || b.root_entries != 0)
            return fail(Problem::DAMAGED,
                        "the file system has %u clusters, so it is FAT32, but its boot sector is "
                        "laid out for FAT12 or FAT16",
                        unsigned(v.clusters));
        if (v.clusters > FAT32_MAX_CLUSTERS)
            return fail(Problem::DAMAGED,
                        "the file system has more clusters (%u) than FAT32 can number",
                        unsigned(v.clusters));
        if (const uint16_t version = le16(s + 42))
            return fail(Problem::FORMAT,
                        "its FAT32 file system is of version %u.%u, which DOS does not read",
                        unsigned(version >> 8), unsigned(version & 0xFF));
        v.root_cluster = le32(s + 44);
        if (!is_data_cluster(v, v.root_cluster))
            return fail(Problem::DAMAGED,
                        "the boot sector's root folder cluster (%u) is no data cluster",
                        unsigned(v.root_cluster));
        // With mirroring off, one FAT is the one in use.
        const uint16_t flags = le16(s + 40);
        if (flags & 0x80) active = flags & 0x0F;
        if (active >= b.fats)
            return fail(Problem::DAMAGED, "the boot sector names FAT %u in use, of %u",
                        unsigned(active + 1), unsigned(b.fats));
    } else {
        if (fat32_layout)
            return fail(Problem::DAMAGED,
                        "the file system has only %u clusters, too few for FAT32, but its boot "
                        "sector is laid out for FAT32 (DOS would read it as FAT%d)",
                        unsigned(v.clusters), v.type == FatType::FAT12 ? 12 : 16);
        if (b.root_entries == 0)
            return fail(Problem::DAMAGED, "the boot sector gives the root folder no entries");
    }

    const uint64_t fat_bytes = uint64_t(b.fat_sectors()) * b.bytes_per_sector;
    const uint64_t entries = uint64_t(v.clusters) + 2;
    const uint64_t needed = v.type == FatType::FAT12   ? (entries * 3 + 1) / 2
                            : v.type == FatType::FAT16 ? entries * 2
                                                       : entries * 4;
    if (needed > fat_bytes)
        return fail(Problem::DAMAGED,
                    "the FAT (%llu bytes) is too small for the file system's %u clusters, which "
                    "need %llu",
                    (unsigned long long)fat_bytes, unsigned(v.clusters),
                    (unsigned long long)needed);
    const uint64_t bytes = uint64_t(b.total()) * b.bytes_per_sector;
    if (limit != 0 && bytes > limit - start)
        return fail(Problem::DAMAGED,
                    "the file system (%llu bytes) is larger than its partition (%llu bytes)",
                    (unsigned long long)bytes, (unsigned long long)(limit - start));

    v.bytes_per_sector = b.bytes_per_sector;
    v.cluster_bytes = b.bytes_per_sector * b.sectors_per_cluster;
    v.fat_offset = start + (b.reserved + uint64_t(active) * b.fat_sectors()) * b.bytes_per_sector;
    v.root_offset = start + (b.reserved + fat_area) * b.bytes_per_sector;
    v.root_entries = v.type == FatType::FAT32 ? 0 : b.root_entries;
    v.data_offset = start + first_data * b.bytes_per_sector;
    v.sector.resize(v.bytes_per_sector);
    return {};
}

Failure read_fat_entry(Volume& v, uint32_t cluster, FatEntry& e) {
    const uint64_t at = v.type == FatType::FAT12   ? uint64_t(cluster) + cluster / 2
                        : v.type == FatType::FAT16 ? uint64_t(cluster) * 2
                                                   : uint64_t(cluster) * 4;
    const unsigned width = v.type == FatType::FAT32 ? 4 : 2;
    uint32_t raw = 0;
    // Byte by byte through the cache: a FAT12 entry may straddle two sectors.
    for (unsigned i = 0; i < width; ++i) {
        const uint64_t sector = (at + i) / v.bytes_per_sector;
        if (sector != v.cached_sector) {
            v.cached_sector = UINT64_MAX;
            if (Failure f = read_disk(*v.disk, v.fat_offset + sector * v.bytes_per_sector,
                                      v.sector.data(), v.sector.size()))
                return f;
            v.cached_sector = sector;
        }
        raw |= uint32_t(v.sector[(at + i) % v.bytes_per_sector]) << (8 * i);
    }
    uint32_t value = 0, bad = 0;
    switch (v.type) {
        case FatType::FAT12:
            value = cluster & 1 ? raw >> 4 : raw & 0xFFF;
            bad = 0xFF7;
            break;
        case FatType::FAT16:
            value = raw;
            bad = 0xFFF7;
            break;
        case FatType::FAT32:
            value = raw & FAT32_MASK;
            bad = 0x0FFFFFF7;
            break;
    }
    e.value = value;
    e.kind = value > bad                 ? FatEntry::END
             : value == bad              ? FatEntry::BAD
             : value == 0                ? FatEntry::FREE
             : is_data_cluster(v, value) ? FatEntry::NEXT
                                         : FatEntry::OUT_OF_RANGE;
    return {};
}

Failure chain_fault(const Volume& v, const FatEntry& e, uint32_t cluster,
                    const std::string& whose) {
    switch (e.kind) {
        case FatEntry::FREE:
            return fail(Problem::DAMAGED,
                        "the chain of %s runs into a free cluster after cluster %u", whose.c_str(),
                        unsigned(cluster));
        case FatEntry::BAD:
            return fail(Problem::DAMAGED,
                        "the chain of %s runs into a cluster marked bad after cluster %u",
                        whose.c_str(), unsigned(cluster));
        case FatEntry::OUT_OF_RANGE:
            return fail(Problem::DAMAGED,
                        "the chain of %s points from cluster %u to cluster %u, which is none of "
                        "its data clusters (2 to %u)",
                        whose.c_str(), unsigned(cluster), unsigned(e.value),
                        unsigned(v.clusters + 1));
        case FatEntry::END:
        case FatEntry::NEXT:
            break;
    }
    return fail(Problem::DAMAGED, "the chain of %s goes wrong after cluster %u", whose.c_str(),
                unsigned(cluster));
}

}  // namespace image::detail
