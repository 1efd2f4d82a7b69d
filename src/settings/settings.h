// The settings program: start, the target file's nine settings, the settings
// form, the form loop and the settings check.
#pragma once

#include <cstddef>
#include <cstdint>

#include "form/form.h"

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

// Where each setting lies in the target file, in the order of access.
struct TargetField {
    void* member;
    uint32_t offset;
    uint16_t width;
};
constexpr size_t TARGET_FIELDS = 9;
extern const TargetField target_layout[TARGET_FIELDS];

constexpr const char* TARGET_FILE_NAME = "bvq.exe";
// The settings' last byte is the catalog file name's last: a file must be at
// least this long to hold them all.
constexpr uint32_t TARGET_MIN_LENGTH = 0xDC99 + 9;

void show_copy_notice();
void load_settings();
void save_settings();
void build_field_texts();

// lines_per_page values that "%3d" fits into the field's three cells; any
// other stored value is shown as LINES_UNSHOWN_TEXT and, while the field
// still shows that, written back unchanged.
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
