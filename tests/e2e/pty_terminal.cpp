// Terminal: forkpty, the emulator fed with the child's output, its screen read cell by cell.
#include "e2e/pty_terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "support/portable.h"

namespace pty {

// Runs a child on a pseudo-terminal and mirrors its screen in a libvterm emulator of the same
// size. Nothing here reads the master side: the caller does that through master() and passes the
// bytes to feed(). While it parses them, libvterm calls back into on_settermprop, on_bell and
// on_output, which just record state in the object; answers for the child wait in replies_ until
// the caller takes and sends them. Text lookups are built on cell(), which turns 1-based positions
// into libvterm's 0-based ones.
std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        // The lead byte carries the high bits and each following byte six more: U+00E9 gives 0xC3
        // 0xA9.
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

std::ostream& operator<<(std::ostream& os, const Pos& p) {
    return os << "(" << p.row << "," << p.col << ")";
}

Terminal::Terminal(int rows, int cols, const std::function<void()>& child) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
    if (pid_ == 0) {
        child();
        // Reached if child() returns. _exit skips the exit handlers and stdio buffers copied from
        // the parent, which would otherwise run or be flushed twice.
        _exit(127);
    }
    // The flags are read first so that adding O_NONBLOCK keeps those already set.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &Terminal::on_output, this);
    screen_ = vterm_obtain_screen(vt_);
    // Without an alternate buffer libvterm refuses the switch to it, and altscreen_ would stay
    // false.
    vterm_screen_enable_altscreen(screen_, 1);
    // Static because libvterm keeps the pointer, not a copy, for as long as the emulator lives.
    static const VTermScreenCallbacks callbacks = {
        .damage = nullptr,
        .moverect = nullptr,
        .movecursor = nullptr,
        .settermprop = &Terminal::on_settermprop,
        .bell = &Terminal::on_bell,
        .resize = nullptr,
        .sb_pushline = nullptr,
        .sb_popline = nullptr,
    };
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // The screen must be reset before its first use. The callbacks are in place by now, so the
    // properties the reset sets reach the fields too.
    vterm_screen_reset(screen_, 1);
}

Terminal::~Terminal() {
    close_master();
    if (vt_) vterm_free(vt_);
}

void Terminal::close_master() {
    if (master_ >= 0) close(master_);
    // Marks the descriptor as gone, so that the destructor does not close it again and resize()
    // skips the ioctl.
    master_ = -1;
}

int Terminal::on_settermprop(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<Terminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = val->boolean;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape_ = val->number;
    if (prop == VTERM_PROP_ALTSCREEN) self->altscreen_ = val->boolean;
    return 1;
}

int Terminal::on_bell(void* user) {
    ++static_cast<Terminal*>(user)->bells_;
    return 1;
}

// The emulator's answers and the keys it encodes are held until it has returned: sending
// them may read output, which must not re-enter it.
void Terminal::on_output(const char* s, size_t len, void* user) {
    static_cast<Terminal*>(user)->replies_.append(s, len);
}

void Terminal::feed(const char* bytes, size_t n) {
    vterm_input_write(vt_, bytes, n);
}

std::string Terminal::take_replies() {
    std::string out;
    out.swap(replies_);
    return out;
}

std::string Terminal::key_bytes(VTermKey key, VTermModifier mod) {
    // Key bytes arrive through the same callback as answers to queries. Answers not yet taken are
    // set aside so that they do not mix with the key's bytes, then put back for the next
    // take_replies().
    std::string pending = take_replies();
    vterm_keyboard_key(vt_, key, mod);
    std::string out = take_replies();
    replies_ = std::move(pending);
    return out;
}

void Terminal::resize(int rows, int cols) {
    vterm_set_size(vt_, rows, cols);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &ws);
}

int Terminal::rows() const {
    int r = 0, c = 0;
    vterm_get_size(vt_, &r, &c);
    return r;
}

int Terminal::cols() const {
    int r = 0, c = 0;
    vterm_get_size(vt_, &r, &c);
    return c;
}

Cell Terminal::cell(int row, int col) const {
    Cell out;
    VTermScreenCell c{};
    // A position off the screen, such as row 0, yields the default blank cell.
    if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c)) return out;
    out.fg = c.fg;
    out.bg = c.bg;
    out.bold = c.attrs.bold;
    out.reverse = c.attrs.reverse;
    out.underline = c.attrs.underline != 0;
    out.blink = c.attrs.blink;
    out.italic = c.attrs.italic;
    if (c.chars[0] == static_cast<uint32_t>(-1)) {
        // The right half of a double-width character: its text belongs to the left half.
        out.ch = 0;
        out.text.clear();
    } else if (c.chars[0] != 0) {
        out.ch = c.chars[0];
        out.text.clear();
        // A cell with fewer characters ends in a zero; a full one has no terminator, hence the
        // bound.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i) {
            out.text += utf8(c.chars[i]);
        }
    }
    return out;
}

std::string Terminal::text_at(int row, int col, int len) const {
    std::string s;
    // Counts columns, not bytes: a double-width character takes two steps but adds its text once.
    for (int c = col; c < col + len; ++c) s += cell(row, c).text;
    return s;
}

std::string Terminal::row_text(int row, bool keep_trailing) const {
    std::string s = text_at(row, 1, cols());
    // On an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole string is
    // erased.
    if (!keep_trailing) s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::optional<Pos> Terminal::find_text(const std::string& text) const {
    for (int r = 1; r <= rows(); ++r) {
        std::string line;
        std::vector<size_t> start;  // byte offset of each column's text
        for (int c = 1; c <= cols(); ++c) {
            start.push_back(line.size());
            line += cell(r, c).text;
        }
        size_t at = line.find(text);
        if (at == std::string::npos) continue;
        // Finds the last column starting at or before the match; its index plus one is the 1-based
        // column. With a three-byte double-width character and then "x", the starts are 0, 3, 3: a
        // match at byte 3 gives column 3, past the empty right half.
        auto it = std::upper_bound(start.begin(), start.end(), at);
        return Pos{r, static_cast<int>(it - start.begin())};
    }
    return std::nullopt;
}

Pos Terminal::cursor() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return Pos{p.row + 1, p.col + 1};
}

std::string Terminal::rows_dump() const {
    std::string s;
    for (int r = 1; r <= rows(); ++r) {
        char num[16];
        std::snprintf(num, sizeof num, "%2d|", r);
        s += num;
        s += row_text(r);
        s += '\n';
    }
    return s;
}

}  // namespace pty
