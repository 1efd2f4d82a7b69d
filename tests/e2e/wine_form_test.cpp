// bvqconfg.exe in wine's console, drawn in a pseudo-terminal: the notice and the form with
// its attributes, the keys as the program on Linux takes them, INSERT and the cursor's
// height, F10, Ctrl+S and Esc with the bytes of bvq.exe, Ctrl+C, a missing bvq.exe, a
// window too small and the keys at its notice.
#include <string>
#include <vector>

#include "e2e/wine_program.h"

namespace e2e {
namespace {

using keys::CTRL_END;
using keys::ESC;
using keys::F10;
using keys::INS;
using keys::RIGHT;
using keys::TAB;

constexpr int BLACK = 0;
constexpr int LIGHT_GREY = 7;
constexpr int BRIGHT_WHITE = 15;
constexpr int INSERT_COL = 66;
const Key BACKTAB{VTERM_KEY_TAB, VTERM_MOD_SHIFT};
const Key HOME{VTERM_KEY_HOME};
const Key END{VTERM_KEY_END};
const Key LEFT{VTERM_KEY_LEFT};
const Key UP{VTERM_KEY_UP};
const Key DOWN{VTERM_KEY_DOWN};
const Key DEL{VTERM_KEY_DEL};
const Key BACKSPACE{VTERM_KEY_BACKSPACE};
const Key CTRL_HOME{VTERM_KEY_HOME, VTERM_MOD_CTRL};
const Key CTRL_RIGHT{VTERM_KEY_RIGHT, VTERM_MOD_CTRL};
const Key CTRL_LEFT{VTERM_KEY_LEFT, VTERM_MOD_CTRL};
const Key PGDN{VTERM_KEY_PAGEDOWN};
const Key F1{function_key(1)};

// The screen and the cursor after keys, as the program on Linux leaves them.
struct Picture {
    std::vector<std::string> lines;
    Pos cursor{0, 0};
    bool operator==(const Picture&) const = default;
};

Picture picture(const Session& s) {
    return {s.screen_lines(), s.cursor()};
}

// Runs keys through a form just opened and waits until the screen stops changing.
Picture after_keys(ProgramRun& run, const std::vector<Key>& keys) {
    Session& s = run.session();
    EXPECT_TRUE(start_editing(run));
    for (const Key& k : keys) {
        press(s, {k});
        // One key at a time, as typed: each is drawn before the next comes.
        const Picture before = picture(s);
        s.wait_for([&] { return picture(s) != before; }, "the key drawn", Millis{300});
    }
    Picture now = picture(s);
    while (s.wait_for([&] { return picture(s) != now; }, "more drawing", Millis{300}))
        now = picture(s);
    return now;
}

std::string describe(const Picture& p) {
    std::string out =
        "cursor at " + std::to_string(p.cursor.row) + "," + std::to_string(p.cursor.col) + "\n";
    for (size_t r = 0; r < p.lines.size(); ++r)
        out += std::to_string(r + 1) + ": " + p.lines[r] + "\n";
    return out;
}

TEST(WineForm, TheNoticeThenTheFormInItsAttributes) {
    SKIP_WITHOUT_WINE();
    ProgramRun run(wine::options());
    Session& s = run.session();
    ASSERT_TRUE(run.wait_notice());
    ASSERT_TRUE(run.pass_notice());
    ASSERT_TRUE(run.wait_form());
    ASSERT_TRUE(s.wait_for_cursor(field::DRIVE.at));
    EXPECT_TRUE(screen_is(s, form_rows(demo_texts())));
    // As the terminal shows them: a title in bright white, fields black on light grey.
    EXPECT_EQ(s.cell(1, texts::FORM_TITLE_COL).fg_index(), BRIGHT_WHITE) << s.dump();
    for (int c = field::LABEL_SPACING.at.col; c < field::LABEL_SPACING.at.col + 3; ++c)
        EXPECT_EQ(s.cell(field::LABEL_SPACING.at.row, c).bg_index(), LIGHT_GREY);
    EXPECT_EQ(s.cell(field::DRIVE.at.row, field::DRIVE.at.col).fg_index(), BLACK);
    // As the console holds them: the PC's attribute bytes themselves.
    const std::optional<wine::ConsoleLook> look = wine::look(run.dir());
    ASSERT_TRUE(look);
    EXPECT_EQ(look->cols, 80);
    EXPECT_EQ(look->rows, 25);
    EXPECT_EQ(look->attribute(1, texts::FORM_TITLE_COL), 0x0F);
    EXPECT_EQ(look->attribute(field::DRIVE.at.row, field::DRIVE.at.col), 0x70);
    EXPECT_EQ(
        look->attribute(field::SECURITY_LEVEL[3].at.row, field::SECURITY_LEVEL[3].at.col + 26),
        0x70);
    EXPECT_EQ(look->attribute(3, 20), 0x07);  // "Change"
    EXPECT_TRUE(look->cursor_visible);
    EXPECT_EQ(look->cursor, field::DRIVE.at);
    EXPECT_LT(look->cursor_size, 50) << "overwrite shows an underline";
}

// The keys a user presses, each sequence through the Windows program and the Linux one:
// both leave the same screen with the cursor in the same place.
TEST(WineForm, KeysDoWhatTheyDoOnLinux) {
    SKIP_WITHOUT_WINE();
    struct Case {
        const char* name;
        std::vector<Key> keys;
    };
    const Case cases[] = {
        {"typing, Tab and Shift+Tab, arrows",
         {"d", TAB, "2", TAB, TAB, "y", BACKTAB, UP, DOWN, DOWN, LEFT, "5"}},
        {"a refused key's message, gone with the next key", {TAB, "x", RIGHT, TAB, "7", "!"}},
        {"Home, End, Del, Backspace and Ins in a text",
         {TAB, TAB, TAB, TAB, END, BACKSPACE, BACKSPACE, "xy", HOME, DEL, INS, "Q", RIGHT, "z", INS,
          CTRL_RIGHT, "w"}},
        {"Ctrl+Home, Ctrl+End and characters beyond ASCII",
         {TAB, TAB, TAB, TAB, TAB, TAB, TAB, TAB, CTRL_END, "\u00C7\u2588\u00E9", CTRL_HOME, "a"}},
        {"keys that end no pass: a tone, and editing goes on",
         {TAB, "3", F1, PGDN, "\r", CTRL_LEFT, "4"}},
        {"characters code page 437 lacks are dropped",
         {TAB, TAB, TAB, TAB, "\u20AC\U0001F600", "k"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun linux_run;
        const Picture want = after_keys(linux_run, c.keys);
        ProgramRun windows_run(wine::options());
        const Picture got = after_keys(windows_run, c.keys);
        EXPECT_EQ(got, want) << "under wine:\n" << describe(got) << "on Linux:\n" << describe(want);
    }
}

TEST(WineForm, ARefusedKeyRingsAndShowsItsMessage) {
    SKIP_WITHOUT_WINE();
    ProgramRun run(wine::options());
    Session& s = run.session();
    ASSERT_TRUE(start_editing(run));
    press(s, {TAB});
    ASSERT_TRUE(s.wait_for_cursor(field::LABEL_SPACING.at));
    const int bells = s.bell_count();
    press(s, {"x"});
    ASSERT_TRUE(
        s.wait_for([&] { return s.text_at(25, 1, 17) == "Digit only field."; }, "the message"));
    EXPECT_TRUE(s.wait_for([&] { return s.bell_count() > bells; }, "the bell", Millis{2000}));
    EXPECT_EQ(s.cursor(), field::LABEL_SPACING.at);
    const std::optional<wine::ConsoleLook> look = wine::look(run.dir());
    ASSERT_TRUE(look);
    EXPECT_EQ(look->attribute(25, 1), 0x0C) << "bright red on black";
}

TEST(WineForm, InsertShowsOnRowTwentyFiveAndTheCursorAsABlock) {
    SKIP_WITHOUT_WINE();
    ProgramRun run(wine::options());
    Session& s = run.session();
    ASSERT_TRUE(start_editing(run));
    press(s, {INS});
    ASSERT_TRUE(s.wait_for([&] { return s.text_at(25, INSERT_COL, 6) == "INSERT"; }, "INSERT"));
    std::optional<wine::ConsoleLook> look = wine::look(run.dir());
    ASSERT_TRUE(look);
    EXPECT_TRUE(look->cursor_visible);
    EXPECT_EQ(look->cursor_size, 100);
    press(s, {INS});
    ASSERT_TRUE(
        s.wait_for([&] { return s.text_at(25, INSERT_COL, 6) == "      "; }, "INSERT gone"));
    look = wine::look(run.dir());
    ASSERT_TRUE(look);
    EXPECT_LT(look->cursor_size, 50);
    EXPECT_EQ(look->cursor, field::DRIVE.at);
}

// F10 and its second key, Ctrl+S, write what the Linux program writes for the same keys.
TEST(WineSave, F10AndCtrlSWriteTheBytesTheLinuxProgramWrites) {
    SKIP_WITHOUT_WINE();
    for (const Key& save : {F10, Key("\x13")}) {
        SCOPED_TRACE(save.text.empty() ? "F10" : "Ctrl+S");
        // A full field moves on to the next one by itself.
        const std::vector<Key> edits = {"e", CTRL_END, "42", TAB, TAB, "y", CTRL_END, "Guest"};
        Bytes written[2];
        for (int windows = 0; windows < 2; ++windows) {
            ProgramRun run(windows ? wine::options() : RunOptions{});
            Session& s = run.session();
            ASSERT_TRUE(start_editing(run));
            press(s, edits);
            ASSERT_TRUE(s.wait_for([&] { return s.text_at(14, 27, 5) == "Guest"; }, "the edits"));
            press(s, {save});
            EXPECT_EQ(s.wait_exit(), 0) << s.dump();
            written[windows] = run.target_now();
            EXPECT_TRUE(
                only_ranges_differ(run.original(), written[windows], target::all_settings()));
            EXPECT_TRUE(region_is(written[windows], target::LABEL_SPACING.offset, {42}));
            EXPECT_TRUE(region_is(written[windows], target::DRIVE.offset, {'E'}));
        }
        EXPECT_EQ(written[1], written[0]);
    }
}

TEST(WineSave, ALockAnotherProgramHoldsIsInUseAndTheFormComesBack) {
    SKIP_WITHOUT_WINE();
    ProgramRun run(wine::options());
    Session& s = run.session();
    ASSERT_TRUE(start_editing(run));
    press(s, {"d"});
    ASSERT_TRUE(s.wait_for([&] { return s.text_at(6, 27, 1) == "d"; }, "the edit"));
    {
        wine::LockHolder holder(run.target_path(), run.dir(), 15000);
        ASSERT_TRUE(holder.holding());
        press(s, {F10});
        ASSERT_TRUE(
            s.wait_for_row(1, "bvq.exe is in use by another program; nothing was written."));
        EXPECT_TRUE(run.target_unchanged());
    }
    press(s, {" "});
    ASSERT_TRUE(run.wait_form());
    ASSERT_TRUE(s.wait_for_cursor(field::LABEL_SPACING.at));
    press(s, {F10});
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    EXPECT_TRUE(region_is(run.target_now(), target::DRIVE.offset, {'D'}));
}

TEST(WineSave, EscLeavesTheFileAsItWas) {
    SKIP_WITHOUT_WINE();
    ProgramRun run(wine::options());
    Session& s = run.session();
    ASSERT_TRUE(start_editing(run));
    press(s, {"d", "255", "123", "y", "Nobody"});
    ASSERT_TRUE(s.wait_for([&] { return s.text_at(14, 27, 6) == "Nobody"; }, "the edits"));
    press(s, {ESC});
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    EXPECT_TRUE(run.target_unchanged());
}

TEST(WineSession, CtrlCEndsWithTheInterruptsStatusAndWritesNothing) {
    SKIP_WITHOUT_WINE();
    ProgramRun run(wine::options());
    Session& s = run.session();
    ASSERT_TRUE(start_editing(run));
    press(s, {"d"});
    ASSERT_TRUE(s.wait_for([&] { return s.text_at(6, 27, 1) == "d"; }, "the edit"));
    s.send("\x03");
    EXPECT_EQ(s.wait_exit(), 130) << s.dump();
    EXPECT_TRUE(run.target_unchanged());
}

TEST(WineSession, NoTargetFileEndsWithItsMessageOnTheConsole) {
    SKIP_WITHOUT_WINE();
    RunOptions o;
    o.with_target = false;
    ProgramRun run(wine::options(o));
    ASSERT_TRUE(run.pass_notice());
    Session& s = run.session();
    EXPECT_EQ(s.wait_exit(), 1) << s.dump();
    EXPECT_GT(rows_reading(s, {texts::NOT_FOUND[0], texts::NOT_FOUND[1], texts::NOT_FOUND[2]}), 0)
        << s.dump();
}

TEST(WineSession, AWindowTooNarrowShowsTheNoticeAndASmallOneFoldsBlankRowsAndColumns) {
    SKIP_WITHOUT_WINE();
    {
        RunOptions o;
        o.session.cols = 55;
        ProgramRun run(wine::options(o));
        Session& s = run.session();
        // The copy notice shows on four rows, its first 56 columns long: that is the size
        // the notice names.
        EXPECT_TRUE(s.wait_for_text("bvqconfg needs a console window of at least 56 x 4."))
            << s.dump();
    }
    RunOptions o;
    o.session.rows = 24;
    o.session.cols = 71;
    ProgramRun run(wine::options(o));
    Session& s = run.session();
    ASSERT_TRUE(run.pass_notice());
    ASSERT_TRUE(run.wait_form());
    ASSERT_TRUE(s.wait_for_cursor(field::DRIVE.at));
    // The rows above the lowest blank one stay where they are, less nine blank columns
    // on the right.
    const std::vector<std::string> rows = form_rows(demo_texts());
    for (int r = 1; r <= 22; ++r) EXPECT_EQ(s.row_text(r), rows[size_t(r - 1)]) << "row " << r;
    // A message on the status line takes the place of a blank row above it, on the left.
    press(s, {TAB, "x"});
    EXPECT_TRUE(s.wait_for_row(24, "Digit only field."));
}

// Behind the size notice nobody can see what a key would do: every key but Esc and Ctrl+C
// is dropped with a click, never kept for later; those two end the program at once,
// writing nothing.
TEST(WineSession, AtTheSizeNoticeKeysAreDroppedAndEscOrCtrlCEnds) {
    SKIP_WITHOUT_WINE();
    const struct {
        const char* name;
        Key dropped, ending;
        int status;
    } cases[] = {
        {"x, then Esc", "x", ESC, 0},
        {"F10, then Ctrl+C", F10, "\x03", 130},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions o;
        o.session.rows = 3;
        ProgramRun run(wine::options(o));
        Session& s = run.session();
        ASSERT_TRUE(s.wait_for_text("other keys are ignored.")) << s.dump();
        const std::string text = s.row_text(1) + " " + s.row_text(2) + " " + s.row_text(3);
        EXPECT_NE(text.find("Esc or Ctrl+C quits, saving nothing; other keys are ignored."),
                  std::string::npos)
            << s.dump();
        const int bells = s.bell_count();
        press(s, {c.dropped});
        EXPECT_TRUE(s.wait_for([&] { return s.bell_count() > bells; }, "a click for the key"));
        // Wine's console keeps its size when the terminal grows, so that the dropped key
        // is not done later is the key table's to show; here it must not hold back the
        // key that ends.
        press(s, {c.ending});
        EXPECT_EQ(s.wait_exit(), c.status) << s.dump();
        EXPECT_TRUE(run.target_unchanged());
    }
}

}  // namespace
}  // namespace e2e
