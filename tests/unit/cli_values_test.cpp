// Values on the command line: what --print writes reads back as the same bytes, and what a
// script may type is read as the PC code page has it.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli.h"

namespace {

TEST(CliValues, EveryByteQuotesToPrintableAsciiAndReadsBack) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(char(b));
    for (const std::string& bytes : {all, std::string(), std::string("\"\\$`")}) {
        const std::string quoted = cli::quote_value(bytes);
        for (char c : quoted) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << int(uint8_t(c));
        std::string back, why;
        bool malformed = true;
        ASSERT_TRUE(cli::parse_value(quoted, back, why, malformed)) << why << ": " << quoted;
        EXPECT_EQ(back, bytes);
    }
}

struct ParseCase {
    const char* name;
    std::string text;
    bool ok;
    std::string bytes;  // when ok
    bool malformed;     // when not ok: the quoting, rather than a character
    std::string why;    // a part of the reason, when not ok
};

const ParseCase PARSE_CASES[] = {
    {"BareAscii", "Head office", true, "Head office", false, ""},
    {"BareKeepsQuotesInside", "a\"b\\c", true, "a\"b\\c", false, ""},
    {"BareUtf8ToCodePage", "Caf\xC3\xA9 \xC2\xA0", true, "Caf\x82 \xFF", false, ""},
    {"BareControlCode", "\x01", true, "\x01", false, ""},
    {"QuotedMixesEscapesAndUtf8", "\"\\x41\xC3\xA9\\$\"", true, "A\x82$", false, ""},
    {"QuotedEmpty", "\"\"", true, "", false, ""},
    {"OnlyAQuote", "\"", false, "", true, "no closing quote"},
    {"TextAfterQuote", "\"a\"b", false, "", true, "after the closing quote"},
    {"ShortHexEscape", "\"\\x4\"", false, "", true, "a backslash takes"},
    {"BackslashAtEnd", "\"a\\", false, "", true, "a backslash takes"},
    {"NoPcCharacter", "\xE2\x82\xAC", false, "", false, "U+20AC has no character"},
    {"Emoji", "\xF0\x9F\x98\x80", false, "", false, "U+1F600 has no character"},
    {"ControlPicture", "\xE2\x98\xBA", false, "", false, "U+263A has no character"},
    {"Overlong", "\xC0\x80", false, "", false, "not valid UTF-8"},
    {"Surrogate", "\xED\xA0\x80", false, "", false, "not valid UTF-8"},
    {"CutShort", "a\xE2\x82", false, "", false, "not valid UTF-8"},
    {"LoneContinuation", "\x80", false, "", false, "not valid UTF-8"},
};

class CliParse : public testing::TestWithParam<ParseCase> {};

TEST_P(CliParse, ReadsTheValue) {
    const ParseCase& c = GetParam();
    std::string bytes, why;
    bool malformed = false;
    EXPECT_EQ(cli::parse_value(c.text, bytes, why, malformed), c.ok) << why;
    if (c.ok) {
        EXPECT_EQ(bytes, c.bytes);
    } else {
        EXPECT_EQ(malformed, c.malformed);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, CliParse, testing::ValuesIn(PARSE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
