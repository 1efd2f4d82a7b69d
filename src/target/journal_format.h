// The rollback journal's bytes: what a save writes, and what a file in the
// journal's place is, measured against what this program would write there
// for this target. Inside the transaction only.
//
// All numbers low byte first:
//   0  7  "BVQJRNL"                 9  1  flags: bit 0, the times are known
//   7  1  the version, 3           10 16  the nonce, random for each save
//   8  1  the state: 'L' live,     26  8  the file's volume (bvq.exe, or its image)
//         'F' finished             34  8  the file's index
//  42  8  inside an image: bvq.exe's entry's offset there, 50 4 its first cluster,
//         54 4 its size (all 0 for a plain file)
//  58  8  the file's length        66  8  its access time, 74 8 its modification time
//  82  2  the number of ranges n   84 10n each range: its offset (8), its width (2)
//   then the old bytes of every range, then the new ones, and a CRC-32 of every
//   byte before it, taken with the state 'L'.
// A save writes it live; the state byte alone turns 'F' when the save is done,
// one byte, so that no torn write can leave a state that is neither.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.h"
#include "target/open.h"

namespace target::journal {

constexpr size_t NONCE_SIZE = 16;

// What a save is about to do: to which file, and the bytes of the target's
// ranges before and after, at their places among the ranges' bytes.
struct Record {
    platform::FileInfo info;
    Inside inside;
    platform::FileTimes times;
    bool times_known = false;
    uint8_t nonce[NONCE_SIZE] = {};
    uint8_t old_bytes[RANGE_BYTES] = {};
    uint8_t new_bytes[RANGE_BYTES] = {};
};

namespace format {

constexpr uint8_t MAGIC[7] = {'B', 'V', 'Q', 'J', 'R', 'N', 'L'};
constexpr uint8_t VERSION = 3;
constexpr size_t STATE_AT = 8;
constexpr uint8_t LIVE = 'L';
constexpr uint8_t FINISHED = 'F';
constexpr size_t NONCE_AT = 10;
constexpr size_t HEADER_SIZE = 84;
constexpr size_t RANGE_SIZE = 10;

// The size of the journal of a target with these ranges: the only size of a
// journal of ours.
constexpr size_t size_for(size_t ranges, size_t bytes) {
    return HEADER_SIZE + ranges * RANGE_SIZE + 2 * bytes + 4;
}
size_t size_for(const Ranges& ranges);
// The ranges of a target cover the nine settings' bytes once, and inside an
// image the entry's, and no more.
constexpr size_t MAX_SIZE = size_for(MAX_RANGES, RANGE_BYTES);

struct Encoded {
    uint8_t bytes[MAX_SIZE];
    size_t size;  // size_for(ranges): never less
};
// The journal of rec over the target's ranges, live.
void encode(const Record& rec, const Ranges& ranges, Encoded& out);

// What the bytes of a file in the journal's place are.
enum class Verdict {
    WHOLE,       // a live journal of ours for this target: rec holds it
    FINISHED,    // ours, whole, its save completed: it undoes nothing
    TORN,        // ours, cut short or spoilt: what it holds agrees with ours so far
    OTHER_FILE,  // ours in form, but of another file
    FORMAT,      // not this program's format, version or size
    RANGES,      // of another set of ranges than this target's
};
// bytes: the first n bytes of a file of file_size bytes (n = file_size, at
// most MAX_SIZE); target and inside say which file the journal would be for.
Verdict judge(const uint8_t* bytes, size_t file_size, const platform::FileInfo& target,
              const Inside& inside, const Ranges& ranges, Record& rec);

}  // namespace format
}  // namespace target::journal
