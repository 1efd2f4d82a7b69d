// Screen updates: the bytes each frame writes, fed into a real terminal
// emulator (libvterm) and read back cell by cell against the PC screen, on
// every terminal type the host supports; and what they cost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vterm.h>
#include <wchar.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/cp437.h"
#include "pc/pc.h"
#include "terminal/attributes.h"
#include "terminal/screen.h"
#include "terminal/terminfo.h"

using namespace terminal;

namespace {

// What a viewer sees in a cell. A blank shows only what covers the whole
// cell: its background (the text colour when reversed), underline, blink,
// and bold where reverse makes the text colour the background.
struct Look {
    char32_t ch = U' ';
    int fg = -1, bg = -1;  // colour numbers; -1 the terminal's own
    bool bold = false, underline = false, blink = false, reverse = false;
    bool operator==(const Look&) const = default;
};
constexpr int UNSEEN = -9;
constexpr int DEFAULT_TEXT_COLOUR = -2;  // the terminal's own text colour as a background

Look seen(Look l) {
    if (l.ch != U' ') return l;
    if (l.reverse)
        l.bg = l.fg < 0 ? DEFAULT_TEXT_COLOUR : l.fg;
    else
        l.bold = false;
    l.fg = UNSEEN;
    l.reverse = false;
    return l;
}

std::string describe(const Look& l) {
    std::ostringstream s;
    s << "U+" << std::hex << uint32_t(l.ch) << std::dec << " fg " << l.fg << " bg " << l.bg
      << (l.bold ? " bold" : "") << (l.underline ? " underline" : "") << (l.blink ? " blink" : "")
      << (l.reverse ? " reverse" : "");
    return s.str();
}

// A terminal emulator fed the frames, plus a scan of the bytes for controls
// outside escape sequences.
class Terminal {
public:
    Terminal(int rows, int cols) : vt_(vterm_new(rows, cols)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.settermprop = &Terminal::on_prop;
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
    }
    ~Terminal() { vterm_free(vt_); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void resize(int rows, int cols) { vterm_set_size(vt_, rows, cols); }

    void feed(const std::string& s) {
        scan(s);
        vterm_input_write(vt_, s.data(), s.size());
    }

    Look look(int row, int col) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
        Look l;
        l.ch = c.chars[0] == 0 ? U' ' : char32_t(c.chars[0]);
        l.fg = colour(c.fg, VTERM_COLOR_IS_DEFAULT_FG(&c.fg));
        l.bg = colour(c.bg, VTERM_COLOR_IS_DEFAULT_BG(&c.bg));
        l.bold = c.attrs.bold;
        l.underline = c.attrs.underline != 0;
        l.blink = c.attrs.blink;
        l.reverse = c.attrs.reverse;
        return seen(l);
    }
    char32_t ch(int row, int col) const { return look(row, col).ch; }
    // The text colour of a cell even where it does not show (a blank), -1 the default.
    int text_colour(int row, int col) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
        return colour(c.fg, VTERM_COLOR_IS_DEFAULT_FG(&c.fg));
    }

