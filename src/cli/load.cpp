// --load's reading of --print's lines: the file's encoding, its lines, and each
// NAME="VALUE" with --print's quoting taken away. The values' characters are
// read and checked afterwards, as --set's are.
#include "cli/load.h"

#include <algorithm>
#include <cstdint>

#include "cli/cli.h"
#include "host/cp437.h"
#include "host/utf16.h"

namespace cli {

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
constexpr std::string_view UTF16LE_BOM = "\xFF\xFE";
constexpr std::string_view UTF16BE_BOM = "\xFE\xFF";

// The file as UTF-8 text, its byte order mark gone. Neither UTF-16 mark can
// start UTF-8 text, so a mark says which the file is.
std::string as_utf8(std::string_view file) {
    if (file.substr(0, UTF8_BOM.size()) == UTF8_BOM)
        return std::string(file.substr(UTF8_BOM.size()));
    const bool le = file.substr(0, 2) == UTF16LE_BOM;
    if (!le && file.substr(0, 2) != UTF16BE_BOM) return std::string(file);
    std::u16string units;
    for (size_t at = 2; at + 1 < file.size(); at += 2) {
        const auto first = uint8_t(file[at]), second = uint8_t(file[at + 1]);
        units.push_back(char16_t(le ? first | second << 8 : first << 8 | second));
    }
    // Half a unit at the end is no character: it shows, and is refused, as one.
    if (file.size() % 2) units.push_back(u'\uFFFD');
    return host::utf16_to_utf8(units);
}

bool blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && blank(line.back())) line.remove_suffix(1);
    return line;
}

// The whole character at the start of text, for a message.
std::string first_char(std::string_view text) {
    const size_t len = host::utf8_char(text, true).len;
    return std::string(text.substr(0, len ? len : 1));
}

// One NAME="VALUE" line into v; why it is none, or empty.
std::string read_line(std::string_view line, LoadedValue& v) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0)
        return quote_typed(std::string(line)) + " is not NAME=\"VALUE\"";
    const std::string name(line.substr(0, eq));
    v.setting = find_setting(name);
    if (!v.setting) return no_such_setting(name);
    const std::string of = "the value of " + name;
    const std::string_view quoted = line.substr(eq + 1);
    if (quoted.empty() || quoted[0] != '"') return of + " is not in double quotes";
    size_t at = 1;
    for (;; ++at) {
        if (at >= quoted.size()) return of + " has no closing quote";
        const char c = quoted[at];
        if (c == '"') break;
        if (c == '$' || c == '`')
            return of + " has a " + quote_typed(std::string(1, c)) +
                   " without a backslash before it";
        if (c == '\\') {
            if (at + 1 >= quoted.size()) return of + " has no closing quote";
            if (!needs_backslash(quoted[at + 1]))
                return of + " has a backslash before " +
                       quote_typed(first_char(quoted.substr(at + 1))) +
                       "; --print writes one only before \\ \" $ and `";
            ++at;
        }
        v.text += quoted[at];
    }
    if (at + 1 < quoted.size())
        return of + " is followed by " + quote_typed(std::string(quoted.substr(at + 1)));
    return {};
}

}  // namespace

LoadResult read_settings_lines(std::string_view file) {
    const std::string text = as_utf8(file);
    LoadResult result;
    size_t number = 0;
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trimmed(line);
        if (line.empty() || line.front() == '#') continue;
        LoadedValue v{nullptr, {}, number};
        std::string problem = read_line(line, v);
        for (const LoadedValue& before : result.values) {
            if (problem.empty() && before.setting == v.setting)
                problem = quote_typed(v.setting->cli_name) +
                          " is given more than once (first on line " + std::to_string(before.line) +
                          ")";
        }
        if (!problem.empty()) {
            result.values.clear();
            result.problem = std::move(problem);
            result.line = number;
            return result;
        }
        result.values.push_back(std::move(v));
    }
    if (result.values.empty()) result.problem = "no NAME=\"VALUE\" line";
    return result;
}

}  // namespace cli
