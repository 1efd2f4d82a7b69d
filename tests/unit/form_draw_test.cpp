// Drawing forms: backgrounds, attributes and texts, rows that continue, and
// forms that do not fit the screen.
#include "form_fixture.h"

namespace formtest {
namespace {

using support::attr_at;
using support::char_at;
using support::cursor;
using support::row_attrs;
using support::row_text;

// Marks every cell so that a test can see which ones a drawing touched.
void scribble() {
    // The marks are cut to the width of the current mode, so in a 40-column mode a row of them
    // does not run on into the next.
    const std::string row(size_t(console::screen_columns()), '#');
    for (int r = 1; r <= 25; ++r) console::put_attr_text(int16_t(r), 1, 0x4E, row.c_str());
}

class DrawTest : public FormTest {};

TEST_F(DrawTest, NullHeadClearsInLightGreyAndHomesTheCursor) {
    scribble();
    // The cursor starts away from the top left corner, or its arrival at (1, 1) would prove
    // nothing.
    console::set_cursor(10, 40);
    form::draw_form(nullptr);
    for (int r = 1; r <= 25; ++r) {
        EXPECT_EQ(row_text(r), std::string(80, ' ')) << "row " << r;
        EXPECT_EQ(row_attrs(r), std::string(80, '\x07')) << "row " << r;
    }
    EXPECT_EQ(cursor(), (support::Cursor{1, 1}));
}

TEST_F(DrawTest, BackgroundPaintsScreenAndBorderAndKeepsTheCursor) {
    scribble();
    // A border of 9 beforehand makes the 0 read back below a result of the drawing and not of the
    // start state.
    console::set_border(9);
    console::set_cursor(4, 26);
    Form f;
    f.background(0x00).label(pos(3, 20), 0x07, "Change");
    form::draw_form(f.head());
    EXPECT_EQ(pc::machine().border(), 0);
    EXPECT_EQ(cursor(), (support::Cursor{4, 26}));
    EXPECT_EQ(row_attrs(1), std::string(80, '\0'));
    EXPECT_EQ(row_text(25), std::string(80, ' '));
    EXPECT_EQ(attr_at(3, 19), 0x00);
    EXPECT_EQ(cells(3, 20, 6), "Change");
    EXPECT_EQ(attr_at(3, 20), 0x07);
}

// Of 0x3A the screen takes the low digit A as its background colour, with 0 as the text colour,
// which gives attribute 0xA0. The border receives the byte whole, 0x3A.
TEST_F(DrawTest, BackgroundColourComesFromTheLowFourBitsWithBlackText) {
    Form f;
    f.background(0x3A);
    form::draw_form(f.head());
    EXPECT_EQ(attr_at(12, 40), 0xA0);
    EXPECT_EQ(pc::machine().border(), 0x3A);
}

// Colours 1 and 2 would give 0x10 and 0x20; the later item decides both the screen and the border.
TEST_F(DrawTest, EveryBackgroundItemPaintsInListOrder) {
    Form f;
    f.background(0x01).label(pos(2, 1), 0x0F, "x").background(0x02);
    form::draw_form(f.head());
    // Both clears come before any item is drawn, so the label survives.
    EXPECT_EQ(attr_at(10, 10), 0x20);
    EXPECT_EQ(pc::machine().border(), 0x02);
    EXPECT_EQ(char_at(2, 1), 'x');
    EXPECT_EQ(attr_at(2, 1), 0x0F);
}

TEST_F(DrawTest, FieldTextsAndAttributes) {
    struct Case {
        const char* name;
        uint16_t length;
        std::string text;
        std::string shown;  // the field's cells and the two after it
    };
    const Case cases[] = {
        {"empty text shows blank cells", 3, "", "     "},
        {"short text is padded by the clearing", 5, "ab", "ab     "},
        {"surplus runs into the following cells", 2, "abcd", "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form f;
        f.background(0x00);
        // The text is passed to add() directly, without a buffer, because field() would copy it
        // into length + 1 bytes and cut "abcd" to "ab" before the drawing could run over the
        // field's end.
        f.add(form::KIND_PRINTABLE, pos(5, 10), 0x70, c.length, c.text.c_str(), false);
        form::draw_form(f.head());
        EXPECT_EQ(cells(5, 10, int(c.shown.size())), c.shown);
        // The attribute covers the field's length, not its text: for "abcd" in a field of 2,
        // columns 10 and 11 are 0x70, while c and d appear in the background's 0x00.
        for (int k = 0; k < int(c.shown.size()); ++k)
            EXPECT_EQ(attr_at(5, 10 + k), k < c.length ? 0x70 : 0x00) << "cell " << k;
    }
}

TEST_F(DrawTest, LabelShowsItsTextInItsAttributeAndNothingElse) {
    Form f;
    // Position 31 is row 1, column 31. The text has 15 characters, so 30 blank cells stand before
    // it and 35 after it.
    f.background(0x00).label(31, 0x0F, "B V Q C O N F G");
    form::draw_form(f.head());
    EXPECT_EQ(row_text(1), std::string(30, ' ') + "B V Q C O N F G" + std::string(35, ' '));
    EXPECT_EQ(row_attrs(1),
              std::string(30, '\0') + std::string(15, '\x0F') + std::string(35, '\0'));
}

TEST_F(DrawTest, ItemsContinueOnTheNextRow) {
    Form f;
    // The field takes cells 238 to 242, and row 3 ends at cell 240. Three characters therefore
    // stand on row 3 and two on row 4.
    f.background(0x00).field(form::KIND_ANY, pos(3, 78), 5, "abcde");
    form::draw_form(f.head());
    EXPECT_EQ(cells(3, 78, 3), "abc");
    EXPECT_EQ(cells(4, 1, 2), "de");
    EXPECT_EQ(attr_at(4, 2), 0x70);
    EXPECT_EQ(attr_at(4, 3), 0x00);
}

TEST_F(DrawTest, LaterItemsWinWhereTheyOverlap) {
    Form f;
    f.background(0x00).field(form::KIND_ANY, pos(2, 1), 6, "aaaaaa").label(pos(2, 3), 0x0F, "XY");
    form::draw_form(f.head());
    // The label replaces columns 3 and 4 only; the field's characters and its 0x70 go on from
    // column 5.
    EXPECT_EQ(cells(2, 1, 6), "aaXYaa");
    EXPECT_EQ(attr_at(2, 3), 0x0F);
    EXPECT_EQ(attr_at(2, 5), 0x70);
}

TEST_F(DrawTest, MonochromeModeKeepsTheBorderButClearsTheScreen) {
    console::set_border(5);
    pc::machine().set_video_mode(7);
    // The marks are made after the mode change, so that they lie on the screen the drawing has to
    // clear.
    scribble();
    SettingsForm s;
    s.set(SettingsForm::LEVEL0, "top secret");
    form::draw_form(s.form.head());
    EXPECT_EQ(pc::machine().border(), 5);
    EXPECT_EQ(attr_at(2, 1), 0x00);
    EXPECT_EQ(char_at(2, 1), ' ');
    EXPECT_EQ(cells(14, 27, 10), "top secret");
    EXPECT_EQ(pc::machine().dropped_accesses(), 0u);
}

// A form laid out for 80 columns shown in 40: what lies on the screen's
// 1,000 cells is drawn, and nothing is written past them.
TEST_F(DrawTest, FormsWiderThanTheScreenAreClippedToIt) {
    pc::machine().set_video_mode(1);
    scribble();
    Form f;
    f.background(0x00)
        .label(38, 0x0F, "Title")                // row 1, columns 38 to 42: wraps to row 2
        .label(996, 0x0F, "ABCDEFGH")            // the last five cells and beyond
        .field(form::KIND_ANY, 1467, 8, "name")  // wholly off the screen
        .add(form::KIND_LABEL, 0, 0x0F, 3, "xyz", false);  // position 0: before the first cell
    form::draw_form(f.head());
    // A write beyond the screen would not show in any cell compared below, so the machine's own
    // count is checked for it.
    EXPECT_EQ(pc::machine().dropped_accesses(), 0u);
    EXPECT_EQ(cells(1, 38, 3), "Tit");
    EXPECT_EQ(cells(2, 1, 2), "le");
    // With 40 columns, cell 996 is row 25, column 36. A to E fill cells 996 to 1000, and F to H
    // have no cell left.
    EXPECT_EQ(cells(25, 36, 5), "ABCDE");
    EXPECT_EQ(attr_at(25, 40), 0x0F);
    // Clipping drops single characters, not the whole item: x would fall on cell 0 and is lost, y
    // and z land on cells 1 and 2.
    EXPECT_EQ(cells(1, 1, 2), "yz");
    EXPECT_EQ(attr_at(1, 1), 0x0F);
    EXPECT_EQ(attr_at(1, 2), 0x0F);
    EXPECT_EQ(attr_at(1, 3), 0x00);
}

}  // namespace
}  // namespace formtest