    VTermPos cursor() const {
        VTermPos p{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
        return p;
    }

    bool cursor_visible = true;
    int glyphs_written = 0;
    std::vector<std::string> problems;

private:
    static int colour(const VTermColor& c, bool is_default) {
        if (is_default) return -1;
        return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : 1000;  // RGB is never sent
    }
    static int on_prop(VTermProp prop, VTermValue* val, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE)
            static_cast<Terminal*>(user)->cursor_visible = val->boolean;
        return 1;
    }
    void scan(const std::string& s) {
        size_t i = 0;
        while (i < s.size()) {
            const uint8_t b = uint8_t(s[i]);
            if (b == 0x1B) {
                size_t j = i + 1;
                if (j < s.size() && s[j] == '[') {
                    ++j;
                    while (j < s.size() && uint8_t(s[j]) >= 0x20 && uint8_t(s[j]) <= 0x3F) ++j;
                    i = j + 1;
                } else if (j < s.size() && (s[j] == '(' || s[j] == ')')) {
                    i = j + 2;
                } else {
                    i = j + 1;
                }
                continue;
            }
            // The shift-in some resets end with; motions are sequences too.
            if (b == 0x0F) {
                ++i;
                continue;
            }
            if (b < 0x20 || b == 0x7F) {
                problems.push_back("control byte " + std::to_string(b) + " at " +
                                   std::to_string(i));
                ++i;
                continue;
            }
            size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            char32_t cp = len == 1 ? b : b & (0x3F >> (len - 1));
            for (size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
            if (cp >= 0x80 && cp < 0xA0) problems.push_back("C1 control at " + std::to_string(i));
            ++glyphs_written;
            i += len;
        }
    }

    VTerm* vt_;
    VTermScreen* screen_;
    VTermScreenCallbacks callbacks_{};
};

const char* const TERMINALS[] = {
    "xterm-256color",        "xterm", "screen-256color", "tmux-256color", "linux", "vt100",
    "rxvt-unicode-256color", "vt220", "xterm-color",     "ansi"};

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        utf8_ = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
        null_fd_ = ::open("/dev/null", O_WRONLY);
    }
    void TearDown() override {
        if (null_fd_ >= 0) ::close(null_fd_);
        std::setlocale(LC_CTYPE, "C");
    }
    // A screen for the terminfo entry name; false when the system lacks it.
    bool use(const char* name, bool utf8 = true) {
        if (terminfo::load(name, null_fd_) != terminfo::Loaded::DATABASE) return false;
        std::string error;
        EXPECT_TRUE(screen_.load(name, utf8 && utf8_, error)) << error;
        screen_utf8_ = utf8 && utf8_;
        screen_.enter();  // what a new terminal shows is unknown
        m_ = pc::Machine();
        return true;
    }
    void put(int row, int col, uint8_t ch, uint8_t attr) {
        const uint16_t off = uint16_t((row * m_.columns() + col) * 2);
        m_.poke(m_.segment(), off, ch);
        m_.poke(m_.segment(), uint16_t(off + 1), attr);
    }
    void cursor(int row, int col) {
        pc::Regs r;
        r.ah = 0x02;
        r.dh = uint8_t(row);
        r.dl = uint8_t(col);
        m_.int10(r);
    }
    void hide_cursor() {
        pc::Regs r;
        r.ah = 0x01;
        r.ch = 0x20;
        r.cl = 0x07;
        m_.int10(r);
    }
    void set_border(uint8_t colour) {
        pc::Regs r;
        r.ah = 0x0B;
        r.bl = colour;
        m_.int10(r);
    }
    std::string frame(int rows = 25, int cols = 80) {
        std::string out;
        screen_.frame(m_, rows, cols, out);
        return out;
    }

    // What the terminal should show at (row, col) of a rows x cols terminal.
    Look expected(int row, int col) const {
        const bool mda = m_.video_mode() == 7;
        const bool inside = row < pc::TEXT_ROWS && col < m_.columns();
        const uint8_t* cell = m_.page() + (size_t(row) * m_.columns() + col) * 2;
        Style s = inside ? cell_style(cell[1], mda, screen_.palette())
                         : border_style(m_.border(), mda, screen_.palette());
        // Terminals that cannot mix underline and colour get underline alone.
        const int ncv = terminfo::number("ncv");
        if (s.underline && ncv > 0 && (ncv & 2)) s.fg = s.bg = -1;
        Look l;
        l.fg = s.fg;
        l.bg = s.bg;
        l.bold = s.bold;
        l.underline = s.underline;
        l.blink = s.blink;
        l.reverse = s.reverse;
        if (inside && !s.hidden) {
            const char32_t g = host::cp437_glyph(cell[0]);
            const bool narrow = screen_utf8_ && ::wcwidth(wchar_t(g)) == 1;
            l.ch = narrow ? g : char32_t(uint8_t(host::cp437_ascii(cell[0])));
        }
        return seen(l);
    }

    // Every cell and the cursor as the PC has them; the first difference.
    std::string compare(const Terminal& t, int rows, int cols) const {
        const bool skip_last = skips_last_cell();
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                if (skip_last && r == rows - 1 && c == cols - 1) continue;
                const Look want = expected(r, c), have = t.look(r, c);
                if (want != have)
                    return "cell " + std::to_string(r) + "," + std::to_string(c) + ": want " +
                           describe(want) + ", terminal has " + describe(have);
            }
        }
        const bool visible = !m_.cursor_hidden() && m_.cursor_row() < pc::TEXT_ROWS &&
                             m_.cursor_col() < m_.columns();
        // A terminal without civis always shows its cursor.
        if (!terminfo::text("civis").empty() && t.cursor_visible != visible)
            return "cursor visibility";
        if (visible && (t.cursor().row != m_.cursor_row() || t.cursor().col != m_.cursor_col()))
            return "cursor at " + std::to_string(t.cursor().row) + "," +
                   std::to_string(t.cursor().col);
        return "";
    }

    // Writing the bottom-right cell would scroll, and there is no way to insert it instead.
    static bool skips_last_cell() {
        return terminfo::flag("am") && !terminfo::flag("xenl") && terminfo::text("ich1").empty() &&
               terminfo::text("ich").empty();
    }

    // The reset, alone or with the attributes after it joined into it.
    static bool has_reset(const std::string& out) {
        const std::string reset = terminfo::format(terminfo::text("sgr0"));
        if (out.find(reset) != std::string::npos) return true;
        const size_t n = reset.size();
        return n >= 3 && reset.compare(n - 3, 3, "\x1b[m") == 0 &&
               out.find(reset.substr(0, n - 1) + "0;") != std::string::npos;
    }

    pc::Machine m_;
    Screen screen_;
    bool utf8_ = false;
    bool screen_utf8_ = false;
    int null_fd_ = -1;
};

// --- what the terminal shows -------------------------------------------------------

