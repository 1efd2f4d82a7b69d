// Screen updates: what the bytes a frame writes do on a terminal, read back by
// a small interpreter of the sequences the terminfo entries use.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "terminal/cp437.h"
#include "terminal/screen.h"
#include "terminal/terminfo.h"

using namespace terminal;

namespace {

// A terminal that understands cursor addressing, clearing, SGR and UTF-8.
struct Grid {
    struct Cell {
        char32_t ch = U' ';
        int fg = -1, bg = -1;
        bool bold = false, blink = false, underline = false, reverse = false;
    };
    int rows, cols;
    std::vector<Cell> cells;
    int row = 0, col = 0;
    Cell pen;
    bool cursor_visible = true;
    int glyphs_written = 0;
    std::vector<std::string> problems;  // control bytes that are not sequences

    Grid(int r, int c) : rows(r), cols(c), cells(size_t(r) * c) {}
    Cell& at(int r, int c) { return cells[size_t(r) * cols + c]; }

    void sgr(const std::vector<int>& p) {
        for (size_t i = 0; i < p.size(); ++i) {
            const int v = p[i];
            if (v == 0)
                pen = Cell{};
            else if (v == 1)
                pen.bold = true;
            else if (v == 4)
                pen.underline = true;
            else if (v == 5)
                pen.blink = true;
            else if (v == 7)
                pen.reverse = true;
            else if (v >= 30 && v <= 37)
                pen.fg = v - 30;
            else if (v >= 40 && v <= 47)
                pen.bg = v - 40;
            else if (v >= 90 && v <= 97)
                pen.fg = v - 90 + 8;
            else if (v >= 100 && v <= 107)
                pen.bg = v - 100 + 8;
            else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
                (v == 38 ? pen.fg : pen.bg) = p[i + 2];
                i += 2;
            }
        }
    }

    void feed(const std::string& s) {
        size_t i = 0;
        while (i < s.size()) {
            const uint8_t b = uint8_t(s[i]);
            if (b == 0x1B) {
                if (i + 1 < s.size() && s[i + 1] == '[') {
                    size_t j = i + 2;
                    std::string params;
                    while (j < s.size() && uint8_t(s[j]) >= 0x20 && uint8_t(s[j]) <= 0x3F)
                        params += s[j++];
                    const char final = j < s.size() ? s[j] : 0;
                    std::vector<int> p;
                    int v = -1;
                    for (char c : params) {
                        if (c >= '0' && c <= '9') v = (v < 0 ? 0 : v * 10) + (c - '0');
                        if (c == ';') p.push_back(v < 0 ? 0 : v), v = -1;
                    }
                    p.push_back(v < 0 ? 0 : v);
                    if (final == 'H') {
                        row = std::max(1, p[0]) - 1;
                        col = (p.size() > 1 ? std::max(1, p[1]) : 1) - 1;
                    } else if (final == 'm') {
                        sgr(p);
                    } else if (final == 'J' && p[0] == 2) {
                        for (Cell& c : cells) c = Cell{};
                    } else if (params == "?25" && (final == 'h' || final == 'l')) {
                        cursor_visible = final == 'h';
                    }
                    i = j + 1;
                } else if (i + 1 < s.size() && (s[i + 1] == '(' || s[i + 1] == ')')) {
                    i += 3;
                } else {
                    i += 2;
                }
                continue;
            }
            if (b < 0x20 || b == 0x7F) {
                problems.push_back("control byte " + std::to_string(b) + " at " +
                                   std::to_string(i));
                ++i;
                continue;
            }
            // One UTF-8 character.
            char32_t cp = b;
            size_t len = 1;
            if (b >= 0xF0)
                cp = b & 0x07, len = 4;
            else if (b >= 0xE0)
                cp = b & 0x0F, len = 3;
            else if (b >= 0xC0)
                cp = b & 0x1F, len = 2;
            for (size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
            if (cp >= 0x80 && cp < 0xA0) problems.push_back("C1 control at " + std::to_string(i));
            i += len;
            if (row < rows && col < cols) {
                Cell c = pen;
                c.ch = cp;
                at(row, col) = c;
            }
            ++glyphs_written;
            if (col < cols) ++col;
        }
    }
};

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
        if (terminfo::load(name, null_fd_) != 1) return false;
        std::string error;
        EXPECT_TRUE(screen_.load(name, utf8 && utf8_, error)) << error;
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
    std::string frame(int rows = 25, int cols = 80) {
        std::string out;
        screen_.frame(m_, rows, cols, out);
        return out;
    }

    pc::Machine m_;
    Screen screen_;
    bool utf8_ = false;
    int null_fd_ = -1;
};

TEST_F(ScreenTest, EveryByteShowsAsItsGlyphAndNeverAsAControl) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    if (!utf8_) GTEST_SKIP() << "no UTF-8 locale";
    for (int i = 0; i < 80 * 25; ++i) put(i / 80, i % 80, uint8_t(i), uint8_t(0x07 + (i / 256)));
    Grid g(25, 80);
    g.feed(frame());
    EXPECT_TRUE(g.problems.empty()) << g.problems.front();
    for (int i = 0; i < 80 * 25; ++i) {
        const uint8_t attr = uint8_t(0x07 + (i / 256));
        const bool hidden = (attr & 0x0F) == (attr >> 4);
        const char32_t want = hidden ? U' ' : cp437_glyph(uint8_t(i));
        ASSERT_EQ(g.at(i / 80, i % 80).ch, want) << "cell " << i;
    }
}

