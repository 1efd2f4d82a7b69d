// Naming a folder inside an image: -C's argument read as a folder or as
// IMAGE::DIR or IMAGE@N::DIR, and a name checked and put in the form a
// directory entry holds, as DOS does it.
#include <cstring>

#include "image/image.h"

namespace image {

namespace {

constexpr std::string_view SEPARATOR = "::";
constexpr unsigned MAX_PARTITION = 259;  // 4 primary and 255 logical

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The folders of the path inside, split at / and \, with "." and ".." taken out.
std::vector<std::string> split_inside(std::string_view inside) {
    std::vector<std::string> folders;
    size_t at = 0;
    while (at <= inside.size()) {
        size_t end = inside.find_first_of("/\\", at);
        if (end == std::string_view::npos) end = inside.size();
        const std::string_view part = inside.substr(at, end - at);
        if (part == "..") {
            if (!folders.empty()) folders.pop_back();
        } else if (!part.empty() && part != ".") {
            folders.emplace_back(part);
        }
        at = end + 1;
    }
    return folders;
}

// N of a trailing @N, 0 when there is none (or it is out of range).
unsigned partition_suffix(std::string_view left, size_t& at) {
    at = left.rfind('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == left.size()) return 0;
    unsigned n = 0;
    for (size_t i = at + 1; i < left.size(); ++i) {
        if (!is_digit(left[i])) return 0;
        n = n * 10 + unsigned(left[i] - '0');
        if (n > MAX_PARTITION) return 0;
    }
    return n;
}

Location in_image(std::string image, unsigned partition, std::string_view inside) {
    Location l;
    l.in_image = true;
    l.image = std::move(image);
    l.partition = partition;
    l.folders = split_inside(inside);
    return l;
}

}  // namespace

Location locate(std::string_view argument, const KindOf& kind_of) {
    Location folder;
    folder.folder = std::string(argument);
    if (kind_of(folder.folder) == PathKind::FOLDER) return folder;
    for (size_t at = argument.find(SEPARATOR); at != std::string_view::npos;
         at = argument.find(SEPARATOR, at + 1)) {
        const std::string_view left = argument.substr(0, at);
        const std::string_view inside = argument.substr(at + SEPARATOR.size());
        if (left.empty()) continue;
        const std::string left_path(left);
        if (kind_of(left_path) == PathKind::REGULAR_FILE) return in_image(left_path, 0, inside);
        size_t suffix = 0;
        if (const unsigned n = partition_suffix(left, suffix)) {
            const std::string image_path(left.substr(0, suffix));
            if (kind_of(image_path) == PathKind::REGULAR_FILE)
                return in_image(image_path, n, inside);
        }
    }
    return folder;
}

std::string inner_path_text(const std::vector<std::string>& folders, std::string_view file) {
    std::string text;
    for (const std::string& f : folders) {
        text += '\\';
        text += f;
    }
    if (!file.empty() || text.empty()) {
        text += '\\';
        text.append(file);
    }
    return text;
}

NameResult dos_name(std::string_view name) {
    NameResult r;
    r.name.fill(' ');
    if (name.empty()) {
        r.why = "an empty name";
        return r;
    }
    const size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext =
        dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (base.empty()) {
        r.why = "a name cannot start with a dot";
        return r;
    }
    if (base.size() > 8 || ext.size() > 3) {
        r.why = "DOS names have at most 8 characters, a dot and 3 more";
        return r;
    }
    if (ext.find('.') != std::string_view::npos) {
        r.why = "DOS names have one dot at most";
        return r;
    }
    static const char FORBIDDEN[] = "\"*+,./:;<=>?[\\]| ";
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = uint8_t(name[i]);
        if (i == dot) continue;
        if (c < 0x20 || c == 0x7F || std::strchr(FORBIDDEN, c)) {
            r.why =
                "DOS names cannot hold spaces, control characters or any of \" * + , . / : ; < = > "
                "? [ \\ ] |";
            return r;
        }
    }
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : uint8_t(c); };
    for (size_t i = 0; i < base.size(); ++i) r.name[i] = upper(base[i]);
    for (size_t i = 0; i < ext.size(); ++i) r.name[8 + i] = upper(ext[i]);
    r.ok = true;
    r.why = "";
    return r;
}

}  // namespace image
