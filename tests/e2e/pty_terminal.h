// A child in a pseudo-terminal whose output a terminal emulator (libvterm) shows: the fork,
// the emulator and the screen read back. The end-to-end harness and the benchmark build on
// it, each reading and writing the terminal as its measurements need.
#pragma once

#include <sys/types.h>
#include <vterm.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace pty {

// One code point as UTF-8.
std::string utf8(char32_t c);

struct Pos {
    int row;  // 1-based
    int col;  // 1-based
    bool operator==(const Pos&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Pos& p);

// One screen cell as the emulator holds it.
struct Cell {
    char32_t ch = U' ';      // first code point; a blank for an empty cell
    std::string text = " ";  // the cell's UTF-8 text (with combining marks); " " when empty
    VTermColor fg{};         // as libvterm reports it: indexed or RGB, maybe the default colour
    VTermColor bg{};
    bool bold = false;
    bool reverse = false;
    bool underline = false;
    bool blink = false;
    bool italic = false;

    bool fg_default() const { return VTERM_COLOR_IS_DEFAULT_FG(&fg); }
    bool bg_default() const { return VTERM_COLOR_IS_DEFAULT_BG(&bg); }
    // Palette index of an indexed colour, -1 for an RGB one.
    int fg_index() const { return VTERM_COLOR_IS_INDEXED(&fg) ? fg.indexed.idx : -1; }
    int bg_index() const { return VTERM_COLOR_IS_INDEXED(&bg) ? bg.indexed.idx : -1; }
};

class Terminal {
public:
    // Forks a child on a new pseudo-terminal of rows x cols; the child runs `child`, which
    // must not return (it execs or _exits). The master side is non-blocking.
    Terminal(int rows, int cols, const std::function<void()>& child);
    // Closes the master side and frees the emulator; ending the child is the owner's job.
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    pid_t pid() const { return pid_; }
    int master() const { return master_; }  // -1 once closed
    void close_master();

    // The child's output into the emulator.
    void feed(const char* bytes, size_t n);
    // What the emulator has to send back to the child (answers to its queries), taken once.
    std::string take_replies();
    // The bytes the emulator sends for a key in the modes the child has set.
    std::string key_bytes(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);
    // A new size for the emulator, then for the terminal the child sees (SIGWINCH), so
    // that the child's redraw lands on the new size.
    void resize(int rows, int cols);

    // The screen, rows and columns from 1.
    int rows() const;
    int cols() const;
    Cell cell(int row, int col) const;
    // `len` cells from (row, col), blanks kept.
    std::string text_at(int row, int col, int len) const;
    // The UTF-8 text of one row; trailing blanks dropped unless keep_trailing.
    std::string row_text(int row, bool keep_trailing = false) const;
    // Position of the first occurrence of text on the screen (within a row).
    std::optional<Pos> find_text(const std::string& text) const;
    Pos cursor() const;
    bool cursor_visible() const { return cursor_visible_; }
    // VTERM_PROP_CURSORSHAPE_BLOCK, _UNDERLINE or _BAR_LEFT, as last set.
    int cursor_shape() const { return cursor_shape_; }
    bool altscreen() const { return altscreen_; }
    int bells() const { return bells_; }
    // Every row with its number, one a line: for failure messages.
    std::string rows_dump() const;

private:
    static int on_settermprop(VTermProp prop, VTermValue* val, void* user);
    static int on_bell(void* user);
    static void on_output(const char* s, size_t len, void* user);

    pid_t pid_ = -1;
    int master_ = -1;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    bool cursor_visible_ = true;
    int cursor_shape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
    bool altscreen_ = false;
    int bells_ = 0;
    std::string replies_;
};

}  // namespace pty
