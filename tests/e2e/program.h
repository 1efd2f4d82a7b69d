// One run of the real program in a temporary folder, with or without a demo target file:
// what most end-to-end tests start from.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/files.h"
#include "e2e/harness.h"

namespace e2e {

// Where the target file keeps its nine settings.
namespace target {
constexpr ByteRange DRIVE{0xBEB0, 1};
constexpr ByteRange LINES_PER_PAGE{0x0247, 2};
constexpr ByteRange AUTO_LABEL{0x024E, 1};
constexpr ByteRange LABEL_SPACING{0x0254, 1};
constexpr ByteRange CATALOG_FILENAME{0xDC99, 9};
constexpr ByteRange SECURITY_LEVEL[4] = {{0xDC29, 28}, {0xDC45, 28}, {0xDC61, 28}, {0xDC7D, 28}};
// All nine: the only bytes a save may change.
std::vector<ByteRange> all_settings();
}  // namespace target

// The program's texts that the tests look for.
namespace texts {
inline constexpr const char* NOTICE_1 = "Be sure you have a COPY of your Brantovelquisset program";
inline constexpr const char* NOTICE_2 = "on the default drive";
inline constexpr const char* NOTICE_PROMPT = "Press any key to continue";
inline constexpr const char* NOT_FOUND[3] = {
    "The Brantovelquisset program was not found on your",
    "default drive, please fix this problem and",
    "rerun this program",
};
inline constexpr const char* FORM_TITLE = "B V Q C O N F G";
inline constexpr int FORM_TITLE_COL = 31;
inline constexpr const char* TOO_SHORT[2] = {
    "The Brantovelquisset program file is too short to hold",
    "these settings; nothing was written.",
};
inline constexpr const char* LABEL_SPACING_ERROR =
    "The label spacing value must be between 1 and 255";
inline constexpr const char* AUTO_LABEL_ERROR = "You must enter a Y or N for the auto label option";
inline constexpr const char* CHECK_PROMPT = "Press any key to continue";
}  // namespace texts

// Where the nine fields stand on the form, and how many cells each has.
struct FieldPlace {
    Pos at;
    int cells;
};
namespace field {
constexpr FieldPlace DRIVE{{6, 27}, 1};
constexpr FieldPlace LABEL_SPACING{{8, 27}, 3};
constexpr FieldPlace LINES_PER_PAGE{{10, 27}, 3};
constexpr FieldPlace AUTO_LABEL{{12, 27}, 1};
constexpr FieldPlace SECURITY_LEVEL[4] = {
    {{14, 27}, 27}, {{15, 27}, 27}, {{16, 27}, 27}, {{17, 27}, 27}};
constexpr FieldPlace CATALOG_FILENAME{{19, 27}, 8};
}  // namespace field

// What the nine fields show, as UTF-8 text of the glyphs; shorter texts end in blanks.
struct FormTexts {
    std::string drive = "C";
    std::string label_spacing = "  1";
    std::string lines_per_page = " 66";
    std::string auto_label = "N";
    std::string security_level[4] = {"Public", "Staff", "Manager", "Owner"};
    std::string catalog_filename = "CATALOG";
};
// What make_demo_target writes by default, and what a file without any of it shows.
FormTexts demo_texts();
FormTexts zero_texts();

// The 25 rows of the form as the user reads them with these field texts (trailing blanks
// dropped, row 25 empty), in the form of Session::screen_lines().
std::vector<std::string> form_rows(const FormTexts& t);
// Rows of the screen that differ from `expected`, with both versions, or success.
testing::AssertionResult screen_is(const Session& s, const std::vector<std::string>& expected);

// The program's output less the cursor colours it sets and gives back (OSC 12 and OSC 112),
// so that a test can see that no other operating system command went out.
std::string without_cursor_colour(std::string raw);

// First row of a run of consecutive rows that read exactly `lines`, or 0.
int rows_reading(const Session& s, const std::vector<std::string>& lines);

// The program ended with `status`, in time, and left `lines` readable on the normal screen
// with the cursor shown.
void expect_end_with(Session& s, int status, const std::vector<std::string>& lines);

// A key for press(): typed text (raw bytes, as UTF-8 for characters beyond ASCII) or a key
// as the emulator encodes it.
struct Key {
    std::string text;
    VTermKey key = VTERM_KEY_NONE;
    VTermModifier mod = VTERM_MOD_NONE;
    Key(const char* t) : text(t) {}
    Key(std::string t) : text(std::move(t)) {}
    Key(VTermKey k, VTermModifier m = VTERM_MOD_NONE) : key(k), mod(m) {}
};
void press(Session& s, const std::vector<Key>& keys);
namespace keys {
inline const Key F10{function_key(10)};
inline const Key ESC{VTERM_KEY_ESCAPE};
inline const Key TAB{VTERM_KEY_TAB};
inline const Key CTRL_END{VTERM_KEY_END, VTERM_MOD_CTRL};
inline const Key INS{VTERM_KEY_INS};
inline const Key RIGHT{VTERM_KEY_RIGHT};
}  // namespace keys

// What lstat() tells about a path: enough to see that a run left it alone.
struct PathState {
    bool exists = false;
    mode_t mode = 0;  // type and permission bits
    ino_t ino = 0;
    dev_t dev = 0;
    off_t size = 0;
    std::string link_target;  // for a symbolic link
    bool operator==(const PathState&) const = default;
};
PathState path_state(const std::string& path);
std::ostream& operator<<(std::ostream& os, const PathState& p);

struct RunOptions {
    // Write a demo bvq.exe into the folder before the start, with these tool options.
    bool with_target = true;
    std::vector<std::string> demo_options;
    // File mode of bvq.exe. 0444 makes it one the program can read but not update; set
    // session.unprivileged as well, since the tests may run as root.
    mode_t target_mode = 0644;
    SessionOptions session;
    // Called with the folder after bvq.exe is written and before the program starts, to put
    // something else there or change what is there.
    std::function<void(const TempDir&)> prepare;
    // Start the program from /bin/sh -c `shell`, in which "$0" names the program, rather than
    // directly (see JOB_SHELL).
    std::string shell;
    // What starts the program, with its first arguments, in place of the program itself (the
    // Windows program under wine); not with shell.
    std::vector<std::string> command;
};

// The terminal types the per-terminal tests run under.
inline const std::vector<std::string> TERMINAL_TYPES = {
    "xterm-256color", "xterm", "screen-256color", "tmux-256color", "rxvt-unicode-256color", "linux",
};
// Whether this machine's terminfo describes `term` (as infocmp finds it).
bool terminfo_describes(const std::string& term);
// A terminal type as a part of a test's name: '-' becomes '_'.
std::string term_test_name(const std::string& term);

class ProgramRun {
public:
    explicit ProgramRun(RunOptions options = {});

