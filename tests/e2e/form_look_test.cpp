// The settings form as a terminal shows it: the picture, its colours and the status line.
#include <string>
#include <vector>

#include "e2e/program.h"

namespace e2e {
namespace {

using keys::INS;
using keys::RIGHT;
using keys::TAB;

// Palette indexes of the PC colours the form uses, on a sixteen-colour terminal.
constexpr int BLACK = 0;
constexpr int LIGHT_GREY = 7;
// The bright colours are the basic ones plus 8: red 1 becomes 9 and light grey 7 becomes 15.
constexpr int BRIGHT_RED = 9;
constexpr int BRIGHT_WHITE = 15;

// Both values are palette indexes, compared directly with a cell's fg_index() and bg_index().
struct Colours {
    int fg;
    int bg;
};
constexpr Colours WHITE_ON_BLACK{BRIGHT_WHITE, BLACK};
constexpr Colours GREY_ON_BLACK{LIGHT_GREY, BLACK};
constexpr Colours FIELD{BLACK, LIGHT_GREY};

// A stretch of cells drawn in one attribute.
struct Span {
    // Rows and columns count from 1, so {1, 31, 15} covers columns 31 to 45 of the top row.
    int row;
    int col;
    int len;
    Colours colours;
};

// Only label cells are listed, not the fields. Gaps between spans are left out as well, such as
// column 26 of row 3 between {3, 20, 6} and {3, 27, 16}; the sweep over the whole screen still
// checks their background.
const Span LABEL_SPANS[] = {
    {1, 31, 15, WHITE_ON_BLACK}, {3, 20, 6, GREY_ON_BLACK},    {3, 27, 16, WHITE_ON_BLACK},
    {3, 44, 14, GREY_ON_BLACK},  {6, 9, 17, WHITE_ON_BLACK},   {8, 12, 14, WHITE_ON_BLACK},
    {8, 32, 7, GREY_ON_BLACK},   {10, 11, 15, WHITE_ON_BLACK}, {10, 32, 7, GREY_ON_BLACK},
    {12, 8, 18, WHITE_ON_BLACK}, {12, 32, 1, WHITE_ON_BLACK},  {12, 34, 2, GREY_ON_BLACK},
    {12, 37, 1, WHITE_ON_BLACK}, {14, 6, 20, WHITE_ON_BLACK},  {14, 56, 1, GREY_ON_BLACK},
    {15, 18, 8, WHITE_ON_BLACK}, {15, 57, 1, GREY_ON_BLACK},   {15, 59, 8, GREY_ON_BLACK},
    {16, 18, 8, WHITE_ON_BLACK}, {16, 57, 1, GREY_ON_BLACK},   {16, 59, 6, GREY_ON_BLACK},
    {17, 6, 20, WHITE_ON_BLACK}, {17, 56, 1, GREY_ON_BLACK},   {19, 9, 17, WHITE_ON_BLACK},
    {21, 27, 3, WHITE_ON_BLACK}, {21, 31, 19, GREY_ON_BLACK},  {22, 27, 3, WHITE_ON_BLACK},
    {22, 31, 12, GREY_ON_BLACK},
};

// in_field takes its answer from this list, so a field left out here would be expected to have a
// black background.
const FieldPlace FIELDS[] = {
    field::DRIVE,
    field::LABEL_SPACING,
    field::LINES_PER_PAGE,
    field::AUTO_LABEL,
    field::SECURITY_LEVEL[0],
    field::SECURITY_LEVEL[1],
    field::SECURITY_LEVEL[2],
    field::SECURITY_LEVEL[3],
    field::CATALOG_FILENAME,
};

bool in_field(int row, int col) {
    for (const FieldPlace& f : FIELDS) {
        // The column range is half open: a field of 3 cells starting at column c covers c, c + 1
        // and c + 2.
        if (row == f.at.row && col >= f.at.col && col < f.at.col + f.cells) return true;
    }
    return false;
}

std::string where(int row, int col) {
    return "row " + std::to_string(row) + ", column " + std::to_string(col);
}

TEST(FormLook, TheFormShowsTheStoredValuesInItsPicture) {
    RunOptions o;
    // Several values are chosen for how they are converted for display: -5 has to come out
    // right-aligned as " -5", and 7 as an auto label has to read as Y although it is not 1.
    o.demo_options = {"--drive",   "Q",
                      "--spacing", "255",
                      "--lines",   "-5",
                      "--auto",    "7",
                      "--level",   "0=Guest",
                      "--level",   "1=Clerk",
                      "--level",   "2=Head of the house office",
                      "--level",   "3=Boss",
                      "--catalog", "FILES"};
    ProgramRun run(o);
    Session& s = run.session();
    ASSERT_TRUE(start_editing(run));
    FormTexts t;
    t.drive = "Q";
    t.label_spacing = "255";
    t.lines_per_page = " -5";
    t.auto_label = "Y";
    t.security_level[0] = "Guest";
    t.security_level[1] = "Clerk";
    t.security_level[2] = "Head of the house office";
    t.security_level[3] = "Boss";
    t.catalog_filename = "FILES";
    EXPECT_TRUE(screen_is(s, form_rows(t)));
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_TRUE(s.altscreen());
    // Opening the form must not sound a tone, even with these unusual stored values.
    EXPECT_EQ(s.bell_count(), 0);
}

TEST(FormLook, LabelsAreWhiteOrGreyOnBlackAndFieldsBlackOnGrey) {
    ProgramRun run;
    Session& s = run.session();
    ASSERT_TRUE(start_editing(run));
    // This first pass checks the exact colour pair of each label; the second pass needs only the
    // field positions and catches grey that spills outside them or is missing inside.
    for (const Span& sp : LABEL_SPANS) {
        for (int c = sp.col; c < sp.col + sp.len; ++c) {
            const Cell cell = s.cell(sp.row, c);
            // A blank shows only its background; its foreground is not seen.
            if (cell.text != " ") {
                EXPECT_EQ(cell.fg_index(), sp.colours.fg) << where(sp.row, c) << s.dump();
            }
            EXPECT_EQ(cell.bg_index(), sp.colours.bg) << where(sp.row, c);
            // A reversed cell would appear with its colours swapped even though both indexes
            // match.
            EXPECT_FALSE(cell.reverse) << where(sp.row, c);
        }
    }
    // Every cell of the screen: grey where a field is, black everywhere else.
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
            const Cell cell = s.cell(r, c);
            // This local hides the namespace field inside the loop, so the field places can't be
            // named here.
            const bool field = in_field(r, c);
            EXPECT_EQ(cell.bg_index(), field ? FIELD.bg : BLACK) << where(r, c);
            if (field && cell.text != " ") {
                EXPECT_EQ(cell.fg_index(), FIELD.fg) << where(r, c);
            }
        }
    }
}

