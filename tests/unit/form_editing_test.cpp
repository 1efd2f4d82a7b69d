// Deleting, blanking and typing on the settings form's first 27-cell field
// (row 14, columns 27 to 53), in insert and overwrite mode.
#include "form_fixture.h"

namespace formtest {
namespace {

using support::Cursor;
using support::cursor;
using namespace console;

const std::string FULL = "abcdefghijklmnopqrstuvwxyz0";  // all 27 cells

std::string padded(const std::string& s) {
    return s + std::string(27 - s.size(), ' ');
}

class EditingTest : public SettingsFormTest {};

TEST_F(EditingTest, KeysChangeTheFieldAndMoveTheCursor) {
    const struct {
        const char* name;
        std::string text;
        int col;
        std::initializer_list<KeyCode> keys;  // Ins first switches insert mode on
        std::string after;
        Cursor end;
    } cases[] = {
        {"Del shifts the rest left", "abc", 28, {KEY_DEL}, "ac", {14, 28}},
        {"Del on the last cell blanks it", FULL, 53, {KEY_DEL}, FULL.substr(0, 26), {14, 53}},
        {"Del on a full field", FULL, 27, {KEY_DEL}, FULL.substr(1), {14, 27}},
        {"Backspace deletes the cell before", "abc", 28, {KEY_BACKSPACE}, "bc", {14, 27}},
        {"Backspace on the first cell deletes there", "abc", 27, {KEY_BACKSPACE}, "bc", {14, 27}},
        {"Backspace at the end of the text", "abc", 30, {KEY_BACKSPACE}, "ab", {14, 29}},
        {"Ctrl+End blanks from the cursor on", "abc", 28, {KEY_CTRL_END}, "a", {14, 28}},
        {"Ctrl+End on the first cell", FULL, 27, {KEY_CTRL_END}, "", {14, 27}},
        {"overwrite replaces and moves on", "abc", 28, {KeyCode('X')}, "aXc", {14, 29}},
        {"overwrite at the last cell goes to the next field",
         FULL,
         53,
         {KeyCode('X')},
         FULL.substr(0, 26) + "X",
         {15, 27}},
        {"insert shifts right", "abc", 27, {KEY_INS, KeyCode('x')}, "xabc", {14, 28}},
        {"insert in the middle", "abc", 29, {KEY_INS, KeyCode('x')}, "abxc", {14, 30}},
        {"insert into a blank last cell",
         "abc",
         53,
         {KEY_INS, KeyCode('x')},
         "abc" + std::string(23, ' ') + "x",
         {15, 27}},
        {"insert up to a full field",
         FULL.substr(0, 26),
         27,
         {KEY_INS, KeyCode('x')},
         "x" + FULL.substr(0, 26),
         {14, 28}},
        {"Ins twice is overwrite again",
         "abc",
         27,
         {KEY_INS, KEY_INS, KeyCode('x')},
         "xbc",
         {14, 28}},
        {"typing a word", "", 27, {KeyCode('h'), KeyCode('i'), KeyCode('!')}, "hi!", {14, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.set(SettingsForm::LEVEL0, c.text);
        run(14, c.col, c.keys);
        EXPECT_EQ(field_text(SettingsForm::LEVEL0), padded(c.after));
        EXPECT_EQ(settings.buffer(SettingsForm::LEVEL0), padded(c.after));
        EXPECT_EQ(cursor(), c.end);
        EXPECT_EQ(support::attr_at(14, 27), 0x70);
        EXPECT_EQ(support::attr_at(14, 54), 0x00);
        // The neighbouring fields are untouched.
        EXPECT_EQ(field_text(SettingsForm::LEVEL1), std::string(27, ' '));
        EXPECT_EQ(host.clicks(), 0);
        // A fresh PC for the next case: insert mode off, no sounds.
        host = support::ScriptedHost();
        pc::machine().reset(&host);
    }
}

TEST_F(EditingTest, InsertIntoAFullFieldIsRefused) {
    settings.set(SettingsForm::LEVEL0, FULL);
    host.keys({KEY_INS, KeyCode('x')}).then([&](pc::Machine&) {
        EXPECT_EQ(support::trimmed(status_text()).substr(0, 18), "No room for insert");
        EXPECT_EQ(support::row_attrs(25).substr(0, 18), std::string(18, '\x0C'));
        EXPECT_EQ(cells(25, 66, 6), "INSERT");  // the indicators stay visible
    });
    run(14, 30, {});
    EXPECT_EQ(field_text(SettingsForm::LEVEL0), FULL);
    EXPECT_EQ(cursor(), (Cursor{14, 30}));
    EXPECT_EQ(host.clicks(), 1);
}

TEST_F(EditingTest, TheCharacterClassIsCheckedBeforeTheRoomForInsert) {
    settings.set(SettingsForm::SPACING, "123");
    host.keys({KEY_INS, KeyCode('x')}).then([&](pc::Machine&) {
        EXPECT_EQ(support::trimmed(status_text()).substr(0, 17), "Digit only field.");
    });
    run(8, 27, {});
    EXPECT_EQ(field_text(SettingsForm::SPACING), "123");
}

// The key that removes a message is handled in the insert mode saved with
// the message: Ins pressed then is itself that key and only removes it.
TEST_F(EditingTest, InsAfterAMessageRemovesItAndTheNextCharacterSeesTheNewMode) {
    settings.set(SettingsForm::SPACING, "12");
    host.keys({KeyCode('x'), KEY_INS})
        .then([&](pc::Machine&) {
            EXPECT_EQ(status_text(), std::string(65, ' ') + "INSERT" + std::string(9, ' '));
            EXPECT_EQ(form::state.status_saved, 0);
        })
        .key(KeyCode('9'));
    run(8, 27, {});
    EXPECT_EQ(field_text(SettingsForm::SPACING), "912");
    EXPECT_EQ(cursor(), (Cursor{8, 28}));
    EXPECT_EQ(host.clicks(), 1);
}

// A cell may hold a NUL character (put there by some other program); the
// editing keys move it like any other and still reach every cell.
TEST_F(EditingTest, CellsHoldingNulAreMovedLikeAnyOther) {
    settings.set(SettingsForm::LEVEL0, "abcdef");
    settings.set(SettingsForm::LEVEL1, "kept");
    draw();
    console::put_char(14, 29, 0);  // the c
    console::put_char(3, 1, 0);    // a protected cell before every field
    console::set_cursor(14, 28);
    host.keys({KEY_DEL, KEY_INS, KeyCode('X')}).then([](pc::Machine&) {
        EXPECT_EQ(cells(14, 27, 8), std::string("aX\0def  ", 8));
    });
    host.keys({KEY_DOWN, KEY_CTRL_HOME, KEY_F1});
    form::edit_form(settings.form.head());
    EXPECT_EQ(field_text(SettingsForm::LEVEL0), std::string(27, ' '));
    EXPECT_EQ(field_text(SettingsForm::LEVEL1), std::string(27, ' '));
    EXPECT_EQ(support::char_at(3, 1), 0);
}

}  // namespace
}  // namespace formtest
