// Values on the command line: the PC glyphs --print writes for a setting's
// bytes, reading typed characters back into bytes, and what the user typed
// made safe for a message.
#include <cstdio>
#include <string_view>

#include "cli/cli.h"
#include "host/cp437.h"

namespace cli {

namespace {

constexpr char32_t NO_BREAK_SPACE = 0xA0;

// The character --print writes for a byte: its glyph, but 0xFF, which the PC
// draws blank like a space, as the no-break space it stands for.
char32_t glyph_of(uint8_t b) {
    return b == 0xFF ? NO_BREAK_SPACE : host::cp437_glyph(b);
}

// A typed character's byte: ASCII as it is, control codes included, else the
// byte whose glyph it is; -1 when the PC has none.
int byte_of(char32_t ch) {
    if (ch < 0x80) return int(ch);
    const int code = host::cp437_from_unicode(ch);
    if (code >= 0) return code;
    // The pictures the PC draws for the control codes and for 0x7F, which a
    // key never types but a file may hold and --print shows.
    for (int b = 0x01; b < 0x80; ++b)
        if ((b < 0x20 || b == 0x7F) && host::cp437_glyph(uint8_t(b)) == ch) return b;
    return -1;
}

std::string hex_byte(uint8_t b) {
    char esc[5];
    std::snprintf(esc, sizeof esc, "\\x%02X", b);
    return esc;
}

// typed_text's characters; in quotes, a quote or a backslash of the text gets
// a backslash before it, so that it cannot be taken for the quoting.
std::string shown_typed(const std::string& text, bool quoted) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const host::Utf8Char u = host::utf8_char(std::string_view(text).substr(at), true);
        const bool control = u.cp < 0x20 || u.cp == 0x7F || (u.cp >= 0x80 && u.cp < 0xA0);
        if (control) {
            for (size_t i = 0; i < u.len; ++i) out += hex_byte(uint8_t(text[at + i]));
        } else {
            if (quoted && (u.cp == '"' || u.cp == '\\')) out += '\\';
            out.append(text, at, u.len);
        }
        at += u.len;
    }
    return out;
}

}  // namespace

bool needs_backslash(char c) {
    return c == '\\' || c == '"' || c == '$' || c == '`';
}

std::string quote_value(const std::string& bytes) {
    std::string out = "\"";
    for (char c : bytes) {
        if (needs_backslash(c)) out += '\\';
        host::append_utf8(out, glyph_of(uint8_t(c)));
    }
    return out + "\"";
}

bool parse_value(const std::string& text, std::string& bytes, std::string& why) {
    bytes.clear();
    for (size_t at = 0; at < text.size();) {
        // A value is whole, so a character cut short is no UTF-8 either.
        const host::Utf8Char u = host::utf8_char(std::string_view(text).substr(at), true);
        if (u.cp < 0) {
            why = "the value is not valid UTF-8";
            return false;
        }
        at += u.len;
        const int code = byte_of(char32_t(u.cp));
        if (code < 0) {
            char point[24];
            std::snprintf(point, sizeof point, "U+%04lX", u.cp);
            why = quote_typed(text.substr(at - u.len, u.len)) + " (" + point +
                  ") has no character in the PC code page";
            return false;
        }
        bytes.push_back(char(code));
    }
    return true;
}

std::string typed_text(const std::string& text) {
    return shown_typed(text, false);
}

std::string quote_typed(const std::string& text) {
    // Appended, not "\"" + ...: GCC 12 at -O3 warns falsely (-Wrestrict) on that.
    std::string out = "\"";
    out += shown_typed(text, true);
    out += '"';
    return out;
}

}  // namespace cli
