// The image fuzz target's input: a disk image kept small however large the
// image, since all but a few kilobytes of a fresh image are zeros.
//   byte 0       the partition asked for (its value modulo 8; 0 for the first FAT one)
//   byte 1       bit 0: bvq.exe looked for in \GAMES, else in the root;
//                bit 7: the rest is -C's argument for locate(), not an image
//   bytes 2-5    the image's length in 512-byte sectors, little-endian
//   then records: 4 bytes of zeros to skip after the last record, 2 bytes of
//   length, that many bytes of the image; past the last record, zeros.
// encode() makes it from an image's bytes, for the kept corpus.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/image.h"

namespace sparse_image {

inline constexpr size_t HEADER = 6;
inline constexpr uint8_t IN_GAMES = 0x01;
inline constexpr uint8_t LOCATE = 0x80;

struct Piece {
    uint64_t offset;
    const uint8_t* bytes;
    size_t length;
};

struct Decoded {
    unsigned partition = 0;
    uint8_t flags = 0;
    uint64_t length = 0;
    std::vector<Piece> pieces;  // in order, none overlapping another
};

inline Decoded decode(const uint8_t* data, size_t size) {
    Decoded d;
    if (size < HEADER) return d;
    d.partition = data[0] % 8;
    d.flags = data[1];
    d.length = uint64_t(data[2] | data[3] << 8 | data[4] << 16 | uint32_t(data[5]) << 24) * 512;
    uint64_t at = 0;
    for (size_t i = HEADER; i + 6 <= size;) {
        const uint32_t skip =
            uint32_t(data[i] | data[i + 1] << 8 | data[i + 2] << 16 | uint32_t(data[i + 3]) << 24);
        size_t n = size_t(data[i + 4] | data[i + 5] << 8);
        i += 6;
        n = std::min(n, size - i);
        at += skip;
        if (at >= d.length) break;
        const size_t kept = size_t(std::min<uint64_t>(n, d.length - at));
        d.pieces.push_back(Piece{at, data + i, kept});
        at += n;
        i += n;
    }
    return d;
}

// The decoded image through the reader's interface.
class Reader : public image::Reader {
public:
    explicit Reader(const Decoded& d) : d_(d) {}
    int read_at(uint64_t offset, void* buf, size_t n, size_t& got) override {
        got = 0;
        ++calls;
        if (offset >= d_.length) return 0;
        got = size_t(std::min<uint64_t>(n, d_.length - offset));
        if (offset + n > d_.length) past_end = true;
        auto* out = static_cast<uint8_t*>(buf);
        std::memset(out, 0, got);
        // The first piece that ends after offset, and the ones after it.
        auto it =
            std::lower_bound(d_.pieces.begin(), d_.pieces.end(), offset,
                             [](const Piece& p, uint64_t at) { return p.offset + p.length <= at; });
        for (; it != d_.pieces.end() && it->offset < offset + got; ++it) {
            const uint64_t from = std::max(offset, it->offset);
            const uint64_t to = std::min(offset + got, it->offset + it->length);
            std::memcpy(out + (from - offset), it->bytes + (from - it->offset), size_t(to - from));
        }
        bytes_read += got;
        return 0;
    }
    uint64_t bytes_read = 0;
    uint64_t calls = 0;
    bool past_end = false;

private:
    const Decoded& d_;
};

inline void put_le(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Runs of zeros shorter than this stay inside a record.
inline constexpr size_t ZERO_RUN = 32;
inline constexpr size_t MAX_RECORD = 0xFFFF;

inline std::vector<uint8_t> encode(const std::vector<uint8_t>& image, unsigned partition,
                                   uint8_t flags) {
    std::vector<uint8_t> out = {uint8_t(partition), flags};
    put_le(out, (image.size() + 511) / 512, 4);
    uint64_t last_end = 0;
    for (size_t at = 0; at < image.size();) {
        if (image[at] == 0) {
            ++at;
            continue;
        }
        // A record from here to the next long run of zeros.
        size_t end = at, zeros = 0;
        while (end < image.size() && end - at < MAX_RECORD && zeros < ZERO_RUN) {
            zeros = image[end] == 0 ? zeros + 1 : 0;
            ++end;
        }
        end -= zeros;
        put_le(out, at - last_end, 4);
        put_le(out, end - at, 2);
        out.insert(out.end(), image.begin() + std::ptrdiff_t(at),
                   image.begin() + std::ptrdiff_t(end));
        last_end = end;
        at = end;
    }
    return out;
}

}  // namespace sparse_image
