// The field character classes as the user meets them: a character typed into a
// field of each kind is entered, or refused with the kind's message on row 25.
#include "form_fixture.h"

namespace formtest {
namespace {

// Acceptance by kinds 1 to 7, one flag each, for characters at the edges of
// the classes.
struct Probe {
    KeyCode key;
    const char* accepted_by;  // '1' accepted, '.' refused, kinds 1..7
};
constexpr Probe PROBES[] = {
    {0x01, ".....11"}, {0x1F, ".....11"}, {' ', "....111"},  {'/', "....111"},  {'0', "111.111"},
    {'9', "111.111"},  {':', "....111"},  {'@', "....111"},  {'A', ".111111"},  {'F', ".111111"},
    {'G', "..11111"},  {'Z', "..11111"},  {'[', "....111"},  {'`', "....111"},  {'a', ".111111"},
    {'f', ".111111"},  {'g', "..11111"},  {'z', "..11111"},  {'{', "....111"},  {'~', "....111"},
    {0x7F, ".....11"}, {0x80, "......1"}, {0xE9, "......1"}, {0xFF, "......1"},
};

const char* const MESSAGES[8] = {
    nullptr,
    "Digit only field.",
    "Hex only field.",
    "Alpha-Numeric only field",
    "Alpha only field",
    "Printable character only field.",
    "ASCII character only field.",
    nullptr,
};

using support::Cursor;

constexpr int FIELD_ROW = 5, FIELD_COL = 10;

class ClassesTest : public FormTest {
protected:
    struct Typed {
        std::string cell;    // the field's first cell after the key
        Cursor cursor;       // where the key left the cursor
        std::string status;  // row 25 while the key's effect shows, trailing blanks dropped
        int clicks;          // a message comes with a click
    };
    // One pass over a two-cell field of `kind` holding "--": the key typed into
    // its first cell, row 25 read before the next key, then Esc.
    Typed type_into(uint8_t kind, KeyCode key) {
        pc::machine().reset(&host);
        form::reset_engine_state();
        host.sounds.clear();
        Form f;
        f.background(0x00).field(kind, pos(FIELD_ROW, FIELD_COL), 2, "--");
        form::draw_form(f.head());
        console::set_cursor(FIELD_ROW, FIELD_COL);
        Typed t;
        host.key(key).then([&](pc::Machine&) {
            t.cell = cells(FIELD_ROW, FIELD_COL, 1);
            t.cursor = support::cursor();
            t.status = support::trimmed(status_text());
            t.clicks = host.clicks();
        });
        host.key(console::KEY_ESC);
        form::edit_form(f.head());
        return t;
    }
};

TEST_F(ClassesTest, EachKindTakesItsCharactersAndNamesItsRefusal) {
    for (const Probe& p : PROBES) {
        for (int kind = 1; kind <= 7; ++kind) {
            SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << p.key << " kind " << kind);
            const Typed t = type_into(uint8_t(kind), p.key);
            if (p.accepted_by[kind - 1] == '1') {
                EXPECT_EQ(t.cell, std::string(1, char(p.key)));
                EXPECT_EQ(t.cursor, (Cursor{FIELD_ROW, FIELD_COL + 1}));
                EXPECT_EQ(t.status, "");
                EXPECT_EQ(t.clicks, 0);
            } else {
                EXPECT_EQ(t.cell, "-");
                EXPECT_EQ(t.cursor, (Cursor{FIELD_ROW, FIELD_COL}));
                EXPECT_EQ(t.status, MESSAGES[kind]);
                EXPECT_EQ(t.clicks, 1);
            }
        }
    }
}

// A field whose kind has no class is editable, but takes nothing.
TEST_F(ClassesTest, KindsWithoutAClassRefuseEverything) {
    for (uint8_t kind : {uint8_t(8), uint8_t(9), uint8_t(63)}) {
        for (KeyCode key : {KeyCode('a'), KeyCode('5'), KeyCode(' '), KeyCode(0xFF)}) {
            SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " key " << key);
            const Typed t = type_into(kind, key);
            EXPECT_EQ(t.cell, "-");
            EXPECT_EQ(t.status, "Unknown field type");
        }
    }
}

// The kind reaches the check as a 16-bit value of which only the low byte counts.
TEST(FieldClasses, OnlyTheLowByteOfTheKindCounts) {
    const char* message = nullptr;
    EXPECT_EQ(form::check_field_char(KeyCode('5'), 0x101, message), 1);
    EXPECT_EQ(form::check_field_char(KeyCode('x'), 0x101, message), 0);
    EXPECT_STREQ(message, "Digit only field.");
    EXPECT_EQ(form::check_field_char(KeyCode(0xB0), 0x207, message), 1);
    EXPECT_EQ(form::check_field_char(KeyCode('a'), 0x100, message), 0);
    EXPECT_STREQ(message, "Unknown field type");
}

}  // namespace
}  // namespace formtest