// Random screens and random changes to them, on every terminal type: after
// each frame the emulator must show the PC screen exactly, and a second frame
// with nothing changed must write nothing.
TEST_F(ScreenTest, RandomScreensAndChangesShowExactly) {
    if (!utf8_) GTEST_SKIP() << "no UTF-8 locale";
    int tested = 0, eight_colour = 0;
    for (const char* term : TERMINALS) {
        if (!use(term)) continue;
        ++tested;
        if (screen_.palette().colors == 8) ++eight_colour;
        for (unsigned seed = 1; seed <= 3; ++seed) {
            std::mt19937 rng(seed * 7919u + unsigned(tested));
            auto pick = [&](int n) { return int(rng() % unsigned(n)); };
            // A few attributes per screen, as forms have, so that runs share a
            // pen; now and then any attribute at all.
            std::vector<uint8_t> attrs;
            auto new_attrs = [&] {
                attrs.clear();
                const int n = 2 + pick(5);
                for (int i = 0; i < n; ++i) attrs.push_back(uint8_t(rng()));
                attrs.push_back(0x07);
            };
            auto attr = [&] {
                return pick(8) == 0 ? uint8_t(rng()) : attrs[size_t(pick(int(attrs.size())))];
            };
            auto glyph = [&] {
                static const uint8_t blanks[] = {0x00, 0x20, 0xFF};
                const int k = pick(10);
                if (k < 4) return blanks[pick(3)];
                if (k < 8) return uint8_t('A' + pick(26));
                return uint8_t(rng());
            };
            new_attrs();
            int rows = 25, cols = 80;
            Terminal t(rows, cols);
            t.feed(screen_.enter());
            for (int i = 0; i < 25 * 80; ++i) put(i / 80, i % 80, glyph(), attr());
            for (int step = 0; step < 60; ++step) {
                const int changes = step == 0 ? 0 : 1 + pick(12);
                for (int k = 0; k < changes; ++k) {
                    const int pc_cols = m_.columns();
                    const int at = pick(25 * pc_cols);
                    switch (pick(12)) {
                        case 0:
                        case 1:
                        case 2: {  // a run of text, maybe across rows
                            const uint8_t a = attr();
                            const int len = 1 + pick(30);
                            for (int j = at; j < at + len && j < 25 * pc_cols; ++j)
                                put(j / pc_cols, j % pc_cols,
                                    pick(3) ? uint8_t('a' + pick(26)) : glyph(), a);
                            break;
                        }
                        case 3:
                        case 4: {  // a run of blanks in one attribute, as a cleared window
                            const uint8_t a = attr(), g = glyph();
                            const int len = 1 + pick(160);
                            for (int j = at; j < at + len && j < 25 * pc_cols; ++j)
                                put(j / pc_cols, j % pc_cols, pick(4) ? g : glyph(), a);
                            break;
                        }
                        case 5:  // one cell
                            put(at / pc_cols, at % pc_cols, glyph(), attr());
                            break;
                        case 6:  // only the attribute of a run
                            for (int j = at; j < at + 1 + pick(20) && j < 25 * pc_cols; ++j) {
                                const uint8_t* cell = m_.page() + size_t(j) * 2;
                                put(j / pc_cols, j % pc_cols, cell[0], attr());
                            }
                            break;
                        case 7:
                        case 8:
                            cursor(pick(25), pick(pc_cols));
                            break;
                        case 9:
                            if (pick(3) == 0) {
                                hide_cursor();
                            } else {
                                pc::Regs r;
                                r.ah = 0x01;
                                r.ch = uint8_t(pick(8));
                                r.cl = uint8_t(pick(8));
                                m_.int10(r);
                            }
                            break;
                        case 10:
                            if (pick(4) == 0) new_attrs();
                            if (pick(3) == 0) set_border(uint8_t(pick(16)));
                            break;
                        default:
                            // Now and then: a repaint, another size, another video mode.
                            switch (pick(6)) {
                                case 0:
                                    screen_.invalidate();
                                    break;
                                case 1:
                                    rows = pick(2) ? 25 : 27 + pick(4);
                                    cols = pick(2) ? 80 : 81 + pick(10);
                                    t.resize(rows, cols);
                                    break;
                                case 2:
                                    m_.set_video_mode(pick(3) == 0 ? 7 : pick(2) ? 3 : 1);
                                    break;
                                default:
                                    break;
                            }
                            break;
                    }
                }
                t.feed(frame(rows, cols));
                ASSERT_TRUE(t.problems.empty()) << term << ": " << t.problems.front();
                const std::string diff = compare(t, rows, cols);
                ASSERT_EQ(diff, "") << term << ", seed " << seed << ", step " << step << ", mode "
                                    << int(m_.video_mode());
                ASSERT_EQ(frame(rows, cols), "") << term << ", seed " << seed << ", step " << step;
            }
        }
    }
    if (tested == 0) GTEST_SKIP() << "no terminfo entries";
    EXPECT_GT(eight_colour, 0) << "no 8-colour terminal type was tested";
}

TEST_F(ScreenTest, EveryByteShowsAsItsGlyphAndNeverAsAControl) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    if (!utf8_) GTEST_SKIP() << "no UTF-8 locale";
    for (int i = 0; i < 80 * 25; ++i) put(i / 80, i % 80, uint8_t(i), uint8_t(0x07 + (i / 256)));
    Terminal t(25, 80);
    t.feed(frame());
    EXPECT_TRUE(t.problems.empty()) << t.problems.front();
    for (int i = 0; i < 80 * 25; ++i) {
        const uint8_t attr = uint8_t(0x07 + (i / 256));
        const bool hidden = (attr & 0x0F) == (attr >> 4);
        const char32_t want = hidden ? U' ' : host::cp437_glyph(uint8_t(i));
        ASSERT_EQ(t.ch(i / 80, i % 80), want) << "cell " << i;
    }
}

TEST_F(ScreenTest, AsciiTerminalsGetStandIns) {
    if (!use("xterm-256color", false)) GTEST_SKIP() << "no xterm-256color terminfo entry";
    for (int i = 0; i < 256; ++i) put(i / 80, i % 80, uint8_t(i), 0x07);
    const std::string out = frame();
    for (unsigned char b : out) EXPECT_LT(b, 0x80);
    Terminal t(25, 80);
    t.feed(out);
    EXPECT_TRUE(t.problems.empty());
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(t.ch(i / 80, i % 80), char32_t(host::cp437_ascii(uint8_t(i)))) << i;
}

TEST_F(ScreenTest, ColoursOnSixteenAndEightColourTerminals) {
    struct Case {
        const char* term;
        int fg, bg;
        bool bold;
    };
    // Yellow on blue with the blink bit.
    const Case cases[] = {
        {"xterm-256color", 11, 12, false},
        {"xterm", 11, 12, false},  // plain xterm has the bright sixteen
        {"xterm-color", 3, 4, true},
    };
    for (const Case& c : cases) {
        if (!use(c.term)) continue;
        put(0, 0, 'A', 0x9E);
        Terminal t(25, 80);
        t.feed(frame());
        EXPECT_EQ(t.look(0, 0).fg, c.fg) << c.term;
        EXPECT_EQ(t.look(0, 0).bg, c.bg) << c.term;
        EXPECT_EQ(t.look(0, 0).bold, c.bold) << c.term;
    }
}

