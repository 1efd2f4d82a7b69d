// What the screen tests share: a real terminal emulator (libvterm) fed the
// frames and read back cell by cell, what the PC screen should look like in
// it, and a fixture that loads a terminal type and draws frames of a PC.
#pragma once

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

namespace screen_test {

using namespace terminal;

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

inline Look seen(Look l) {
    if (l.ch != U' ') return l;
    if (l.reverse)
        l.bg = l.fg < 0 ? DEFAULT_TEXT_COLOUR : l.fg;
    else
        l.bold = false;
    l.fg = UNSEEN;
    l.reverse = false;
    return l;
}

inline std::string describe(const Look& l) {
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

inline const char* const TERMINALS[] = {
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

}  // namespace screen_test
