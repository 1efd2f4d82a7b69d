// Values on the command line: quoting for --print, and reading them back,
// from UTF-8 text or escapes, into code page 437 bytes.
#include <cstdio>
#include <string_view>

#include "cli/cli.h"
#include "host/cp437.h"

namespace cli {

namespace {

// The bytes that would end the quotes or mean something to a shell that
// reads the line inside double quotes.
bool needs_backslash(char c) {
    return c == '\\' || c == '"' || c == '$' || c == '`';
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One UTF-8 character at text[at]; its code point, or -1 when the bytes are
// no well-formed UTF-8. A value is whole, so a cut-short character is wrong.
long next_utf8(const std::string& text, size_t& at) {
    const host::Utf8Char u = host::utf8_char(std::string_view(text).substr(at), true);
    if (u.cp >= 0) at += u.len;
    return u.cp;
}

// A character typed as UTF-8 into its PC code: ASCII as it is, control codes
// included; the rest where code page 437 has it.
bool append_character(std::string& bytes, char32_t ch, std::string& why) {
    const int code = ch < 0x80 ? int(ch) : host::cp437_from_unicode(ch);
    if (code < 0) {
        char text[64];
        std::snprintf(text, sizeof text, "U+%04X has no character in the PC code page",
                      unsigned(ch));
        why = text;
        return false;
    }
    bytes.push_back(char(code));
    return true;
}

}  // namespace

std::string quote_value(const std::string& bytes) {
    std::string out = "\"";
    for (char c : bytes) {
        const uint8_t b = uint8_t(c);
        if (needs_backslash(c)) {
            out += '\\';
            out += c;
        } else if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\x%02X", b);
            out += esc;
        }
    }
    return out + "\"";
}

bool parse_value(const std::string& text, std::string& bytes, std::string& why, bool& malformed) {
    bytes.clear();
    malformed = false;
    const bool quoted = !text.empty() && text[0] == '"';
    size_t at = quoted ? 1 : 0;
    while (at < text.size()) {
        const char c = text[at];
        if (quoted && c == '"') {
            if (at + 1 != text.size()) {
                why = "text after the closing quote";
                malformed = true;
                return false;
            }
            return true;
        }
        if (quoted && c == '\\') {
            const char next = at + 1 < text.size() ? text[at + 1] : '\0';
            if (needs_backslash(next)) {
                bytes.push_back(next);
                at += 2;
                continue;
            }
            const int hi = next == 'x' && at + 2 < text.size() ? hex_digit(text[at + 2]) : -1;
            const int lo = hi >= 0 && at + 3 < text.size() ? hex_digit(text[at + 3]) : -1;
            if (lo < 0) {
                why = "a backslash takes \\\\, \\\", \\$, \\` or \\x and two hex digits";
                malformed = true;
                return false;
            }
            bytes.push_back(char(hi * 16 + lo));
            at += 4;
            continue;
        }
        const long ch = next_utf8(text, at);
        if (ch < 0) {
            why = "the value is not valid UTF-8";
            return false;
        }
        if (!append_character(bytes, char32_t(ch), why)) return false;
    }
    if (quoted) {
        why = "no closing quote";
        malformed = true;
        return false;
    }
    return true;
}

}  // namespace cli
