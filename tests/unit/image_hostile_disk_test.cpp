// Damaged and crafted partition tables and VHDs: good images made by the real
// tools, then changed where damage or an attacker would change them
// (image_hostile.h). Each is refused with its own message, in bounded reading.
#include "image_hostile.h"

namespace {

using namespace image_hostile;

class ImageHostileDisk : public HostileFixture {};

// The MBR's entries, from byte 446.
uint64_t mbr_entry(int i) {
    return 446 + 16 * i;
}

TEST_F(ImageHostileDisk, BadPartitionTablesAreRefused) {
    // clang-format off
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
    // clang-format on
    for (const Hostile& h : cases) check(h, good_[h.base]);
}

// A dynamic VHD's footer, header and table.
uint64_t footer_at(Patched& p) {
    return p.length - 512;
}
uint64_t header_at(Patched& p) {
    return p.get_be64(footer_at(p) + 16);
}
uint64_t table_at(Patched& p) {
    return p.get_be64(header_at(p) + 16);
}
uint32_t block_size(Patched& p) {
    return p.get_be32(header_at(p) + 32);
}
void fix_footer(Patched& p) {
    fix_vhd_checksum(p, footer_at(p), 512, 64);
}
void fix_header(Patched& p) {
    fix_vhd_checksum(p, header_at(p), 1024, 36);
}

TEST_F(ImageHostileDisk, BadVhdsAreRefused) {
    // bvq.exe's first byte on the disk: where the raw image it was made from holds it.
    static uint64_t on_disk;
    on_disk = good_[FAT32].file.extents[0].image_offset;
    auto block_of_file = [](Patched& p) { return uint32_t(on_disk / block_size(p)); };
    auto entry_of_file = [=](Patched& p) { return table_at(p) + 4ull * block_of_file(p); };
    // clang-format off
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
    // clang-format on
    for (const Hostile& h : cases) check(h, good_[h.base]);
}

}  // namespace
