// The rollback journal's bytes (see journal_format.h): writing them, and
// judging a file found in the journal's place.
#include "target/journal_format.h"

#include <algorithm>

namespace target::journal::format {

namespace {

constexpr size_t FLAGS_AT = 9;
constexpr size_t VOLUME_AT = 26;
constexpr size_t ENTRY_AT = 42;
constexpr size_t CLUSTER_AT = 50;
constexpr size_t SIZE_AT = 54;
constexpr size_t LENGTH_AT = 58;
constexpr size_t ACCESSED_AT = 66;
constexpr size_t MODIFIED_AT = 74;
constexpr size_t COUNT_AT = 82;
constexpr uint8_t TIMES_KNOWN = 1;

static_assert(NONCE_AT + NONCE_SIZE == VOLUME_AT && VOLUME_AT + 16 == ENTRY_AT &&
                  ENTRY_AT + 8 == CLUSTER_AT && CLUSTER_AT + 4 == SIZE_AT &&
                  SIZE_AT + 4 == LENGTH_AT && MODIFIED_AT + 8 == COUNT_AT &&
                  COUNT_AT + 2 == HEADER_SIZE,
              "the header's fields follow each other");
static_assert(MAX_RANGES < 0x10000, "the number of ranges fits its two bytes");
// The journal of every target fits the buffer that holds it.
static_assert(size_for(MAX_RANGES, RANGE_BYTES) <= sizeof(Encoded::bytes));

// CRC-32 as zlib's, carried on over pieces.
uint32_t crc_update(uint32_t c, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c;
}

uint32_t crc32(const uint8_t* p, size_t n) {
    return ~crc_update(0xFFFFFFFFu, p, n);
}

// The CRC of the first n bytes of a journal with its state taken as live.
uint32_t crc_as_live(const uint8_t* p, size_t n) {
    const uint8_t live = LIVE;
    uint32_t c = crc_update(0xFFFFFFFFu, p, STATE_AT);
    c = crc_update(c, &live, 1);
    return ~crc_update(c, p + STATE_AT + 1, n - STATE_AT - 1);
}

uint64_t number(const uint8_t* p, size_t at, int width) {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v |= uint64_t(p[at + size_t(i)]) << (8 * i);
    return v;
}

// Bytes one after the other into the buffer, which holds the largest journal.
class Writer {
public:
    explicit Writer(Encoded& out) : out_(out) { out_.size = 0; }
    void byte(uint8_t b) {
        if (out_.size < MAX_SIZE) out_.bytes[out_.size++] = b;
    }
    void number(uint64_t v, int width) {
        for (int i = 0; i < width; ++i) byte(uint8_t(v >> (8 * i)));
    }
    void bytes(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) byte(p[i]);
    }

private:
    Encoded& out_;
};

// A range's bytes among the ranges' bytes, never past them.
size_t width_within(const Range& r) {
    return r.at < RANGE_BYTES ? std::min<size_t>(r.width, RANGE_BYTES - r.at) : 0;
}

}  // namespace

size_t size_for(const Ranges& ranges) {
    size_t bytes = 0;
    for (const Range& r : ranges) bytes += width_within(r);
    return size_for(ranges.count, bytes);
}

void encode(const Record& rec, const Ranges& ranges, Encoded& out) {
    Writer w(out);
    w.bytes(MAGIC, sizeof MAGIC);
    w.byte(VERSION);
    w.byte(LIVE);
    w.byte(rec.times_known ? TIMES_KNOWN : 0);
    w.bytes(rec.nonce, NONCE_SIZE);
    w.number(rec.info.volume, 8);
    w.number(rec.info.index, 8);
    w.number(rec.inside.entry_offset, 8);
    w.number(rec.inside.first_cluster, 4);
    w.number(rec.inside.size, 4);
    w.number(uint64_t(rec.info.length), 8);
    w.number(uint64_t(rec.times.accessed), 8);
    w.number(uint64_t(rec.times.modified), 8);
    w.number(ranges.count, 2);
    for (const Range& r : ranges) {
        w.number(uint64_t(r.offset), 8);
        w.number(width_within(r), 2);
    }
    for (const Range& r : ranges) w.bytes(rec.old_bytes + r.at, width_within(r));
    for (const Range& r : ranges) w.bytes(rec.new_bytes + r.at, width_within(r));
    w.number(crc32(out.bytes, out.size), 4);
}

Verdict judge(const uint8_t* b, size_t n, const platform::FileInfo& target, const Inside& inside,
              const Ranges& ranges, Record& rec) {
    const size_t whole = size_for(ranges);
    if (n > whole) return Verdict::FORMAT;
    // What this program would write here for this target whatever the save,
    // against what is there as far as it goes.
    Record blank;
    blank.info = target;
    blank.inside = inside;
    Encoded ours;
    encode(blank, ranges, ours);
    const size_t ranges_end = HEADER_SIZE + ranges.count * RANGE_SIZE;
    bool other_file = false, other_ranges = false;
    for (size_t i = 0; i < n; ++i) {
        if (i < STATE_AT && b[i] != ours.bytes[i]) return Verdict::FORMAT;
        if (i == STATE_AT && b[i] != LIVE && b[i] != FINISHED) return Verdict::FORMAT;
        if (i == FLAGS_AT && (b[i] & ~TIMES_KNOWN) != 0) return Verdict::FORMAT;
        // The file, and inside an image which bvq.exe in it.
        if (i >= VOLUME_AT && i < LENGTH_AT && b[i] != ours.bytes[i]) other_file = true;
        if (i >= COUNT_AT && i < ranges_end && b[i] != ours.bytes[i]) other_ranges = true;
    }
    if (other_ranges) return Verdict::RANGES;
    if (other_file) return Verdict::OTHER_FILE;
    if (n < whole || crc_as_live(b, n - 4) != uint32_t(number(b, n - 4, 4))) return Verdict::TORN;
    if (b[STATE_AT] == FINISHED) return Verdict::FINISHED;

    rec.info = {target.volume, target.index, int64_t(number(b, LENGTH_AT, 8))};
    rec.inside = inside;
    rec.times = {int64_t(number(b, ACCESSED_AT, 8)), int64_t(number(b, MODIFIED_AT, 8))};
    rec.times_known = (b[FLAGS_AT] & TIMES_KNOWN) != 0;
    for (size_t i = 0; i < NONCE_SIZE; ++i) rec.nonce[i] = b[NONCE_AT + i];
    size_t at = ranges_end;
    for (const Range& r : ranges)
        for (size_t i = 0; i < width_within(r); ++i) rec.old_bytes[r.at + i] = b[at++];
    for (const Range& r : ranges)
        for (size_t i = 0; i < width_within(r); ++i) rec.new_bytes[r.at + i] = b[at++];
    return Verdict::WHOLE;
}

}  // namespace target::journal::format
