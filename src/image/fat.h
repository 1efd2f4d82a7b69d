// Private to src/image/: a FAT file system on the disk (its boot sector, its
// FAT read one cached sector at a time, its folders) and the partition table
// that says where it starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/disk.h"

namespace image::detail {

// --- the partition table (partitions.cpp) ----------------------------------------

struct Partition {
    unsigned number = 0;  // Linux's: 1-4 primary, 5 on logical; 0 on a disk without a table
    uint8_t type = 0;
    uint64_t start = 0;  // bytes on the disk
    uint64_t length = 0;
};

// Where the file system is: the whole disk when its first sector is a FAT boot
// sector; else the MBR's partition `wanted`, or with 0 its first one of a FAT type.
Failure find_volume(Disk& disk, unsigned wanted, Partition& out);

// --- the file system (fat_volume.cpp) --------------------------------------------

// Whether the boot sector's jump and BPB make sense; the failure says what does not.
bool has_jump(const uint8_t* sector);
Failure check_boot_sector(const uint8_t* sector);

struct Volume {
    Disk* disk = nullptr;
    FatType type = FatType::FAT12;
    uint32_t bytes_per_sector = 0;
    uint32_t cluster_bytes = 0;
    uint32_t clusters = 0;     // data clusters, numbered 2 to clusters + 1
    uint64_t fat_offset = 0;   // the FAT in use, on the disk
    uint64_t root_offset = 0;  // FAT12/16's fixed root folder
    uint32_t root_entries = 0;
    uint32_t root_cluster = 0;  // FAT32's root folder; 0 for the fixed one
    uint64_t data_offset = 0;   // cluster 2
    // The one FAT sector read last.
    uint64_t cached_sector = UINT64_MAX;
    std::vector<uint8_t> sector;
};

// Reads and checks the boot sector at start on the disk; a partition's file
// system must end within limit (0: no limit, an image may be cut short).
Failure open_volume(Disk& disk, uint64_t start, uint64_t limit, Volume& volume);

struct FatEntry {
    enum Kind : uint8_t { NEXT, END, FREE, BAD, OUT_OF_RANGE } kind = END;
    uint32_t value = 0;
};
// The FAT's entry for a data cluster (2 to clusters + 1).
Failure read_fat_entry(Volume& v, uint32_t cluster, FatEntry& entry);
// A chain that goes wrong after `cluster`, said of `whose` ("BVQ.EXE").
Failure chain_fault(const Volume& v, const FatEntry& entry, uint32_t cluster,
                    const std::string& whose);

inline bool is_data_cluster(const Volume& v, uint32_t c) {
    return c >= 2 && c - 2 < v.clusters;
}
inline uint64_t cluster_offset(const Volume& v, uint32_t c) {
    return v.data_offset + uint64_t(c - 2) * v.cluster_bytes;
}

// --- folders (directory.cpp) -----------------------------------------------------

inline constexpr uint8_t ATTR_VOLUME = 0x08;
inline constexpr uint8_t ATTR_DIRECTORY = 0x10;
inline constexpr uint8_t ATTR_LONG_NAME = 0x0F;
// DOS's limit on a folder's entries, which bounds a folder whose chain loops.
inline constexpr uint32_t MAX_FOLDER_ENTRIES = 65536;

struct Found {
    bool found = false;
    uint64_t disk_offset = 0;
    uint8_t bytes[ENTRY_SIZE] = {};
};

// Looks for name in a folder: the root when cluster is 0 (FAT12/16's fixed
// one, or FAT32's root cluster), else the folder whose chain starts there.
// Adds the clusters it read to `clusters`; folder is the folder's path for messages.
Failure find_entry(Volume& v, uint32_t cluster, const DosName& name, const std::string& folder,
                   Found& found, std::vector<uint32_t>& clusters);

// A directory entry's start cluster: FAT32's has a high word.
uint32_t entry_cluster(const Volume& v, const uint8_t* entry);

// "BVQ.EXE" from its entry form.
std::string name_text(const DosName& name);

}  // namespace image::detail
