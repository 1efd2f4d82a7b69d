// Opening bvq.exe in images made by the real tools: what a large image costs
// to read, the formats refused with their conversion, and the names and
// partitions that are not there.
#include <gtest/gtest.h>

#include <cstdio>

#include "image_tools.h"

namespace {

using image::Problem;
using namespace image_test;

constexpr uint64_t MiB = 1024 * 1024;

testing::AssertionResult says(const image::Failure& f, Problem problem, const std::string& text) {
    if (f.problem == problem && f.text.find(text) != std::string::npos)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "problem " << int(f.problem) << ", text \"" << f.text << "\"";
}

// A 2 GiB FAT32 image, sparse, with bvq.exe two folders down.
struct LargeImage {
    TempDir dir;
    std::string raw = dir.file("large.img");
    Bytes expected;
    LargeImage() {
        blank(raw, 2048 * MiB);
        format(raw, FatFormat{32, 512, 0});
        const std::string demo = dir.file("bvq.exe");
        make_demo(demo, 65536);
        put_file(raw, 0, "DOS/GAMES", demo, "BVQ.EXE");
        expected = take_file(raw, 0, "::/DOS/GAMES/BVQ.EXE");
    }
};

TEST(ImageOpen, ReadsKilobytesOfA2GiBImage) {
    SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "qemu-img");
    LargeImage large;
    const std::string vhd = large.dir.file("large.vhd");
    to_vhd(large.raw, vhd, false);
    for (const std::string& path : {large.raw, vhd}) {
        SCOPED_TRACE(path);
        FileReader reader(path);
        const image::OpenResult r =
            image::open_file(reader, request_for(reader.length(), {"DOS", "GAMES"}));
        ASSERT_FALSE(r.failure) << r.failure.text;
        // The boot sector, a FAT sector or two, three folders' first sectors;
        // a dynamic VHD adds its footer, header, table entries and bitmaps.
        EXPECT_LT(reader.bytes_read, 32 * 1024u);
        std::printf("opening bvq.exe read %llu bytes in %u calls\n",
                    (unsigned long long)reader.bytes_read, reader.calls);
        Bytes through(r.file.length);
        ASSERT_FALSE(image::read_file(reader, r.file, 0, through.data(), r.file.length));
        EXPECT_EQ(through, large.expected);
    }
}

TEST(ImageOpen, RefusesOtherFormatsNamingTheConversion) {
    SKIP_WITHOUT_TOOLS("qemu-img");
    const struct {
        const char* qemu_format;
        const char* named;
    } formats[] = {
        {"qcow2", "a qcow2 image"}, {"vdi", "a VDI image"}, {"vmdk", "a VMDK image"},
        {"vhdx", "a VHDX image"},   {"qed", "a QED image"}, {"parallels", "a Parallels image"},
    };
    TempDir dir;
    for (const auto& f : formats) {
        SCOPED_TRACE(f.qemu_format);
        const std::string path = dir.file(std::string("disk.") + f.qemu_format);
        run_tool({"qemu-img", "create", "-q", "-f", f.qemu_format, path, "64M"});
        FileReader reader(path);
        const image::OpenResult r = image::open_file(reader, request_for(reader.length(), {}));
        EXPECT_TRUE(says(r.failure, Problem::FORMAT, f.named));
        EXPECT_TRUE(says(r.failure, Problem::FORMAT, "qemu-img convert -O raw"));
    }
}

// A 32 MiB disk: partition 1 FAT16 with \GAMES\BVQ.EXE, partition 2 Linux,
// an extended partition 3 holding logical partition 5, FAT12 and empty.
struct TwoPartitions {
    TempDir dir;
    std::string image = dir.file("disk.img");
    TwoPartitions() {
        blank(image, 32 * MiB);
        partition(image,
                  "start=2048, size=30000, type=6\n"
                  "start=32768, size=2048, type=83\n"
                  "start=36864, size=16384, type=5\n"
                  "start=38912, size=8192, type=1\n");
        format(image, FatFormat{16, 512, 1}, 2048, 30000);
        format(image, FatFormat{12, 512, 4}, 38912, 8192);
        const std::string demo = dir.file("bvq.exe");
        make_demo(demo, 65536);
        put_file(image, 2048 * 512, "GAMES", demo, "BVQ.EXE");
        put_file(image, 2048 * 512, "", demo, "README.TXT");
    }
};

