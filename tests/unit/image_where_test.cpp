// Where bvq.exe is, through the platform's real file calls: -C's argument
// against real paths; the settings' places in images made by the real tools,
// written there as the transaction writes ranges, read back by mtools as the
// bytes a save of a plain copy gives, the file system clean; and a running
// QEMU's locks on an image, which keep the save's lock from it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "image_tools.h"
#include "platform/file.h"
#include "where/where.h"

extern char** environ;

namespace {

using namespace image_test;

constexpr uint64_t MiB = 1024 * 1024;

TEST(ImageWhere, ResolvesRealPaths) {
    TempDir dir;
    const std::string base = dir.file("");
    mkdir(dir.file("a::b").c_str(), 0755);
    write_bytes(dir.file("disk.img"), Bytes(512, 0));
    mkfifo(dir.file("fifo").c_str(), 0644);
    const struct {
        std::string argument;
        bool in_image;
        std::string image;
        unsigned partition;
    } cases[] = {
        {base + "a::b", false, "", 0},
        {base + "disk.img::GAMES", true, base + "disk.img", 0},
        {base + "disk.img@3::", true, base + "disk.img", 3},
        // A FIFO is never opened as an image, and asking does not wait for a writer.
        {base + "fifo::GAMES", false, "", 0},
        {base + "nothing::GAMES", false, "", 0},
        {base + "a::b::GAMES", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const image::Location l = where::resolve(c.argument);
        EXPECT_EQ(l.in_image, c.in_image);
        EXPECT_EQ(l.image, c.image);
        EXPECT_EQ(l.partition, c.partition);
    }
    image::Location l = where::resolve(base + "disk.img@3::games/bvq");
    EXPECT_EQ(where::describe(l), base + "disk.img@3::\\games\\bvq\\BVQ.EXE");
    EXPECT_EQ(where::journal_path(l), base + "disk.img-journal");
}

TEST(ImageWhere, DosNamesFromTypedText) {
    std::vector<image::DosName> names;
    EXPECT_FALSE(where::dos_folders({"games", "\xc3\xa9t\xc3\xa9"}, names));  // "été"
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(std::string(names[1].begin(), names[1].end()), "\x82T\x82        ");
    const image::Failure f = where::dos_folders({"\xe2\x82\xac"}, names);  // the euro sign
    EXPECT_EQ(f.problem, image::Problem::NOT_FOUND);
    EXPECT_NE(f.text.find("holds a character that DOS names cannot"), std::string::npos);
    EXPECT_NE(where::dos_folders({"toolongname"}, names).text.find("is no DOS name"),
              std::string::npos);
}

// --- writing where the places say -------------------------------------------------

struct SaveCase {
    const char* name;
    uint64_t disk_bytes;
    FatFormat fat;
    bool mbr;
    bool fragmented;
    int vhd;  // 0 raw, 1 fixed, 2 dynamic
};

const SaveCase SAVES[] = {
    {"floppy_fat12", 1440 * 1024, {12, 512, 1}, false, false, 0},
    {"mbr_fat16_fragmented", 32 * MiB, {16, 512, 1}, true, true, 0},
    {"fat32_fragmented_dynamic_vhd", 64 * MiB, {32, 512, 1}, false, true, 2},
    {"mbr_fat16_fixed_vhd", 32 * MiB, {16, 512, 2}, true, false, 1},
};

class ImageWhereSave : public testing::TestWithParam<SaveCase> {};

platform::Handle open_image(const std::string& path, int64_t& length) {
    const platform::OpenResult r =
        platform::calls.open_target(path.c_str(), platform::Access::UPDATE);
    EXPECT_EQ(r.failure, platform::OpenFailure::NONE);
    platform::FileInfo info;
    platform::calls.file_info(r.handle, info);
    length = info.length;
    return r.handle;
}

void write_all(platform::Handle h, int64_t at, const uint8_t* bytes, size_t n) {
    size_t put = 0;
    ASSERT_EQ(platform::calls.write_at(h, bytes, n, at, put), 0);
    ASSERT_EQ(put, n);
}

TEST_P(ImageWhereSave, WritingThePlacesIsAPlainFileSaveAsMtoolsReadsIt) {
    SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "sfdisk", "qemu-img", "fsck.fat");
    const SaveCase& c = GetParam();
    TempDir dir;
    const std::string raw = dir.file("disk.img");
    blank(raw, c.disk_bytes);
    uint64_t fs_at = 0;
    if (c.mbr) {
        partition(raw,
                  "start=2048, size=" + std::to_string(c.disk_bytes / 512 - 4096) + ", type=6\n");
        format(raw, c.fat, 2048, c.disk_bytes / 512 - 4096);
        fs_at = 2048 * 512;
    } else {
        format(raw, c.fat);
    }
    // The same demo with other settings is what a save of a plain copy gives.
    const std::string before = dir.file("before.exe"), after = dir.file("after.exe");
    make_demo(before, 65536);
    run_tool({BVQ_DEMO_TOOL, after, "--drive", "D", "--lines", "-12", "--auto", "1", "--spacing",
              "3", "--catalog", "NEWCAT", "--level", "0=Everyone", "--level", "3=Nobody at all"});
    put_file(raw, fs_at, "GAMES/BVQ", before, "BVQ.EXE", c.fragmented);
    std::string image = raw;
    if (c.vhd) {
        image = dir.file("disk.vhd");
        to_vhd(raw, image, c.vhd == 1);
    }
    const Bytes image_before = read_bytes(image);

    platform::calls = platform::real_calls();
    int64_t length = 0;
    const platform::Handle h = open_image(image, length);
    const image::Location where = where::resolve(image + "::/games/bvq");
    ASSERT_TRUE(where.in_image);
    const where::Places p = where::place_settings(h, length, where);
    ASSERT_FALSE(p.failure) << p.failure.text;
    ASSERT_GE(p.ranges.size(), layout::TARGET_FIELDS);

    // The ranges hold the settings' bytes, side by side in layout order.
    const Bytes old_file = read_bytes(before), new_file = read_bytes(after);
    size_t total = 0;
    for (const where::Range& r : p.ranges) {
        EXPECT_EQ(r.at, total);
        total += r.width;
        Bytes here(r.width);
        size_t got = 0;
        platform::calls.read_at(h, here.data(), r.width, r.offset, got);
        const size_t in_file =
            layout::places[r.place].offset + (r.at - layout::target_bytes_offset(r.place));
        EXPECT_EQ(here, Bytes(old_file.begin() + in_file, old_file.begin() + in_file + r.width));
    }
    EXPECT_EQ(total, layout::TARGET_BYTES);

    // Each range's new bytes, then the entry as DOS closes the file.
    for (const where::Range& r : p.ranges) {
        const size_t in_file =
            layout::places[r.place].offset + (r.at - layout::target_bytes_offset(r.place));
        write_all(h, r.offset, new_file.data() + in_file, r.width);
    }
    const image::LocalTime now{2024, 5, 6, 7, 8, 10};
    const std::vector<where::EntryPatch> patches = where::closing_patches(p.file.entry, now);
    for (const where::EntryPatch& e : patches)
        write_all(h, e.offset, e.new_bytes.data(), e.new_bytes.size());
    ASSERT_EQ(platform::calls.flush(h), 0);
    platform::calls.close(h);

    // Nothing else of the image changed.
    const Bytes image_after = read_bytes(image);
    ASSERT_EQ(image_after.size(), image_before.size());
    for (size_t i = 0; i < image_after.size(); ++i) {
        if (image_after[i] == image_before[i]) continue;
        bool allowed = false;
        for (const where::Range& r : p.ranges)
            allowed = allowed || (int64_t(i) >= r.offset && int64_t(i) < r.offset + r.width);
        for (const where::EntryPatch& e : patches)
            allowed = allowed || (int64_t(i) >= e.offset &&
                                  int64_t(i) < e.offset + int64_t(e.new_bytes.size()));
        ASSERT_TRUE(allowed) << "byte " << i << " of the image changed";
    }

    // What mtools reads back, the date it shows, and the file system checked.
    std::string readable = image;
    if (c.vhd) {
        readable = dir.file("back.img");
        run_tool({"qemu-img", "convert", "-f", "vpc", "-O", "raw", image, readable});
        // qemu-img check has no check for VHD; qemu-img reads it whole above.
    }
    EXPECT_EQ(take_file(readable, fs_at, "::/GAMES/BVQ/BVQ.EXE"), new_file);
    const Bytes listing = run_tool({"mdir", "-i", mtools_image(readable, fs_at), "::/GAMES/BVQ"});
    EXPECT_NE(std::string(listing.begin(), listing.end()).find("2024-05-06   7:08"),
              std::string::npos)
        << std::string(listing.begin(), listing.end());
    if (c.mbr) {
        const std::string part = dir.file("part.img");
        run_tool({"dd", "if=" + readable, "of=" + part, "bs=512", "skip=2048", "status=none"});
        readable = part;
    }
    run_tool({"fsck.fat", "-n", readable});
    EXPECT_EQ(p.file.entry.attributes & image::ATTR_ARCHIVE,
              image::ATTR_ARCHIVE);  // mcopy's copy has it
}

INSTANTIATE_TEST_SUITE_P(Images, ImageWhereSave, testing::ValuesIn(SAVES),
                         [](const testing::TestParamInfo<SaveCase>& i) {
                             return std::string(i.param.name);
                         });

TEST(ImageWhere, ATooShortFileIsNamedByItsLength) {
    SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy");
    TempDir dir;
    const std::string image = dir.file("floppy.img");
    blank(image, 1440 * 1024);
    format(image, FatFormat{12, 512, 1});
    const std::string small = dir.file("bvq.exe");
    write_bytes(small, Bytes(1000, 'x'));
    put_file(image, 0, "", small, "BVQ.EXE");
    int64_t length = 0;
    const platform::Handle h = open_image(image, length);
    const where::Places p = where::place_settings(h, length, where::resolve(image + "::"));
    platform::calls.close(h);
    EXPECT_FALSE(p.failure) << p.failure.text;
    EXPECT_EQ(p.file.length, 1000u);
    EXPECT_TRUE(p.ranges.empty());
}

// --- a running QEMU's locks ---------------------------------------------------------

// qemu-io on the image, as a running emulator holds it, until its input ends.
class QemuIo {
public:
    explicit QemuIo(const std::string& image) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        std::string prog = "qemu-io", f = "-f", raw = "raw", img = image;
        char* argv[] = {prog.data(), f.data(), raw.data(), img.data(), nullptr};
        if (posix_spawnp(&pid_, "qemu-io", &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        input_ = fds[1];
    }
    ~QemuIo() {
        if (input_ >= 0) close(input_);  // its input ends: it quits
        if (pid_ > 0) {
            int status = 0;
            for (int i = 0; i < 50 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
    }
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
};

platform::LockResult try_lock_once(const std::string& path) {
    const platform::OpenResult r =
        platform::calls.open_target(path.c_str(), platform::Access::UPDATE);
    if (r.handle == platform::NO_HANDLE) return platform::LockResult::FAILED;
    platform::Error err = 0;
    const platform::LockResult l =
        platform::calls.try_lock(r.handle, platform::LockKind::EXCLUSIVE, err);
    platform::calls.close(r.handle);
    return l;
}

TEST(ImageWhere, ARunningQemuKeepsTheSavesLockFromItsImage) {
    SKIP_WITHOUT_TOOLS("qemu-io", "mkfs.fat");
    TempDir dir;
    const std::string image = dir.file("floppy.img");
    blank(image, 1440 * 1024);
    format(image, FatFormat{12, 512, 1});
    platform::calls = platform::real_calls();
    ASSERT_EQ(try_lock_once(image), platform::LockResult::LOCKED);
    {
        QemuIo qemu(image);
        ASSERT_TRUE(qemu.running());
        // It takes its locks as it starts: the save's lock is refused from then on.
        platform::LockResult seen = platform::LockResult::LOCKED;
        for (int i = 0; i < 250 && seen != platform::LockResult::HELD; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            seen = try_lock_once(image);
        }
        EXPECT_EQ(seen, platform::LockResult::HELD);
    }
    EXPECT_EQ(try_lock_once(image), platform::LockResult::LOCKED);
}

}  // namespace