TEST_F(ScreenTest, MonochromeLookWithoutColours) {
    if (!use("vt100")) GTEST_SKIP() << "no vt100 terminfo entry";
    put(0, 0, 'R', 0x70);
    put(0, 1, 'B', 0x0F);
    put(0, 2, 'U', 0x01);
    Terminal t(25, 80);
    t.feed(frame());
    EXPECT_TRUE(t.look(0, 0).reverse);
    EXPECT_TRUE(t.look(0, 1).bold);
    EXPECT_FALSE(t.look(0, 1).reverse);
    EXPECT_TRUE(t.look(0, 2).underline);
    EXPECT_EQ(t.look(0, 0).fg, -1);
}

TEST_F(ScreenTest, BorderFillsTheRestOfALargerTerminal) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    set_border(0x01);  // blue
    put(24, 79, 'z', 0x07);
    Terminal t(30, 100);
    t.feed(frame(30, 100));
    EXPECT_EQ(t.look(0, 80).bg, 4);
    EXPECT_EQ(t.look(29, 0).bg, 4);
    EXPECT_EQ(t.look(25, 99).bg, 4);
    EXPECT_EQ(t.ch(24, 79), U'z');
    EXPECT_EQ(t.look(24, 79).bg, 0);
}

TEST_F(ScreenTest, CursorFollowsThePc) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    cursor(7, 12);
    Terminal t(25, 80);
    t.feed(frame());
    EXPECT_TRUE(t.cursor_visible);
    EXPECT_EQ(t.cursor().row, 7);
    EXPECT_EQ(t.cursor().col, 12);
    hide_cursor();
    t.feed(frame());
    EXPECT_FALSE(t.cursor_visible);
}

TEST_F(ScreenTest, SmallTerminalShowsTheNoticeThenTheFormAgain) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    put(10, 10, 'Q', 0x1F);
    // Text on every row but row 24 and 25, at both edges: one row can fold, so 80 x 24
    // shows it.
    for (int r = 0; r < 23; ++r) {
        put(r, 0, 'a', 0x07);
        put(r, 79, 'a', 0x07);
    }
    Terminal small(23, 80);
    small.feed(frame(23, 80));
    // The rows' words, one space between.
    auto words = [](const Terminal& t, int rows, int cols) {
        std::string text;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const char ch = char(t.ch(r, c));
                if (ch != ' ' || (!text.empty() && text.back() != ' ')) text += ch;
            }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    };
    std::string text = words(small, 23, 80);
    EXPECT_EQ(text.substr(0, 47), "bvqconfg needs a terminal of at least 80 x 24. ");
    // It says what keys do meanwhile.
    EXPECT_NE(text.find("Esc or Ctrl+C quits, saving nothing; other keys are ignored."),
              std::string::npos)
        << text;
    EXPECT_NE(size_notice(80, 24).find("80 x 24"), std::string::npos);
    EXPECT_FALSE(small.cursor_visible);
    EXPECT_EQ(frame(23, 80), "");  // the notice is not written again
    // A narrow terminal gets the notice wrapped, the size whole.
    Terminal narrow(25, 20);
    narrow.feed(frame(25, 20));
    text = words(narrow, 25, 20);
    EXPECT_NE(text.find("bvqconfg needs a"), std::string::npos) << text;
    EXPECT_NE(text.find("80 x 24."), std::string::npos) << text;
    // A tiny one the size alone.
    Terminal tiny(2, 8);
    tiny.feed(frame(2, 8));
    EXPECT_EQ(words(tiny, 2, 8), "80 x 24");
    // Room again: the whole form comes back.
    Terminal big(25, 80);
    big.feed(frame());
    EXPECT_EQ(big.ch(10, 10), U'Q');
    EXPECT_EQ(big.look(10, 10).bg, 4);
    EXPECT_EQ(compare(big, 25, 80), "");
}

// A short terminal leaves out as many blank rows as it lacks, from the bottom up, and
// shows row 25 on its last row; a row that gets text comes back; never the cursor's row.
TEST_F(ScreenTest, ShortTerminalsFoldBlankRowsAway) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    // Text on rows 1 to 10 (from 0: 0 to 9) and on row 25; 14 blank rows between.
    for (int r = 0; r < 10; ++r) put(r, 0, uint8_t('a' + r), 0x07);
    put(24, 0, 'S', 0x0C);
    cursor(24, 3);
    struct Step {
        const char* what;
        std::function<void()> change;
        int rows;
        std::vector<int> folded;  // the PC rows left out; empty with rows < 25: the notice
    };
    const Step steps[] = {
        {"one short: row 24", [] {}, 24, {23}},
        {"tmux's 23 rows: rows 24 and 23", [] {}, 23, {22, 23}},
        {"twelve short", [] {}, 13, {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
        {"text on row 20 brings it back",
         [&] { put(19, 5, 'X', 0x07); },
         13,
         {11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23}},
        {"the cursor on row 12 keeps it",
         [&] { cursor(11, 0); },
         13,
         {10, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23}},
        {"the cursor hidden there",
         [&] { hide_cursor(); },
         13,
         {11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23}},
        {"blanks in another colour are not blank",
         [&] { put(23, 5, ' ', 0x70); },
         13,
         {10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22}},
        {"a row more than can fold: the notice", [] {}, 12, {}},
        {"fewer short: the lowest", [] {}, 14, {11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22}},
    };
    Terminal t(25, 80);
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        st.change();
        t.resize(st.rows, 80);
        screen_.invalidate();
        t.feed(frame(st.rows, 80));
        EXPECT_EQ(screen_.shows(m_, st.rows, 80), !st.folded.empty());
        if (st.folded.empty()) {
            EXPECT_EQ(t.ch(0, 0), U'b');  // "bvqconfg needs ..."
            EXPECT_FALSE(t.cursor_visible);
            continue;
        }
        std::vector<int> shown;
        for (int r = 0; r < pc::TEXT_ROWS; ++r)
            if (std::find(st.folded.begin(), st.folded.end(), r) == st.folded.end())
                shown.push_back(r);
        ASSERT_EQ(int(shown.size()), st.rows);
        for (int r = 0; r < st.rows; ++r)
            for (int c = 0; c < 80; ++c)
                ASSERT_EQ(t.look(r, c), expected(shown[size_t(r)], c))
                    << "row " << r << ", column " << c;
        if (!m_.cursor_hidden()) {
            const auto at = std::find(shown.begin(), shown.end(), int(m_.cursor_row()));
            EXPECT_EQ(t.cursor().row, int(at - shown.begin()));
            EXPECT_EQ(t.cursor().col, int(m_.cursor_col()));
        }
        // The next frame on the same terminal writes nothing.
        EXPECT_EQ(frame(st.rows, 80), "");
    }
}

