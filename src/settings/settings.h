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

// --- The target file without the screen --------------------------------
// What the form's load and save and the command line share. Both work on
// TARGET_FILE_NAME in the current directory.

// The nine fields' bytes side by side, in target_layout order, as they lie
// in the file.
constexpr size_t TARGET_BYTES = 126;

// What a load read: the fields' raw bytes and which file they came from, so
// that a save can tell whether anybody changed the file since.
struct TargetSnapshot {
    uint8_t bytes[TARGET_BYTES] = {};
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t length = 0;
};

enum class FileStatus {
    OK,
    CANNOT_OPEN,     // err says why (ENOENT, EACCES, EISDIR, EROFS, ...)
    CANNOT_READ,     // a read failed; err says why
    TOO_SHORT,       // save: the file ends before the settings; nothing written
    CHANGED,         // save: the file was changed or replaced since it was read; nothing written
    BUSY,            // save: another program held the lock too long; nothing written
    NOT_CHANGED,     // save: a step failed; the file holds its original bytes again
    PARTLY_CHANGED,  // save: a step failed and so did putting the bytes back
};

struct FileResult {
    FileStatus status = FileStatus::OK;
    int err = 0;             // errno of the failure, 0 when there is none
    uint16_t maybe_new = 0;  // PARTLY_CHANGED: bit i set when target_layout[i] may be new
};

// Reads the nine fields into target_settings (texts cut to fit the form, as
// load_settings does) and their raw bytes into snap. Never shows anything.
FileResult read_target(TargetSnapshot& snap);

// Writes target_settings into the file as one transaction: under a lock,
// only while the file is still the one snap was read from and still holds
// snap's bytes (unless overwrite), all nine fields or none of them. Signals
// wait until it is over. Never shows anything.
FileResult write_target(const TargetSnapshot& snap, bool overwrite);

// The settings check's rules without its screen: the four scalar field
// texts to their values in target_settings. Returns CHECK_* bits for the
// values refused; the others are set all the same.
constexpr uint16_t CHECK_LABEL_SPACING = 0x01;
constexpr uint16_t CHECK_AUTO_LABEL = 0x02;
uint16_t apply_field_texts();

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
