// The settings program: start, the target file's nine settings, the settings
// form, the form loop and the settings check.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "form/form.h"
#include "layout/layout.h"
#include "target/target.h"

namespace settings {

// The nine values of the target file.
struct TargetSettings {
    uint8_t cataloging_drive;
    int16_t lines_per_page;
    uint8_t auto_label;
    uint8_t label_spacing;
    char catalog_filename[9];
    char security_level[4][28];
};

extern TargetSettings target_settings;

// Field texts of the four scalar settings.
extern char drive_text[2];
extern char label_spacing_text[4];
extern char lines_per_page_text[4];
extern char auto_label_text[2];

using layout::FieldKind;
using layout::TARGET_BYTES;
using layout::TARGET_FIELDS;
using layout::TARGET_FILE_NAME;
using layout::TARGET_MIN_LENGTH;
using layout::int16_from_le;
using layout::target_bytes_offset;

// A setting's value in target_settings, typed by what its bytes hold: in the
// order of FieldKind, so that the member's type gives the kind.
using TargetMember = std::variant<uint8_t*, int16_t*, char*>;

// The nine settings as the program holds and shows them: row i is the place
// layout::places[i] (whose offset, width and names it repeats, checked below),
// with the member of target_settings that holds its value and its field on the
// form. Everything else that lists the settings is derived from these rows.
struct TargetField {
    TargetMember member;
    uint32_t offset;
    uint16_t width;        // the member's size
    const char* name;      // for messages
    const char* cli_name;  // the command line's NAME
    const char* label;     // the form's label, on the field's row, ending a blank before it
    uint8_t row;           // the form's row and the field's first column
    uint8_t column;
    uint8_t field_kind;  // the field's character class, form::KIND_*
    uint16_t cells;      // the field's cells: its buffer's size less the NUL
    char* buffer;        // the field buffer: the member itself for a text