// A narrow terminal leaves out blank columns at the edges of rows 1-24, and of row 25 a
// blank stretch in its middle; text that comes into a column left out, or a message on
// row 25, moves the fold, and the terminal shows the screen exactly after each change.
TEST_F(ScreenTest, NarrowTerminalsFoldBlankColumnsAway) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    // The form's extent: text from column 6 to 66 (from 0, 5 to 65) on rows 1-24.
    for (int r = 0; r < 24; r += 3) put(r, 5 + r, uint8_t('a' + r), 0x07);
    for (int c = 20; c <= 65; ++c) put(12, c, '=', 0x1E);
    put(24, 67, 'N', 0x07);
    put(24, 68, 'L', 0x07);
    cursor(12, 30);
    struct Step {
        const char* what;
        std::function<void()> change;
        int cols;
        int first;                    // rows 1-24: the PC column on the terminal's first
        int status_left, status_cut;  // row 25: its first columns shown, then a stretch left out
    };
    const Step steps[] = {
        {"kitty's 71 columns: 9 of the right margin", [] {}, 71, 0, 36, 9},
        {"65 columns: the margins even", [] {}, 65, 3, 33, 15},
        {"text in column 73 takes from the left margin", [&] { put(3, 72, 'X', 0x07); }, 71, 4, 36,
         9},
        {"a message on row 25 moves its stretch",
         [&] {
             for (int c = 0; c < 50; ++c) put(24, c, 'M', 0x0C);
         },
         71, 4, 50, 9},
        {"the cursor at the left edge keeps its column", [&] { cursor(7, 2); }, 71, 2, 50, 9},
        {"80 columns: nothing left out", [] {}, 80, 0, 80, 0},
    };
    Terminal t(25, 80);
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        st.change();
        t.resize(25, st.cols);
        screen_.invalidate();
        t.feed(frame(25, st.cols));
        ASSERT_TRUE(screen_.shows(m_, 25, st.cols));
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < st.cols; ++c) {
                int pc_col = r < 24 ? st.first + c : c;
                if (r == 24 && c >= st.status_left) pc_col += st.status_cut;
                ASSERT_EQ(t.look(r, c), expected(r, pc_col)) << "row " << r << ", column " << c;
            }
        EXPECT_EQ(t.cursor().row, int(m_.cursor_row()));
        EXPECT_EQ(t.cursor().col, int(m_.cursor_col()) - st.first);
        EXPECT_EQ(frame(25, st.cols), "");
    }
    // One column fewer than the least: the notice, naming that size (and the rows).
    const std::string out = frame(25, 70);
    EXPECT_NE(out.find("at least 71 x 10"), std::string::npos) << out;
}

// The screen as the fold leaves it follows the PC through changes without a resize: a
// frame that moves the fold draws every cell where it now belongs.
TEST_F(ScreenTest, AChangeThatMovesTheFoldRedrawsTheScreen) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    for (int c = 10; c < 60; ++c) put(5, c, uint8_t('A' + c % 26), 0x1F);
    cursor(5, 10);
    Terminal t(25, 60);
    t.feed(frame(25, 60));
    auto shows = [&](int first) {
        for (int c = 0; c < 60; ++c)
            if (t.look(5, c) != expected(5, first + c)) return false;
        return t.cursor().col == m_.cursor_col() - first;
    };
    EXPECT_TRUE(shows(5));  // five blank columns left on each side
    put(5, 65, '!', 0x0E);  // typed past the right edge: the margins share what is left
    t.feed(frame(25, 60));
    EXPECT_TRUE(shows(8));
    cursor(5, 40);
    t.feed(frame(25, 60));
    EXPECT_TRUE(shows(8));
    put(5, 65, ' ', 0x07);  // gone again
    t.feed(frame(25, 60));
    EXPECT_TRUE(shows(5));
    EXPECT_EQ(frame(25, 60), "");
}

