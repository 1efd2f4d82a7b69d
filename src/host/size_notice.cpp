// The size notice's forms, from the whole sentence down to the bare size.
#include "host/size_notice.h"

#include <algorithm>
#include <cstddef>

namespace host {

namespace {

// Between the size's numbers while the text is wrapped: a space that never
// breaks, so that "80 x 14" stays on one line; a space again once wrapped.
constexpr char KEEP_SPACE = '\x01';

std::string size_text(int cols, int rows, const char* between) {
    return std::to_string(cols) + between + std::to_string(rows);
}

std::string kept_together(std::string text) {
    std::replace(text.begin(), text.end(), ' ', KEEP_SPACE);
    return text;
}

std::string needs(const char* window, const std::string& size) {
    return std::string("bvqconfg needs a ") + window + " of at least " + size + ".";
}

// Takes as many whole words as fit for each line. At width 10, "needs at least 80 x 25" gives
// "needs at", "least 80 x" and "25"; a width of 0 or less gives no lines.
std::vector<std::string> wrap_words(const std::string& text, int width) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size() && width > 0) {
        size_t len = std::min(text.size() - at, size_t(width));
        if (at + len < text.size()) {
            // The search starts one past the cut, so a word that ends exactly at the width stays
            // on its line.
            const size_t space = text.rfind(' ', at + len);
            // A word longer than the width has no space to break at and is cut at the width, so
            // the loop still moves on.
            if (space != std::string::npos && space > at) len = space - at;
        }
        lines.push_back(text.substr(at, len));
        at += len;
        while (at < text.size() && text[at] == ' ') ++at;
    }
    return lines;
}

size_t longest_word(const std::string& text) {
    size_t longest = 0, run = 0;
    for (char c : text) {
        run = c == ' ' ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

constexpr const char* KEYS = " Esc or Ctrl+C quits, saving nothing; other keys are ignored.";

}  // namespace

std::string size_notice(const char* window, int needed_cols, int needed_rows) {
    return needs(window, size_text(needed_cols, needed_rows, " x ")) + KEYS;
}

std::vector<std::string> notice_lines(const char* window, int needed_cols, int needed_rows,
                                      int rows, int cols) {
    const std::string size = kept_together(size_text(needed_cols, needed_rows, " x "));
    const std::string forms[] = {needs(window, size) + KEYS, needs(window, size) + " Esc quits.",
                                 "needs at least " + size, size,
                                 size_text(needed_cols, needed_rows, "x")};
    std::vector<std::string> lines;
    for (const std::string& text : forms) {
        lines = wrap_words(text, cols);
        if (int(lines.size()) <= rows && longest_word(text) <= size_t(std::max(cols, 0))) break;
    }
    if (int(lines.size()) > rows) lines.resize(size_t(std::max(rows, 0)));
    for (std::string& line : lines) std::replace(line.begin(), line.end(), KEEP_SPACE, ' ');
    return lines;
}

}  // namespace host
