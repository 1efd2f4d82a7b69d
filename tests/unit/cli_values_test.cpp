// Values on the command line: what --print writes for every byte means the same byte to
// --set once a shell has taken the quotes away, and what a script may type is read as the
// PC code page has it.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli.h"

namespace {

// What a shell's double quotes leave of quote_value's text: the backslashes gone.
std::string unquoted(const std::string& quoted) {
    std::string out;
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        if (quoted[i] == '\\') ++i;
        out += quoted[i];
    }
    return out;
}

TEST(CliValues, EveryByteQuotesToItsGlyphAndReadsBack) {
    std::string all;
    for (int b = 1; b < 256; ++b) all.push_back(char(b));
    for (const std::string& bytes :
         {all, std::string(), std::string("\"\\$`"), std::string("\"A\""), std::string("\\x82")}) {
        const std::string quoted = cli::quote_value(bytes);
        ASSERT_GE(quoted.size(), 2u);
        EXPECT_EQ(quoted.front(), '"');
        EXPECT_EQ(quoted.back(), '"');
        // No control code, and no byte a shell acts on inside double quotes unless escaped.
        for (size_t i = 0; i < quoted.size(); ++i) {
            const char c = quoted[i];
            EXPECT_FALSE(uint8_t(c) < 0x20 || c == 0x7F) << int(uint8_t(c));
            if ((c == '"' || c == '$' || c == '`') && i > 0 && i + 1 < quoted.size()) {
                EXPECT_EQ(quoted[i - 1], '\\') << quoted;
            }
        }
        std::string back, why;
        ASSERT_TRUE(cli::parse_value(unquoted(quoted), back, why)) << why << ": " << quoted;
        EXPECT_EQ(back, bytes);
    }
}

struct ParseCase {
    const char* name;
    std::string text;
    bool ok;
    std::string bytes;  // when ok
    std::string why;    // a part of the reason, when not ok
};

const ParseCase PARSE_CASES[] = {
    {"Ascii", "Head office", true, "Head office", ""},
    {"QuotesAndBackslashesAreCharacters", "\"a\\\"b\\x41\"", true, "\"a\\\"b\\x41\"", ""},
    {"Utf8ToCodePage", "Caf\xC3\xA9 \xC2\xA0", true, "Caf\x82 \xFF", ""},
    {"ControlCodeAsItself", "\x01\x1B", true, "\x01\x1B", ""},
    {"ControlPictures", "\xE2\x98\xBA\xE2\x97\x99\xE2\x8C\x82", true, "\x01\x0A\x7F", ""},
    {"Empty", "", true, "", ""},
    {"NoPcCharacter", "\xE2\x82\xAC", false, "", "\"\xE2\x82\xAC\" (U+20AC) has no character"},
    {"Emoji", "\xF0\x9F\x98\x80", false, "", "(U+1F600) has no character"},
    {"Overlong", "\xC0\x80", false, "", "not valid UTF-8"},
    {"Surrogate", "\xED\xA0\x80", false, "", "not valid UTF-8"},
    {"CutShort", "a\xE2\x82", false, "", "not valid UTF-8"},
    {"LoneContinuation", "\x80", false, "", "not valid UTF-8"},
};

class CliParse : public testing::TestWithParam<ParseCase> {};

TEST_P(CliParse, ReadsTheValue) {
    const ParseCase& c = GetParam();
    std::string bytes, why;
    EXPECT_EQ(cli::parse_value(c.text, bytes, why), c.ok) << why;
    if (c.ok)
        EXPECT_EQ(bytes, c.bytes);
    else
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(Values, CliParse, testing::ValuesIn(PARSE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A message shows what was typed, but nothing of it can act on the terminal.
TEST(CliValues, TypedTextKeepsCharactersAndShowsControlsAsEscapes) {
    EXPECT_EQ(cli::quote_typed("Caf\xC3\xA9 \xE2\x98\xBA"), "\"Caf\xC3\xA9 \xE2\x98\xBA\"");
    EXPECT_EQ(cli::typed_text("a\x1B]0;x\x07"), "a\\x1B]0;x\\x07");
    EXPECT_EQ(cli::typed_text("\x7F\xC2\x9B\xFF"), "\\x7F\\xC2\\x9B\\xFF");
}

// In quotes, the value's own quotes and backslashes cannot be taken for the quoting, nor a
// backslash typed before "x1B" for a control code; bare, a path keeps its backslashes.
TEST(CliValues, QuotedTypedTextTellsTheValueFromItsQuotes) {
    EXPECT_EQ(cli::quote_typed("\"D\""), "\"\\\"D\\\"\"");
    EXPECT_EQ(cli::quote_typed("a\\"), "\"a\\\\\"");
    EXPECT_EQ(cli::quote_typed("\\x1B\x1B"), "\"\\\\x1B\\x1B\"");
    EXPECT_EQ(cli::typed_text("C:\\BVQ\\\"x\""), "C:\\BVQ\\\"x\"");
}

}  // namespace
