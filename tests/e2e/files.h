// Files around an end-to-end run: a temporary working directory, whole-file bytes, and the
// comparisons that tell which bytes of a file a run changed.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

using Bytes = std::vector<uint8_t>;

// A fresh directory under the system's temporary directory, removed with everything in it.
// It is open to every user (0755), so that an unprivileged child can work in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Whole files; failures throw, which fails the test with the reason.
Bytes read_bytes(const std::string& path);
void write_bytes(const std::string& path, const Bytes& bytes, mode_t mode = 0644);
Bytes to_bytes(const std::string& s);
std::string hex(const uint8_t* p, size_t n);
std::string hex(const Bytes& b);

// make_demo_target's option that puts `bytes` at `offset` (hex digits without spaces).
std::vector<std::string> demo_poke(size_t offset, const Bytes& bytes);

struct ByteRange {
    size_t offset;
    size_t length;
    size_t end() const { return offset + length; }
    bool contains(size_t at) const { return at >= offset && at < end(); }
    bool operator==(const ByteRange&) const = default;
};
std::ostream& operator<<(std::ostream& os, const ByteRange& r);

// Maximal runs of positions where a and b differ; a length difference counts as a
// differing tail.
std::vector<ByteRange> differing_ranges(const Bytes& a, const Bytes& b);

// Same length, and every differing byte lies inside one of the allowed ranges.
testing::AssertionResult only_ranges_differ(const Bytes& before, const Bytes& after,
                                            const std::vector<ByteRange>& allowed);

// bytes[offset, offset + expected.size()) equals expected.
testing::AssertionResult region_is(const Bytes& bytes, size_t offset, const Bytes& expected);

// Runs the demo target tool (BVQ_DEMO_TOOL) to write `path` with the given options.
void make_demo_target(const std::string& path, const std::vector<std::string>& options = {});

}  // namespace e2e
