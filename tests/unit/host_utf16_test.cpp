// UTF-8 and UTF-16 both ways, as file names, arguments and console output
// cross between the program and the Windows calls; and system messages
// shaped as the program shows a reason.
#include <gtest/gtest.h>

#include <string>

#include "host/system_message.h"
#include "host/utf16.h"

using namespace host;

namespace {

TEST(Utf16, WellFormedTextGoesBothWaysUnchanged) {
    const std::pair<std::string, std::u16string> cases[] = {
        {"", u""},
        {"bvq.exe", u"bvq.exe"},
        {"Katalog \xC3\x9C"
         "bersicht",
         u"Katalog \u00DCbersicht"},
        {"\xE2\x95\x94\xE2\x95\x90", u"\u2554\u2550"},         // box drawing
        {"\xF0\x9F\x93\x81 Ordner", u"\U0001F4C1 Ordner"},     // a pair
        {"\xEF\xBF\xBD", u"\uFFFD"},                           // U+FFFD itself
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},                   // the last code point
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},  // NUL is a character
    };
    for (const auto& [utf8, utf16] : cases) {
        EXPECT_EQ(utf8_to_utf16(utf8), utf16) << utf8;
        EXPECT_EQ(utf16_to_utf8(utf16), utf8) << utf8;
    }
}

// A Windows name may hold a surrogate without its partner: it must come back
// as the same name, or the program would open a file of another name.
TEST(Utf16, LoneSurrogatesSurviveTheRoundTrip) {
    const std::u16string high(1, char16_t(0xD800)), low(1, char16_t(0xDFFF));
    const std::pair<std::u16string, std::string> cases[] = {
        {high, "\xED\xA0\x80"},
        {u"a" + low + u"b",
         "a\xED\xBF\xBF"
         "b"},
        {low + high, "\xED\xBF\xBF\xED\xA0\x80"},  // the wrong way round: no pair
        {u"x" + high, "x\xED\xA0\x80"},            // a high one at the end
    };
    for (const auto& [name, utf8] : cases) {
        EXPECT_EQ(utf16_to_utf8(name), utf8);
        EXPECT_EQ(utf8_to_utf16(utf8), name);
    }
}

// Each byte that is no part of a well-formed sequence shows as one U+FFFD, and
// the characters around it are kept.
TEST(Utf16, MalformedBytesBecomeReplacementCharacters) {
    const std::pair<std::string, std::u16string> cases[] = {
        {"a\x80z", u"a\uFFFDz"},                            // a lone continuation
        {"a\xC3", u"a\uFFFD"},                              // cut off at the end
        {"\xC3(", u"\uFFFD("},                              // broken by ASCII
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong '/'
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // overlong, three bytes
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xFF\xFE", u"\uFFFD\uFFFD"},                      // never in UTF-8
        {"\xE2\x82 x", u"\uFFFD\uFFFD x"},                  // two of three, then a space
    };
    for (const auto& [utf8, utf16] : cases) EXPECT_EQ(utf8_to_utf16(utf8), utf16) << utf8;
}

// Text written in pieces keeps a character that a piece ends in the middle
// of for the next one, and only that.
TEST(Utf16, WholePrefixHoldsBackOnlyAnUnfinishedCharacter) {
    const std::pair<std::string, size_t> cases[] = {
        {"", 0},
        {"abc", 3},
        {"ab\xC3", 2},
        {"ab\xC3\xA9", 4},
        {"a\xE2\x82", 1},
        {"a\xE2\x82\xAC", 4},
        {"\xF0\x9F\x93", 0},
        {"a\xF0\x9F\x93\x81", 5},
        {"a\xC3(", 3},         // can never finish: shown as U+FFFD now
        {"a\x80\x80\x80", 4},  // continuations without a lead
        {"a\xF0\x80", 3},      // F0 80 is overlong: never a character
        {"a\xFF", 2},
    };
    for (const auto& [text, whole] : cases) EXPECT_EQ(utf8_whole_prefix(text), whole) << text;
}

TEST(SystemMessage, OneLineWithoutTheClosingFullStop) {
    const std::pair<std::string, std::string> cases[] = {
        {"Access is denied.\r\n", "Access is denied"},
        {"The process cannot access the file because it is being used by another "
         "process.\r\n",
         "The process cannot access the file because it is being used by another process"},
        {"The file cannot be accessed\r\nby the system.\r\n",
         "The file cannot be accessed by the system"},
        {"  Spaced   out .  ", "Spaced out"},
        {"Wait...\r\n", "Wait..."},
        {"No full stop", "No full stop"},
        {"\r\n \r\n", ""},
        {"", ""},
    };
    for (const auto& [raw, shown] : cases) EXPECT_EQ(tidy_system_message(raw), shown) << raw;
}

}  // namespace
