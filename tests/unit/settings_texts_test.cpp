// Decimal reading and ASCII-only upper case.
#include <climits>

#include "settings_fixture.h"

namespace {

TEST(DecimalValue, ReadsAsAtoiDoes) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"  1", 1},
        {"255", 255},
        {"  0", 0},
        {"   ", 0},
        {"", 0},
        {"1 5", 1},   // digits end at the first other character
        {" 12", 12},  // leading blanks skipped
        {"\t 7", 7},  // tabs too
        {"\n\v\f\r9", 9},
        {" -5", -5},
        {"-99", -99},
        {"+42", 42},
        {"- 5", 0},  // a sign must be followed by the digits
        {"--5", 0},
        {"***", 0},
        {"12*", 12},
        {"007", 7},
        {"x12", 0},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(settings::decimal_value(c.text), c.value) << c.text;
}

TEST(DecimalValue, HoldsAtTheIntRangeInsteadOfOverflowing) {
    EXPECT_EQ(settings::decimal_value("2147483648"), INT_MAX);
    EXPECT_EQ(settings::decimal_value("99999999999999999999999999"), INT_MAX);
    EXPECT_EQ(settings::decimal_value("-2147483649"), INT_MIN);
    EXPECT_EQ(settings::decimal_value("-99999999999999999999999999"), INT_MIN);
}

TEST(UpperAscii, ChangesOnlyAToZ) {
    // Bytes from 0x80 up are PC characters, not letters of any locale.
    for (int b = 0; b < 256; ++b) {
        const char c = char(b);
        const char expected = b >= 'a' && b <= 'z' ? char(b - 32) : c;
        EXPECT_EQ(settings::upper_ascii(c), expected) << "byte " << b;
    }
}

}  // namespace
