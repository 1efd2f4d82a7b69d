// Where bvq.exe keeps its nine settings: the one table of their places, and
// what follows from it. The program, the command line and the file
// transaction all read it, so it sits below all three and needs none of them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace layout {

// How a setting's bytes stand for its value.
enum class FieldKind : uint8_t {
    BYTE,      // one byte as it is
    INT16_LE,  // signed 16 bits, low byte first whatever this machine's order
    TEXT,      // width bytes as they are; the form shows them up to their NUL
};

// One setting's place in the file, and how the user knows it.
struct Place {
    uint32_t offset;
    uint16_t width;
    FieldKind kind;
    const char* name;      // for messages
    const char* cli_name;  // the command line's NAME
};

constexpr size_t TARGET_FIELDS = 9;

// Reading and writing both follow this order; the catalog file name comes
// before the security levels although it lies behind them in the file.
// clang-format off
inline constexpr Place places[TARGET_FIELDS] = {
    {0xBEB0,  1, FieldKind::BYTE,     "cataloging drive",  "drive"},
    {0x0247,  2, FieldKind::INT16_LE, "lines per page",    "lines_per_page"},
    {0x024E,  1, FieldKind::BYTE,     "auto label option", "auto_label"},
    {0x0254,  1, FieldKind::BYTE,     "label spacing",     "label_spacing"},
    {0xDC99,  9, FieldKind::TEXT,     "catalog file name", "catalog_filename"},
    {0xDC29, 28, FieldKind::TEXT,     "security level 0",  "security_level_0"},
    {0xDC45, 28, FieldKind::TEXT,     "security level 1",  "security_level_1"},
    {0xDC61, 28, FieldKind::TEXT,     "security level 2",  "security_level_2"},
    {0xDC7D, 28, FieldKind::TEXT,     "security level 3",  "security_level_3"},
};
// clang-format on

// A BYTE is one byte wide and an INT16_LE two; no two settings overlap.
static_assert([] {
    for (const Place& p : places) {
        if ((p.kind == FieldKind::BYTE && p.width != 1) ||
            (p.kind == FieldKind::INT16_LE && p.width != 2) || p.width == 0)
            return false;
        for (const Place& q : places)
            if (&p != &q && p.offset < q.offset + q.width && q.offset < p.offset + p.width)
                return false;
    }
    return true;
}());

constexpr const char* TARGET_FILE_NAME = "bvq.exe";

// Sums over the table, for the constants below.
namespace sums {
constexpr uint32_t end_of_last() {
    uint32_t end = 0;
    for (const Place& p : places)
        if (p.offset + p.width > end) end = p.offset + p.width;
    return end;
}
constexpr size_t total_width() {
    size_t n = 0;
    for (const Place& p : places) n += p.width;
    return n;
}
}  // namespace sums

// A file must reach past the last byte of every setting to hold them all.
constexpr uint32_t TARGET_MIN_LENGTH = sums::end_of_last();

// The nine settings' bytes side by side, in table order, as they lie in the file.
constexpr size_t TARGET_BYTES = sums::total_width();
static_assert(TARGET_BYTES == 126, "the nine settings take 126 bytes");

// Where setting i starts among those bytes.
constexpr size_t target_bytes_offset(size_t i) {
    size_t at = 0;
    for (size_t k = 0; k < i; ++k) at += places[k].width;
    return at;
}

// An INT16_LE setting's value from its two bytes.
constexpr int16_t int16_from_le(const uint8_t* bytes) {
    return int16_t(uint16_t(bytes[0] | (bytes[1] << 8)));
}

}  // namespace layout
