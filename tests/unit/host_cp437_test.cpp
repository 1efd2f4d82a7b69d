// Code page 437 on the terminal: glyphs, ASCII stand-ins, typed characters,
// and the standard output transcript shown after full-screen mode.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/cp437.h"

using namespace host;

namespace {

bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Code points that change how a neighbour is drawn or draw nothing themselves.
bool is_modifier(char32_t c) {
    return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x200B && c <= 0x200F) || c == 0xFEFF ||
           (c >= 0x0300 && c <= 0x036F);
}

TEST(Cp437, EveryCodeHasItsOwnVisibleGlyph) {
    std::set<char32_t> seen;
    for (int c = 0x01; c <= 0xFE; ++c) {
        const char32_t g = cp437_glyph(uint8_t(c));
        EXPECT_FALSE(is_control(g)) << std::hex << c;
        EXPECT_FALSE(is_modifier(g)) << std::hex << c;
        EXPECT_TRUE(seen.insert(g).second) << "code " << std::hex << c << " repeats a glyph";
    }
    // The blank codes: NUL and the no-break space draw as a space does.
    EXPECT_EQ(cp437_glyph(0x00), U' ');
    EXPECT_EQ(cp437_glyph(0xFF), U' ');
}

TEST(Cp437, KnownGlyphs) {
    const std::pair<uint8_t, char32_t> known[] = {
        {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x0D, U'\u266A'}, {0x10, U'\u25BA'},
        {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
        {0x82, U'\u00E9'}, {0x9E, U'\u20A7'}, {0xAB, U'\u00BD'}, {0xB0, U'\u2591'},
        {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
        {0xE6, U'\u00B5'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'},
    };
    for (auto [code, glyph] : known) EXPECT_EQ(cp437_glyph(code), glyph) << std::hex << int(code);
}

TEST(Cp437, UnicodeDisplayHasNoControlBytes) {
    for (int c = 0; c < 256; ++c) {
        const std::string s = cp437_display(uint8_t(c), true);
        ASSERT_FALSE(s.empty());
        for (unsigned char b : s) EXPECT_FALSE(b < 0x20 || b == 0x7F) << std::hex << c;
        // A C1 control would be C2 80..C2 9F in UTF-8.
        EXPECT_FALSE(s.size() == 2 && uint8_t(s[0]) == 0xC2 && uint8_t(s[1]) < 0xA0);
    }
}

TEST(Cp437, AsciiStandInsArePrintableAndAlike) {
    for (int c = 0; c < 256; ++c) {
        const char a = cp437_ascii(uint8_t(c));
        EXPECT_TRUE(a >= 0x20 && a < 0x7F) << std::hex << c;
        EXPECT_EQ(cp437_display(uint8_t(c), false), std::string(1, a));
        if (c >= 0x20 && c < 0x7F) {
            EXPECT_EQ(a, char(c));
        }
    }
    const std::pair<uint8_t, char> alike[] = {{0x82, 'e'}, {0x80, 'C'}, {0xA4, 'n'}, {0x99, 'O'},
                                              {0x18, '^'}, {0x19, 'v'}, {0x1A, '>'}, {0x1B, '<'},
                                              {0x00, ' '}, {0xFF, ' '}};
    for (auto [code, ch] : alike) EXPECT_EQ(cp437_ascii(code), ch) << std::hex << int(code);
    // Lines and corners of boxes stay lines and corners.
    for (int c = 0xB3; c <= 0xDA; ++c) {
        EXPECT_NE(std::string("+-|=").find(cp437_ascii(uint8_t(c))), std::string::npos)
            << std::hex << c;
    }
}

TEST(Cp437, TypedCharactersMapBackToTheirCodes) {
    for (int c = 0x20; c < 0x7F; ++c) EXPECT_EQ(cp437_from_unicode(char32_t(c)), c);
    for (int c = 0x80; c < 0xFF; ++c)
        EXPECT_EQ(cp437_from_unicode(cp437_glyph(uint8_t(c))), c) << std::hex << c;
    EXPECT_EQ(cp437_from_unicode(U'\u00A0'), 0xFF);
    // The same letters under their other Unicode names.
    EXPECT_EQ(cp437_from_unicode(U'\u2126'), 0xEA);
    EXPECT_EQ(cp437_from_unicode(U'\u03BC'), 0xE6);
}

TEST(Cp437, CharactersThePcLacksOrControlsMapToNothing) {
    for (int c = 0x01; c < 0x20; ++c) {
        EXPECT_EQ(cp437_from_unicode(cp437_glyph(uint8_t(c))), -1) << std::hex << c;
        EXPECT_EQ(cp437_from_unicode(char32_t(c)), -1);
    }
    EXPECT_EQ(cp437_from_unicode(U'\u2302'), -1);  // the picture of 0x7F
    for (char32_t c : {U'\u20AC', U'\u00C0', U'\u0100', U'\u4E2D', U'\U0001F600', char32_t(0x7F),
                       char32_t(0x85), U'\uFE0F'})
        EXPECT_EQ(cp437_from_unicode(c), -1) << std::hex << uint32_t(c);
}

TEST(Cp437, Utf8Encoding) {
    const std::pair<char32_t, std::string> cases[] = {
        {U'A', "A"},
        {U'\u00E9', "\xc3\xa9"},
        {U'\u2500', "\xe2\x94\x80"},
        {U'\U0001F600', "\xf0\x9f\x98\x80"},
    };
    for (const auto& [cp, bytes] : cases) {
        std::string s;
        append_utf8(s, cp);
        EXPECT_EQ(s, bytes);
    }
}

TEST(Transcript, MessageLinesBecomeTerminalLines) {
    const std::string pc =
        "The Brantovelquisset program was not found on your\r\n"
        "default drive, please fix this problem and\r\n"
        "rerun this program\r\n";
    EXPECT_EQ(transcript_text(pc, 80, true),
              "The Brantovelquisset program was not found on your\n"
              "default drive, please fix this problem and\n"
              "rerun this program\n");
    // The last line gets its line end even when the program left it open.
    EXPECT_EQ(transcript_text("no end", 80, true), "no end\n");
    EXPECT_EQ(transcript_text("", 80, true), "");
}

TEST(Transcript, TeletypeMovesAreReplayed) {
    struct Case {
        std::string pc, text;
        int width = 80;
    };
    const Case cases[] = {
        {"abc\rX\r\n", "Xbc\n"},       // CR returns over the line
        {"ab\ncd\r\n", "ab\n  cd\n"},  // LF alone keeps the column
        {"abc\b\bZ\r\n", "aZc\n"},     // backspace steps back
        {"be\x07ll\r\n", "bell\n"},    // the bell is not drawn
        {"one\r\n\r\ntwo\r\n", "one\n\ntwo\n"},
        {"1234567", "1234\n567\n", 4},  // a full row wraps as on the PC
    };
    for (const Case& c : cases) EXPECT_EQ(transcript_text(c.pc, c.width, true), c.text) << c.pc;
}

TEST(Transcript, BytesShowAsGlyphsNeverAsControls) {
    std::string pc;
    for (int c = 0; c < 256; ++c)
        if (c != '\r' && c != '\n' && c != 0x08 && c != 0x07) pc.push_back(char(c));
    for (bool utf8 : {true, false}) {
        const std::string text = transcript_text(pc, 300, utf8);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        for (size_t i = 0; i + 1 < text.size(); ++i) {
            const unsigned char b = uint8_t(text[i]);
            EXPECT_FALSE(b < 0x20 || b == 0x7F) << "byte " << i;
            if (!utf8) {
                EXPECT_LT(b, 0x80) << "byte " << i;
            }
        }
    }
    EXPECT_EQ(transcript_text("\x82t\x82\r\n", 80, true), "\xc3\xa9t\xc3\xa9\n");
    EXPECT_EQ(transcript_text("\x82t\x82\r\n", 80, false), "ete\n");
}

}  // namespace
