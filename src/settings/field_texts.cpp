// Values to field texts and back: "%3d" texts, ASCII upper case, decimal reading.
#include <climits>
#include <cstdio>

#include "settings/settings.h"

namespace settings {

void build_field_texts() {
    drive_text[0] = char(target_settings.cataloging_drive);
    drive_text[1] = '\0';

    std::snprintf(label_spacing_text, sizeof label_spacing_text, "%3d",
                  int(target_settings.label_spacing));

    // Three cells hold -99 to 999; anything else would need a fourth.
    const int lines = target_settings.lines_per_page;
    if (lines >= LINES_SHOWN_MIN && lines <= LINES_SHOWN_MAX)
        std::snprintf(lines_per_page_text, sizeof lines_per_page_text, "%3d", lines);
    else
        std::snprintf(lines_per_page_text, sizeof lines_per_page_text, "%s", LINES_UNSHOWN_TEXT);

    std::snprintf(auto_label_text, sizeof auto_label_text, "%s",
                  target_settings.auto_label == 0 ? "N" : "Y");
}

char upper_ascii(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

int decimal_value(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Count towards the negative side, which holds one value more, and stop
    // at the limit instead of overflowing.
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 - (*p - '0');
        if (value < INT_MIN) {
            value = INT_MIN;
            break;
        }
    }
    if (!negative) return value < -INT_MAX ? INT_MAX : int(-value);
    return int(value);
}

}  // namespace settings
