// The save's rollback journal (see journal.h): its bytes, its writing
// and removal, and what a start does with one it finds.
//
// The journal, all numbers low byte first: "BVQJRNL" and a version byte;
// flags (bit 0: the times are known); the target's volume, index and length
// and its access and modification times; the number of ranges, each an
// offset and a width; the old bytes of every range, then the new ones; a
// CRC-32 of everything before it.
#include "target/journal.h"

#include <cstring>
#include <vector>

#include "target/calls.h"

namespace target::journal {

namespace {

using platform::calls;
using platform::Error;
using platform::ErrorKind;
using file_calls::retried;

constexpr uint8_t MAGIC[8] = {'B', 'V', 'Q', 'J', 'R', 'N', 'L', 1};
constexpr uint32_t TIMES_KNOWN = 1;
// The size of a journal of ours; a file of 4096 bytes or more is none.
constexpr size_t ENCODED_SIZE = 8 + 4 + 5 * 8 + 2 + TARGET_FIELDS * 6 + 2 * TARGET_BYTES + 4;
constexpr size_t MAX_SIZE = 4096;

uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

class Writer {
public:
    Writer(uint8_t* out, size_t room) : out_(out), room_(room) {}
    void bytes(const uint8_t* p, size_t n) {
        if (at_ <= room_ && n <= room_ - at_) std::memcpy(out_ + at_, p, n);
        at_ += n;
    }
    void number(uint64_t v, int width) {
        for (int i = 0; i < width; ++i, ++at_)
            if (at_ < room_) out_[at_] = uint8_t(v >> (8 * i));
    }
    size_t size() const { return at_; }

private:
    uint8_t* out_;
    size_t room_;
    size_t at_ = 0;
};

class Reader {
public:
    Reader(const uint8_t* in, size_t n) : in_(in), n_(n) {}
    bool bytes(uint8_t* dest, size_t n) {
        if (n > n_ - at_) return false;
        std::memcpy(dest, in_ + at_, n);
        at_ += n;
        return true;
    }
    bool number(uint64_t& v, int width) {
        if (size_t(width) > n_ - at_) return false;
        v = 0;
        for (int i = 0; i < width; ++i) v |= uint64_t(in_[at_ + size_t(i)]) << (8 * i);
        at_ += size_t(width);
        return true;
    }
    size_t at() const { return at_; }

private:
    const uint8_t* in_;
    size_t n_;
    size_t at_ = 0;
};

// A journal as it was read: its ranges with their old and new bytes.
struct Range {
    uint32_t offset;
    uint16_t width;
};
struct Found {
    platform::FileInfo info;
    platform::FileTimes times;
    bool times_known = false;
    std::vector<Range> ranges;
    std::vector<uint8_t> old_bytes, new_bytes;
};

bool decode(const uint8_t* in, size_t n, Found& f) {
    if (n < sizeof MAGIC + 4) return false;
    uint32_t stored = 0;
    for (int i = 0; i < 4; ++i) stored |= uint32_t(in[n - 4 + size_t(i)]) << (8 * i);
    if (crc32(in, n - 4) != stored) return false;
    Reader r(in, n - 4);
    uint8_t magic[sizeof MAGIC];
    uint64_t flags, volume, index, length, accessed, modified, count;
    if (!r.bytes(magic, sizeof magic) || std::memcmp(magic, MAGIC, sizeof MAGIC) != 0) return false;
    if (!r.number(flags, 4) || !r.number(volume, 8) || !r.number(index, 8) ||
        !r.number(length, 8) || !r.number(accessed, 8) || !r.number(modified, 8) ||
        !r.number(count, 2))
        return false;
    f.info = {volume, index, int64_t(length)};
    f.times = {int64_t(accessed), int64_t(modified)};
    f.times_known = (flags & TIMES_KNOWN) != 0;
    size_t total = 0;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t offset, width;
        if (!r.number(offset, 4) || !r.number(width, 2)) return false;
        f.ranges.push_back({uint32_t(offset), uint16_t(width)});
        total += width;
    }
    f.old_bytes.resize(total);
    f.new_bytes.resize(total);
    if (!r.bytes(f.old_bytes.data(), total) || !r.bytes(f.new_bytes.data(), total)) return false;
    return r.at() == n - 4;
}

Error remove_file() {
    return retried([] { return calls.remove(TARGET_JOURNAL_NAME); });
}

// Removes the journal; its folder is flushed as well as it can be: a removal
// that a power cut undoes only brings the journal back, and a start then puts
// back old bytes that are all there, or new ones that are.
Error remove_and_flush() {
    if (const Error err = remove_file()) return err;
    retried([] { return calls.flush_folder(TARGET_JOURNAL_NAME); });
    return 0;
}

// The journal's bytes for a record: its size, or 0 when room is too small.
size_t encode(const Record& rec, uint8_t* out, size_t room) {
    Writer w(out, room);
    w.bytes(MAGIC, sizeof MAGIC);
    w.number(rec.times_known ? TIMES_KNOWN : 0, 4);
    w.number(rec.info.volume, 8);
    w.number(rec.info.index, 8);
    w.number(uint64_t(rec.info.length), 8);
    w.number(uint64_t(rec.times.accessed), 8);
    w.number(uint64_t(rec.times.modified), 8);
    w.number(TARGET_FIELDS, 2);
    for (const layout::Place& f : layout::places) {
        w.number(f.offset, 4);
        w.number(f.width, 2);
    }
    w.bytes(rec.old_bytes, TARGET_BYTES);
    w.bytes(rec.new_bytes, TARGET_BYTES);
    if (w.size() <= room) w.number(crc32(out, w.size()), 4);
    return w.size() <= room ? w.size() : 0;
}

}  // namespace

