// Keys as each kind of terminal sends them, as raw bytes under its own TERM, and what they do
// to the settings form; typed characters beyond ASCII and F10 under every TERM.
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/program.h"

namespace e2e {
namespace {

// The terminals, as bits that say which of them send a sequence.
enum : unsigned {
    XTERM_256 = 1u << 0,
    XTERM = 1u << 1,
    SCREEN = 1u << 2,
    TMUX = 1u << 3,
    URXVT = 1u << 4,
    LINUX = 1u << 5,
};
constexpr unsigned XTERMS = XTERM_256 | XTERM;
constexpr unsigned MUXES = SCREEN | TMUX;
constexpr unsigned ALL = XTERMS | MUXES | URXVT | LINUX;

struct TerminalBit {
    const char* term;
    unsigned bit;
};
constexpr TerminalBit TERMINAL_BITS[] = {
    {"xterm-256color", XTERM_256},    {"xterm", XTERM},
    {"screen-256color", SCREEN},      {"tmux-256color", TMUX},
    {"rxvt-unicode-256color", URXVT}, {"linux", LINUX},
};

unsigned bit_of(const std::string& term) {
    for (const TerminalBit& t : TERMINAL_BITS)
        if (term == t.term) return t.bit;
    return 0;
}

const std::string TAB = "\t";
const std::string LONE_ESC = "\x1b";
const std::string F10 = "\x1b[21~";

// Four Tabs from the drive field, then "Pu" typed over "Pu": the cursor on the b of Public,
// reached with bytes every terminal sends alike.
const std::string IN_PUBLIC = "\t\t\t\tPu";
constexpr Pos IN_PUBLIC_AT{14, 29};

FormTexts blank_texts() {
    FormTexts t;
    t.drive = t.label_spacing = t.lines_per_page = t.auto_label = t.catalog_filename = "";
    for (auto& level : t.security_level) level.clear();
    return t;
}

// The form's rows with these field texts and `status` from `status_col` on row 25.
std::vector<std::string> rows_with(const FormTexts& t, const std::string& status = "",
                                   int status_col = 1) {
    std::vector<std::string> rows = form_rows(t);
    if (!status.empty()) rows[24] = std::string(size_t(status_col - 1), ' ') + status;
    return rows;
}

testing::AssertionResult wait_screen(Session& s, const std::vector<std::string>& rows, Pos at) {
    std::ostringstream what;
    what << "the form as expected with the cursor at " << at;
    auto ok = s.wait_for([&] { return s.screen_lines() == rows && s.cursor() == at; }, what.str());
    if (ok) return ok;
    return testing::AssertionFailure() << ok.message() << screen_is(s, rows).message();
}

// Printable form of a byte sequence, for the trace.
std::string shown(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == 0x1B) {
            out += "ESC ";
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "0x%02X ", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out;
}

class TerminalKeys : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!terminfo_describes(GetParam()))
            GTEST_SKIP() << "terminfo has no entry for " << GetParam();
        ASSERT_NE(bit_of(GetParam()), 0u) << "no keys listed for " << GetParam();
    }
    RunOptions options() const {
        RunOptions o;
        o.session.term = GetParam();
        return o;
    }
};

// One key from the cursor on the b of Public (row 14, column 29).
struct KeyCase {
    const char* key;
    std::string bytes;  // what the terminal sends
    unsigned sent_by;
    Pos after;
    std::function<void(FormTexts&)> edit;  // what it changes in the fields; empty: nothing
    bool tone = false;
    std::string status = "";  // row 25 afterwards, from status_col
    int status_col = 1;
};

void level0(FormTexts& t, const char* text) {
    t.security_level[0] = text;
}