// What the database gives for a terminal type: a type it lacks whose name is xterm-like
// (after ssh from kitty, foot or Ghostty) draws with xterm's built-in capabilities, exactly;
// a printing terminal and an unknown type are told apart.
TEST_F(ScreenTest, XtermLikeTypesTheDatabaseLacksDrawWithXtermsCapabilities) {
    if (!utf8_) GTEST_SKIP() << "no UTF-8 locale";
    using terminfo::Loaded;
    EXPECT_EQ(terminfo::load("no-such-terminal", null_fd_), Loaded::UNKNOWN);
    if (terminfo::load("lpr", null_fd_) != Loaded::UNKNOWN) {  // lpr may not be installed
        EXPECT_EQ(terminfo::load("lpr", null_fd_), Loaded::HARDCOPY);
    }
    int tried = 0;
    for (const char* name : {"xterm-no-such-variant", "xterm-kitty", "foot", "xterm-ghostty"}) {
        SCOPED_TRACE(name);
        const Loaded loaded = terminfo::load(name, null_fd_);
        if (loaded == Loaded::DATABASE) continue;
        ++tried;
        ASSERT_EQ(loaded, Loaded::BUILT_IN);
        std::string error;
        ASSERT_TRUE(screen_.load(name, true, error)) << error;
        screen_utf8_ = true;
        EXPECT_EQ(screen_.palette().colors, 16);
        screen_.enter();
        m_ = pc::Machine();
        for (int c = 0; c < 80; ++c) put(c % 25, c, uint8_t(0xB0 + c % 40), uint8_t(c * 7));
        put(24, 79, 'z', 0x1E);
        cursor(6, 26);
        Terminal t(25, 80);
        t.feed(frame());
        EXPECT_EQ(compare(t, 25, 80), "");
        EXPECT_TRUE(t.problems.empty()) << t.problems.front();
        EXPECT_EQ(frame(), "");
    }
    EXPECT_GT(tried, 0);
    // The database again for what follows.
    terminfo::load("xterm-256color", null_fd_);
}

// The notice asks for the PC's columns of the moment: a change of mode while the terminal
// is small shows the new size.
TEST_F(ScreenTest, TheNoticeFollowsTheColumnCount) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    for (int c = 0; c < 80; ++c) put(0, c, 'x', 0x07);
    std::string out = frame(10, 30);
    EXPECT_NE(out.find("at least 80 x "), std::string::npos) << out;
    m_.set_video_mode(1);
    for (int c = 0; c < 40; ++c) put(0, c, 'x', 0x07);
    out = frame(10, 30);
    EXPECT_NE(out.find("at least 40 x "), std::string::npos) << out;
}

// A blank under the cursor has its own text colour, which many terminals draw the cursor
// in, never the one the pen kept from the text before it.
TEST_F(ScreenTest, TheCursorsBlankCellHasItsOwnTextColour) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    Terminal t(25, 80);
    t.feed(frame());
    put(5, 4, 'L', 0x0F);  // a bright white label, then a black-on-grey field of blanks
    for (int c = 5; c < 9; ++c) put(5, c, ' ', 0x70);
    for (int c : {5, 7, 8}) {
        SCOPED_TRACE("cursor in column " + std::to_string(c));
        cursor(5, c);
        t.feed(frame());
        EXPECT_EQ(t.text_colour(5, c), 0);
        EXPECT_EQ(compare(t, 25, 80), "");
        EXPECT_EQ(frame(), "");
    }
}

// Where writing the bottom-right cell scrolls, it is drawn by inserting it instead.
TEST_F(ScreenTest, TheBottomRightCellIsDrawnWithoutScrolling) {
    for (const char* term : {"ansi", "cons25"}) {
        if (!use(term)) continue;
        SCOPED_TRACE(term);
        hide_cursor();
        put(24, 78, 'y', 0x07);
        put(24, 79, 'z', 0x1E);
        Terminal t(25, 80);
        t.feed(frame());
        EXPECT_EQ(t.ch(24, 79), U'z');
        EXPECT_EQ(compare(t, 25, 80), "");
        put(24, 79, '!', 0x07);
        t.feed(frame());
        EXPECT_EQ(t.ch(24, 79), U'!');
        EXPECT_EQ(t.ch(24, 78), U'y');
        EXPECT_EQ(frame(), "");
    }
}

// Terminals that set the cursor's shape though their terminfo does not say so: known by
// the environment they set, never through a multiplexer.
TEST_F(ScreenTest, CursorShapeByWhatTheEnvironmentTells) {
    struct Case {
        const char* term;
        const char* var;
        bool shape;
    } const cases[] = {
        {"rxvt-unicode-256color", nullptr, true},       {"xterm-color", nullptr, false},
        {"rxvt-unicode-256color", "VTE_VERSION", true}, {"xterm-color", "KITTY_WINDOW_ID", true},
        {"screen-256color", "VTE_VERSION", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + (c.var ? std::string(" with ") + c.var : ""));
        for (const char* var :
             {"VTE_VERSION", "KITTY_WINDOW_ID", "ALACRITTY_WINDOW_ID", "TERM_PROGRAM"})
            unsetenv(var);
        if (c.var) setenv(c.var, "1", 1);
        const bool loaded = use(c.term);
        if (c.var) unsetenv(c.var);
        if (!loaded) continue;
        cursor(3, 3);
        const std::string out = frame();
        EXPECT_EQ(out.find("\x1b[3 q") != std::string::npos, c.shape) << out;
        EXPECT_EQ(screen_.leave().find("\x1b[0 q") != std::string::npos, c.shape);
    }
}