TEST(ImageOpen, SaysWhatIsNotThere) {
    SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "sfdisk");
    TwoPartitions disk;
    FileReader reader(disk.image);
    const struct {
        std::vector<std::string> folders;
        const char* file;
        unsigned partition;
        Problem problem;
        const char* text;
    } cases[] = {
        {{"GAMES"}, "BVQ.EXE", 0, Problem::NONE, ""},
        {{"GAMES"}, "BVQ.EXE", 1, Problem::NONE, ""},
        {{"TOOLS"}, "BVQ.EXE", 0, Problem::NOT_FOUND, "there is no folder TOOLS in \\"},
        {{}, "BVQ.EXE", 0, Problem::NOT_FOUND, "there is no BVQ.EXE in \\"},
        {{"GAMES"}, "OTHER.EXE", 0, Problem::NOT_FOUND, "there is no OTHER.EXE in \\GAMES"},
        {{}, "GAMES", 0, Problem::NOT_FOUND, "GAMES in \\ is a folder"},
        {{"README.TXT"},
         "BVQ.EXE",
         0,
         Problem::NOT_FOUND,
         "README.TXT in \\ is a file, not a folder"},
        {{"GAMES"}, "BVQ.EXE", 5, Problem::NOT_FOUND, "there is no folder GAMES in \\"},
        {{},
         "BVQ.EXE",
         2,
         Problem::NO_FILE_SYSTEM,
         "partition 2: its first sector is no FAT boot sector"},
        {{}, "BVQ.EXE", 3, Problem::NO_FILE_SYSTEM, "partition 3 is the extended one"},
        {{}, "BVQ.EXE", 4, Problem::NO_FILE_SYSTEM, "the disk has no partition 4"},
        {{}, "BVQ.EXE", 6, Problem::NO_FILE_SYSTEM, "the disk has no partition 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " @" + std::to_string(c.partition));
        const image::OpenResult r =
            image::open_file(reader, request_for(reader.length(), c.folders, c.file, c.partition));
        EXPECT_TRUE(says(r.failure, c.problem, c.text));
        if (!r.failure) {
            EXPECT_EQ(r.file.partition, 1u);
        }
    }
}

TEST(ImageOpen, AFloppyHasNoPartitionToAskFor) {
    SKIP_WITHOUT_TOOLS("mkfs.fat");
    TempDir dir;
    const std::string image = dir.file("floppy.img");
    blank(image, 1440 * 1024);
    format(image, FatFormat{12, 512, 1});
    FileReader reader(image);
    const image::OpenResult r =
        image::open_file(reader, request_for(reader.length(), {}, "BVQ.EXE", 1));
    EXPECT_TRUE(says(r.failure, Problem::NO_FILE_SYSTEM, "leave out @1"));
}

TEST(ImageOpen, RefusesAFat32LayoutWithTooFewClustersForFat32) {
    SKIP_WITHOUT_TOOLS("mkfs.fat");
    // mkfs.fat makes it when told to, with a warning; DOS would read it as FAT16.
    TempDir dir;
    const std::string image = dir.file("small32.img");
    blank(image, 16 * MiB);
    format(image, FatFormat{32, 512, 1});
    FileReader reader(image);
    const image::OpenResult r = image::open_file(reader, request_for(reader.length(), {}));
    EXPECT_TRUE(says(r.failure, Problem::DAMAGED, "too few for FAT32"));
    EXPECT_TRUE(says(r.failure, Problem::DAMAGED, "DOS would read it as FAT16"));
}

}  // namespace