const std::vector<KeyCase>& key_cases() {
    const Pos stays = IN_PUBLIC_AT;
    const Pos home{6, 27};
    const Pos end{14, 33};  // just after the c of Public
    auto blank_all = [](FormTexts& t) { t = blank_texts(); };
    auto to_pu = [](FormTexts& t) { level0(t, "Pu"); };
    static const std::vector<KeyCase> cases = {
        // The cursor keys in normal mode, then in application mode (ESC O).
        {"Up", "\x1b[A", ALL, {12, 27}, {}},
        {"Up", "\x1bOA", ALL, {12, 27}, {}},
        {"Down", "\x1b[B", ALL, {15, 29}, {}},
        {"Down", "\x1bOB", ALL, {15, 29}, {}},
        {"Right", "\x1b[C", ALL, {14, 30}, {}},
        {"Right", "\x1bOC", ALL, {14, 30}, {}},
        {"Left", "\x1b[D", ALL, {14, 28}, {}},
        {"Left", "\x1bOD", ALL, {14, 28}, {}},
        {"Home", "\x1b[H", XTERMS, home, {}},
        {"Home", "\x1bOH", XTERMS, home, {}},
        {"Home", "\x1b[1~", XTERMS | MUXES | LINUX, home, {}},
        {"Home", "\x1b[7~", URXVT, home, {}},
        {"End", "\x1b[F", XTERMS, end, {}},
        {"End", "\x1bOF", XTERMS, end, {}},
        {"End", "\x1b[4~", XTERMS | MUXES | LINUX, end, {}},
        {"End", "\x1b[8~", URXVT, end, {}},
        // The Linux console sends Home and End alike with Ctrl held.
        {"Ctrl+Home", "\x1b[1;5H", XTERMS | MUXES, stays, blank_all},
        {"Ctrl+Home", "\x1b[7^", URXVT, stays, blank_all},
        {"Ctrl+End", "\x1b[1;5F", XTERMS | MUXES, stays, to_pu},
        {"Ctrl+End", "\x1b[8^", URXVT, stays, to_pu},
        {"Shift+Tab", "\x1b[Z", XTERMS | MUXES | URXVT, {14, 27}, {}},
        // The console's keymap gives Shift+Tab as Esc Tab (its terminfo's kcbt).
        {"Shift+Tab", "\x1b\t", LINUX, {14, 27}, {}},
        {"F1", "\x1bOP", XTERMS | MUXES, stays, {}, true},
        {"F2", "\x1bOQ", XTERMS | MUXES, stays, {}, true},
        {"F3", "\x1bOR", XTERMS | MUXES, stays, {}, true},
        {"F4", "\x1bOS", XTERMS | MUXES, stays, {}, true},
        {"F1", "\x1b[11~", URXVT, stays, {}, true},
        {"F2", "\x1b[12~", URXVT, stays, {}, true},
        {"F3", "\x1b[13~", URXVT, stays, {}, true},
        {"F4", "\x1b[14~", URXVT, stays, {}, true},
        {"F1", "\x1b[[A", LINUX, stays, {}, true},
        {"F2", "\x1b[[B", LINUX, stays, {}, true},
        {"F3", "\x1b[[C", LINUX, stays, {}, true},
        {"F4", "\x1b[[D", LINUX, stays, {}, true},
        {"F5", "\x1b[[E", LINUX, stays, {}, true},
        {"Ins", "\x1b[2~", ALL, stays, {}, false, "INSERT", 66},
        {"Del", "\x1b[3~", ALL, stays, [](FormTexts& t) { level0(t, "Pulic"); }},
        {"Backspace", "\x7f", ALL, {14, 28}, [](FormTexts& t) { level0(t, "Pblic"); }},
        {"Backspace as Ctrl+H", "\x08", ALL, {14, 28}, [](FormTexts& t) { level0(t, "Pblic"); }},
        // Sequences no key sends (terminal replies, unknown keys, strings), each followed by
        // an x: only the x may land in the field, and nothing may sound.
        {"unknown key, then x",
         "\x1b[99;99~x",
         ALL,
         {14, 30},
         [](FormTexts& t) { level0(t, "Puxlic"); }},
        {"device attributes reply, then x",
         "\x1b[?1;2cx",
         ALL,
         {14, 30},
         [](FormTexts& t) { level0(t, "Puxlic"); }},
        {"secondary attributes reply, then x",
         "\x1b[>0;276;0cx",
         ALL,
         {14, 30},
         [](FormTexts& t) { level0(t, "Puxlic"); }},
        {"cursor position report, then x",
         "\x1b[12;40Rx",
         ALL,
         {14, 30},
         [](FormTexts& t) { level0(t, "Puxlic"); }},
        {"unknown final byte with modifiers, then x",
         "\x1b[1;5Xx",
         ALL,
         {14, 30},
         [](FormTexts& t) { level0(t, "Puxlic"); }},
        {"colour reply (OSC), then x",
         "\x1b]11;rgb:0000/0000/0000\x1b\\x",
         ALL,
         {14, 30},
         [](FormTexts& t) { level0(t, "Puxlic"); }},
        {"status string reply (DCS), then x",
         "\x1bP1$r0m\x1b\\x",
         ALL,
         {14, 30},
         [](FormTexts& t) { level0(t, "Puxlic"); }},
    };
    return cases;
}