// The PC draws its cursor in the text colour of the cell under it: where the terminal takes
// a cursor colour, it is set to that (only when it changes) and given back on the way out:
// by the terminal's reset, or, in urxvt, which has none, as the colour it answered it had;
// urxvt's is left alone until that answer has come.
TEST_F(ScreenTest, TheCursorTakesItsCellsTextColour) {
    struct Case {
        const char* term;
        bool colour, resets;
    } const cases[] = {
        {"xterm-256color", true, true},         {"xterm", true, true},
        {"rxvt-unicode-256color", true, false}, {"screen-256color", false, false},
        {"tmux-256color", false, false},        {"linux", false, false},
    };
    unsetenv("VTE_VERSION");
    const std::string reset = "\x1b]112\x1b\\", query = "\x1b]12;?\x1b\\";
    auto osc = [](const char* rgb) { return std::string("\x1b]12;") + rgb + "\x1b\\"; };
    for (const Case& c : cases) {
        if (!use(c.term)) continue;
        SCOPED_TRACE(c.term);
        const bool asks = c.colour && !c.resets;
        EXPECT_EQ(screen_.cursor_colour_query(), asks ? query : "");
        EXPECT_EQ(screen_.cursor_colour_query(), "");               // asked once
        for (int col = 0; col < 10; ++col) put(5, col, ' ', 0x70);  // black on grey
        put(6, 0, 'x', 0x1F);                                       // bright white on blue
        put(6, 1, 'y', 0x0F);                                       // bright white on black
        cursor(5, 2);
        std::string out = frame();
        EXPECT_EQ(out.find(osc("#000000")) != std::string::npos, c.resets) << out;
        EXPECT_EQ(screen_.leave().find(reset) != std::string::npos, c.resets);
        if (!c.colour) {
            EXPECT_EQ(out.find("\x1b]12;"), std::string::npos) << out;
            continue;
        }
        if (asks) {
            EXPECT_EQ(out.find("\x1b]12;"), std::string::npos) << out;
            EXPECT_EQ(screen_.leave().find("\x1b]12;"), std::string::npos);
            screen_.terminal_cursor_colour(0x12569A);  // the answer
            EXPECT_NE(screen_.leave().find(osc("#12569A")), std::string::npos);
            EXPECT_NE(screen_.leave_sequence().find(osc("#12569A")), std::string::npos);
        }
        screen_.enter();
        EXPECT_NE(frame().find(osc("#000000")), std::string::npos);
        cursor(5, 7);  // the same colour: nothing sent
        EXPECT_EQ(frame().find("\x1b]12;"), std::string::npos);
        cursor(6, 0);
        out = frame();
        EXPECT_NE(out.find(osc("#FFFFFF")), std::string::npos) << out;
        cursor(6, 1);
        EXPECT_EQ(frame().find("\x1b]12;"), std::string::npos);
        put(6, 1, 'y', 0x06);  // the cell's colour changes under the cursor: brown
        EXPECT_NE(frame().find(osc("#AA5500")), std::string::npos);
        hide_cursor();
        EXPECT_EQ(frame().find("\x1b]12;"), std::string::npos);
    }
}

TEST_F(ScreenTest, EnterAndLeaveUndoEachOther) {
    if (!use("xterm")) GTEST_SKIP() << "no xterm terminfo entry";
    const std::string on = screen_.enter();
    EXPECT_NE(on.find("\x1b[?1049h"), std::string::npos);  // the alternate screen
    EXPECT_NE(on.find("\x1b[?1036h"), std::string::npos);  // Alt sends Esc
    const std::string off = screen_.leave();
    EXPECT_NE(off.find("\x1b[?1049l"), std::string::npos);
    EXPECT_NE(off.find("\x1b[?1036r"), std::string::npos);
    EXPECT_NE(off.find("\x1b[?25h"), std::string::npos);  // the cursor shows again
}

// --- what it costs -------------------------------------------------------------------

TEST_F(ScreenTest, OnlyChangedCellsAreWritten) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    for (int c = 0; c < 80; ++c) put(3, c, 'x', 0x1E);
    Terminal t(25, 80);
    t.feed(frame());
    EXPECT_EQ(frame(), "");  // nothing changed, nothing written
    put(3, 40, 'Y', 0x1E);
    put(24, 79, '!', 0x4F);
    const int before = t.glyphs_written;
    t.feed(frame());
    EXPECT_EQ(t.glyphs_written - before, 2);
    EXPECT_EQ(t.ch(3, 40), U'Y');
    EXPECT_EQ(t.ch(24, 79), U'!');
    EXPECT_EQ(t.look(24, 79).fg, 15);
    EXPECT_EQ(t.look(24, 79).bg, 1);
    EXPECT_EQ(t.ch(3, 41), U'x');
}

// A blank is not written again when its new attribute looks the same on it.
TEST_F(ScreenTest, BlanksThatLookAlikeAreNotRewritten) {
    struct Case {
        const char* term;
        uint8_t from, to;
        bool same;  // the blank looks the same in both
    };
    const Case cases[] = {
        {"xterm-256color", 0x07, 0x00, true},   // text colour only
        {"xterm-256color", 0x17, 0x1E, true},   // on blue
        {"xterm-256color", 0x07, 0x87, false},  // the blink bit: a bright background
        {"xterm-256color", 0x07, 0x70, false}, {"xterm", 0x4F, 0x41, true},
        {"linux", 0x07, 0x0F, true},   // bold text, not seen on a blank
        {"linux", 0x07, 0x87, false},  // blinking: a console may brighten it
        {"vt100", 0x07, 0x0F, true},   // bold
        {"vt100", 0x07, 0x01, false},  // underlined
        {"vt100", 0x07, 0x70, false},  // reversed
        {"screen-256color", 0x02, 0x05, true},
    };
    for (const Case& c : cases) {
        if (!use(c.term)) continue;
        for (int col = 0; col < 80; ++col) put(12, col, ' ', c.from);
        Terminal t(25, 80);
        t.feed(frame());
        for (int col = 0; col < 80; ++col) put(12, col, col % 2 ? 0x00 : 0xFF, c.to);
        const std::string out = frame();
        t.feed(out);
        EXPECT_EQ(out.empty(), c.same)
            << c.term << " " << std::hex << int(c.from) << " to " << int(c.to);
        EXPECT_EQ(compare(t, 25, 80), "") << c.term;
    }
}

