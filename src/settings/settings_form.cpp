// The settings form: the one screen of the program, as a constant item list.
#include "settings/settings.h"

namespace settings {

namespace {

using form::FormItem;
using form::KIND_ALPHA;
using form::KIND_ANY;
using form::KIND_BACKGROUND;
using form::KIND_DIGITS;
using form::KIND_LABEL;
using form::KIND_PRINTABLE;

// Linear cell number of row and column on the 80 columns the form is laid out for.
constexpr uint16_t at(int row, int col) {
    return uint16_t((row - 1) * 80 + col);
}

constexpr const FormItem* after(size_t i) {
    return i + 1 < SETTINGS_FORM_ITEMS ? &settings_form[i + 1] : nullptr;
}

constexpr char* level0 = target_settings.security_level[0];
constexpr char* level1 = target_settings.security_level[1];
constexpr char* level2 = target_settings.security_level[2];
constexpr char* level3 = target_settings.security_level[3];

}  // namespace

// A field shows its buffer and gets its cells back into it after each pass.
// The labels of levels 0 and 3 are padded to 20 characters so that every
// field label ends in column 25.
constinit const FormItem settings_form[SETTINGS_FORM_ITEMS] = {
    {after(0), KIND_BACKGROUND, 0, 0x00, 0, nullptr, nullptr},
    {after(1), KIND_LABEL, at(1, 31), 0x0F, 15, "B V Q C O N F G", nullptr},
    {after(2), KIND_LABEL, at(3, 20), 0x07, 6, "Change", nullptr},
    {after(3), KIND_LABEL, at(3, 27), 0x0F, 16, "Brantovelquisset", nullptr},
    {after(4), KIND_LABEL, at(3, 44), 0x07, 14, "Default Values", nullptr},
    {after(5), KIND_LABEL, at(6, 9), 0x0F, 17, "Cataloging Drive:", nullptr},
    {after(6), KIND_ALPHA, at(6, 27), 0x70, 1, drive_text, drive_text},
    {after(7), KIND_LABEL, at(8, 12), 0x0F, 14, "Label Spacing:", nullptr},
    {after(8), KIND_DIGITS, at(8, 27), 0x70, 3, label_spacing_text, label_spacing_text},
    {after(9), KIND_LABEL, at(8, 32), 0x07, 7, "(1-255)", nullptr},
    {after(10), KIND_LABEL, at(10, 11), 0x0F, 15, "Lines per page:", nullptr},
    {after(11), KIND_DIGITS, at(10, 27), 0x70, 3, lines_per_page_text, lines_per_page_text},
    {after(12), KIND_LABEL, at(10, 32), 0x07, 7, "(0-999)", nullptr},
    {after(13), KIND_LABEL, at(12, 8), 0x0F, 18, "Auto Label Option:", nullptr},
    {after(14), KIND_ALPHA, at(12, 27), 0x70, 1, auto_label_text, auto_label_text},
    {after(15), KIND_LABEL, at(12, 32), 0x0F, 1, "Y", nullptr},
    {after(16), KIND_LABEL, at(12, 34), 0x07, 2, "or", nullptr},
    {after(17), KIND_LABEL, at(12, 37), 0x0F, 1, "N", nullptr},
    {after(18), KIND_LABEL, at(14, 6), 0x0F, 20, "(lowest)    Level 0:", nullptr},
    {after(19), KIND_PRINTABLE, at(14, 27), 0x70, 27, level0, level0},
    {after(20), KIND_LABEL, at(14, 56), 0x07, 1, "\\", nullptr},
    {after(21), KIND_LABEL, at(15, 18), 0x0F, 8, "Level 1:", nullptr},
    {after(22), KIND_PRINTABLE, at(15, 27), 0x70, 27, level1, level1},
    {after(23), KIND_LABEL, at(15, 57), 0x07, 1, "\\", nullptr},
    {after(24), KIND_LABEL, at(15, 59), 0x07, 8, "Security", nullptr},
    {after(25), KIND_LABEL, at(16, 18), 0x0F, 8, "Level 2:", nullptr},
    {after(26), KIND_PRINTABLE, at(16, 27), 0x70, 27, level2, level2},
    {after(27), KIND_LABEL, at(16, 57), 0x07, 1, "/", nullptr},
    {after(28), KIND_LABEL, at(16, 59), 0x07, 6, "Levels", nullptr},
    {after(29), KIND_LABEL, at(17, 6), 0x0F, 20, "(highest)   Level 3:", nullptr},
    {after(30), KIND_PRINTABLE, at(17, 27), 0x70, 27, level3, level3},
    {after(31), KIND_LABEL, at(17, 56), 0x07, 1, "/", nullptr},
    {after(32), KIND_LABEL, at(19, 9), 0x0F, 17, "Catalog Filename:", nullptr},
    {after(33), KIND_ANY, at(19, 27), 0x70, 8, target_settings.catalog_filename,
     target_settings.catalog_filename},
    {after(34), KIND_LABEL, at(21, 27), 0x0F, 3, "Esc", nullptr},
    {after(35), KIND_LABEL, at(21, 31), 0x07, 19, "Quit without saving", nullptr},
    {after(36), KIND_LABEL, at(22, 27), 0x0F, 3, "F10", nullptr},
    {after(37), KIND_LABEL, at(22, 31), 0x07, 12, "Save changes", nullptr},
};

constinit const FormItem* const form_head = &settings_form[0];

}  // namespace settings
