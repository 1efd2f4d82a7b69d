// Unusual terminals: too small or resized, other types, junk input, a locale without UTF-8.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "e2e/program.h"
#include "support/portable.h"

namespace e2e {
namespace {

using keys::ESC;
using keys::F10;
using keys::TAB;

// The size notice for the form (14 of its rows are not blank) and for the copy notice (rows
// 1, 2 and 4, and row 25).
const char* const SIZE_NOTICE = "needs a terminal of at least 80 x 14.";
const char* const START_SIZE_NOTICE = "needs a terminal of at least 80 x 4.";
const char* const NOTICE_KEYS = "Esc or Ctrl+C quits, saving nothing; other keys are ignored.";

// Bytes typed at the child's terminal that nothing has read yet, or -1 when that cannot be
// told.
int unread_input(pid_t pid) {
    const std::string path = support::proc_path(pid, "fd/0");
    const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    int n = -1;
    if (ioctl(fd, FIONREAD, &n) != 0) n = -1;
    close(fd);
    return n;
}

TEST(HostileTerminal, ShrinkingAndRegrowingTheTerminalKeepsTheFormAndItsEdits) {
    ProgramRun run;
    Session& s = run.session();
    ASSERT_TRUE(start_editing(run));
    press(s, {TAB, TAB, TAB, TAB, "Resized"});
    FormTexts t = demo_texts();
    t.security_level[0] = "Resized";
    ASSERT_TRUE(s.wait_for([&] { return s.screen_lines() == form_rows(t); }, "the edit"));
    const Pos at = s.cursor();
    s.resize(20, 60);
    ASSERT_TRUE(s.wait_for_text(SIZE_NOTICE));
    s.resize(13, 80);
    ASSERT_TRUE(s.wait_for_text(SIZE_NOTICE));
    s.resize(14, 80);
    ASSERT_TRUE(s.wait_for_text("Level 0: Resized"));
    s.resize(25, 80);
    ASSERT_TRUE(s.wait_for([&] { return s.screen_lines() == form_rows(t); }, "the form again"))
        << screen_is(s, form_rows(t)).message();
    EXPECT_EQ(s.cursor(), at);
    EXPECT_TRUE(s.cursor_visible());
    press(s, {F10});
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    EXPECT_TRUE(only_ranges_differ(run.original(), run.target_now(), target::all_settings()));
    EXPECT_TRUE(region_is(run.target_now(), target::SECURITY_LEVEL[0].offset,
                          to_bytes(std::string("Resized") + std::string(20, ' ') + '\0')));
}

// While only the size notice is up the user cannot see what a key would do: every key but
// Esc and Ctrl+C is dropped with a click, and nothing acts once the screen can be seen
// again; Esc and Ctrl+C end the program at once, writing nothing.
struct NoticeCase {
    const char* name;
    bool start_small;  // from the start (3 rows), or made small (13 rows) while editing
    std::vector<Key> typed;
    int status;  // -1: the program goes on, with the screen as it was before the keys
};

void type_at_notice(const NoticeCase& c) {
    RunOptions o;
    if (c.start_small) o.session.rows = 3;
    ProgramRun run(o);
    Session& s = run.session();
    if (!c.start_small) {
        ASSERT_TRUE(start_editing(run));
        s.resize(13, 80);
    }
    ASSERT_TRUE(s.wait_for_text(c.start_small ? START_SIZE_NOTICE : SIZE_NOTICE));
    const int bells = s.bell_count();
    press(s, c.typed);
    if (c.status >= 0) {
        // At once: the terminal stays small.
        EXPECT_EQ(s.wait_exit(), c.status) << s.dump();
        EXPECT_FALSE(s.altscreen());
        EXPECT_TRUE(s.cursor_visible());
        EXPECT_TRUE(run.target_unchanged());
        return;
    }
    ASSERT_TRUE(s.wait_for([&] { return s.bell_count() > bells; }, "a click for the keys"));
    ASSERT_TRUE(s.wait_for([&] { return unread_input(s.pid()) == 0 || s.exited(); },
                           "the program reading the keys"));
    ASSERT_FALSE(s.exited()) << "the program ended with " << s.wait_exit();
    s.resize(25, 80);
    if (c.start_small) {
        ASSERT_TRUE(run.wait_notice()) << "the keys went past the copy notice";
    } else {
        ASSERT_TRUE(s.wait_for([&] { return s.screen_lines() == form_rows(demo_texts()); },
                               "the form as it was"))
            << screen_is(s, form_rows(demo_texts())).message();
        EXPECT_EQ(s.cursor(), field::DRIVE.at);
    }
    // Some time for anything held to act.
    std::this_thread::sleep_for(Millis{300});
    s.pump();
    EXPECT_FALSE(s.exited());
    EXPECT_TRUE(run.target_unchanged());
    press(s, {ESC});
    if (c.start_small) press(s, {ESC});  // on past the copy notice, then off the form
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_TRUE(run.target_unchanged());
}

TEST(HostileTerminal, AtTheSizeNoticeKeysAreDroppedAndEscOrCtrlCEnds) {
    BVQ_SKIP_WITHOUT_PROC();  // the keys typed but not yet read, through /proc
    const NoticeCase cases[] = {
        {"at the start: Space, a letter and F10 are dropped", true, {" ", "x", F10}, -1},
        {"while editing: a letter and F10 are dropped", false, {"Q", F10, "\x13"}, -1},
        {"at the start: Space, then Esc ends", true, {" ", ESC}, 0},
        {"while editing: Esc ends", false, {ESC}, 0},
        {"while editing: Ctrl+C ends", false, {"\x03"}, 130},
    };
    for (const NoticeCase& c : cases) {
        SCOPED_TRACE(c.name);
        type_at_notice(c);
    }
}

TEST(HostileTerminal, TheSizeNoticeSaysWhatKeysDo) {
    RunOptions o;
    o.session.rows = 3;
    ProgramRun run(o);
    Session& s = run.session();
    ASSERT_TRUE(s.wait_for_text(START_SIZE_NOTICE));
    const std::string text = s.row_text(1) + " " + s.row_text(2) + " " + s.row_text(3);
    EXPECT_NE(text.find(NOTICE_KEYS), std::string::npos) << s.dump();
    press(s, {ESC});
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(HostileTerminal, ASignalWhileTheSizeNoticeIsUpRestoresTheTerminal) {
    RunOptions o;
    o.session.rows = 3;
    ProgramRun run(o);
    Session& s = run.session();
    ASSERT_TRUE(s.wait_for_text(START_SIZE_NOTICE));
    EXPECT_FALSE(s.cursor_visible());
    s.send_signal(SIGTERM);
    EXPECT_EQ(s.wait_exit(), 143);
    EXPECT_FALSE(s.altscreen());
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_TRUE(run.target_unchanged());
}

// Bytes from the terminal that are no key the user typed (answers to queries the program
// never made, strings, stray bytes) type nothing into a field that takes any character.
TEST(HostileTerminal, JunkFromTheTerminalTypesNothing) {
    struct Case {
        const char* name;
        std::string junk;
        std::string field_after;  // the catalog file name field after the junk and a Z
    };
    const Case cases[] = {
        {"an unknown function key", "\x1b[99~", "ZATALOG "},
        {"a byte that is no UTF-8", "\xff", "ZATALOG "},
        {"a device attributes report", "\x1b[?1;2c", "ZATALOG "},
        {"an operating system command", "\x1b]0;title\x07", "ZATALOG "},
        {"a bracketed paste: its text only", "\x1b[200~ab\x1b[201~", "abZALOG "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        Session& s = run.session();
        ASSERT_TRUE(start_editing(run));
        for (int i = 0; i < 8; ++i) press(s, {TAB});
        const FieldPlace& f = field::CATALOG_FILENAME;
        ASSERT_TRUE(s.wait_for([&] { return s.cursor() == f.at; }, "the catalog file name"));
        const int bells = s.bell_count();
        press(s, {c.junk, "Z"});
        ASSERT_TRUE(s.wait_for([&] { return s.find_text("Z").has_value(); }, "the Z"));
        EXPECT_EQ(s.text_at(f.at.row, f.at.col, f.cells), c.field_after);
        EXPECT_EQ(s.bell_count(), bells);
        EXPECT_EQ(s.row_text(25), "");
        press(s, {ESC});
        EXPECT_EQ(s.wait_exit(), 0);
        EXPECT_TRUE(run.target_unchanged());
    }
}

// Fields must stand out from the labels however few colours the terminal has.
bool field_stands_out(const Cell& field, const Cell& label) {
    return field.reverse != label.reverse || field.bg_index() != label.bg_index();
}

TEST(HostileTerminal, OtherTerminalTypesShowTheSameFormAndSave) {
    for (const char* term : {"xterm", "vt100", "linux", "screen", "rxvt", "ansi"}) {
        SCOPED_TRACE(term);
        RunOptions o;
        o.session.term = term;
        ProgramRun run(o);
        Session& s = run.session();
        ASSERT_TRUE(start_editing(run));
        EXPECT_TRUE(screen_is(s, form_rows(demo_texts())));
        EXPECT_TRUE(field_stands_out(s.cell(6, 27), s.cell(6, 9)));
        EXPECT_TRUE(field_stands_out(s.cell(19, 34), s.cell(19, 9)));
        press(s, {TAB, "042", F10});
        EXPECT_EQ(s.wait_exit(), 0) << s.dump();
        EXPECT_FALSE(s.altscreen());
        EXPECT_TRUE(s.cursor_visible());
        EXPECT_TRUE(region_is(run.target_now(), target::LABEL_SPACING.offset, {42}));
    }
}

// Without UTF-8 the glyphs become ASCII stand-ins; still nothing reaches the terminal as a
// control, and the bytes survive a save.
// After ssh from kitty, foot or Ghostty into a machine without their terminfo entries, TERM
// names a type the machine does not know: xterm's own capabilities draw the form instead.
TEST(HostileTerminal, AnXtermLikeTermTheMachineLacksShowsTheFormAndSaves) {
    int tried = 0;
    for (const char* term : {"xterm-kitty", "foot", "xterm-ghostty", "xterm-no-such-variant"}) {
        if (terminfo_describes(term)) continue;
        ++tried;
        SCOPED_TRACE(term);
        RunOptions o;
        o.session.term = term;
        ProgramRun run(o);
        Session& s = run.session();
        ASSERT_TRUE(start_editing(run)) << s.dump();
        EXPECT_TRUE(s.altscreen());
        press(s, {"e"});
        FormTexts t = demo_texts();
        t.drive = "e";
        EXPECT_TRUE(s.wait_for([&] { return s.screen_lines() == form_rows(t); }, "the edit"))
            << screen_is(s, form_rows(t)).message();
        // The fields stand out in their colours.
        EXPECT_EQ(s.cell(field::DRIVE.at.row, field::DRIVE.at.col).bg_index(), 7);
        press(s, {F10});
        EXPECT_EQ(s.wait_exit(), 0) << s.dump();
        EXPECT_FALSE(s.altscreen());
        EXPECT_TRUE(region_is(run.target_now(), target::DRIVE.offset, {'E'}));
    }
    EXPECT_GT(tried, 0);
}

TEST(HostileTerminal, AnAsciiLocaleShowsControlBytesAsPrintableStandIns) {
    const Bytes level = {0x1B, '[',  '2',  'J',  0x1B, ']',  '0',  ';', 'x',
                         0x07, '\r', '\n', 0x9B, 0x80, 0xFF, 0x0E, 0x7F};
    Bytes level_with_nul = level;
    level_with_nul.push_back(0);
    RunOptions o;
    o.session.env = {{"LANG", "C"}, {"LC_ALL", "C"}};
    o.demo_options = demo_poke(target::SECURITY_LEVEL[0].offset, level_with_nul);
    ProgramRun run(o);
    Session& s = run.session();
    ASSERT_TRUE(start_editing(run));
    const FieldPlace& f = field::SECURITY_LEVEL[0];
    const std::string shown = s.text_at(f.at.row, f.at.col, f.cells);
    ASSERT_EQ(shown.size(), static_cast<size_t>(f.cells)) << shown;
    for (size_t i = 0; i < level.size(); ++i) {
        EXPECT_TRUE(shown[i] >= 0x20 && shown[i] <= 0x7E) << "cell " << i << ": " << shown;
        // A byte that is itself printable ASCII shows as itself.
        if (level[i] >= 0x20 && level[i] <= 0x7E) {
            EXPECT_EQ(shown[i], static_cast<char>(level[i]));
        }
    }
    // The rest of the screen as always (the level's row compared up to the field).
    std::vector<std::string> expected = form_rows(demo_texts());
    std::vector<std::string> now = s.screen_lines();
    for (int r = 1; r <= 25; ++r) {
        if (r == f.at.row) {
            EXPECT_EQ(now[r - 1].substr(0, f.at.col - 1), expected[r - 1].substr(0, f.at.col - 1));
            EXPECT_EQ(s.text_at(r, 56, 1), "\\");
        } else {
            EXPECT_EQ(now[r - 1], expected[r - 1]) << "row " << r;
        }
    }
    EXPECT_EQ(s.bell_count(), 0);
    EXPECT_EQ(without_cursor_colour(s.raw()).find("\x1b]"), std::string::npos);
    press(s, {F10});
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    Bytes saved(28, ' ');
    std::copy(level.begin(), level.end(), saved.begin());
    saved[27] = 0;
    EXPECT_TRUE(region_is(run.target_now(), target::SECURITY_LEVEL[0].offset, saved));
}

}  // namespace
}  // namespace e2e