// After the clear, the blanks in the background the terminal cleared to are
// drawn already; a terminal that clears to its own background gets them all.
TEST_F(ScreenTest, ClearingFillsTheCommonBackground) {
    for (const char* term : TERMINALS) {
        if (!use(term) || screen_.palette().colors == 0) continue;
        hide_cursor();  // a blank under the cursor is drawn in its own text colour
        for (int i = 0; i < 25 * 80; ++i) put(i / 80, i % 80, i % 3 ? ' ' : 0x00, 0x1F);
        put(5, 5, 'X', 0x1F);
        Terminal t(25, 80);
        t.feed(frame());
        EXPECT_EQ(compare(t, 25, 80), "") << term;
        const bool fills = terminfo::flag("bce");
        // Where the last cell would scroll, it is left out or drawn by insertion (the cell
        // before it written twice).
        int glyphs = 25 * 80;
        if (terminfo::flag("am") && !terminfo::flag("xenl")) glyphs += skips_last_cell() ? -1 : 1;
        EXPECT_EQ(t.glyphs_written, fills ? 1 : glyphs) << term;
    }
}

// Only the colour that changes is sent, the reset only when something must
// be turned off, and a blank takes the pen as it is when that shows it right.
TEST_F(ScreenTest, PenChangesSendOnlyWhatChanges) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    Terminal t(25, 80);
    t.feed(frame());
    hide_cursor();
    put(2, 0, 'A', 0x1F);
    put(2, 1, 'B', 0x1E);  // yellow on blue: the text colour only
    put(2, 2, ' ', 0x70);  // a blank on grey: the background only
    put(2, 3, 'C', 0x7E);  // yellow on grey: nothing more
    const std::string out = frame();
    t.feed(out);
    EXPECT_EQ(compare(t, 25, 80), "");
    const std::string yellow = terminfo::format(terminfo::text("setaf"), 11);
    const std::string grey = terminfo::format(terminfo::text("setab"), 7);
    EXPECT_NE(out.find("A" + yellow + "B" + grey + " C"), std::string::npos) << out;
    // Nothing had to be turned off: no reset.
    EXPECT_FALSE(has_reset(out)) << out;

    // On eight colours, bold must be turned off by the reset.
    if (!use("xterm-color")) return;
    Terminal e(25, 80);
    e.feed(frame());
    put(2, 0, 'A', 0x1F);
    put(2, 1, 'B', 0x17);
    const std::string off = frame();
    e.feed(off);
    EXPECT_EQ(compare(e, 25, 80), "");
    EXPECT_FALSE(e.look(2, 1).bold);
    EXPECT_TRUE(has_reset(off)) << off;
}

// Unchanged cells between two changes are written again when that is cheaper
// than a cursor motion over them.
TEST_F(ScreenTest, ShortGapsAreRewrittenLongOnesJumped) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    hide_cursor();
    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (size_t i = 0; i < text.size(); ++i) put(6, int(i), uint8_t(text[i]), 0x07);
    Terminal t(25, 80);
    t.feed(frame());
    put(6, 2, 'c', 0x07);
    put(6, 5, 'f', 0x07);   // two cells between: rewritten
    put(6, 20, 'u', 0x07);  // fourteen between: jumped
    const std::string out = frame();
    t.feed(out);
    EXPECT_EQ(compare(t, 25, 80), "");
    EXPECT_NE(out.find("cDEf"), std::string::npos) << out;
    EXPECT_EQ(t.glyphs_written, int(text.size()) + 5) << out;  // c, D, E, f, u
}

// The cursor takes the shortest way the capabilities offer, and gets there.
TEST_F(ScreenTest, CursorMotionsAreShorterThanAddressing) {
    struct Move {
        const char* what;
        int row, col;  // from (12, 40)
    };
    const Move moves[] = {
        {"down one", 13, 40},      {"up one", 11, 40},        {"right one", 12, 41},
        {"left one", 12, 39},      {"left three", 12, 37},    {"start of the row", 12, 0},
        {"next row start", 13, 0}, {"same row, far", 12, 75}, {"same column, far", 2, 40},
    };
    for (const char* term : {"xterm-256color", "screen-256color", "linux", "vt220"}) {
        if (!use(term)) continue;
        // Text everywhere: a blank the cursor lands on may need drawing in its own colour.
        for (int i = 0; i < 25 * 80; ++i) put(i / 80, i % 80, '.', 0x07);
        for (const Move& mv : moves) {
            Terminal t(25, 80);
            cursor(12, 40);
            screen_.invalidate();
            t.feed(frame());
            cursor(mv.row, mv.col);
            const std::string out = frame();
            t.feed(out);
            const std::string address = terminfo::format(terminfo::text("cup"), mv.row, mv.col);
            EXPECT_LT(out.size(), address.size()) << term << ", " << mv.what;
            EXPECT_EQ(t.cursor().row, mv.row) << term << ", " << mv.what;
            EXPECT_EQ(t.cursor().col, mv.col) << term << ", " << mv.what;
        }
    }
}

// Past the last column the next glyph wraps to the next row by itself.
TEST_F(ScreenTest, TextAcrossARowEndNeedsNoMotion) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    hide_cursor();
    Terminal t(25, 80);
    t.feed(frame());
    for (int c = 76; c < 80; ++c) put(9, c, 'a', 0x07);
    for (int c = 0; c < 4; ++c) put(10, c, 'b', 0x07);
    const std::string out = frame();
    t.feed(out);
    EXPECT_EQ(compare(t, 25, 80), "");
    EXPECT_NE(out.find("aaaabbbb"), std::string::npos) << out;
    // A cursor that waits to wrap shows at the row's end: it must still be moved.
    put(11, 79, 'c', 0x07);
    cursor(12, 0);
    pc::Regs r;
    r.ah = 0x01;  // an underline cursor, shown
    r.ch = 0x06;
    r.cl = 0x07;
    m_.int10(r);
    t.feed(frame());
    EXPECT_EQ(compare(t, 25, 80), "");
}

}  // namespace
