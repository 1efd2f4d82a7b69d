// A system message as one line without its closing full stop.
#include "host/system_message.h"

namespace host {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

std::string tidy_system_message(std::string_view text) {
    std::string out;
    bool gap = false;
    for (const char c : text) {
        if (is_blank(c)) {
            gap = !out.empty();
            continue;
        }
        if (gap) out += ' ';
        gap = false;
        out += c;
    }
    // "Access is denied. " reads as "Access is denied"; an ellipsis stays.
    if (!out.empty() && out.back() == '.' && (out.size() < 2 || out[out.size() - 2] != '.'))
        out.pop_back();
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace host