// Each case runs in a fresh program, so a message, tone or insert mode from one case can't affect
// the next.
TEST(FormLook, ARefusedKeyShowsItsMessageInBrightRedUntilTheNextKey) {
    struct Case {
        const char* name;
        std::vector<Key> to_field;  // from the drive field
        FieldPlace field;
        // The text has to fill all the field's cells because it is compared with text_at over that
        // width: "Public" takes 6 cells and 21 blanks make up the 27.
        std::string field_text;  // as it stands before and after the refused key
        std::vector<Key> refused;
        const char* message;
    };
    // In the last case INS itself is accepted and the "2" is what gets refused, because "  1"
    // counts as full even though two of its cells are blank.
    const Case cases[] = {
        {"a letter in a digit field",
         {TAB},
         field::LABEL_SPACING,
         "  1",
         {"x"},
         "Digit only field."},
        {"a digit in the drive field", {}, field::DRIVE, "C", {"5"}, "Alpha only field"},
        {"a blank in the auto label field",
         {TAB, TAB, TAB},
         field::AUTO_LABEL,
         "N",
         {" "},
         "Alpha only field"},
        {"a control code in a security level",
         {TAB, TAB, TAB, TAB},
         field::SECURITY_LEVEL[0],
         "Public" + std::string(21, ' '),
         {"\x01"},
         "Printable character only field."},
        {"a character beyond ASCII in a security level",
         {TAB, TAB, TAB, TAB, TAB},
         field::SECURITY_LEVEL[1],
         "Staff" + std::string(22, ' '),
         {"\u00E9"},
         "Printable character only field."},
        {"insert mode in a full field",
         {TAB},
         field::LABEL_SPACING,
         "  1",
         {INS, "2"},
         "No room for insert"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        Session& s = run.session();
        ASSERT_TRUE(start_editing(run));
        press(s, c.to_field);
        // Waiting here makes sure the keys that lead to the field have been handled before the
        // tones are counted.
        ASSERT_TRUE(
            s.wait_for([&] { return s.cursor() == c.field.at; }, "the cursor on the field"));
        const int bells = s.bell_count();
        press(s, c.refused);
        // The messages are plain ASCII, so their length in bytes is also the number of cells they
        // take.
        const int len = static_cast<int>(std::string(c.message).size());
        ASSERT_TRUE(s.wait_for([&] { return s.text_at(25, 1, len) == c.message; }, c.message));
        EXPECT_GT(s.bell_count(), bells);
        // A refused key must not move the cursor on, so it is still on the field's first cell.
        EXPECT_EQ(s.cursor(), c.field.at);
        EXPECT_EQ(s.text_at(c.field.at.row, c.field.at.col, c.field.cells), c.field_text);
        for (int col = 1; col <= len; ++col) {
            const Cell cell = s.cell(25, col);
            if (cell.text != " ") {
                EXPECT_EQ(cell.fg_index(), BRIGHT_RED) << where(25, col);
            }
            EXPECT_EQ(cell.bg_index(), BLACK) << where(25, col);
        }
        // RIGHT types nothing, so it can clear the message without altering the field, as the last
        // check confirms.
        press(s, {RIGHT});
        ASSERT_TRUE(s.wait_for([&] { return s.text_at(25, 1, len) == std::string(len, ' '); },
                               "the message gone"));
        EXPECT_EQ(s.text_at(c.field.at.row, c.field.at.col, c.field.cells), c.field_text);
    }
}

// Follows one field through both modes, with the cursor staying where the previous key left it:
// each typed character depends on the one before.
TEST(FormLook, InsShowsInsertAtTheRightOfRowTwentyFiveAndShiftsTheField) {
    ProgramRun run;
    Session& s = run.session();
    ASSERT_TRUE(start_editing(run));
    // Four tabs pass from the drive over label spacing, lines per page and auto label to the first
    // security level.
    press(s, {TAB, TAB, TAB, TAB});
    ASSERT_TRUE(s.wait_for([&] { return s.cursor() == field::SECURITY_LEVEL[0].at; }));
    ASSERT_EQ(s.row_text(25), "");
    // The cursor's shape follows the mode too: a block for insert, an underline for overwrite.
    const char* const BLOCK = "\x1b[1 q";
    const char* const UNDERLINE = "\x1b[3 q";
    // The mark is taken before the key, so the search below sees only output that came after it
    // and not a cursor shape set at the start.
    size_t mark = s.mark();
    press(s, {INS});
    // The 65 blanks put INSERT in columns 66 to 71 and also require the rest of the row before it
    // to be empty.
    ASSERT_TRUE(s.wait_for_row(25, std::string(65, ' ') + "INSERT"));
    EXPECT_EQ(s.text_at(25, 66, 6), "INSERT");
    EXPECT_NE(s.since(mark).find(BLOCK), std::string::npos);
    press(s, {"X"});
    FormTexts t = demo_texts();
    t.security_level[0] = "XPublic";
    std::vector<std::string> expected = form_rows(t);
    // The vector counts from 0, so index 24 is row 25.
    expected[24] = std::string(65, ' ') + "INSERT";
    ASSERT_TRUE(s.wait_for([&] { return s.screen_lines() == expected; }, "the X before Public"))
        << screen_is(s, expected).message();
    // A new mark keeps the output of the first INS out of the search for the underline.
    mark = s.mark();
    press(s, {INS});
    ASSERT_TRUE(s.wait_for_row(25, ""));
    EXPECT_NE(s.since(mark).find(UNDERLINE), std::string::npos);
    press(s, {"Y"});
    // After the X the cursor stands on the P, so overwriting turns "XPublic" into "XYublic" with
    // the length unchanged.
    t.security_level[0] = "XYublic";
    // form_rows(t) is used without the INSERT added above, so this also requires the status line
    // to stay clear.
    ASSERT_TRUE(s.wait_for([&] { return s.screen_lines() == form_rows(t); }, "Y over the P"))
        << screen_is(s, form_rows(t)).message();
    // Leaving with Esc has to discard both typed characters, which the unchanged file confirms.
    press(s, {keys::ESC});
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_TRUE(run.target_unchanged());
}

}  // namespace
}  // namespace e2e
