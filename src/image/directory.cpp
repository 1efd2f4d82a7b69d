// A folder's entries, read a sector at a time up to the one looked for or the
// end mark, and names compared as DOS compares them. A folder's chain is
// bounded by DOS's limit on its entries, so one that loops ends.
#include <algorithm>
#include <cstring>

#include "image/fat.h"

namespace image::detail {

namespace {

uint8_t upper(uint8_t c) {
    return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c;
}

// The entry's name as DOS compares it: 0x05 stands for a first byte of 0xE5.
bool same_name(const uint8_t* entry, const DosName& name) {
    for (size_t i = 0; i < name.size(); ++i) {
        uint8_t c = entry[i];
        if (i == 0 && c == 0x05) c = 0xE5;
        if (upper(c) != name[i]) return false;
    }
    return true;
}

enum class Scan : uint8_t { GO_ON, FOUND, END };

// One sector of entries.
Scan scan_sector(const uint8_t* sector, size_t entries, uint64_t disk_offset, const DosName& name,
                 Found& found) {
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* e = sector + i * ENTRY_SIZE;
        if (e[0] == 0x00) return Scan::END;
        if (e[0] == 0xE5) continue;
        const uint8_t attr = e[11];
        if ((attr & ATTR_LONG_NAME) == ATTR_LONG_NAME || (attr & ATTR_VOLUME)) continue;
        if (!same_name(e, name)) continue;
        found.found = true;
        found.disk_offset = disk_offset + i * ENTRY_SIZE;
        std::memcpy(found.bytes, e, ENTRY_SIZE);
        return Scan::FOUND;
    }
    return Scan::GO_ON;
}

}  // namespace

uint32_t entry_cluster(const Volume& v, const uint8_t* e) {
    const uint32_t low = le16(e + 26);
    return v.type == FatType::FAT32 ? uint32_t(le16(e + 20)) << 16 | low : low;
}

std::string name_text(const DosName& name) {
    std::string text;
    for (size_t i = 0; i < 8 && name[i] != ' '; ++i) text += char(name[i]);
    if (name[8] != ' ') text += '.';
    for (size_t i = 8; i < 11 && name[i] != ' '; ++i) text += char(name[i]);
    return text;
}

Failure find_entry(Volume& v, uint32_t cluster, const DosName& name, const std::string& folder,
                   Found& found, std::vector<uint32_t>& clusters) {
    found = Found{};
    std::vector<uint8_t> sector(v.bytes_per_sector);
    const size_t per_sector = v.bytes_per_sector / ENTRY_SIZE;

    if (cluster == 0 && v.root_cluster == 0) {
        // FAT12/16's root: a fixed number of entries after the FATs.
        for (uint32_t first = 0; first < v.root_entries; first += uint32_t(per_sector)) {
            const uint64_t at = v.root_offset + uint64_t(first) * ENTRY_SIZE;
            if (Failure f = read_disk(*v.disk, at, sector.data(), sector.size())) return f;
            const size_t entries = std::min<size_t>(per_sector, v.root_entries - first);
            if (scan_sector(sector.data(), entries, at, name, found) != Scan::GO_ON) return {};
        }
        return {};
    }

    if (cluster == 0) cluster = v.root_cluster;
    const uint64_t max_bytes = uint64_t(MAX_FOLDER_ENTRIES) * ENTRY_SIZE;
    const uint64_t max_clusters = (max_bytes + v.cluster_bytes - 1) / v.cluster_bytes;
    for (uint64_t walked = 0;; ++walked) {
        if (walked == max_clusters)
            return fail(
                Problem::DAMAGED,
                "the folder %s never ends: its chain goes past DOS's %u entries (it may loop)",
                folder.c_str(), unsigned(MAX_FOLDER_ENTRIES));
        clusters.push_back(cluster);
        const uint64_t start = cluster_offset(v, cluster);
        for (uint32_t s = 0; s < v.cluster_bytes / v.bytes_per_sector; ++s) {
            const uint64_t at = start + uint64_t(s) * v.bytes_per_sector;
            if (Failure f = read_disk(*v.disk, at, sector.data(), sector.size())) return f;
            if (scan_sector(sector.data(), per_sector, at, name, found) != Scan::GO_ON) return {};
        }
        FatEntry next;
        if (Failure f = read_fat_entry(v, cluster, next)) return f;
        if (next.kind == FatEntry::END) return {};
        if (next.kind != FatEntry::NEXT)
            return chain_fault(v, next, cluster, "the folder " + folder);
        cluster = next.value;
    }
}

}  // namespace image::detail
