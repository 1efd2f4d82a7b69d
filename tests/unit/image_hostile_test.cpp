// Damaged and crafted file systems: good images made by the real tools, then
// changed where damage or an attacker would change them (image_hostile.h).
// Each is refused with its own message, in bounded reading.
#include "image_hostile.h"

namespace {

using namespace image_hostile;

class ImageHostile : public HostileFixture {};

TEST_F(ImageHostile, BrokenChainsAreRefused) {
    // clang-format off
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
    // clang-format on
    for (const Hostile& h : cases) check(h, good_[h.base]);
}

TEST_F(ImageHostile, BadBootSectorsAreRefused) {
    // clang-format off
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
    // clang-format on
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
