// Resizing while editing: the form intact at the top left with the border colour around it at
// 80 x 25 and above, with blank rows folded away down to 14 rows and blank columns down to
// 61, a short size notice below that, which drops keys; the edits kept throughout.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/program.h"

namespace e2e {
namespace {

using keys::ESC;
using keys::TAB;

constexpr int BLACK = 0;
constexpr const char* NOTICE =
    "bvqconfg needs a terminal of at least 61 x 14. Esc or Ctrl+C quits, saving nothing; other "
    "keys are ignored.";
// The least a notice must show to say what is needed.
constexpr int NEEDED_WIDTH = 7;  // "61 x 14"
// The form's blank rows, the lowest first: a terminal short of rows leaves them out.
constexpr int FORM_BLANK_ROWS[] = {24, 23, 20, 18, 13, 11, 9, 7, 5, 4, 2};
constexpr int FORM_ROWS_NEEDED = 14;
// Its rows 1-24 hold nothing outside columns 6 to 66.
constexpr int FORM_COLS_NEEDED = 61;

std::vector<std::string> words(const Session& s) {
    std::vector<std::string> out;
    for (int r = 1; r <= s.rows(); ++r) {
        std::istringstream in(s.row_text(r));
        for (std::string w; in >> w;) out.push_back(w);
    }
    return out;
}

// Only the size notice, or as much of it as fits, is on the screen: every word on it is part
// of the notice; where there is room for it, the size needed shows.
bool shows_notice(const Session& s) {
    const std::vector<std::string> w = words(s);
    if (w.empty()) return false;
    for (const std::string& word : w) {
        if (std::string(NOTICE).find(word) == std::string::npos) return false;
    }
    if (s.cols() < NEEDED_WIDTH) return true;
    auto has = [&](const char* word) {
        for (const std::string& x : w)
            if (x == word) return true;
        return false;
    };
    return has("61") && (has("14.") || has("14"));
}

// Beyond the 80 x 25 screen every cell is a blank in the border colour.
testing::AssertionResult border_around(const Session& s) {
    for (int r = 1; r <= s.rows(); ++r) {
        for (int c = r <= 25 ? 81 : 1; c <= s.cols(); ++c) {
            const Cell cell = s.cell(r, c);
            if (cell.text != " " || cell.bg_default() || cell.bg_index() != BLACK) {
                return testing::AssertionFailure()
                       << "row " << r << ", column " << c << " reads '" << cell.text
                       << "' on background " << cell.bg_index();
            }
        }
    }
    return testing::AssertionSuccess();
}

struct Step {
    int cols;
    int rows;
    std::vector<Key> typed;  // while at this size
    int first = 0;           // the PC column on the terminal's first, rows 1-24
};

// What a terminal of `width` columns shows of the rows: rows 1-24 from column `first` (from
// 0), row 25 from its start (its message is short).
std::vector<std::string> narrowed(std::vector<std::string> rows, int first, int width) {
    for (size_t r = 0; r + 1 < rows.size(); ++r) {
        std::string& row = rows[r];
        row = row.size() > size_t(first) ? row.substr(size_t(first), size_t(width)) : "";
        row.erase(row.find_last_not_of(' ') + 1);
    }
    return rows;
}

// The rows of `rows` a terminal of `height` rows shows, and the terminal row of a PC row.
std::vector<std::string> folded(std::vector<std::string> rows, int height) {
    std::vector<int> out(FORM_BLANK_ROWS, FORM_BLANK_ROWS + std::max(0, 25 - height));
    std::sort(out.rbegin(), out.rend());
    for (int r : out) rows.erase(rows.begin() + (r - 1));
    return rows;
}
int folded_row(int pc_row, int height) {
    int above = 0;
    for (int i = 0; i < std::max(0, 25 - height); ++i) above += FORM_BLANK_ROWS[i] < pc_row;
    return pc_row - above;
}

TEST(SessionResize, TheFormAndItsEditsSurviveEverySizeAndKeysTypedWhileSmallAreDropped) {
    ProgramRun run;
    Session& s = run.session();
    ASSERT_TRUE(run.open_form());
    FormTexts t = demo_texts();
    t.security_level[0] = "Edited";
    std::vector<std::string> rows = form_rows(t);
    press(s, {TAB, TAB, TAB, TAB, "Edited", Key(VTERM_KEY_HOME), TAB, "x"});
    rows[24] = "Digit only field.";
    ASSERT_TRUE(s.wait_for(
        [&] { return s.screen_lines() == rows && s.cursor() == field::LABEL_SPACING.at; },
        "the edit and the message"))
        << screen_is(s, rows).message();
    const std::vector<Cell> before = screen_cells(s, 25, 80);
    Pos at = field::LABEL_SPACING.at;
    // Rows whose colours are still those of the picture before: all of them until a key
    // takes the message away.
    int same_colour_rows = 25;

    const Step steps[] = {
        {1, 1, {}},     {10, 5, {}},        {40, 10, {}},    {79, 25, {}},    {80, 13, {}},
        {80, 14, {}},   {80, 23, {}},       {80, 25, {}},    {81, 26, {}},    {132, 43, {}},
        {300, 100, {}}, {132, 43, {}},      {81, 26, {}},    {80, 25, {}},    {80, 23, {}},
        {71, 20, {}},   {65, 25, {}, 3},    {61, 14, {}, 5}, {60, 25, {}},    {40, 10, {"7"}},
        {10, 5, {"5"}}, {1, 1, {TAB}},      {80, 13, {"9"}}, {60, 25, {"9"}}, {80, 23, {"7"}},
        {71, 20, {}},   {61, 14, {"5"}, 5}, {79, 25, {}},    {80, 25, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.cols) + " x " + std::to_string(step.rows));
        const size_t mark = s.mark();
        s.resize(step.rows, step.cols);
        const bool notice = step.cols < FORM_COLS_NEEDED || step.rows < FORM_ROWS_NEEDED;
        // Whatever the terminal kept of the old picture, the program answers with its own.
        if (notice) {
            EXPECT_TRUE(s.wait_for([&] { return s.since(mark) != "" && shows_notice(s); },
                                   "the size notice alone"));
        } else if (step.rows < 25 || step.cols < 80) {
            const std::vector<std::string> shown =
                narrowed(folded(rows, step.rows), step.first, step.cols);
            const Pos cursor_at{folded_row(at.row, step.rows), at.col - step.first};
            EXPECT_TRUE(s.wait_for(
                [&] {
                    return s.since(mark) != "" && s.screen_lines() == shown &&
                           s.cursor() == cursor_at && s.cursor_visible();
                },
                "the form with its lowest blank rows and its blank edges left out"))
                << screen_is(s, shown).message() << "\ncursor " << s.cursor() << ", wanted "
                << cursor_at;
        } else {
            auto intact = [&] {
                for (int r = 1; r <= 25; ++r) {
                    if (s.row_text(r) != rows[static_cast<size_t>(r - 1)]) return false;
                }
                return cells_look(s, before, same_colour_rows, 80, same_colour_rows == 25) &&
                       border_around(s) && s.cursor() == at && s.cursor_visible();
            };
            EXPECT_TRUE(s.wait_for([&] { return s.since(mark) != "" && intact(); },
                                   "the form intact at the top left"))
                << screen_is(s, rows).message() << "\n"
                << cells_look(s, before, same_colour_rows, 80, same_colour_rows == 25).message()
                << "\n"
                << border_around(s).message() << "\ncursor " << s.cursor() << ", wanted " << at;
        }
        ASSERT_FALSE(s.exited()) << s.dump();
        if (step.typed.empty()) continue;
        const int bells = s.bell_count();
        press(s, step.typed);
        if (notice) {
            // Dropped with a click: nothing changes.
            EXPECT_TRUE(s.wait_for([&] { return s.bell_count() > bells; }, "a click"));
            continue;
        }
        // What the keys do: the first takes the message away; digits go into the label
        // spacing.
        same_colour_rows = 24;
        rows[24].clear();
        for (const Key& k : step.typed) {
            const int cell = at.col - field::LABEL_SPACING.at.col;
            t.label_spacing[static_cast<size_t>(cell)] = k.text[0];
            ++at.col;
        }
        rows = form_rows(t);
    }
    press(s, {ESC});
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    EXPECT_FALSE(s.altscreen());
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_TRUE(run.target_unchanged());
}

}  // namespace
}  // namespace e2e
