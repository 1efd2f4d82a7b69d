// The end-to-end tests' disk images (see images.h).
#include "e2e/images.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e::images {

namespace {

constexpr uint64_t MiB = 1024 * 1024;
constexpr uint64_t FIRST = 2048;  // the first partition's sector, as fdisk places it

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// The raw image as mtools can read it, converted from the VHD into d.
std::string readable(const TempDir& d, const Image& image) {
    if (image.path == image.raw) return image.raw;
    const std::string back = d.file("back.img");
    image_test::run_tool({"qemu-img", "convert", "-f", "vpc", "-O", "raw", image.path, back});
    return back;
}

}  // namespace

const std::vector<Kind> KINDS = {
    {"floppy_fat12", 1440 * 1024, 12, 1, Kind::NONE, false, 0, "GAMES"},
    {"fat12_fragmented", 1440 * 1024, 12, 1, Kind::NONE, true, 0, "GAMES/BVQ"},
    {"mbr_fat16", 32 * MiB, 16, 4, Kind::PRIMARY, false, 0, "DOS"},
    {"fat16_superfloppy_fragmented", 32 * MiB, 16, 2, Kind::NONE, true, 0, ""},
    {"mbr_fat32_fragmented", 64 * MiB, 32, 1, Kind::PRIMARY, true, 0, "GAMES/BVQ"},
    {"logical_fat32", 80 * MiB, 32, 1, Kind::LOGICAL, false, 0, "BVQ"},
    {"fat32_superfloppy", 64 * MiB, 32, 1, Kind::NONE, false, 0, "BVQ"},
    {"fixed_vhd_mbr_fat16", 32 * MiB, 16, 4, Kind::PRIMARY, false, 1, "GAMES"},
    {"dynamic_vhd_fat32_fragmented", 64 * MiB, 32, 1, Kind::NONE, true, 2, "GAMES/BVQ"},
};

Image make(const TempDir& d, const Kind& k, const std::string& demo, std::string name) {
    if (name.empty()) name = k.name;
    Image image;
    image.raw = d.file(name + ".img");
    image_test::blank(image.raw, k.disk_bytes);
    const image_test::FatFormat fat{k.fat_bits, 512, k.cluster_sectors};
    const uint64_t sectors = k.disk_bytes / 512;
    std::string partition;
    switch (k.table) {
        case Kind::NONE:
            image_test::format(image.raw, fat);
            break;
        case Kind::PRIMARY:
            image_test::partition(image.raw, "start=2048, size=" + std::to_string(sectors - 4096) +
                                                 ", type=" + (k.fat_bits == 32 ? "c" : "6") + "\n");
            image_test::format(image.raw, fat, FIRST, sectors - 4096);
            image.fs_at = FIRST * 512;
            partition = "@1";
            break;
        case Kind::LOGICAL: {
            // A small primary one first, then the extended one with the logical one in it.
            const uint64_t logical_at = FIRST + 8192 + 2048;
            const uint64_t logical_size = sectors - logical_at - 2048;
            image_test::partition(image.raw, "start=2048, size=8192, type=6\n"
                                             "start=10240, size=" +
                                                 std::to_string(sectors - 10240) +
                                                 ", type=5\n"
                                                 "start=" +
                                                 std::to_string(logical_at) +
                                                 ", size=" + std::to_string(logical_size) +
                                                 ", type=c\n");
            image_test::format(image.raw, image_test::FatFormat{16, 512, 1}, FIRST, 8192);
            image_test::format(image.raw, fat, logical_at, logical_size);
            image.fs_at = logical_at * 512;
            partition = "@5";
            break;
        }
    }
    // An old copy's entry: dated 1995, the archive bit clear, so that a save's shows.
    const std::string old_copy = d.file("old-copy.exe");
    image_test::write_bytes(old_copy, image_test::read_bytes(demo));
    image_test::run_tool({"touch", "-d", "1995-06-01 10:00", old_copy});
    image_test::put_file(image.raw, image.fs_at, k.folder, old_copy, "BVQ.EXE", k.fragmented);
    const std::string inside =
        "::/" + std::string(k.folder) + (*k.folder ? "/" : "") + "BVQ.EXE";
    image_test::run_tool(
        {"mattrib", "-i", image_test::mtools_image(image.raw, image.fs_at), "-a", inside});
    image.path = image.raw;
    if (k.vhd) {
        image.path = d.file(name + ".vhd");
        image_test::to_vhd(image.raw, image.path, k.vhd == 1);
    }
    const std::string file = image.path.substr(image.path.rfind('/') + 1);
    // The partition is named where the image has a table, as a user would to be sure.
    const std::string named = k.table == Kind::LOGICAL ? partition : "";
    std::string lower = k.folder;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    image.argument = file + named + "::/" + lower;
    image.inside = inside;
    std::string shown_folders;
    for (char c : lower) shown_folders += c == '/' ? '\\' : c;
    image.shown = file + named + "::\\" + shown_folders + (*k.folder ? "\\" : "") + "BVQ.EXE";
    return image;
}

