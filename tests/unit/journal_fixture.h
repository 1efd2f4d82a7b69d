// Journal test support: a save that dies just before its seal (the journal
// live, the file all new), journals made by the program's own encoder for
// the target as it is, and looks at the journal's place.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/file.h"
#include "settings_fixture.h"
#include "support/portable.h"
#include "target/journal_format.h"
#include "target/open.h"

namespace settings_test {

const char* const JOURNAL = target::TARGET_JOURNAL_NAME;

inline bool journal_exists() {
    struct stat st;
    return lstat(JOURNAL, &st) == 0;
}

inline int64_t modified_ns(const char* path = "bvq.exe") {
    struct stat st;
    EXPECT_EQ(stat(path, &st), 0);
    return support::modified_ns(st);
}

// The program's death, in a test that goes on afterwards.
struct Killed {};

// The real calls, but the program dies at the seal: the journal's one-byte
// write that turns it finished.
inline platform::Calls dying_at_seal() {
    platform::Calls c = platform::real_calls();
    c.write_at = [](platform::Handle h, const void* b, size_t n, int64_t o, size_t& put) {
        if (o == int64_t(target::journal::format::STATE_AT) && n == 1 &&
            *static_cast<const uint8_t*>(b) == target::journal::format::FINISHED)
            throw Killed{};
        return platform::real_calls().write_at(h, b, n, o, put);
    };
    return c;
}

// The target's ranges and identity, as the transaction opens it.
inline target::Ranges target_ranges() {
    target::TargetFile f;
    target::Waiting w;
    EXPECT_EQ(f.open(platform::Access::READ, w).status, target::FileStatus::OK);
    return f.ranges();
}
inline platform::FileInfo target_info() {
    target::TargetFile f;
    target::Waiting w;
    EXPECT_EQ(f.open(platform::Access::READ, w).status, target::FileStatus::OK);
    return f.info();
}

// The nine settings' bytes side by side, as a file holds them.
inline void settings_bytes(const std::vector<uint8_t>& file, uint8_t* out) {
    for (size_t i = 0; i < settings::TARGET_FIELDS; ++i) {
        const layout::Place& p = layout::places[i];
        for (size_t k = 0; k < p.width; ++k)
            out[layout::target_bytes_offset(i) + k] = file[p.offset + k];
    }
}

// A live journal as this program writes it for bvq.exe as it is now, from
// the file's bytes before to after, over the given ranges.
inline std::vector<uint8_t> journal_for(const std::vector<uint8_t>& before,
                                        const std::vector<uint8_t>& after,
                                        const target::Ranges& ranges) {
    target::journal::Record rec;
    rec.info = target_info();
    rec.times = {1000000000LL * 1000000000LL, 1000000000LL * 1000000000LL};
    rec.times_known = true;
    for (size_t i = 0; i < target::journal::NONCE_SIZE; ++i) rec.nonce[i] = uint8_t(0xA0 + i);
    settings_bytes(before, rec.old_bytes);
    settings_bytes(after, rec.new_bytes);
    target::journal::format::Encoded e;
    target::journal::format::encode(rec, ranges, e);
    return {e.bytes, e.bytes + e.size};
}
inline std::vector<uint8_t> journal_for(const std::vector<uint8_t>& before,
                                        const std::vector<uint8_t>& after) {
    return journal_for(before, after, target_ranges());
}

// Puts bytes in the journal's place as the program makes it: mode 0600.
inline void put_journal(const std::vector<uint8_t>& bytes, mode_t mode = 0600) {
    ::unlink(JOURNAL);
    const int fd = ::open(JOURNAL, O_WRONLY | O_CREAT | O_EXCL, mode);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ASSERT_EQ(::fchmod(fd, mode), 0);
    ::close(fd);
}

}  // namespace settings_test
