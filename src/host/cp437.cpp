// Code page 437 glyphs, their ASCII stand-ins, typed characters back to codes,
// UTF-8 both ways, and the standard output transcript as terminal text.
#include "host/cp437.h"

#include <array>
#include <vector>

namespace host {

namespace {

// The glyph the PC draws for each byte.
constexpr std::array<char16_t, 256> GLYPHS = {
    u' ',      u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC',
    u' ',      u'!',      u'"',      u'#',      u'$',      u'%',      u'&',      u'\'',
    u'(',      u')',      u'*',      u'+',      u',',      u'-',      u'.',      u'/',
    u'0',      u'1',      u'2',      u'3',      u'4',      u'5',      u'6',      u'7',
    u'8',      u'9',      u':',      u';',      u'<',      u'=',      u'>',      u'?',
    u'@',      u'A',      u'B',      u'C',      u'D',      u'E',      u'F',      u'G',
    u'H',      u'I',      u'J',      u'K',      u'L',      u'M',      u'N',      u'O',
    u'P',      u'Q',      u'R',      u'S',      u'T',      u'U',      u'V',      u'W',
    u'X',      u'Y',      u'Z',      u'[',      u'\\',     u']',      u'^',      u'_',
    u'`',      u'a',      u'b',      u'c',      u'd',      u'e',      u'f',      u'g',
    u'h',      u'i',      u'j',      u'k',      u'l',      u'm',      u'n',      u'o',
    u'p',      u'q',      u'r',      u's',      u't',      u'u',      u'v',      u'w',
    u'x',      u'y',      u'z',      u'{',      u'|',      u'}',      u'~',      u'\u2302',
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u' ',
};

// Stand-ins for 0x00-0x1F, then for 0x7F-0xFF; 0x20-0x7E are themselves.
constexpr char LOW_ASCII[33] = " oo*****#o#**dd*><|!PS-|^v><L-^v";
constexpr char HIGH_ASCII[130] =
    "^"
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    ".:#|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#_||~"
    "aBGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";

// The code of the no-break space, which the PC has as 0xFF but draws blank.
constexpr char32_t NO_BREAK_SPACE = 0xA0;

}  // namespace

// The table has 256 entries, so no byte can index past it; each glyph fits in one UTF-16 unit and
// widens without surrogate handling.
char32_t cp437_glyph(uint8_t code) {
    return GLYPHS[code];
}

char cp437_ascii(uint8_t code) {
    if (code < 0x20) return LOW_ASCII[code];
    if (code < 0x7F) return char(code);
    // 0x7F reads index 0, the "^", and 0xFF reads index 128, the final blank.
    return HIGH_ASCII[code - 0x7F];
}

int cp437_from_unicode(char32_t ch) {
    if (ch >= 0x20 && ch < 0x7F) return int(ch);
    // The table gives 0xFF as an ordinary space, so a search by glyph could never lead back to it.
    if (ch == NO_BREAK_SPACE) return 0xFF;
    // Characters Unicode holds twice: the ohm sign and the Greek mu.
    if (ch == 0x2126) return 0xEA;
    // The table holds U+00B5 at 0xE6 and U+03A9 at 0xEA, so without these two tests their twins
    // would end as -1.
    if (ch == 0x03BC) return 0xE6;
    // What is left below 0x80 is the control characters and 0x7F, none of which counts as typed
    // text here.
    if (ch < 0x80) return -1;
    // Built on the first call that gets this far and kept for later ones. The loop stops before
    // 0xFF, whose glyph is a blank and is settled above.
    static const std::vector<std::pair<char32_t, uint8_t>> table = [] {
        std::vector<std::pair<char32_t, uint8_t>> t;
        for (int c = 0x80; c < 0xFF; ++c) t.emplace_back(GLYPHS[c], uint8_t(c));
        return t;
    }();
    for (const auto& [glyph, code] : table)
        if (glyph == ch) return code;
    return -1;
}

Utf8Char utf8_char(std::string_view in, bool complete) {
    const uint8_t b0 = uint8_t(in[0]);
    size_t len;
    long cp;
    if (b0 < 0x80) return {1, b0};
    // 0xC0 and 0xC1 could only start overlong forms, so they fall to the last branch with stray
    // continuation bytes and leads above 0xF4; that branch uses up one byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return {1, -1};
    }
    for (size_t i = 1; i < len; ++i) {
        // With E2 82 alone, complete false gives length 0 so the caller can wait for more, while
        // complete true uses up both bytes as malformed.
        if (i >= in.size()) return complete ? Utf8Char{i, -1} : Utf8Char{0, -1};
        const uint8_t b = uint8_t(in[i]);
        if ((b & 0xC0) != 0x80) return {i, -1};  // the stray byte starts afresh
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // The lead byte alone cannot rule out E0 80 80 (overlong), ED A0 80 (a surrogate) or F4 90 80
    // 80 (above 0x10FFFF), so the finished value is checked.
    const long min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {len, -1};
    return {len, cp};
}

void append_utf8(std::string& out, char32_t ch) {
    if (ch < 0x80) {
        out.push_back(char(ch));
    } else if (ch < 0x800) {
        out.push_back(char(0xC0 | (ch >> 6)));
        out.push_back(char(0x80 | (ch & 0x3F)));
    } else if (ch < 0x10000) {
        // U+2588, for example, becomes E2 96 88: the top four bits go in the lead, then two groups
        // of six.
        out.push_back(char(0xE0 | (ch >> 12)));
        out.push_back(char(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(char(0x80 | (ch & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (ch >> 18)));
        out.push_back(char(0x80 | ((ch >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(char(0x80 | (ch & 0x3F)));
    }
}

std::string cp437_display(uint8_t code, bool utf8) {
    std::string s;
    if (utf8)
        append_utf8(s, cp437_glyph(code));
    else
        s.push_back(cp437_ascii(code));
    return s;
}

// The grid keeps raw codes and converts them only at the end, so a later byte replaces an earlier
// one in the same cell: "ab", CR, "X" comes out as "Xb".
std::string transcript_text(const std::string& cp437, int columns, bool utf8) {
    // Replay the teletype: CR returns, LF moves down in the same column, a
    // backspace steps back, the bell is silent, anything else is a glyph.
    std::vector<std::vector<uint8_t>> lines(1);
    size_t row = 0, col = 0;
    const size_t width = columns > 0 ? size_t(columns) : 80;
    auto next_line = [&] {
        // The row only moves down, one at a time, so adding a single line keeps lines[row] valid.
        if (++row == lines.size()) lines.emplace_back();
    };
    for (char c : cp437) {
        const uint8_t b = uint8_t(c);
        switch (b) {
            case '\r':
                col = 0;
                break;
            case '\n':
                next_line();
                break;
            case 0x08:
                // Only the position moves, nothing is erased, and column 0 does not go back to the
                // row above.
                if (col > 0) --col;
                break;
            case 0x07:
                break;
            default: {
                auto& line = lines[row];
                // A bare LF keeps the column, so "ab", LF, "cd" needs two blanks before the "c".
                if (line.size() <= col) line.resize(col + 1, ' ');
                line[col] = b;
                // The wrap comes with the character that fills the row, so a full row followed by
                // CR LF leaves an empty line. next_line may reallocate lines, so the reference
                // line must not be used after it.
                if (++col == width) {
                    col = 0;
                    next_line();
                }
            }
        }
    }
    // Only one empty line is dropped: text ending in two LFs keeps its blank line, and empty input
    // leaves no lines at all.
    if (lines.back().empty()) lines.pop_back();  // the line the cursor was left on
    std::string out;
    for (const auto& line : lines) {
        for (uint8_t b : line) out += cp437_display(b, utf8);
        out.push_back('\n');
    }
    return out;
}

}  // namespace host
