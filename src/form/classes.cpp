// The field character classes: which characters each field kind accepts, and
// the message shown when it refuses one.
#include "form/form.h"

namespace form {

namespace {

struct CharRange {
    uint8_t low, high;
};

struct CharClass {
    CharRange ranges[3];
    int count;
    const char* message;
};

constexpr CharRange DIGITS = {0x30, 0x39};
constexpr CharRange LOWER = {0x61, 0x7A};
constexpr CharRange UPPER = {0x41, 0x5A};

// Indexed by kind, 1 to 6; kind 7 takes every key; any other kind none.
constexpr CharClass CLASSES[] = {
    {{}, 0, nullptr},
    {{DIGITS}, 1, "Digit only field."},
    {{{0x61, 0x66}, {0x41, 0x46}, DIGITS}, 3, "Hex only field."},
    {{LOWER, UPPER, DIGITS}, 3, "Alpha-Numeric only field"},
    {{LOWER, UPPER}, 2, "Alpha only field"},
    {{{0x20, 0x7E}}, 1, "Printable character only field."},
    {{{0x01, 0x7F}}, 1, "ASCII character only field."},
};
constexpr CharClass UNKNOWN = {{}, 0, "Unknown field type"};

}  // namespace

int16_t check_field_char(const KeyCode& key, int16_t kind, const char*& message) {
    const uint8_t k = uint8_t(kind);
    if (k == KIND_ANY) return 1;
    const CharClass& cls = (k >= KIND_DIGITS && k < KIND_ANY) ? CLASSES[k] : UNKNOWN;
    for (int r = 0; r < cls.count; ++r)
        if (key >= cls.ranges[r].low && key <= cls.ranges[r].high) return 1;
    message = cls.message;
    return 0;
}

}  // namespace form
