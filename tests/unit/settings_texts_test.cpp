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
    const struct { char in, out; } letters[] = {{'a', 'A'}, {'m', 'M'}, {'z', 'Z'}};
    for (const auto& c : letters) EXPECT_EQ(settings::upper_ascii(c.in), c.out) << c.in;
    // Every other byte stays: from 0x80 up they are PC characters (0x82 is é, 0xA4 ñ), not
    // letters of any locale.
    for (int b = 0; b < 256; ++b) {
        if (b >= 'a' && b <= 'z') continue;
        EXPECT_EQ(settings::upper_ascii(char(b)), char(b)) << "byte " << b;
    }
}

}  // namespace
