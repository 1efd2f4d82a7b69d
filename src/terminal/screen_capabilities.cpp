// What the terminal can do, taken from terminfo once: the capabilities the
// screen is drawn with, and the sequences that enter and leave full-screen mode.
#include <wchar.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/cp437.h"
#include "terminal/screen.h"
#include "terminal/terminfo.h"

namespace terminal {

namespace {

// xterm's metaSendsEscape, saved and set, then restored: Alt+key as Esc key.
constexpr const char* META_ESCAPE_ON = "\x1b[?1036s\x1b[?1036h";
constexpr const char* META_ESCAPE_OFF = "\x1b[?1036r";

// ncv's bit for underline.
constexpr int NCV_UNDERLINE = 2;

bool starts_with(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// The cursor shape by DECSCUSR, for terminals whose terminfo leaves it out.
constexpr const char* DECSCUSR = "\x1b[%p1%d q";
constexpr const char* DECSCUSR_DEFAULT = "\x1b[0 q";

// Terminals known to set the cursor's shape by DECSCUSR though their
// descriptions do not say so, told by TERM or by what they put in the
// environment. Not through a multiplexer, which decides for itself.
bool through_multiplexer(const std::string& term) {
    return starts_with(term, "screen") || starts_with(term, "tmux");
}

bool knows_cursor_shape(const std::string& term) {
    if (through_multiplexer(term)) return false;
    for (const char* name : {"xterm-kitty", "alacritty", "foot", "wezterm", "rxvt-unicode"})
        if (starts_with(term, name)) return true;
    for (const char* var : {"KITTY_WINDOW_ID", "ALACRITTY_WINDOW_ID", "VTE_VERSION"}) {
        const char* v = std::getenv(var);
        if (v && *v) return true;
    }
    const char* program = std::getenv("TERM_PROGRAM");
    if (!program) return false;
    const std::string p = program;
    return p == "WezTerm" || p == "iTerm.app" || p == "vscode";
}

// The cursor's colour by OSC 12, and OSC 112 to give the terminal's own back:
// xterm and the terminals that answer to an xterm-like name (kitty, VTE,
// alacritty, foot, ...), and urxvt; never through a multiplexer.
// Ended by ST rather than BEL, so that no C0 code but Esc ever goes out.
constexpr const char* CURSOR_COLOUR = "\x1b]12;%s\x1b\\";
constexpr const char* CURSOR_COLOUR_RESET = "\x1b]112\x1b\\";
// urxvt ignores OSC 112: it is asked for its own colour, to set that back.
// Terminals that take OSC 112 are not: kitty with "cursor none" answers black.
constexpr const char* CURSOR_COLOUR_QUERY = "\x1b]12;?\x1b\\";

bool takes_cursor_colour(const std::string& term) {
    if (through_multiplexer(term)) return false;
    return terminfo::xterm_like(term) || starts_with(term, "rxvt-unicode") ||
           std::getenv("VTE_VERSION") != nullptr;
}

bool resets_cursor_colour(const std::string& term) {
    return !starts_with(term, "rxvt-unicode") || std::getenv("VTE_VERSION") != nullptr;
}

// Motions by control codes (carriage return, line feed, backspace) are left
// out: with escape sequences only, any C0 code in the output would be a PC
// byte leaking through, which is easy to check for.
std::string sequence_only(const std::string& s) {
    for (unsigned char c : s)
        if ((c < 0x20 && c != 0x1B) || c == 0x7F) return {};
    return s;
}

}  // namespace

bool Screen::load(const std::string& term, bool utf8, std::string& error) {
    cup_ = terminfo::text("cup");
    if (cup_.empty()) {
        error = "the terminal type '" + term + "' cannot move the cursor";
        return false;
    }
    cuf_ = terminfo::text("cuf");
    cub_ = terminfo::text("cub");
    cud_ = terminfo::text("cud");
    cuu_ = terminfo::text("cuu");
    hpa_ = terminfo::text("hpa");
    vpa_ = terminfo::text("vpa");
    cuf1_ = sequence_only(terminfo::format(terminfo::text("cuf1")));
    cub1_ = sequence_only(terminfo::format(terminfo::text("cub1")));
    cud1_ = sequence_only(terminfo::format(terminfo::text("cud1")));
    cuu1_ = sequence_only(terminfo::format(terminfo::text("cuu1")));
    home_ = sequence_only(terminfo::format(terminfo::text("home")));
    sgr0_ = terminfo::format(terminfo::text("sgr0"));
    bold_ = terminfo::format(terminfo::text("bold"));
    blink_ = terminfo::format(terminfo::text("blink"));
    rev_ = terminfo::format(terminfo::text("rev"));
    smul_ = terminfo::format(terminfo::text("smul"));
    setaf_ = terminfo::text("setaf");
    setab_ = terminfo::text("setab");
    setf_ = terminfo::text("setf");
    setb_ = terminfo::text("setb");
    civis_ = terminfo::text("civis");
    cnorm_ = terminfo::text("cnorm");
    smcup_ = terminfo::text("smcup");
    rmcup_ = terminfo::text("rmcup");
    clear_ = terminfo::text("clear");
    bell_ = terminfo::format(terminfo::text("bel"));
    ss_ = terminfo::text("Ss");
    se_ = terminfo::text("Se");
    if (ss_.empty() && knows_cursor_shape(term)) {
        ss_ = DECSCUSR;
        se_ = DECSCUSR_DEFAULT;
    }
    cursor_colour_.clear();
    cursor_colour_reset_.clear();
    cursor_colour_query_.clear();
    cursor_colour_asked_ = false;
    terminal_cursor_rgb_ = -1;
    if (takes_cursor_colour(term)) {
        cursor_colour_ = CURSOR_COLOUR;
        if (resets_cursor_colour(term))
            cursor_colour_reset_ = CURSOR_COLOUR_RESET;
        else
            cursor_colour_query_ = CURSOR_COLOUR_QUERY;
    }
    ich1_ = terminfo::format(terminfo::text("ich1"));
    if (ich1_.empty()) ich1_ = terminfo::format(terminfo::text("ich"), 1);
    ich1_ = sequence_only(ich1_);
    const bool am = terminfo::flag("am"), xenl = terminfo::flag("xenl");
    last_cell_scrolls_ = am && !xenl;
    wrap_pending_ = am && xenl;
    bce_ = terminfo::flag("bce");
    msgr_ = terminfo::flag("msgr");
    const int ncv = terminfo::number("ncv");
    underline_drops_colour_ = ncv > 0 && (ncv & NCV_UNDERLINE);

    // kitty answers to xterm-kitty but has no eight-bit Meta to switch off.
    const bool xterm = starts_with(term, "xterm") && !starts_with(term, "xterm-kitty");
    extras_on_ = xterm ? META_ESCAPE_ON : "";
    extras_off_ = xterm ? META_ESCAPE_OFF : "";

    const bool has_colour =
        (!setaf_.empty() && !setab_.empty()) || (!setf_.empty() && !setb_.empty());
    const int colors = has_colour ? terminfo::number("colors") : 0;
    palette_.colors = colors >= 16 ? 16 : colors >= 8 ? 8 : 0;
    aixterm_bright_ = false;
    // Plain xterm describes 8 colours, but every terminal that answers to the
    // name has the bright sixteen.
    if (term == "xterm" && palette_.colors == 8 && !setaf_.empty()) {
        palette_.colors = 16;
        aixterm_bright_ = true;
    }
    palette_.blink = !blink_.empty();
    for (int n = 0; n < 16; ++n) {
        fg_[n] = n < palette_.colors ? colour(true, n) : std::string();
        bg_[n] = n < palette_.colors ? colour(false, n) : std::string();
    }

    for (int c = 0; c < 256; ++c) {
        const char32_t g = host::cp437_glyph(uint8_t(c));
        // A glyph the locale would draw wider (or not at all) would shift the row.
        const bool narrow = utf8 && ::wcwidth(wchar_t(g)) == 1;
        glyphs_[c] = host::cp437_display(uint8_t(c), narrow);
        blank_glyph_[c] = glyphs_[c] == " ";
    }
    styles_.clear();
    blank_looks_.clear();
    attr_ids_.fill(UNKNOWN);
    invalidate();
    return true;
}

std::string Screen::enter() {
    invalidate();
    cursor_visible_ = -1;
    cursor_block_ = -1;
    cursor_rgb_ = -1;
    return smcup_ + extras_on_;
}

std::string Screen::cursor_colour(uint32_t rgb) const {
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%06X", unsigned(rgb & 0xFFFFFF));
    const size_t mark = cursor_colour_.find("%s");
    return cursor_colour_.substr(0, mark) + hex + cursor_colour_.substr(mark + 2);
}

std::string Screen::cursor_colour_query() {
    if (cursor_colour_asked_) return {};
    cursor_colour_asked_ = true;
    return cursor_colour_query_;
}

// The terminal's own cursor colour back: by its reset, or the colour it
// answered with; where neither, it was never changed.
std::string Screen::cursor_colour_back() const {
    if (!cursor_colour_reset_.empty()) return cursor_colour_reset_;
    return terminal_cursor_rgb_ >= 0 ? cursor_colour(uint32_t(terminal_cursor_rgb_)) : "";
}

std::string Screen::leave_sequence() const {
    std::string out = extras_off_ + sgr0_;
    out += terminfo::format(se_) + cursor_colour_back() + terminfo::format(cnorm_);
    // Cleared with the attributes reset, so that where the alternate screen is
    // missing or ignored (a multiplexer's setting) the user's own colours remain.
    out += terminfo::format(clear_) + terminfo::format(rmcup_);
    return out;
}

std::string Screen::leave() {
    cursor_visible_ = -1;
    cursor_block_ = -1;
    cursor_rgb_ = -1;
    invalidate();
    return leave_sequence();
}

std::string Screen::colour(bool foreground, int n) const {
    if (n >= 8 && aixterm_bright_)
        return "\x1b[" + std::to_string((foreground ? 90 : 100) + n - 8) + "m";
    const std::string& ansi = foreground ? setaf_ : setab_;
    if (!ansi.empty()) return terminfo::format(ansi, n);
    // setf and setb count in the PC's own order (blue 1, red 4).
    return terminfo::format(foreground ? setf_ : setb_, ansi_colour(n));
}

}  // namespace terminal
