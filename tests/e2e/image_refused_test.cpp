// What keeps the command line from bvq.exe inside an image: a running emulator's
// locks on the image (qemu-io holds QEMU's), which make the save "in use" while a
// reader still reads; and damaged or crafted images, each refused with what the
// image reader found, status 1, nothing written.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "e2e/cli_run.h"
#include "e2e/images.h"

namespace e2e {
namespace {

void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
uint16_t get16(const Bytes& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

TEST(ImageLocked, ARunningQemuMakesTheSaveInUseAndLetsAReaderRead) {
    SKIP_WITHOUT_TOOLS("qemu-io", "mkfs.fat", "mcopy", "mmd");
    TempDir d;
    make_demo_target(d.file("demo.exe"));
    const images::Image image = images::make(d, images::KINDS[0], d.file("demo.exe"));
    const Bytes before = read_bytes(image.path);
    {
        images::QemuIo qemu(image.path);
        ASSERT_TRUE(qemu.running());
        const CliResult set = run_cli({"-C", image.argument, "--set", "drive=E"}, d.path());
        EXPECT_EQ(set.status, 75);
        EXPECT_EQ(set.err, "bvqconfg: " + image.shown +
                               " is locked by another program; nothing was written\n");
        EXPECT_EQ(read_bytes(image.path), before);
        // QEMU's locks are shared ones: they keep writers out, not readers.
        const CliResult printed = run_cli({"-C", image.argument, "--print"}, d.path());
        EXPECT_EQ(printed.status, 0) << printed.err;
        EXPECT_NE(printed.out.find("drive=\"C\""), std::string::npos);
    }
    const CliResult set = run_cli({"-C", image.argument, "--set", "drive=E"}, d.path());
    EXPECT_EQ(set.status, 0) << set.err;
}

// A FAT16 superfloppy with bvq.exe in its root, changed where damage or an
// attacker would change it.
struct Hostile {
    const char* what;
    std::function<void(Bytes&)> spoil;
    std::string said;  // what the reader found, after "bvqconfg: disk.img::\BVQ.EXE: "
};

TEST(ImageRefused, DamagedAndCraftedImagesAreRefusedAndNothingIsWritten) {
    SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mshowfat");
    TempDir d;
    make_demo_target(d.file("demo.exe"));
    const std::string good = d.file("good.img");
    image_test::blank(good, 32 << 20);
    image_test::format(good, image_test::FatFormat{16, 512, 2});
    image_test::put_file(good, 0, "", d.file("demo.exe"), "BVQ.EXE");
    // Its chain, in clusters of 1 KiB.
    ASSERT_EQ(image_test::file_clusters(good, 0, "::/BVQ.EXE"), "<2-65>");
    const Bytes clean = read_bytes(good);
    const size_t fat = size_t(get16(clean, 14)) * 512;

    const Hostile cases[] = {
        {"a chain that loops", [&](Bytes& b) { put16(b, fat + 2 * 40, 7); },
         "the chain of BVQ.EXE loops back to cluster 7"},
        {"a chain into a free cluster", [&](Bytes& b) { put16(b, fat + 2 * 10, 0); },
         "the chain of BVQ.EXE runs into a free cluster after cluster 10"},
        {"a chain past the last cluster", [&](Bytes& b) { put16(b, fat + 2 * 3, 0xFFEE); },
         "the chain of BVQ.EXE points from cluster 3 to cluster 65518, which is none of its data "
         "clusters (2 to 32624)"},
        {"no sectors per cluster", [](Bytes& b) { b[13] = 0; },
         "the boot sector's sectors per cluster (0) is no power of two up to 128"},
        {"an odd sector size", [](Bytes& b) { put16(b, 11, 500); },
         "the boot sector's bytes per sector (500) is no power of two from 512 to 4096"},
        {"no FAT", [](Bytes& b) { b[16] = 0; }, "the boot sector gives the file system no FAT"},
        {"cut short", [](Bytes& b) { b.resize(40000); },
         "the image ends at byte 40000, before byte 132608 that it needs"},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes spoilt = clean;
        c.spoil(spoilt);
        write_bytes(d.file("disk.img"), spoilt);
        for (const char* command : {"--print", "--set"}) {
            std::vector<std::string> args = {"-C", "disk.img::", command};
            if (std::strcmp(command, "--set") == 0) args.push_back("drive=E");
            const CliResult r = run_cli(args, d.path());
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "bvqconfg: disk.img::\\BVQ.EXE: " + c.said + "\n");
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(read_bytes(d.file("disk.img")), spoilt) << "nothing written";
        }
    }
}

// Partitions that overlap, or run past the end of the disk: an MBR written by hand
// over an image sfdisk would never make.
TEST(ImageRefused, PartitionsThatOverlapOrRunPastTheEndAreRefused) {
    TempDir d;
    Bytes disk(8 << 20, 0);
    disk[510] = 0x55;
    disk[511] = 0xAA;
    const auto entry = [&](int n, uint8_t type, uint32_t start, uint32_t count) {
        const size_t at = 446 + size_t(n) * 16;
        disk[at + 4] = type;
        put32(disk, at + 8, start);
        put32(disk, at + 12, count);
    };
    entry(0, 0x06, 2048, 8192);
    entry(1, 0x06, 6144, 4096);
    write_bytes(d.file("overlap.img"), disk);
    entry(1, 0x06, 12288, 65536);
    write_bytes(d.file("past.img"), disk);
    const struct {
        const char* image;
        std::string said;
    } cases[] = {
        {"overlap.img", "partition 1 and partition 2 overlap on the disk"},
        {"past.img", "partition 2 runs past the end of the disk (to byte 39845888 of 8388608)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        const Bytes before = read_bytes(d.file(c.image));
        const CliResult r =
            run_cli({"-C", std::string(c.image) + "::", "--set", "drive=E"}, d.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "bvqconfg: " + std::string(c.image) + "::\\BVQ.EXE: " + c.said + "\n");
        EXPECT_EQ(read_bytes(d.file(c.image)), before);
    }
}

}  // namespace
}  // namespace e2e
