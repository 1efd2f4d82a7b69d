// Temporary directories, whole-file bytes and byte-range comparisons for end-to-end tests.
#include "e2e/files.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Supports the tests in three ways: it makes input files, reads them back as bytes, and judges
// what changed between two readings. Operating system failures in the file helpers mostly surface
// as exceptions, while the comparisons return a gtest result whose message carries the offsets and
// hex bytes. only_ranges_differ builds on differing_ranges and then filters its runs byte by byte.
// demo_poke only builds arguments; they take effect when passed to make_demo_target, which runs
// the tool and waits for it, so the file can be read as soon as it returns.
extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp overwrites the six X characters in place, so the template has to be a writable
    // string, and the finished name is read back from it.
    std::string tmpl = (fs::temp_directory_path() / "bvq-e2e-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    }
    path_ = tmpl;
    // mkdtemp creates the directory with mode 0700, which would keep other users out.
    chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken write permission away from the directory itself.
    chmod(path_.c_str(), 0755);
    // The error_code overload reports file system errors through ec instead of throwing, which
    // matters in a destructor; the result is ignored.
    fs::remove_all(path_, ec);
}

Bytes read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Stream buffer iterators take raw characters, so whitespace and zero bytes are kept; an empty
    // file gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const Bytes& bytes, mode_t mode) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + path);
    }
    // The mode is set explicitly because the stream creates a file with the umask applied and
    // leaves the mode of an existing file alone.
    if (chmod(path.c_str(), mode) != 0) throw std::runtime_error("cannot chmod " + path);
}

Bytes to_bytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

std::string hex(const uint8_t* p, size_t n) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        // The blank goes before each byte but the first, so {0x0A, 0xFF} becomes "0A FF"; four
        // chars hold the blank, two digits and the NUL.
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", p[i]);
        s += buf;
    }
    return s;
}

std::string hex(const Bytes& b) {
    return hex(b.data(), b.size());
}

std::vector<std::string> demo_poke(size_t offset, const Bytes& bytes) {
    char at[24];
    // The offset is in hex too: offset 496 with bytes {0x0A, 0xFF} gives the arguments "--set" and
    // "1F0:0AFF".
    std::snprintf(at, sizeof at, "%zX:", offset);
    std::string arg = at;
    for (uint8_t b : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", b);
        arg += digits;
    }
    return {"--set", arg};
}

std::ostream& operator<<(std::ostream& os, const ByteRange& r) {
    char buf[48];
    // The offset is hex but the length is decimal: {16, 3} prints as "[0x10, +3)".
    std::snprintf(buf, sizeof buf, "[0x%zX, +%zu)", r.offset, r.length);
    return os << buf;
}

std::vector<ByteRange> differing_ranges(const Bytes& a, const Bytes& b) {
    std::vector<ByteRange> out;
    size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The two bounds tests come first so that neither vector is indexed past its end.
        bool differs = i >= a.size() || i >= b.size() || a[i] != b[i];
        if (!differs) continue;
        // end() is one past the run, so equality means i directly continues it. For {1,2,3,4}
        // against {1,9,9,4,5} the result is {1,2} and {4,1}.
        if (!out.empty() && out.back().end() == i) {
            ++out.back().length;
        } else {
            out.push_back(ByteRange{i, 1});
        }
    }
    return out;
}

testing::AssertionResult only_ranges_differ(const Bytes& before, const Bytes& after,
                                            const std::vector<ByteRange>& allowed) {
    // Equal lengths make every index below valid in both vectors.
    if (before.size() != after.size()) {
        return testing::AssertionFailure()
               << "the length changed from " << before.size() << " to " << after.size();
    }
    std::vector<ByteRange> stray;
    for (const ByteRange& d : differing_ranges(before, after)) {
        for (size_t i = d.offset; i < d.end(); ++i) {
            bool ok = false;
            // Each byte is tested on its own, so allowed ranges may overlap or come in any order,
            // and a run may be only partly allowed: with [10, +4) changed and [10, +2) allowed,
            // bytes 12 and 13 are stray.
            for (const ByteRange& a : allowed) ok = ok || a.contains(i);
            if (ok) continue;
            if (!stray.empty() && stray.back().end() == i) {
                ++stray.back().length;
            } else {
                stray.push_back(ByteRange{i, 1});
            }
        }
    }
    if (stray.empty()) return testing::AssertionSuccess();
    auto failure = testing::AssertionFailure();
    failure << "bytes changed outside the allowed ranges:";
    for (size_t k = 0; k < stray.size() && k < 8; ++k) {
        const ByteRange& r = stray[k];
        // The report stays short: at most 16 bytes of a run and at most 8 runs, so ten stray runs
        // end with "and 2 more".
        size_t n = std::min<size_t>(r.length, 16);
        failure << "\n  " << r << " was " << hex(&before[r.offset], n) << ", is "
                << hex(&after[r.offset], n);
    }
    if (stray.size() > 8) failure << "\n  and " << stray.size() - 8 << " more";
    return failure;
}

testing::AssertionResult region_is(const Bytes& bytes, size_t offset, const Bytes& expected) {
    // This has to precede std::equal, which is given no end for bytes. A region that ends exactly
    // at the end of the file is accepted.
    if (offset + expected.size() > bytes.size()) {
        return testing::AssertionFailure() << ByteRange{offset, expected.size()}
                                           << " lies past the end (" << bytes.size() << " bytes)";
    }
    if (std::equal(expected.begin(), expected.end(), bytes.begin() + offset)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << ByteRange{offset, expected.size()} << " is " << hex(&bytes[offset], expected.size())
           << ", expected " << hex(expected);
}

void make_demo_target(const std::string& path, const std::vector<std::string>& options) {
    std::vector<std::string> args = {BVQ_DEMO_TOOL, path};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change or go away before the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself rather than setting errno, and it takes argv[0]
    // as a path without searching PATH.
    int err = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (err != 0)
        throw std::runtime_error("cannot run the demo tool: " + std::string(strerror(err)));
    int st = 0;
    // A signal can interrupt the wait before the child has ended; only then is it repeated.
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
        throw std::runtime_error("the demo tool failed for " + path);
    }
}

}  // namespace e2e