TEST_F(ScreenTest, AsciiTerminalsGetStandIns) {
    if (!use("xterm-256color", false)) GTEST_SKIP() << "no xterm-256color terminfo entry";
    for (int i = 0; i < 256; ++i) put(i / 80, i % 80, uint8_t(i), 0x07);
    const std::string out = frame();
    for (unsigned char b : out) EXPECT_LT(b, 0x80);
    Grid g(25, 80);
    g.feed(out);
    EXPECT_TRUE(g.problems.empty());
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(g.at(i / 80, i % 80).ch, char32_t(cp437_ascii(uint8_t(i)))) << i;
}

TEST_F(ScreenTest, OnlyChangedCellsAreWritten) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    for (int c = 0; c < 80; ++c) put(3, c, 'x', 0x1E);
    Grid g(25, 80);
    g.feed(frame());
    EXPECT_EQ(frame(), "");  // nothing changed, nothing written
    put(3, 40, 'Y', 0x1E);
    put(24, 79, '!', 0x4F);
    const int before = g.glyphs_written;
    g.feed(frame());
    EXPECT_EQ(g.glyphs_written - before, 2);
    EXPECT_EQ(g.at(3, 40).ch, U'Y');
    EXPECT_EQ(g.at(24, 79).ch, U'!');
    EXPECT_EQ(g.at(24, 79).fg, 15);
    EXPECT_EQ(g.at(24, 79).bg, 1);
    EXPECT_EQ(g.at(3, 41).ch, U'x');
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
        Grid g(25, 80);
        g.feed(frame());
        EXPECT_EQ(g.at(0, 0).fg, c.fg) << c.term;
        EXPECT_EQ(g.at(0, 0).bg, c.bg) << c.term;
        EXPECT_EQ(g.at(0, 0).bold, c.bold) << c.term;
        screen_.invalidate();
    }
}

TEST_F(ScreenTest, MonochromeLookWithoutColours) {
    if (!use("vt100")) GTEST_SKIP() << "no vt100 terminfo entry";
    put(0, 0, 'R', 0x70);
    put(0, 1, 'B', 0x0F);
    put(0, 2, 'U', 0x01);
    Grid g(25, 80);
    g.feed(frame());
    EXPECT_TRUE(g.at(0, 0).reverse);
    EXPECT_TRUE(g.at(0, 1).bold);
    EXPECT_FALSE(g.at(0, 1).reverse);
    EXPECT_TRUE(g.at(0, 2).underline);
    EXPECT_EQ(g.at(0, 0).fg, -1);
}

TEST_F(ScreenTest, BorderFillsTheRestOfALargerTerminal) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    pc::Regs r;
    r.ah = 0x0B;
    r.bl = 0x01;  // blue
    m_.int10(r);
    put(24, 79, 'z', 0x07);
    Grid g(30, 100);
    g.feed(frame(30, 100));
    EXPECT_EQ(g.at(0, 80).bg, 4);
    EXPECT_EQ(g.at(29, 0).bg, 4);
    EXPECT_EQ(g.at(25, 99).bg, 4);
    EXPECT_EQ(g.at(24, 79).ch, U'z');
    EXPECT_EQ(g.at(24, 79).bg, 0);
}

TEST_F(ScreenTest, CursorFollowsThePc) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    cursor(7, 12);
    Grid g(25, 80);
    g.feed(frame());
    EXPECT_TRUE(g.cursor_visible);
    EXPECT_EQ(g.row, 7);
    EXPECT_EQ(g.col, 12);
    pc::Regs r;
    r.ah = 0x01;
    r.ch = 0x20;  // hidden
    r.cl = 0x07;
    m_.int10(r);
    g.feed(frame());
    EXPECT_FALSE(g.cursor_visible);
}

TEST_F(ScreenTest, SmallTerminalShowsTheNoticeThenTheFormAgain) {
    if (!use("xterm-256color")) GTEST_SKIP() << "no xterm-256color terminfo entry";
    put(10, 10, 'Q', 0x1F);
    Grid small(24, 80);
    small.feed(frame(24, 80));
    std::string first_row;
    for (int c = 0; c < 80; ++c) first_row += char(small.at(0, c).ch);
    EXPECT_EQ(first_row.substr(0, size_notice(80).size()), size_notice(80));
    EXPECT_NE(size_notice(80).find("80 x 25"), std::string::npos);
    EXPECT_FALSE(small.cursor_visible);
    EXPECT_EQ(frame(24, 80), "");  // the notice is not written again
    // A narrow terminal gets the notice wrapped.
    Grid narrow(25, 20);
    narrow.feed(frame(25, 20));
    std::string text;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 20; ++c) text += char(narrow.at(r, c).ch);
    EXPECT_NE(text.find("bvqconfg needs a"), std::string::npos);
    EXPECT_NE(text.find("80 x 25"), std::string::npos);
    // Room again: the whole form comes back.
    Grid big(25, 80);
    big.feed(frame());
    EXPECT_EQ(big.at(10, 10).ch, U'Q');
    EXPECT_EQ(big.at(10, 10).bg, 4);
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

}  // namespace
