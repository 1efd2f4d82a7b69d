// Screens and cursors the form was not laid out for: 40 columns, the
// monochrome mode, and cursors outside the screen's 25 rows.
#include "form_fixture.h"

namespace formtest {
namespace {

using support::Cursor;
using support::cursor;
using namespace console;

class ScreensTest : public SettingsFormTest {};

// Every key of the table once, with a refusal or two among them.
const std::initializer_list<KeyCode> EVERY_KEY = {
    KEY_RIGHT,    KeyCode('q'), KEY_INS,       KeyCode('7'),  KEY_LEFT,  KEY_UP,   KEY_DOWN,
    KEY_HOME,     KEY_END,      KEY_TAB,       KEY_SHIFT_TAB, KEY_ENTER, KEY_DEL,  KEY_BACKSPACE,
    KeyCode('5'), KEY_CTRL_END, KEY_CTRL_HOME, KeyCode('x'),  KEY_INS,   KEY_DOWN, KEY_LEFT};

// The settings form in 40 columns: the first four fields lie on the screen's
// 1,000 cells, the other five beyond them.
TEST_F(ScreensTest, FortyColumnsShowWhatFitsAndTouchNothingBeyond) {
    pc::machine().set_video_mode(1);
    settings.set(SettingsForm::LEVEL2, "kept");
    run(1, 1, {KEY_TAB, KEY_TAB, KEY_TAB});
    EXPECT_EQ(cursor(), (Cursor{23, 27}));  // position 907: row 23, column 27 of 40
    run(23, 27, {KEY_TAB});
    EXPECT_EQ(cursor(), (Cursor{11, 27}));  // position 427
    run(11, 27, EVERY_KEY);
    EXPECT_EQ(pc::machine().dropped_accesses(), 0u);
    EXPECT_EQ(form::state.map_columns, 40);
    EXPECT_EQ(settings.buffer(SettingsForm::LEVEL2), "kept" + std::string(23, ' '));
}

// A field that runs past the screen's last cell ends there: its run stops at
// the guard cell, and its buffer keeps the part that is not shown.
TEST_F(ScreensTest, FieldReachingPastTheScreenEndsAtItsLastCell) {
    pc::machine().set_video_mode(1);
    Form f;
    f.background(0x00).field(form::KIND_ANY, 995, 10, "abcdefghij");
    form::draw_form(f.head());
    EXPECT_EQ(cells(25, 35, 6), "abcdef");
    console::set_cursor(25, 36);
    host.keys({KEY_END, KeyCode('X'), KEY_DEL, KEY_INS, KeyCode('Y'), KEY_CTRL_END, KEY_ESC});
    form::edit_form(f.head());
    EXPECT_EQ(pc::machine().dropped_accesses(), 0u);
    // End to the last shown cell, X over the f and round to the first cell,
    // Del there, Y inserted in front, and everything after the Y blanked.
    EXPECT_EQ(f.buffer(1), "Y     ghij");
    EXPECT_EQ(cells(25, 35, 6), "Y     ");
}

TEST_F(ScreensTest, MonochromeModeEditsTheMonochromePage) {
    pc::machine().set_video_mode(7);
    settings.set(SettingsForm::SPACING, "12");
    run(8, 27, EVERY_KEY);
    EXPECT_EQ(pc::machine().dropped_accesses(), 0u);
    EXPECT_EQ(support::trimmed(status_text()), "");
    run(8, 27, {KeyCode('4'), KeyCode('2')});
    EXPECT_EQ(field_text(SettingsForm::SPACING), "42 ");
    EXPECT_EQ(settings.buffer(SettingsForm::SPACING), "42 ");
}

// Cursors that no key action leaves but the BIOS can hold: each key acts as
// from a cell that is not editable, searching from the map's nearest end.
TEST_F(ScreensTest, KeysFromACursorOffTheScreen) {
    const Cursor odd[] = {{26, 1}, {30, 40}, {256, 256}, {256, 5}, {25, 200}, {1, 256}};
    const Cursor first{6, 27}, last{19, 34}, stays{0, 0};
    const struct {
        KeyCode key;
        Cursor to;
        bool refused;
    } keys[] = {
        {KEY_LEFT, last, false},
        {KEY_RIGHT, first, false},
        {KEY_UP, last, false},
        {KEY_DOWN, first, false},
        {KEY_HOME, first, false},
        {KEY_TAB, first, false},
        {KEY_SHIFT_TAB, {19, 27}, false},
        {KEY_ENTER, stays, false},
        {KEY_END, stays, false},
        {KEY_INS, stays, false},
        {KEY_DEL, stays, true},
        {KEY_BACKSPACE, stays, true},
        {KEY_CTRL_END, stays, true},
        {KEY_CTRL_HOME, stays, true},
        {KeyCode('a'), stays, true},
    };
    for (const Cursor& at : odd) {
        for (const auto& k : keys) {
            SCOPED_TRACE(testing::Message()
                         << "cursor " << at.row << "," << at.col << " key 0x" << std::hex << k.key);
            pc::machine().reset(&host);
            host = support::ScriptedHost();
            settings.set(SettingsForm::LEVEL0, "abc");
            // The pass starts on a field; the cursor is moved off the screen
            // under it, and Ins (which does nothing) makes the loop read it.
            Cursor placed{};
            host.then([&](pc::Machine&) {
                    set_cursor(int16_t(at.row), int16_t(at.col));
                    placed = cursor();
                })
                .key(KEY_INS);
            run(14, 27, {k.key});
            EXPECT_EQ(cursor(), k.to == stays ? placed : k.to);
            EXPECT_EQ(host.clicks(), k.refused ? 1 : 0);
            EXPECT_EQ(field_text(SettingsForm::LEVEL0).substr(0, 4), "abc ");
            EXPECT_EQ(pc::machine().dropped_accesses(), 0u);
        }
    }
}

}  // namespace
}  // namespace formtest
