// The settings form: the one screen of the program, as a constant item list.
#include "settings/settings.h"

namespace settings {

namespace {

using form::FormItem;
using form::KIND_BACKGROUND;
using form::KIND_LABEL;

// Linear cell number of row and column on the 80 columns the form is laid out for.
constexpr uint16_t at(int row, int col) {
    return uint16_t((row - 1) * 80 + col);
}

constexpr const FormItem* after(size_t i) {
    return i + 1 < SETTINGS_FORM_ITEMS ? &settings_form[i + 1] : nullptr;
}

// A setting's label and field, item i of the list, as its row of the layout
// table has them. The label ends a blank before the field.
constexpr FormItem label_of(size_t i, const TargetField& f) {
    const auto length = uint16_t(std::char_traits<char>::length(f.label));
    return {after(i), KIND_LABEL, at(f.row, f.label_column()), 0x0F, length, f.label, nullptr};
}
constexpr FormItem field_of(size_t i, const TargetField& f) {
    return {after(i), f.field_kind, at(f.row, f.column), 0x70, f.cells, f.buffer, f.buffer};
}

constexpr const TargetField& DRIVE = layout_row(&target_settings.cataloging_drive);
constexpr const TargetField& SPACING = layout_row(&target_settings.label_spacing);
constexpr const TargetField& LINES = layout_row(&target_settings.lines_per_page);
constexpr const TargetField& AUTO = layout_row(&target_settings.auto_label);
constexpr const TargetField& LEVEL0 = layout_row(target_settings.security_level[0]);
constexpr const TargetField& LEVEL1 = layout_row(target_settings.security_level[1]);
constexpr const TargetField& LEVEL2 = layout_row(target_settings.security_level[2]);
constexpr const TargetField& LEVEL3 = layout_row(target_settings.security_level[3]);
constexpr const TargetField& CATALOG = layout_row(target_settings.catalog_filename);

}  // namespace

// A field shows its buffer and gets its cells back into it after each pass.
// The settings' labels and fields come from the layout table; the rest of the
// screen is drawn here.
constexpr FormItem settings_form[SETTINGS_FORM_ITEMS] = {
    {after(0), KIND_BACKGROUND, 0, 0x00, 0, nullptr, nullptr},
    {after(1), KIND_LABEL, at(1, 31), 0x0F, 15, "B V Q C O N F G", nullptr},
    {after(2), KIND_LABEL, at(3, 20), 0x07, 6, "Change", nullptr},
    {after(3), KIND_LABEL, at(3, 27), 0x0F, 16, "Brantovelquisset", nullptr},
    {after(4), KIND_LABEL, at(3, 44), 0x07, 14, "Default Values", nullptr},
    label_of(5, DRIVE),
    field_of(6, DRIVE),
    label_of(7, SPACING),
    field_of(8, SPACING),
    {after(9), KIND_LABEL, at(8, 32), 0x07, 7, "(1-255)", nullptr},
    label_of(10, LINES),
    field_of(11, LINES),
    {after(12), KIND_LABEL, at(10, 32), 0x07, 7, "(0-999)", nullptr},
    label_of(13, AUTO),
    field_of(14, AUTO),
    {after(15), KIND_LABEL, at(12, 32), 0x0F, 1, "Y", nullptr},
    {after(16), KIND_LABEL, at(12, 34), 0x07, 2, "or", nullptr},
    {after(17), KIND_LABEL, at(12, 37), 0x0F, 1, "N", nullptr},
    label_of(18, LEVEL0),
    field_of(19, LEVEL0),
    {after(20), KIND_LABEL, at(14, 56), 0x07, 1, "\\", nullptr},
    label_of(21, LEVEL1),
    field_of(22, LEVEL1),
    {after(23), KIND_LABEL, at(15, 57), 0x07, 1, "\\", nullptr},
    {after(24), KIND_LABEL, at(15, 59), 0x07, 8, "Security", nullptr},
    label_of(25, LEVEL2),
    field_of(26, LEVEL2),
    {after(27), KIND_LABEL, at(16, 57), 0x07, 1, "/", nullptr},
    {after(28), KIND_LABEL, at(16, 59), 0x07, 6, "Levels", nullptr},
    label_of(29, LEVEL3),
    field_of(30, LEVEL3),
    {after(31), KIND_LABEL, at(17, 56), 0x07, 1, "/", nullptr},
    label_of(32, CATALOG),
    field_of(33, CATALOG),
    {after(34), KIND_LABEL, at(21, 27), 0x0F, 3, "Esc", nullptr},
    {after(35), KIND_LABEL, at(21, 31), 0x07, 19, "Quit without saving", nullptr},
    {after(36), KIND_LABEL, at(22, 27), 0x0F, 3, "F10", nullptr},
    {after(37), KIND_LABEL, at(22, 31), 0x07, 12, "Save changes", nullptr},
};

constinit const FormItem* const form_head = &settings_form[0];

// Each setting has exactly one field on the form, and the form no field of
// its own. (Told apart by their cells: addresses of two different objects do
// not compare in every build's constant expressions.)
static_assert([] {
    size_t fields = 0;
    for (const FormItem& item : settings_form) {
        if (item.kind == KIND_LABEL || item.kind == KIND_BACKGROUND) continue;
        ++fields;
        size_t rows = 0;
        for (const TargetField& f : target_layout)
            rows += item.position == at(f.row, f.column) && item.length == f.cells;
        if (rows != 1) return false;
    }
    return fields == TARGET_FIELDS;
}());

}  // namespace settings
