// The size notice: the longest form whose words fit the window, its size never split
// across lines, and the true size named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/size_notice.h"

namespace {

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += (text.empty() ? "" : " ") + l;
    return text;
}

// The window exactly as wide as the notice's longest word shows the whole notice; a
// column less, a shorter form. The size with its full stop is a word of its own.
TEST(SizeNotice, TheLongestWordDecidesTheForm) {
    const struct {
        const char* window;
        int cols, rows;
        size_t longest;  // "terminal", "nothing;", "80 x 14.", ...; "132 x 25."
    } cases[] = {
        {"terminal", 80, 14, 8},
        {"console window", 61, 14, 8},
        {"terminal", 132, 25, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.window) + " " + std::to_string(c.cols));
        const std::string whole = host::size_notice(c.window, c.cols, c.rows);
        const std::string size = std::to_string(c.cols) + " x " + std::to_string(c.rows);
        const int width = int(c.longest);
        EXPECT_EQ(joined(host::notice_lines(c.window, c.cols, c.rows, 25, width)), whole);
        EXPECT_EQ(joined(host::notice_lines(c.window, c.cols, c.rows, 25, width - 1)),
                  "needs at least " + size);
        for (const std::string& line : host::notice_lines(c.window, c.cols, c.rows, 25, width))
            EXPECT_LE(line.size(), c.longest) << line;
    }
}

// However the notice wraps, "80 x 14" stays on one line: where it fits, it is whole.
TEST(SizeNotice, TheSizeIsNeverSplitAcrossLines) {
    for (const char* window : {"terminal", "console window"}) {
        for (int cols = 1; cols <= 130; ++cols) {
            for (int rows : {1, 2, 3, 25}) {
                SCOPED_TRACE(std::string(window) + ", " + std::to_string(rows) + " x " +
                             std::to_string(cols));
                const std::vector<std::string> lines =
                    host::notice_lines(window, 61, 14, rows, cols);
                ASSERT_LE(int(lines.size()), rows);
                bool whole = false;
                for (const std::string& line : lines) {
                    ASSERT_LE(int(line.size()), cols) << line;
                    whole = whole || line.find("61 x 14") != std::string::npos ||
                            line.find("61x14") != std::string::npos;
                }
                // Narrower than "61x14" the size is cut to what fits.
                if (cols >= 5) {
                    EXPECT_TRUE(whole) << joined(lines);
                }
            }
        }
    }
}

}  // namespace