    constexpr FieldKind kind() const { return FieldKind(member.index()); }
    // The value's address, to tell the settings apart.
    constexpr const void* address() const {
        return std::visit([](auto* p) -> const void* { return p; }, member);
    }
    constexpr uint8_t label_column() const {
        return uint8_t(column - 1 - std::char_traits<char>::length(label));
    }
};

// Rows with their width and cells taken from the sizes of the member and of
// the field buffer, so that neither can be typed wrong. A scalar's field has
// a buffer of its own; a text's field is the text, all of it but the NUL in
// its last byte.
template <class T, size_t N>
constexpr TargetField scalar_field(size_t place, T& member, const char* label, uint8_t row,
                                   uint8_t column, uint8_t field_kind, char (&buffer)[N]) {
    const layout::Place& p = layout::places[place];
    return {&member, p.offset,   uint16_t(sizeof member), p.name, p.cli_name, label, row,
            column,  field_kind, uint16_t(N - 1),         buffer};
}
template <size_t N>
constexpr TargetField text_field(size_t place, char (&member)[N], const char* label, uint8_t row,
                                 uint8_t column, uint8_t field_kind) {
    const layout::Place& p = layout::places[place];
    return {&member[0], p.offset,   uint16_t(N),     p.name,    p.cli_name, label, row,
            column,     field_kind, uint16_t(N - 1), &member[0]};
}

// clang-format off
inline constexpr TargetField target_layout[TARGET_FIELDS] = {
    //           place  member                            form label          row col  kind
    //           its own field buffer
    scalar_field(0, target_settings.cataloging_drive,  "Cataloging Drive:",      6, 27, form::KIND_ALPHA,
                 drive_text),
    scalar_field(1, target_settings.lines_per_page,    "Lines per page:",       10, 27, form::KIND_DIGITS,
                 lines_per_page_text),
    scalar_field(2, target_settings.auto_label,        "Auto Label Option:",    12, 27, form::KIND_ALPHA,
                 auto_label_text),
    scalar_field(3, target_settings.label_spacing,     "Label Spacing:",         8, 27, form::KIND_DIGITS,
                 label_spacing_text),
    text_field(4,   target_settings.catalog_filename,  "Catalog Filename:",     19, 27, form::KIND_ANY),
    text_field(5,   target_settings.security_level[0], "(lowest)    Level 0:",  14, 27, form::KIND_PRINTABLE),
    text_field(6,   target_settings.security_level[1], "Level 1:",              15, 27, form::KIND_PRINTABLE),
    text_field(7,   target_settings.security_level[2], "Level 2:",              16, 27, form::KIND_PRINTABLE),
    text_field(8,   target_settings.security_level[3], "(highest)   Level 3:",  17, 27, form::KIND_PRINTABLE),
};
// clang-format on

// Row i holds place i, its member is exactly as wide as the place and of its
// kind, so the conversions to and from the bytes take no more than that.
// Every label fits in front of its field.
static_assert([] {
    for (size_t i = 0; i < TARGET_FIELDS; ++i) {
        const TargetField& f = target_layout[i];
        const layout::Place& p = layout::places[i];
        if (f.offset != p.offset || f.width != p.width || f.kind() != p.kind) return false;
        if (f.column <= std::char_traits<char>::length(f.label) + 1) return false;
    }
    return true;
}());

// The row of a member of target_settings: only at compile time, so that a
// member without a row is no program at all.
consteval size_t layout_index(const void* member) {
    for (size_t i = 0; i < TARGET_FIELDS; ++i)
        if (target_layout[i].address() == member) return i;
    throw "no row of target_layout holds this member";
}
consteval const TargetField& layout_row(const void* member) {
    return target_layout[layout_index(member)];
}

// The rows in the form's reading order (row by row, left to right): the
// order of the command line's --print and of its names in --help.
inline constexpr std::array<size_t, TARGET_FIELDS> reading_order = [] {
    std::array<size_t, TARGET_FIELDS> order{};
    for (size_t i = 0; i < TARGET_FIELDS; ++i) order[i] = i;
    auto before = [](size_t a, size_t b) {
        const TargetField &x = target_layout[a], &y = target_layout[b];
        return x.row != y.row ? x.row < y.row : x.column < y.column;
    };
    for (size_t i = 1; i < TARGET_FIELDS; ++i)
        for (size_t k = i; k > 0 && before(order[k], order[k - 1]); --k)
            std::swap(order[k], order[k - 1]);
    return order;
}();

void show_copy_notice();
// Both end the program with a message when the file cannot be used. The save
// returns false when the user chose to go back to the form (the file was
// changed by another program, or is busy), true when it wrote the settings.
void load_settings();
bool save_settings();
// Set by save_settings when its save ran without the journal: the reason, for
// the note the program ends with.
extern int saved_without_journal;
void build_field_texts();

// The nine values of target_settings from and to their bytes side by side
// (layout::places order), exactly as they are (no text is cut or padded).
void settings_from_bytes(const uint8_t* bytes);
void settings_to_bytes(uint8_t* bytes);

// What load_settings read, for save_settings to compare against.
extern target::TargetSnapshot loaded_target;

// The settings check's rules without its screen: the four scalar field
// texts to their values in target_settings. Returns CHECK_* bits for the
// values refused; the others are set all the same.
constexpr uint16_t CHECK_LABEL_SPACING = 0x01;
constexpr uint16_t CHECK_AUTO_LABEL = 0x02;
// Added: the lines per page field still holds some of the LINES_UNSHOWN_TEXT
// placeholder's stars beside what was typed ("**5"): no number to save.
constexpr uint16_t CHECK_LINES_PER_PAGE = 0x04;
uint16_t apply_field_texts();

// What the check says of each refusal, on its screen and on the command line.
constexpr const char* LABEL_SPACING_MESSAGE = "The label spacing value must be between 1 and 255";
constexpr const char* AUTO_LABEL_MESSAGE = "You must enter a Y or N for the auto label option";
constexpr const char* LINES_PER_PAGE_MESSAGE =
    "The lines per page value must be a number, or *** to keep it";

// lines_per_page values that "%3d" fits into the field's three cells; any
// other stored value is shown as LINES_UNSHOWN_TEXT and, while the field
// still shows that, written back unchanged; partly overwritten, it is refused.
constexpr int LINES_SHOWN_MIN = -99;
constexpr int LINES_SHOWN_MAX = 999;
constexpr const char* LINES_UNSHOWN_TEXT = "***";

// Upper case for a to z only; every other byte stays as it is.
char upper_ascii(char c);
// A decimal text read as atoi reads it (leading white space, an optional
// sign, digits up to the first other character, no digit gives 0), held at
// the int range instead of overflowing.
int decimal_value(const char* text);

// The settings form: 38 items linked in order, form_head the first.
constexpr size_t SETTINGS_FORM_ITEMS = 38;
extern const form::FormItem settings_form[SETTINGS_FORM_ITEMS];
extern const form::FormItem* const form_head;

void run_form_loop();
int16_t check_settings();

// The whole program from the copy notice on; returns the exit status.
int program_main();

// Back to the state at program start (for tests).
void reset_program_state();

}  // namespace settings