Bytes take(const TempDir& d, const Image& image) {
    const image_test::Bytes b =
        image_test::take_file(readable(d, image), image.fs_at, upper(image.inside));
    return Bytes(b.begin(), b.end());
}

std::string listing(const TempDir& d, const Image& image) {
    const std::string folder = image.inside.substr(0, image.inside.rfind('/') + 1);
    const image_test::Bytes out = image_test::run_tool(
        {"mdir", "-i", image_test::mtools_image(readable(d, image), image.fs_at), folder});
    const std::string text(out.begin(), out.end());
    const size_t at = text.find("BVQ      EXE");
    return at == std::string::npos ? text : text.substr(at, text.find('\n', at) - at);
}

bool archived(const TempDir& d, const Image& image) {
    const image_test::Bytes out = image_test::run_tool(
        {"mattrib", "-i", image_test::mtools_image(readable(d, image), image.fs_at), image.inside});
    // "  A         ::/GAMES/BVQ.EXE": the attribute letters before the name.
    const std::string text(out.begin(), out.end());
    return text.substr(0, text.find("::")).find('A') != std::string::npos;
}

std::string fsck_problems(const TempDir& d, const Image& image) {
    std::string raw = readable(d, image);
    if (image.fs_at != 0) {
        const std::string part = d.file("part.img");
        image_test::run_tool({"dd", "if=" + raw, "of=" + part, "bs=512",
                              "skip=" + std::to_string(image.fs_at / 512), "status=none"});
        raw = part;
    }
    try {
        image_test::run_tool({"fsck.fat", "-n", raw});
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

std::string today() {
    const std::time_t now = std::time(nullptr);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", std::localtime(&now));
    return buf;
}

namespace {

// Whether another process holds a lock on the file that a writer's would meet.
bool locked_by_another(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock l = {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    const bool held = fcntl(fd, F_GETLK, &l) == 0 && l.l_type != F_UNLCK;
    close(fd);
    return held;
}

}  // namespace

QemuIo::QemuIo(const std::string& image, const char* format) {
    const std::string path = image_test::missing_tools({"qemu-io"}).empty() ? "qemu-io" : "";
    int fds[2];
    if (path.empty() || pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string prog = path, f = "-f", fmt = format, img = image;
    char* argv[] = {prog.data(), f.data(), fmt.data(), img.data(), nullptr};
    if (posix_spawnp(&pid_, prog.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    input_ = fds[1];
    // It takes its locks as it starts.
    for (int i = 0; pid_ > 0 && i < 500 && !running_; ++i) {
        running_ = locked_by_another(image);
        if (!running_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

QemuIo::~QemuIo() {
    if (input_ >= 0) close(input_);  // its input ends: it quits
    if (pid_ <= 0) return;
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
}

}  // namespace e2e::images
