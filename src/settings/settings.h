// The settings program: start, the target file's nine settings, the settings
// form, the form loop and the settings check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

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

// How a setting's bytes stand for its value; in the order of TargetMember's
// alternatives, so that the member's type gives the kind.
enum class FieldKind : uint8_t {
    BYTE,      // one byte as it is
    INT16_LE,  // signed 16 bits, low byte first whatever this machine's order
    TEXT,      // width bytes as they are; the form shows them up to their NUL
};

// A setting's value in target_settings, typed by what its bytes hold.
using TargetMember = std::variant<uint8_t*, int16_t*, char*>;

// Where each setting lies in the target file, in the order of access. Added:
// name, the setting as the user knows it, for messages and the command line.
struct TargetField {
    TargetMember member;
    uint32_t offset;
    uint16_t width;
    const char* name;

    constexpr FieldKind kind() const { return FieldKind(member.index()); }
    // The value's address, to tell the settings apart.
    constexpr const void* address() const {
        return std::visit([](auto* p) -> const void* { return p; }, member);
    }
};
constexpr size_t TARGET_FIELDS = 9;
// Reading and writing both follow this order; the catalog file name comes
// before the security levels although it lies behind them in the file.
inline constexpr TargetField target_layout[TARGET_FIELDS] = {
    {&target_settings.cataloging_drive, 0xBEB0, 1, "cataloging drive"},
    {&target_settings.lines_per_page, 0x0247, 2, "lines per page"},
    {&target_settings.auto_label, 0x024E, 1, "auto label option"},
    {&target_settings.label_spacing, 0x0254, 1, "label spacing"},
    {target_settings.catalog_filename, 0xDC99, 9, "catalog file name"},
    {target_settings.security_level[0], 0xDC29, 28, "security level 0"},
    {target_settings.security_level[1], 0xDC45, 28, "security level 1"},
    {target_settings.security_level[2], 0xDC61, 28, "security level 2"},
    {target_settings.security_level[3], 0xDC7D, 28, "security level 3"},
};

// A BYTE is one byte wide and an INT16_LE two: the conversions to and from
// the bytes take no more than that.
static_assert([] {
    for (const TargetField& f : target_layout)
        if ((f.kind() == FieldKind::BYTE && f.width != 1) ||
            (f.kind() == FieldKind::INT16_LE && f.width != 2))
            return false;
    return true;
}());

constexpr const char* TARGET_FILE_NAME = "bvq.exe";

// Sums over the layout table, for the constants below.
namespace layout_sums {
constexpr uint32_t end_of_last() {
    uint32_t end = 0;
    for (const TargetField& f : target_layout)
        if (f.offset + f.width > end) end = f.offset + f.width;
    return end;
}
constexpr size_t total_width() {
    size_t n = 0;
    for (const TargetField& f : target_layout) n += f.width;
    return n;
}
}  // namespace layout_sums

// A file must reach past the last byte of every setting to hold them all.
constexpr uint32_t TARGET_MIN_LENGTH = layout_sums::end_of_last();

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

// --- The target file without the screen --------------------------------
// What the form's load and save and the command line share. Both work on
// TARGET_FILE_NAME in the current directory.

// The nine fields' bytes side by side, in target_layout order, as they lie
// in the file.
constexpr size_t TARGET_BYTES = layout_sums::total_width();
static_assert(TARGET_BYTES == 126, "the nine settings take 126 bytes");

// The nine values of target_settings from and to their bytes side by side,
// exactly as they are (no text is cut or padded).
void settings_from_bytes(const uint8_t* bytes);
void settings_to_bytes(uint8_t* bytes);

// An INT16_LE setting's value from its two bytes.
constexpr int16_t int16_from_le(const uint8_t* bytes) {
    return int16_t(uint16_t(bytes[0] | (bytes[1] << 8)));
}