// Each key from the same place in a fresh run; then a lone Esc ends the program with
// status 0 and bvq.exe as it was, whatever the key changed on the form.
TEST_P(TerminalKeys, EachKeyActsOnTheFormAndALoneEscEndsWritingNothing) {
    const unsigned bit = bit_of(GetParam());
    int tried = 0;
    for (const KeyCase& c : key_cases()) {
        if (!(c.sent_by & bit)) continue;
        ++tried;
        SCOPED_TRACE(std::string(c.key) + " as " + shown(c.bytes));
        ProgramRun run(options());
        Session& s = run.session();
        ASSERT_TRUE(run.open_form());
        ASSERT_TRUE(s.wait_for_cursor({6, 27}));
        s.send(IN_PUBLIC);
        ASSERT_TRUE(s.wait_for_cursor(IN_PUBLIC_AT));
        const int bells = s.bell_count();
        s.send(c.bytes);
        if (c.tone) {
            ASSERT_TRUE(s.wait_for([&] { return s.bell_count() > bells; }, "a tone"));
        }
        FormTexts expected = demo_texts();
        if (c.edit) c.edit(expected);
        EXPECT_TRUE(wait_screen(s, rows_with(expected, c.status, c.status_col), c.after));
        if (!c.tone) {
            EXPECT_EQ(s.bell_count(), bells);
        }
        s.send(LONE_ESC);
        EXPECT_EQ(s.wait_exit(), 0) << s.dump();
        EXPECT_TRUE(run.target_unchanged());
    }
    EXPECT_GT(tried, 0);
}

// Characters arrive as UTF-8: those code page 437 has are stored as its codes, the others
// are dropped without a sound; F10 as the terminal sends it saves.
TEST_P(TerminalKeys, TypedCharactersAreStoredAsPcCodesAndF10Saves) {
    ProgramRun run(options());
    Session& s = run.session();
    ASSERT_TRUE(run.open_form());
    ASSERT_TRUE(s.wait_for_cursor({6, 27}));
    for (int i = 0; i < 8; ++i) s.send(TAB);
    ASSERT_TRUE(s.wait_for_cursor(field::CATALOG_FILENAME.at));
    const std::string e_acute = "\u00E9", half = "\u00BD", euro = "\u20AC", grinning = "\U0001F600";
    FormTexts expected = demo_texts();
    s.send(e_acute);
    expected.catalog_filename = e_acute + "ATALOG";
    ASSERT_TRUE(wait_screen(s, rows_with(expected), {19, 28}));
    s.send(euro);
    s.send(half);
    expected.catalog_filename = e_acute + half + "TALOG";
    ASSERT_TRUE(wait_screen(s, rows_with(expected), {19, 29}));
    s.send(grinning);
    s.send("Z");
    expected.catalog_filename = e_acute + half + "ZALOG";
    ASSERT_TRUE(wait_screen(s, rows_with(expected), {19, 30}));
    EXPECT_EQ(s.bell_count(), 0);
    EXPECT_TRUE(run.target_unchanged());

    s.send(F10);
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    const Bytes now = run.target_now();
    EXPECT_TRUE(only_ranges_differ(run.original(), now, target::all_settings()));
    EXPECT_TRUE(region_is(now, target::CATALOG_FILENAME.offset,
                          {0x82, 0xAB, 'Z', 'A', 'L', 'O', 'G', ' ', 0}));
    EXPECT_TRUE(region_is(now, target::LABEL_SPACING.offset, {1}));
    EXPECT_TRUE(region_is(now, target::DRIVE.offset, {'C'}));
}

