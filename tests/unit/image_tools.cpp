// The image reader's test images and readers (see image_tools.h).
#include "image_tools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace image_test {

namespace fs = std::filesystem;

namespace {

std::string find_tool(const std::string& name) {
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    std::string dirs = std::string(path ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin";
    for (size_t at = 0; at <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string candidate = dirs.substr(at, end - at) + "/" + name;
        if (!candidate.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return {};
}

std::string joined(const std::vector<std::string>& argv) {
    std::string s;
    for (const std::string& a : argv) s += (s.empty() ? "" : " ") + a;
    return s;
}

}  // namespace

std::string missing_tools(std::initializer_list<const char*> tools) {
    std::string missing;
    for (const char* t : tools)
        if (find_tool(t).empty()) missing += (missing.empty() ? "" : ", ") + std::string(t);
    return missing;
}

Bytes run_tool(const std::vector<std::string>& argv_in, const std::string& input) {
    TempDir io;
    const std::string in = io.file("in"), out = io.file("out"), err = io.file("err");
    write_bytes(in, Bytes(input.begin(), input.end()));
    std::vector<std::string> argv_s = argv_in;
    argv_s[0] = find_tool(argv_in[0]);
    if (argv_s[0].empty()) throw std::runtime_error(argv_in[0] + " is not installed");
    std::vector<char*> argv;
    for (std::string& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    // mtools would otherwise refuse images whose geometry it does not expect.
    std::vector<std::string> env_s;
    for (char** e = environ; *e; ++e) env_s.emplace_back(*e);
    env_s.emplace_back("MTOOLS_SKIP_CHECK=1");
    std::vector<char*> envp;
    for (std::string& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error(joined(argv_in) + ": " + std::strerror(spawned));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const Bytes e = read_bytes(err);
        throw std::runtime_error(joined(argv_in) + " failed: " + std::string(e.begin(), e.end()));
    }
    return read_bytes(out);
}

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "bvq-image-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

Bytes read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

uint64_t file_length(const std::string& path) {
    return fs::file_size(path);
}

void make_demo(const std::string& path, size_t size, unsigned seed) {
    run_tool({BVQ_DEMO_TOOL, path, "--size", std::to_string(size), "--seed", std::to_string(seed)});
}

void blank(const std::string& image, uint64_t bytes) {
    { std::ofstream create(image, std::ios::binary | std::ios::trunc); }
    fs::resize_file(image, bytes);
}

void partition(const std::string& image, const std::string& script) {
    run_tool({"sfdisk", "-q", "--no-reread", "--no-tell-kernel", image}, "label: dos\n" + script);
}

void format(const std::string& image, const FatFormat& fat, uint64_t at, uint64_t count) {
    std::vector<std::string> argv = {
        "mkfs.fat", "-F",         std::to_string(fat.bits), "-S", std::to_string(fat.sector), "-n",
        "BVQTEST",  "--invariant"};
    if (fat.cluster_sectors != 0)
        argv.insert(argv.end(), {"-s", std::to_string(fat.cluster_sectors)});
    if (at != 0) argv.push_back("--offset=" + std::to_string(at));
    argv.push_back(image);
    // mkfs.fat counts in 1024-byte blocks.
    if (count != 0) argv.push_back(std::to_string(count * fat.sector / 1024));
    run_tool(argv);
}

std::string mtools_image(const std::string& image, uint64_t at) {
    return at == 0 ? image : image + "@@" + std::to_string(at);
}

void put_file(const std::string& image, uint64_t at, const std::string& folder,
              const std::string& file, const std::string& name, bool fragmented) {
    const std::string img = mtools_image(image, at);
    std::string path = "::";
    for (size_t from = 0; from < folder.size();) {
        const size_t end = std::min(folder.find('/', from), folder.size());
        path += "/" + folder.substr(from, end - from);
        run_tool({"mmd", "-i", img, path});
        from = end + 1;
    }
    const std::string target = path + "/" + name;
    // The entry takes the file's own modification time, as a copy that keeps it does.
    if (!fragmented) {
        run_tool({"mcopy", "-m", "-i", img, file, target});
        return;
    }
    // Small files, then one that takes the rest of the room; with every other
    // small file deleted, the copy can only go into the holes between them.
    constexpr uint64_t HOLE = 4096;
    const uint64_t holes = (file_length(file) + HOLE - 1) / HOLE + 1;
    TempDir scratch;
    std::vector<std::string> copy = {"mcopy", "-i", img};
    std::vector<std::string> remove = {"mdel", "-i", img};
    for (uint64_t i = 0; i < 2 * holes; ++i) {
        const std::string small = scratch.file("S" + std::to_string(i));
        write_bytes(small, Bytes(HOLE, uint8_t(i)));
        copy.push_back(small);
        if (i % 2) remove.push_back(path + "/S" + std::to_string(i));
    }
    copy.push_back(path + "/");
    run_tool(copy);
    const Bytes listing = run_tool({"mdir", "-i", img, "::/"});
    std::string text(listing.begin(), listing.end()), digits;
    const size_t free_at = text.find("bytes free");
    if (free_at == std::string::npos) throw std::runtime_error("mdir gave no free space");
    for (size_t i = text.rfind('\n', free_at) + 1; i < free_at; ++i)
        if (text[i] >= '0' && text[i] <= '9') digits += text[i];
    const std::string fill = scratch.file("FILL");
    blank(fill, std::stoull(digits));
    run_tool({"mcopy", "-i", img, fill, "::/FILL"});
    run_tool(remove);
    run_tool({"mcopy", "-m", "-i", img, file, target});
    run_tool({"mdel", "-i", img, "::/FILL"});
}

Bytes take_file(const std::string& image, uint64_t at, const std::string& inside) {
    return run_tool({"mcopy", "-n", "-i", mtools_image(image, at), inside, "-"});
}

std::string file_clusters(const std::string& image, uint64_t at, const std::string& inside) {
    const Bytes out = run_tool({"mshowfat", "-i", mtools_image(image, at), inside});
    std::string text(out.begin(), out.end());
    const size_t from = text.find('<');
    return from == std::string::npos ? text : text.substr(from, text.find_last_of('>') - from + 1);
}

void to_vhd(const std::string& raw, const std::string& vhd, bool fixed) {
    std::vector<std::string> argv = {"qemu-img", "convert", "-f", "raw", "-O", "vpc"};
    if (fixed) argv.insert(argv.end(), {"-o", "subformat=fixed"});
    argv.insert(argv.end(), {raw, vhd});
    run_tool(argv);
}

FileReader::FileReader(const std::string& path) {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path);
    struct stat st {};
    fstat(fd_, &st);
    length_ = uint64_t(st.st_size);
}

FileReader::~FileReader() {
    if (fd_ >= 0) close(fd_);
}

int FileReader::read_at(uint64_t offset, void* buf, size_t n, size_t& got) {
    ++calls;
    const ssize_t r = pread(fd_, buf, n, off_t(offset));
    if (r < 0) return errno;
    got = size_t(r);
    bytes_read += got;
    return 0;
}

int BufferReader::read_at(uint64_t offset, void* buf, size_t n, size_t& got) {
    got = 0;
    if (offset >= bytes_.size()) return 0;
    got = std::min<uint64_t>(n, bytes_.size() - offset);
    std::memcpy(buf, bytes_.data() + offset, got);
    bytes_read += got;
    return 0;
}

image::Request request_for(uint64_t image_length, const std::vector<std::string>& folders,
                           const std::string& file, unsigned partition) {
    image::Request r;
    r.image_length = image_length;
    r.partition = partition;
    for (const std::string& f : folders) r.folders.push_back(image::dos_name(f).name);
    r.file = image::dos_name(file).name;
    return r;
}

}  // namespace image_test