Error write(const Record& rec) {
    uint8_t bytes[ENCODED_SIZE + 4];
    const size_t n = encode(rec, bytes, sizeof bytes);
    platform::Handle h = platform::NO_HANDLE;
    if (const Error err = retried([&] { return calls.create_new(TARGET_JOURNAL_NAME, h); }))
        return err;
    Error err = file_calls::write_at(h, bytes, n, 0);
    if (err == 0) err = file_calls::flush(h);
    // Written and flushed, the journal is whole whatever closing it says.
    calls.close(h);
    if (err != 0) {
        remove_file();
        return err;
    }
    // A folder that cannot be flushed still keeps the journal against a kill.
    retried([] { return calls.flush_folder(TARGET_JOURNAL_NAME); });
    return 0;
}

Error remove() {
    return remove_and_flush();
}

RecoveryResult settle(TargetFile& file) {
    uint8_t bytes[MAX_SIZE];
    size_t got = 0;
    const Error err =
        retried([&] { return calls.read_whole(TARGET_JOURNAL_NAME, bytes, sizeof bytes, got); });
    if (platform::error_kind(err) == ErrorKind::NOT_FOUND) return {};
    if (err) return {RecoveryStatus::CANNOT_USE, err};

    // Nothing is written to the target before its journal is whole on the
    // disk: one that is not was never acted on.
    Found f;
    if (got == sizeof bytes || !decode(bytes, got, f)) {
        if (const Error rm = remove_and_flush()) return {RecoveryStatus::CANNOT_USE, rm};
        return {RecoveryStatus::TORN, 0};
    }

    if (const Error e = file.refresh()) return {RecoveryStatus::FAILED, e};
    const platform::FileInfo& now = file.info();
    if (now.volume != f.info.volume || now.index != f.info.index)
        return {RecoveryStatus::OTHER_FILE, 0};
    if (now.length != f.info.length) return {RecoveryStatus::TARGET_CHANGED, 0};

    // Every byte must be the old one or the new one: anything else is a change
    // made since, which the old bytes must not undo.
    std::vector<uint8_t> current(f.old_bytes.size());
    size_t at = 0;
    for (const Range& r : f.ranges) {
        size_t n = 0;
        if (const Error e =
                file_calls::read_at(file.handle(), current.data() + at, r.width, r.offset, n))
            return {RecoveryStatus::FAILED, e};
        if (n != r.width) return {RecoveryStatus::TARGET_CHANGED, 0};
        at += r.width;
    }
    for (size_t i = 0; i < current.size(); ++i)
        if (current[i] != f.old_bytes[i] && current[i] != f.new_bytes[i])
            return {RecoveryStatus::TARGET_CHANGED, 0};

    at = 0;
    bool wrote = false;
    for (const Range& r : f.ranges) {
        if (std::memcmp(current.data() + at, f.old_bytes.data() + at, r.width) != 0) {
            if (const Error e =
                    file_calls::write_at(file.handle(), f.old_bytes.data() + at, r.width, r.offset))
                return {RecoveryStatus::FAILED, e};
            wrote = true;
        }
        at += r.width;
    }
    if (wrote)
        if (const Error e = file_calls::flush(file.handle())) return {RecoveryStatus::FAILED, e};
    if (f.times_known) calls.put_times(file.handle(), f.times);
    if (const Error e = remove_and_flush()) return {RecoveryStatus::FAILED, e};
    return {RecoveryStatus::UNDONE, 0};
}

}  // namespace target::journal

namespace target {

std::string recovery_note(const RecoveryResult& r) {
    const std::string why = r.err ? platform::error_text(r.err) : std::string();
    switch (r.status) {
        case RecoveryStatus::NONE:
            return {};
        case RecoveryStatus::UNDONE:
            return "An interrupted save was undone: bvq.exe holds its settings from before it.\n";
        case RecoveryStatus::TORN:
            return "An interrupted save had not begun: its unfinished bvq.exe-journal was "
                   "removed.\n";
        case RecoveryStatus::OTHER_FILE:
            return "bvq.exe-journal is of another file: not applied, nothing was written.\n"
                   "If bvq.exe holds the settings you want, remove bvq.exe-journal.\n";
        case RecoveryStatus::TARGET_CHANGED:
            return "bvq.exe changed after the save bvq.exe-journal records: not applied.\n"
                   "Check the settings; remove bvq.exe-journal once they are as you want.\n";
        case RecoveryStatus::IN_USE:
            return "bvq.exe is in use by another program: bvq.exe-journal was left for now.\n";
        case RecoveryStatus::CANNOT_USE:
            return "bvq.exe-journal could not be used (" + why + "): it was left as it is.\n";
        case RecoveryStatus::FAILED:
            return "bvq.exe-journal could not be applied (" + why +
                   "): the next start tries again.\n";
    }
    return {};
}

std::string unguarded_note(int journal_err) {
    return "bvq.exe was saved without its crash guard: bvq.exe-journal could not be written (" +
           platform::error_text(journal_err) + ").\n";
}

}  // namespace target
