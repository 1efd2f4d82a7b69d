// The field character classes: which kind takes which character, and the
// message of each refusal.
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

TEST(FieldClasses, EachKindTakesItsCharactersAndNamesItsRefusal) {
    for (const Probe& p : PROBES) {
        for (int kind = 1; kind <= 7; ++kind) {
            SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << p.key << " kind " << kind);
            const char* const untouched = "untouched";
            const char* message = untouched;
            const KeyCode key = p.key;
            const bool accept = p.accepted_by[kind - 1] == '1';
            EXPECT_EQ(form::check_field_char(key, int16_t(kind), message), accept ? 1 : 0);
            EXPECT_EQ(key, p.key);
            if (accept)
                EXPECT_EQ(message, untouched);
            else
                EXPECT_STREQ(message, MESSAGES[kind]);
        }
    }
}

TEST(FieldClasses, KindsWithoutAClassRefuseEverything) {
    for (int kind : {0, 8, 9, 63}) {
        for (KeyCode key : {KeyCode('a'), KeyCode('5'), KeyCode(' '), KeyCode(0xFF)}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " key " << key);
            const char* message = nullptr;
            EXPECT_EQ(form::check_field_char(key, int16_t(kind), message), 0);
            EXPECT_STREQ(message, "Unknown field type");
        }
    }
}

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
