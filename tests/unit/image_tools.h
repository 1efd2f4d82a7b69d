// Disk images for the image reader's tests, made by the real tools (mkfs.fat,
// mtools, sfdisk, qemu-img) around a demo bvq.exe, and readers over them that
// count what they read. A test whose tools are missing skips, naming them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "image/image.h"

namespace image_test {

using Bytes = std::vector<uint8_t>;

// The tools' names joined, of those not installed; empty when all are.
std::string missing_tools(std::initializer_list<const char*> tools);

#define SKIP_WITHOUT_TOOLS(...)                                                            \
    do {                                                                                   \
        const std::string missing = image_test::missing_tools({__VA_ARGS__});              \
        if (!missing.empty()) GTEST_SKIP() << "not installed, so not tested: " << missing; \
    } while (0)

// Runs a tool (found on PATH or in the sbin folders) with input on its
// standard input; throws with its error output when it fails.
Bytes run_tool(const std::vector<std::string>& argv, const std::string& input = {});

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

Bytes read_bytes(const std::string& path);
void write_bytes(const std::string& path, const Bytes& bytes);
uint64_t file_length(const std::string& path);

// A demo bvq.exe of `size` bytes from make_demo_target.
void make_demo(const std::string& path, size_t size, unsigned seed = 1);

// --- making images -------------------------------------------------------------

// A sparse file of `bytes` bytes.
void blank(const std::string& image, uint64_t bytes);
// An MBR written by sfdisk from its script ("start=2048, size=4096, type=6" lines).
void partition(const std::string& image, const std::string& script);

struct FatFormat {
    int bits = 12;
    uint32_t sector = 512;
    uint32_t cluster_sectors = 1;  // 0: as mkfs.fat chooses
};
// mkfs.fat over sectors [at, at + count) of the file, in its sector size;
// count 0: to the end of the file.
void format(const std::string& image, const FatFormat& fat, uint64_t at = 0, uint64_t count = 0);

// mtools's name for the file system at byte offset `at` of the image.
std::string mtools_image(const std::string& image, uint64_t at);
// Makes the folders of `folder` ("GAMES/BVQ") and copies `file` into it as
// `name`, dated as the file is; fragmented puts other files' clusters between
// its clusters.
void put_file(const std::string& image, uint64_t at, const std::string& folder,
              const std::string& file, const std::string& name, bool fragmented = false);
// mcopy's bytes of the file at `inside` ("::/GAMES/BVQ.EXE").
Bytes take_file(const std::string& image, uint64_t at, const std::string& inside);
// mshowfat's clusters of it: "<5-6> <9-10>".
std::string file_clusters(const std::string& image, uint64_t at, const std::string& inside);

// qemu-img convert -O vpc, dynamic or (-o subformat=fixed) fixed.
void to_vhd(const std::string& raw, const std::string& vhd, bool fixed);

// --- reading them ----------------------------------------------------------------

// The image file through pread, counting the bytes and calls.
class FileReader : public image::Reader {
public:
    explicit FileReader(const std::string& path);
    ~FileReader() override;
    int read_at(uint64_t offset, void* buf, size_t n, size_t& got) override;
    uint64_t length() const { return length_; }
    uint64_t bytes_read = 0;
    unsigned calls = 0;

private:
    int fd_ = -1;
    uint64_t length_ = 0;
};

// An image held in memory.
class BufferReader : public image::Reader {
public:
    explicit BufferReader(const Bytes& bytes) : bytes_(bytes) {}
    int read_at(uint64_t offset, void* buf, size_t n, size_t& got) override;
    uint64_t bytes_read = 0;

private:
    const Bytes& bytes_;
};

// A request for `file` in `folders` (names as typed), partition 0 unless given.
image::Request request_for(uint64_t image_length, const std::vector<std::string>& folders,
                           const std::string& file = "BVQ.EXE", unsigned partition = 0);

}  // namespace image_test