    Session& session() { return *session_; }
    Session* operator->() { return session_.get(); }
    const TempDir& dir() const { return dir_; }
    std::string target_path() const { return dir_.file("bvq.exe"); }
    // bvq.exe as it was written before the start, and as it is now.
    const Bytes& original() const { return original_; }
    Bytes target_now() const;

    // The copy notice is up, with the cursor behind its prompt.
    testing::AssertionResult wait_notice();
    // Waits for the notice and answers it with `key` (raw bytes).
    testing::AssertionResult pass_notice(const std::string& key = " ");
    // The settings form is up (its title on row 1).
    testing::AssertionResult wait_form();
    // Both: from the start to the form, ready for keys.
    testing::AssertionResult open_form();
    // The file holds the same bytes as before the start.
    testing::AssertionResult target_unchanged() const;
    // The program's process: the session's own, or the one the shell started (waited for,
    // with the output pumped meanwhile); -1 when it never appeared.
    pid_t program_pid();

private:
    TempDir dir_;
    Bytes original_;
    std::unique_ptr<Session> session_;
    bool shell_ = false;
    pid_t program_pid_ = -1;
};

// The form is up and its first pass waits on the drive field: where most tests of the
// form start.
testing::AssertionResult start_editing(ProgramRun& run);

// A shell with job control, as the user's own would be: the program runs as its own
// foreground job (so a stop stops it and Ctrl+C reaches it alone); while it is stopped, a
// line typed is run as a command (fg, bg). The terminal's settings before and after (stty -a) and
// the program's status end up in STTY_BEFORE, STTY_AFTER and STATUS_FILE in the working folder.
extern const char* const JOB_SHELL;
inline constexpr const char* STTY_BEFORE = "before.txt";
inline constexpr const char* STTY_AFTER = "after.txt";
inline constexpr const char* STATUS_FILE = "status.txt";

// The state letter of a process as /proc tells it ('S', 'R', 'T', ...), or 0 when it is gone.
char process_state(pid_t pid);

// Whether two cells look the same: the same text (when with_text) in the same colours and
// attributes, as far as they show (a blank's text colour does not).
bool same_look(const Cell& a, const Cell& b, bool with_text = true);
// The cells of rows 1 to `rows` and columns 1 to `cols`, row by row.
std::vector<Cell> screen_cells(const Session& s, int rows, int cols);
// Rows 1 to `rows` and columns 1 to `cols` look as they did in `before` (screen_cells with
// the same size); the failure names the first cells that differ.
testing::AssertionResult cells_look(const Session& s, const std::vector<Cell>& before, int rows,
                                    int cols, bool with_text = true);

}  // namespace e2e
