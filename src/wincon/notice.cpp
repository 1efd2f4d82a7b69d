// The notice a console window too small for the PC's screen shows instead:
// the size needed, in the longest form that fits.
#include <algorithm>

#include "wincon/frame.h"

namespace wincon {

std::string size_notice(int columns) {
    return "bvqconfg needs a console window of at least " + std::to_string(columns) + " x " +
           std::to_string(pc::TEXT_ROWS);
}

namespace {

// Breaks at spaces where it can; a word longer than the width is cut, and a width of 0 or less
// gives no lines.
std::vector<std::string> wrap_words(const std::string& text, int width) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size() && width > 0) {
        size_t len = std::min(text.size() - at, size_t(width));
        if (at + len < text.size()) {
            // The search includes the character just past the slice, so a word ending exactly at
            // the width stays whole: "needs at least 80 x 25" at width 8 gives "needs at", "least
            // 80", "x 25".
            const size_t space = text.rfind(' ', at + len);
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

}  // namespace

std::vector<std::string> notice_lines(int pc_columns, int rows, int cols) {
    const std::string size = std::to_string(pc_columns) + " x " + std::to_string(pc::TEXT_ROWS);
    const std::string forms[] = {size_notice(pc_columns), "needs at least " + size, size,
                                 std::to_string(pc_columns) + "x" + std::to_string(pc::TEXT_ROWS)};
    std::vector<std::string> lines;
    for (const std::string& text : forms) {
        lines = wrap_words(text, cols);
        // The word test rejects a form that wrap_words had to cut inside a word. In 2 rows of 12
        // columns the first two forms need 3 or more lines, so "80 x 25" is taken.
        if (int(lines.size()) <= rows && longest_word(text) <= size_t(std::max(cols, 0))) break;
    }
    // Only when no form fits does this cut anything: `lines` then holds the last, shortest form.
    if (int(lines.size()) > rows) lines.resize(size_t(std::max(rows, 0)));
    return lines;
}

}  // namespace wincon
