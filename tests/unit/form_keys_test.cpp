// The movement keys on the settings form's fields, and the keys on forms
// without editable cells or with fields that touch.
#include "form_fixture.h"

namespace formtest {
namespace {

using support::Cursor;
using support::cursor;
using namespace console;

class MovementTest : public SettingsFormTest {};

// No case sets a text, so the fields stay blank and the expected cells follow from the layout
// alone. The first editable cell is (6, 27) and the last is (19, 34), the eighth cell of the file
// name field. Up from (8, 29) meets the protected cell (7, 29) and searches backwards, which ends
// at (6, 27); Down from (6, 27) meets (7, 27) and searches forwards to (8, 27).
TEST_F(MovementTest, KeysMoveBetweenCellsAndFields) {
    const struct {
        const char* name;
        Cursor start;
        std::initializer_list<KeyCode> keys;
        Cursor end;
    } cases[] = {
        {"Left from the first cell wraps to the last", {6, 27}, {KEY_LEFT}, {19, 34}},
        {"Right from the last cell wraps to the first", {19, 34}, {KEY_RIGHT}, {6, 27}},
        {"Left inside a field", {14, 40}, {KEY_LEFT}, {14, 39}},
        {"Right from a field's end to the next field", {8, 29}, {KEY_RIGHT}, {10, 27}},
        {"Up onto a protected cell goes back, wrapping", {6, 27}, {KEY_UP}, {19, 34}},
        {"Down onto a protected cell goes on, wrapping", {19, 30}, {KEY_DOWN}, {6, 27}},
        {"Down onto an editable cell", {14, 40}, {KEY_DOWN}, {15, 40}},
        {"Up onto an editable cell", {17, 53}, {KEY_UP}, {16, 53}},
        {"Up from a field's last cell", {8, 29}, {KEY_UP}, {6, 27}},
        {"Down from the drive field", {6, 27}, {KEY_DOWN}, {8, 27}},
        {"Home from the last field", {19, 30}, {KEY_HOME}, {6, 27}},
        {"Home from inside a long field", {16, 44}, {KEY_HOME}, {6, 27}},
        {"Tab from the last field wraps", {19, 29}, {KEY_TAB}, {6, 27}},
        {"Tab from inside a field", {14, 40}, {KEY_TAB}, {15, 27}},
        {"Tab over several fields", {6, 27}, {KEY_TAB, KEY_TAB, KEY_TAB}, {12, 27}},
        {"Shift+Tab from the first field wraps", {6, 27}, {KEY_SHIFT_TAB}, {19, 27}},
        {"Shift+Tab inside a field, then again",
         {14, 40},
         {KEY_SHIFT_TAB, KEY_SHIFT_TAB},
         {12, 27}},
        {"Shift+Tab from inside to the field's start", {14, 40}, {KEY_SHIFT_TAB}, {14, 27}},
        {"Enter from the last row wraps", {19, 30}, {KEY_ENTER}, {6, 27}},
        {"Enter from the drive field", {6, 27}, {KEY_ENTER}, {8, 27}},
        {"Enter from the middle of a field", {15, 50}, {KEY_ENTER}, {16, 27}},
        {"Ins does not move", {14, 40}, {KEY_INS}, {14, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each run draws the form again and sets the cursor itself, so a case does not depend on
        // where the one before it stopped.
        run(c.start.row, c.start.col, c.keys);
        EXPECT_EQ(cursor(), c.end);
    }
}

// End looks for the last character that is not blank between the cursor and the field's end and
// stops one cell behind it. In "ab    x" the x stands in column 33, so the cursor goes to 34, and
// the blanks in between do not stop the search. With nothing found, or with the last cell filled,
// it stops on the last cell, column 53.
TEST_F(MovementTest, EndGoesBehindTheLastCharacterFromTheCursorOn) {
    const struct {
        std::string text;
        int from, to;
    } cases[] = {
        {"abc", 27, 30},
        {"abc", 35, 53},  // nothing but blanks from the cursor on
        {"", 27, 53},
        {std::string(27, 'x'), 27, 53},  // full: the last cell
        {"ab    x", 27, 34},
        {"abc       z", 29, 38},
        {std::string(26, 'x'), 40, 53},  // the cell after is the last one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\" from column " + std::to_string(c.from));
        settings.set(SettingsForm::LEVEL0, c.text);
        run(14, c.from, {KEY_END});
        EXPECT_EQ(cursor(), (Cursor{14, c.to}));
        // End moves the cursor and must leave the text as it was.
        EXPECT_EQ(support::trimmed(field_text(SettingsForm::LEVEL0)), c.text);
    }
}

TEST_F(MovementTest, CtrlHomeBlanksEveryFieldAndNothingElse) {
    const char* texts[] = {"C", "5", "60", "Y", "zero", "one", "two", "three", "CATALOG"};
    for (int f = 0; f < 9; ++f) settings.set(SettingsForm::Field(f), texts[f]);
    // The steps of run() are written out here because the attributes have to be recorded after the
    // drawing and before the first key.
    draw();
    std::vector<std::string> attrs;
    for (int r = 1; r <= 25; ++r) attrs.push_back(support::row_attrs(r));
    // The cursor stands in the middle of a field, so the key is seen to blank the cells before it
    // and the other fields as well, and to leave the cursor in place.
    console::set_cursor(15, 31);
    host.keys({KEY_CTRL_HOME, KEY_F1});
    form::edit_form(settings.form.head());
    for (int f = 0; f < 9; ++f) {
        EXPECT_EQ(field_text(SettingsForm::Field(f)),
                  std::string(size_t(SettingsForm::FIELDS[f].length), ' '));
        EXPECT_EQ(support::trimmed(settings.buffer(SettingsForm::Field(f))), "");
    }
    EXPECT_EQ(cells(1, 31, 15), "B V Q C O N F G");
    EXPECT_EQ(cells(6, 9, 17), "Cataloging Drive:");
    EXPECT_EQ(cells(8, 32, 7), "(1-255)");
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(support::row_attrs(r), attrs[size_t(r - 1)]);
    EXPECT_EQ(cursor(), (Cursor{15, 31}));
}

TEST_F(MovementTest, ARefusedCharacterChangesNothing) {
    settings.set(SettingsForm::SPACING, "12");
    // The check runs before the F1 that run() adds is delivered, while the message still stands on
    // row 25.
    host.key(KeyCode('x')).then([&](pc::Machine&) {
        EXPECT_EQ(support::trimmed(status_text()), "Digit only field.");
        EXPECT_EQ(support::attr_at(25, 1), 0x0C);
        EXPECT_EQ(host.clicks(), 1);
    });
    run(8, 28, {});
    // The third cell was never filled, so it reads as a blank after the two digits.
    EXPECT_EQ(field_text(SettingsForm::SPACING), "12 ");
    EXPECT_EQ(cursor(), (Cursor{8, 28}));
}

TEST_F(MovementTest, TypingAtTheLastEditableCellGoesToTheFirst) {
    run(19, 34, {KeyCode(0xE9)});
    EXPECT_EQ(support::char_at(19, 34), 0xE9);
    EXPECT_EQ(cursor(), (Cursor{6, 27}));
    // The buffer began as NULs only. After the pass it holds all eight cells as they stand on the
    // screen, with the seven untouched ones as spaces.
    EXPECT_EQ(settings.buffer(SettingsForm::FILENAME), std::string(7, ' ') + "\xE9");
}

// A form whose only items are labels: every editing key is protected.
class NoFieldsTest : public FormTest {
protected:
    Form f;
    void SetUp() override {
        // The base class goes first, as it resets the machine and the engine that the test then
        // works on.
        FormTest::SetUp();
        f.background(0x00).label(pos(3, 3), 0x0F, "label");
    }
};

TEST_F(NoFieldsTest, MovementStaysExceptHome) {
    for (KeyCode key : {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_TAB, KEY_SHIFT_TAB, KEY_ENTER,
                        KEY_END, KEY_HOME}) {
        SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << key);
        form::draw_form(f.head());
        console::set_cursor(10, 20);
        host.keys({key, KEY_F1});
        form::edit_form(f.head());
        // Home falls back to the top left corner when there is no field to go to; the other keys
        // leave the cursor where it was.
        EXPECT_EQ(cursor(), key == KEY_HOME ? (Cursor{1, 1}) : (Cursor{10, 20}));
        EXPECT_EQ(host.clicks(), 0);
    }
}

TEST_F(NoFieldsTest, EditingKeysShowProtectedPosition) {
    for (KeyCode key : {KEY_DEL, KEY_BACKSPACE, KEY_CTRL_END, KEY_CTRL_HOME, KeyCode('a')}) {
        SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << key);
        form::draw_form(f.head());
        console::set_cursor(3, 4);
        // A new host for each key sets the click count back to 0, so that the single click
        // expected below belongs to this key. It is assigned to the same object, which keeps its
        // address.
        host = support::ScriptedHost();
        host.key(key).then([](pc::Machine&) {
            EXPECT_EQ(support::trimmed(support::row_text(25)), "Protected Position");
        });
        host.key(KEY_F1);
        form::edit_form(f.head());
        EXPECT_EQ(cells(3, 3, 5), "label");
        EXPECT_EQ(host.clicks(), 1);
        EXPECT_EQ(support::trimmed(status_text()), "");  // removed by the F1
    }
}

// Two fields of one kind that touch are one run; a third of another kind,
// touching the second, is a run of its own.
class TouchingFieldsTest : public FormTest {
protected:
    // The background is item 0, so the fields are items 1 to 4, the numbers that set_text() takes
    // below.
    Form f;
    void SetUp() override {
        FormTest::SetUp();
        f.background(0x00)
            .field(form::KIND_PRINTABLE, pos(3, 10), 4, "abcd")
            .field(form::KIND_PRINTABLE, pos(3, 14), 4, "ef")
            .field(form::KIND_DIGITS, pos(3, 18), 3, "123")
            .field(form::KIND_ANY, pos(3, 78), 5, "vwxyz");  // continues on row 4
    }
    // Draws from the buffers, so a second call in one test starts with what the pass before it
    // left in them. F1 is added here and ends the pass.
    void run(int row, int col, std::initializer_list<KeyCode> keys) {
        form::draw_form(f.head());
        console::set_cursor(int16_t(row), int16_t(col));
        host.keys(keys).key(KEY_F1);
        form::edit_form(f.head());
    }
};

// The first two fields make one run of eight cells, columns 10 to 17, and the digits start at 18.
// Del on the b moves c to f one cell left across the border between the items and leaves "123"
// alone. Backspace from column 18 first steps to 17, then deletes there, so it is the h of the
// printable run that goes and not a digit.
TEST_F(TouchingFieldsTest, KeysWorkOnRunsNotItems) {
    const struct {
        const char* name;
        std::string second;  // the second field's text
        Cursor start;
        std::initializer_list<KeyCode> keys;
        std::string row3;  // columns 10 to 20
        Cursor end;
    } cases[] = {
        {"Del pulls the second field's characters",
         "ef",
         {3, 11},
         {KEY_DEL},
         "acdef   123",
         {3, 11}},
        {"Tab jumps over both", "ef", {3, 11}, {KEY_TAB}, "abcdef  123", {3, 18}},
        {"End goes to the end of the text in the second",
         "ef",
         {3, 10},
         {KEY_END},
         "abcdef  123",
         {3, 16}},
        {"Ctrl+End blanks up to the end of the second",
         "ef",
         {3, 12},
         {KEY_CTRL_END},
         "ab      123",
         {3, 12}},
        {"insert shifts into the second",
         "ef",
         {3, 10},
         {KEY_INS, KeyCode('Z')},
         "Zabcdef 123",
         {3, 11}},
        {"Backspace into a touching field of another kind deletes there",
         "efgh",
         {3, 18},
         {KEY_BACKSPACE},
         "abcdefg 123",
         {3, 17}},
        {"Shift+Tab from the digits goes to the first cell of the run",
         "ef",
         {3, 18},
         {KEY_SHIFT_TAB},
         "abcdef  123",
         {3, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The passes write their edits back to the buffers, so both printable fields are filled
        // anew for each case. The digits need no such step, as no case changes them.
        f.set_text(1, "abcd");
        f.set_text(2, c.second);
        run(c.start.row, c.start.col, c.keys);
        EXPECT_EQ(cells(3, 10, 11), c.row3);
        EXPECT_EQ(cursor(), c.end);
    }
}

// The last field takes columns 78 to 80 of row 3 and columns 1 and 2 of row 4. Del on the x in
// column 80 pulls y up from row 4 and moves z to its first column.
TEST_F(TouchingFieldsTest, RunsContinueAcrossTheRowEnd) {
    run(3, 80, {KEY_DEL});
    EXPECT_EQ(cells(3, 78, 3), "vwy");
    EXPECT_EQ(cells(4, 1, 2), "z ");
    // The buffer now holds "vwyz ", which the next drawing shows.
    run(4, 1, {KEY_BACKSPACE});
    // Backspace from the first cell of row 4 steps back over the row end to column 80 and deletes
    // the y there, which brings z up in its place.
    EXPECT_EQ(cursor(), (Cursor{3, 80}));
    EXPECT_EQ(cells(3, 78, 3), "vwz");
    EXPECT_EQ(cells(4, 1, 2), "  ");
    // The buffer is now "vwz" and two blanks. The z is in the last column of row 3, so the cell
    // behind it is the first of row 4.
    run(3, 78, {KEY_END});
    EXPECT_EQ(cursor(), (Cursor{4, 1}));
    // With four characters the y stands at (4, 1), and End goes one cell further, to the field's
    // last cell.
    f.set_text(4, "vwxy");
    run(3, 78, {KEY_END});
    EXPECT_EQ(cursor(), (Cursor{4, 2}));
    // That cell is also the last editable one of the form, so Right wraps to the first field.
    run(4, 2, {KEY_RIGHT});
    EXPECT_EQ(cursor(), (Cursor{3, 10}));
}

}  // namespace
}  // namespace formtest
