// The image reader's figure (see image.h). The page cache is warm after the
// first run, as it is when a user runs the program twice; the bytes read are
// what the reader asks for, which no cache changes.
#include "bench/image.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench/measure.h"
#include "image/image.h"

extern char** environ;

namespace bench {

namespace {

// Runs a tool quietly; false when it cannot run or fails.
bool run(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env_s;
    for (char** e = environ; *e; ++e) env_s.emplace_back(*e);
    env_s.emplace_back("MTOOLS_SKIP_CHECK=1");
    env_s.emplace_back("PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
    std::vector<char*> envp;
    for (std::string& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int r = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class CountingReader : public image::Reader {
public:
    explicit CountingReader(int fd) : fd_(fd) {}
    int read_at(uint64_t offset, void* buf, size_t n, size_t& got) override {
        ++calls;
        const ssize_t r = pread(fd_, buf, n, off_t(offset));
        if (r < 0) return errno;
        got = size_t(r);
        bytes += got;
        return 0;
    }
    unsigned long long bytes = 0;
    unsigned calls = 0;

private:
    int fd_;
};

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Opens the image, finds \GAMES\BVQ.EXE and reads it through the mapping.
bool open_in_image(const std::string& path, ImageRow& row, double& ms) {
    const auto start = Clock::now();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    fstat(fd, &st);
    CountingReader reader(fd);
    image::Request request;
    request.image_length = uint64_t(st.st_size);
    request.folders.push_back(image::dos_name("GAMES").name);
    request.file = image::dos_name("BVQ.EXE").name;
    const image::OpenResult r = image::open_file(reader, request);
    bool ok = !r.failure;
    row.open_bytes = reader.bytes;
    if (ok) {
        std::vector<uint8_t> bytes(r.file.length);
        ok = !image::read_file(reader, r.file, 0, bytes.data(), r.file.length);
    }
    close(fd);
    ms = ms_since(start);
    row.bytes_read = reader.bytes;
    row.calls = reader.calls;
    return ok;
}

// The same file as a plain file: opened and read whole, as the program reads it.
bool open_plain(const std::string& path, ImageRow& row, double& ms) {
    const auto start = Clock::now();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    fstat(fd, &st);
    std::vector<uint8_t> bytes(size_t(st.st_size) + 1);
    row.bytes_read = 0;
    row.calls = 0;
    for (ssize_t n;
         (n = read(fd, bytes.data() + row.bytes_read, bytes.size() - row.bytes_read)) > 0;) {
        row.bytes_read += size_t(n);
        ++row.calls;
    }
    close(fd);
    ms = ms_since(start);
    return true;
}

// binary -C where --print, its output thrown away: the time from its start to its
// end, and what its read calls read (from /proc while it is a zombie).
bool print_once(const std::string& binary, const std::string& where, PrintRow& row, double& ms) {
    std::string prog = binary, c = "-C", w = where, print = "--print";
    char* argv[] = {prog.data(), c.data(), w.data(), print.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = -1;
    const int r = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) return false;
    siginfo_t info{};
    while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    ms = ms_since(start);
    if (FILE* io = std::fopen(("/proc/" + std::to_string(pid) + "/io").c_str(), "r")) {
        unsigned long long rchar = 0;
        if (std::fscanf(io, "rchar: %llu", &rchar) == 1) row.bytes_read = rchar;
        std::fclose(io);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool time_prints(const std::string& binary, const std::string& where, int runs, PrintRow& row) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        double one = 0;
        if (!print_once(binary, where, row, one)) return false;
        ms.push_back(one);
    }
    row.median_ms = median(ms);
    return true;
}

template <typename Open>
bool time_runs(Open open_once, const std::string& path, int runs, ImageRow& row) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        double one = 0;
        if (!open_once(path, row, one)) return false;
        ms.push_back(one);
    }
    row.median_ms = median(ms);
    return true;
}

}  // namespace

ImageFigures run_image_benchmark(const std::string& dir, const std::string& demo_tool,
                                 const std::string& binary, int runs) {
    ImageFigures f;
    f.runs = runs;
    const std::string raw = dir + "/large.img", vhd = dir + "/large.vhd",
                      plain = dir + "/image-bvq.exe", folder = dir + "/plain";
    std::error_code ec;
    {
        const int fd = open(raw.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) close(fd);
    }
    std::filesystem::resize_file(raw, 2048ull << 20, ec);
    if (ec || !run({demo_tool, plain}) || !run({"mkfs.fat", "-F", "32", raw}) ||
        !run({"mmd", "-i", raw, "::/GAMES"}) ||
        !run({"mcopy", "-i", raw, plain, "::/GAMES/BVQ.EXE"}) ||
        !run({"qemu-img", "convert", "-f", "raw", "-O", "vpc", raw, vhd})) {
        f.error = "the images could not be made (mkfs.fat, mtools and qemu-img are needed)";
        return f;
    }
    if (!time_runs(open_plain, plain, runs, f.plain) ||
        !time_runs(open_in_image, raw, runs, f.raw) || !time_runs(open_in_image, vhd, runs, f.vhd))
        f.error = "bvq.exe could not be read from the images";
    // The program itself, when it is built: a folder beside the two images.
    std::filesystem::create_directory(folder, ec);
    std::filesystem::copy_file(plain, folder + "/bvq.exe", ec);
    if (f.ok() && access(binary.c_str(), X_OK) == 0 &&
        !(time_prints(binary, folder, runs, f.print_plain) &&
          time_prints(binary, raw + "::/GAMES", runs, f.print_raw) &&
          time_prints(binary, vhd + "::/GAMES", runs, f.print_vhd)))
        f.error = "bvqconfg --print failed on the images";
    std::filesystem::remove(raw, ec);
    std::filesystem::remove(vhd, ec);
    std::filesystem::remove(plain, ec);
    std::filesystem::remove_all(folder, ec);
    return f;
}

}  // namespace bench
