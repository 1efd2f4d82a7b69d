// Hostile settings for the round trips of --print's values.
#include "e2e/cli_hostile.h"

#include <algorithm>
#include <utility>

#include "e2e/program.h"

namespace e2e {

std::vector<std::vector<std::string>> hostile_files() {
    Bytes all;
    for (int b = 1; b < 256; ++b) all.push_back(uint8_t(b));
    const auto text = [](const std::string& s, size_t width) {
        Bytes b(s.begin(), s.end());
        b.resize(width, 0);
        return b;
    };
    std::vector<std::vector<std::string>> files;
    for (size_t from = 0; from < all.size(); from += 121) {
        Bytes chunk(all.begin() + long(from), all.begin() + long(std::min(from + 121, all.size())));
        chunk.resize(121, '~');
        // The four levels and the catalog file name lie side by side: 121 bytes, no NUL.
        std::vector<std::string> options = demo_poke(target::SECURITY_LEVEL[0].offset, chunk);
        const auto drive = demo_poke(target::DRIVE.offset, {chunk[from / 121 * 7 % 121]});
        options.insert(options.end(), drive.begin(), drive.end());
        files.push_back(options);
    }
    std::vector<std::string> quoting;
    for (const auto& [at, value] : std::vector<std::pair<size_t, Bytes>>{
             {target::SECURITY_LEVEL[0].offset, text("\"A\"", 28)},
             {target::SECURITY_LEVEL[1].offset, text("\\x82 \\\\ \\\" $HOME `id` '", 28)},
             {target::SECURITY_LEVEL[2].offset, text("\"\\\"abc", 28)},
             {target::SECURITY_LEVEL[3].offset, text("  lead and trail  ", 28)},
             {target::CATALOG_FILENAME.offset, text("-C x", 9)},
             {target::DRIVE.offset, {'"'}},
         }) {
        const auto poke = demo_poke(at, value);
        quoting.insert(quoting.end(), poke.begin(), poke.end());
    }
    files.push_back(quoting);
    return files;
}

std::vector<std::string> hostile_typed_values() {
    return {
        "drive=q",
        "label_spacing=255",
        "lines_per_page=0",
        "auto_label=y",
        "security_level_0=\"A\" \\\" \\\\\" \\x82 \\",
        "security_level_1=$HOME `id` $(id) ${x} '",
        "security_level_2=%PATH% !x! ^& | < > ( ) ;",
        "security_level_3=  lead blanks",
        // 0x01, 0x7F, 0xFF, 0x1A, 0x0A, 0x22, 0x5C, 0x60 as the glyphs --print writes.
        "catalog_filename=\u263A\u2302\u00A0\u2192\u25D9\"\\`",
    };
}

}  // namespace e2e
