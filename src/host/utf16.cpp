// UTF-8 to UTF-16 and back, lone surrogates kept in their three-byte form.
#include "host/utf16.h"

#include <cstdint>

namespace host {

namespace {

constexpr char16_t REPLACEMENT = 0xFFFD;

bool is_continuation(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// The length a sequence that starts with lead must have, 0 for a byte that
// starts none; and the smallest second byte and largest second byte allowed,
// which rule out overlong forms and code points past U+10FFFF.
struct Lead {
    size_t len;
    uint8_t second_min, second_max;
};

Lead lead_of(uint8_t b) {
    if (b < 0x80) return {1, 0, 0};
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};  // ED A0-BF: the surrogates, kept
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// How many bytes at the start of text make a well-formed sequence of lead's
// length; fewer than lead.len when it breaks off (or text ends) after them.
size_t good_bytes(std::string_view text, const Lead& lead) {
    if (text.size() < 2) return 1;
    const uint8_t second = uint8_t(text[1]);
    if (second < lead.second_min || second > lead.second_max) return 1;
    size_t n = 2;
    while (n < lead.len && n < text.size() && is_continuation(uint8_t(text[n]))) ++n;
    return n;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const uint8_t b = uint8_t(text[i]);
        const Lead lead = lead_of(b);
        if (lead.len == 1) {
            out += char16_t(b);
            ++i;
            continue;
        }
        if (lead.len == 0 || good_bytes(text.substr(i), lead) < lead.len) {
            // One replacement for the lead; the continuation bytes after it
            // are each one of their own.
            out += REPLACEMENT;
            ++i;
            continue;
        }
        char32_t cp = b & (0xFF >> (lead.len + 1));
        for (size_t k = 1; k < lead.len; ++k) cp = (cp << 6) | (uint8_t(text[i + k]) & 0x3F);
        if (cp < 0x10000) {
            out += char16_t(cp);
        } else {
            cp -= 0x10000;
            out += char16_t(0xD800 | (cp >> 10));
            out += char16_t(0xDC00 | (cp & 0x3FF));
        }
        i += lead.len;
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            append_utf8(out, u);  // a lone surrogate too, in three bytes
        }
    }
    return out;
}

size_t utf8_whole_prefix(std::string_view text) {
    // Only the last three bytes can hold an unfinished sequence.
    const size_t from = text.size() > 3 ? text.size() - 3 : 0;
    for (size_t i = text.size(); i > from; --i) {
        const uint8_t b = uint8_t(text[i - 1]);
        if (is_continuation(b)) continue;
        const Lead lead = lead_of(b);
        if (lead.len <= 1) return text.size();
        const std::string_view tail = text.substr(i - 1);
        // Unfinished only when every byte there is the one the sequence needs.
        if (tail.size() < lead.len && good_bytes(tail, lead) == tail.size()) return i - 1;
        return text.size();
    }
    return text.size();
}

}  // namespace host