// Ctrl+S is F10's second key, for terminals that keep F10 for their own menu.
TEST_P(TerminalKeys, CtrlSSavesAsF10Does) {
    ProgramRun run(options());
    Session& s = run.session();
    ASSERT_TRUE(start_editing(run));
    s.send("d");
    ASSERT_TRUE(s.wait_for_cursor(field::LABEL_SPACING.at));
    s.send("\x13");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    const Bytes now = run.target_now();
    EXPECT_TRUE(only_ranges_differ(run.original(), now, target::all_settings()));
    EXPECT_TRUE(region_is(now, target::DRIVE.offset, {'D'}));
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalKeys, testing::ValuesIn(TERMINAL_TYPES),
                         [](const testing::TestParamInfo<std::string>& p) {
                             return term_test_name(p.param);
                         });

// A sequence split in transit, as a slow link delivers it: Esc, a pause, the rest. Within
// the Esc delay (ESCDELAY, in milliseconds, or the default) it is still the key it began;
// after it, the Esc stands alone and ends the program.
TEST(TerminalEscDelay, ASplitSequenceIsOneKeyWithinTheDelay) {
    struct Case {
        const char* what;
        const char* escdelay;  // nullptr: unset
        int pause_ms;
        bool down;  // the Down key arrived; otherwise Esc ended the program
    } const cases[] = {
        {"default delay, 40 ms pause", nullptr, 40, true},
        {"ESCDELAY=1000, 300 ms pause", "1000", 300, true},
        {"ESCDELAY=10, 90 ms pause", "10", 90, false},
        // Not a number: the default, not no delay at all.
        {"ESCDELAY=fast, 40 ms pause", "fast", 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions o;
        if (c.escdelay) o.session.env.push_back({"ESCDELAY", c.escdelay});
        ProgramRun run(o);
        Session& s = run.session();
        ASSERT_TRUE(start_editing(run));
        s.send("\x1b");
        std::this_thread::sleep_for(Millis(c.pause_ms));
        s.send("[B");
        if (c.down) {
            EXPECT_TRUE(s.wait_for_cursor(field::LABEL_SPACING.at));
            s.send("\x1b");
        }
        EXPECT_EQ(s.wait_exit(), 0) << s.dump();
        EXPECT_TRUE(run.target_unchanged());
    }
}

// Every refused key has its click, typed one by one or pasted.
TEST(TerminalBell, EachRefusedKeyRingsOnce) {
    struct Case {
        const char* what;
        int keys;
        int gap_ms;  // between keys; 0: all in one write
    } const cases[] = {
        {"typed half a second apart", 4, 500},
        {"pasted", 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun run;
        Session& s = run.session();
        ASSERT_TRUE(start_editing(run));
        s.send("\t");  // the label spacing takes digits only
        ASSERT_TRUE(s.wait_for_cursor(field::LABEL_SPACING.at));
        const int before = s.bell_count();
        if (c.gap_ms == 0) {
            s.send(std::string(size_t(c.keys), 'x'));
        } else {
            for (int i = 0; i < c.keys; ++i) {
                if (i > 0) std::this_thread::sleep_for(Millis(c.gap_ms));
                s.send("x");
                ASSERT_TRUE(s.wait_for([&] { return s.bell_count() > before + i; }, "a click"));
            }
        }
        // The key after the last click is handled only when the clicks have sounded.
        s.send("\x1b");
        EXPECT_EQ(s.wait_exit(), 0) << s.dump();
        EXPECT_EQ(s.bell_count() - before, c.keys);
    }
}

}  // namespace
}  // namespace e2e