// Where field i of target_layout starts among those bytes.
constexpr size_t target_bytes_offset(size_t i) {
    size_t at = 0;
    for (size_t k = 0; k < i; ++k) at += target_layout[k].width;
    return at;
}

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
    CANNOT_OPEN,     // err says why (no such file, a folder, no regular file, refused)
    CANNOT_READ,     // a read failed; err says why
    TOO_SHORT,       // save: the file ends before the settings; nothing written
    CHANGED,         // save: the file was changed or replaced since it was read; nothing written
    BUSY,            // save: another program held the lock too long; nothing written
    NOT_CHANGED,     // save: a step failed; the file holds its original bytes again
    PARTLY_CHANGED,  // save: a step failed and so did putting the bytes back
};

struct FileResult {
    FileStatus status = FileStatus::OK;
    int err = 0;                // the platform's code of the failure (platform::Error), or 0
    uint16_t maybe_new = 0;     // PARTLY_CHANGED: bit i set when target_layout[i] may be new
    bool not_regular = false;   // CANNOT_OPEN: something that is no regular file is there
    int journal_err = 0;        // OK, NOT_CHANGED, PARTLY_CHANGED: ran without a journal, for this
    bool journal_kept = false;  // PARTLY_CHANGED: the journal is left for the next start
};

// Reads the nine fields into target_settings (texts cut to fit the form, as
// load_settings does) and their raw bytes into snap. Never shows anything.
FileResult read_target(TargetSnapshot& snap);

// Writes target_settings into the file as one transaction: under a lock,
// only while the file is still the one snap was read from and still holds
// snap's bytes (unless overwrite), all nine fields or none of them. Signals
// wait until it is over. Never shows anything itself: wait, when given, does
// the pauses while another program holds the lock, so that the caller can
// say so. A file that already holds the values is left as it is.
FileResult write_target(const TargetSnapshot& snap, bool overwrite,
                        void (*wait)(unsigned ms) = nullptr);

// Whether write_target could open the file: it is opened for update exactly
// as the save opens it, and closed again. OK, or CANNOT_OPEN with the reason.
FileResult check_target_update();

// The save's rollback journal, beside the target: it exists only while a save
// runs, or after one was interrupted.
constexpr const char* TARGET_JOURNAL_NAME = "bvq.exe-journal";

enum class RecoveryStatus {
    NONE,            // no journal
    UNDONE,          // an interrupted save's old bytes are back; the journal is gone
    TORN,            // a journal cut short (its save never began) was removed
    OTHER_FILE,      // the journal is of another file: left, nothing written
    TARGET_CHANGED,  // the file changed since the journal's save: left, nothing written
    IN_USE,          // another program held the lock: left for the next start
    CANNOT_USE,      // the journal or the file could not be used (err): left
    FAILED,          // putting the old bytes back failed (err): left for the next start
};
struct RecoveryResult {
    RecoveryStatus status = RecoveryStatus::NONE;
    int err = 0;
};

// What every start that opens the target does first: looks for the journal of
// an interrupted save and, under the save's lock, puts the old bytes back when
// it is whole and of this file as it is. Signals wait meanwhile. Never shows
// anything.
RecoveryResult recover_target();
// What to tell the user of it: one or two lines, each ending in a line end;
// empty for NONE.
std::string recovery_note(const RecoveryResult& r);
// What to tell the user after a save that ran without its journal.
std::string unguarded_note(int journal_err);

// What load_settings read, for save_settings to compare against.
extern TargetSnapshot loaded_target;

// Added: write_target holds every signal but the synchronous faults (and
// has a write past the file size limit fail, to be rolled back), and puts
// both back as it found them. A program that
// ends after its save holds them from before the save to its end with
// hold_save_signals(), so that a completed save ends as one and a failed one
// always shows its message; release_save_signals() undoes it, for a screen
// that asks the user something.
void hold_save_signals();
void release_save_signals();

// The file calls of read_target and write_target are those of
// settings/target_platform.h, replaceable there for tests.

// How long write_target tries for the lock before it reports BUSY.
constexpr unsigned LOCK_WAIT_MS = 2000;
constexpr unsigned LOCK_POLL_MS = 10;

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
