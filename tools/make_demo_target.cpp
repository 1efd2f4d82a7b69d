// make_demo_target: writes a made-up target file for trying the program out and for tests:
// deterministic filler with the nine settings at their fixed offsets.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "settings/settings.h"

namespace {

// Where the settings go and how wide they are: the program's own layout.
using settings::target_settings;
// The width counts the terminating NUL, so a text fits only when its length is below the width.
// parse_args refuses longer ones, and the snprintf calls in main therefore never cut a text short.
constexpr size_t WIDTH_CATALOG = sizeof target_settings.catalog_filename;
constexpr size_t WIDTH_LEVEL = sizeof target_settings.security_level[0];

// The initial values stand for every option not given. Pokes keep their command-line order, so
// where two overlap the later one wins.
struct Options {
    std::string path;
    size_t size = 65536;
    uint32_t seed = 1;
    uint8_t drive = 'C';
    int16_t lines = 66;
    uint8_t auto_label = 0;
    uint8_t spacing = 1;
    std::string catalog = "CATALOG";
    std::string level[4] = {"Public", "Staff", "Manager", "Owner"};
    struct Poke {
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    std::vector<Poke> pokes;
};

// Ends the program with status 2, and callers rely on it not returning: the code after a failed
// check assumes the check passed.
[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "make_demo_target: %s\n"
                 "usage: make_demo_target PATH [--size N] [--seed N] [--drive L] [--lines N]\n"
                 "         [--auto N] [--spacing N] [--catalog TEXT] [--level I=TEXT]\n"
                 "         [--set OFFSET:HEXBYTES]...\n"
                 "numbers are decimal or 0x-prefixed hex; OFFSET is hex; --set is applied last\n",
                 why);
    std::exit(2);
}

// Accepts the text only if strtoll consumes all of it and the value lies in lo..hi. For "12x" end
// stops at the x, which is refused; an empty text would leave end on the NUL, hence its own test.
// errno is cleared first because strtoll sets it on overflow but does not reset it on success.
long long parse_number(const std::string& text, long long lo, long long hi, const char* what) {
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 0);
    if (text.empty() || errno != 0 || *end != '\0' || v < lo || v > hi) {
        usage((std::string("bad ") + what + ": " + text).c_str());
    }
    return v;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits at the first colon: "1A:FF00" gives offset 26 and the bytes FF 00. Whether they fit in
// the file is left to main.
Options::Poke parse_poke(const std::string& arg) {
    size_t colon = arg.find(':');
    if (colon == std::string::npos) usage("--set wants OFFSET:HEXBYTES");
    std::string off = arg.substr(0, colon);
    // The prefix makes parse_number's base detection read the offset as hex, so "10" means 16. A
    // negative "-5" becomes "0x-5", where strtoll stops at the x, so it is refused.
    if (off.rfind("0x", 0) != 0 && off.rfind("0X", 0) != 0) off = "0x" + off;
    Options::Poke p;
    p.offset = static_cast<size_t>(parse_number(off, 0, 0x7FFFFFFF, "offset"));
    std::string hex = arg.substr(colon + 1);
    // The even length is what keeps hex[i + 1] inside the string in the loop below.
    if (hex.empty() || hex.size() % 2 != 0) usage("--set wants an even number of hex digits");
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
        if (hi < 0 || lo < 0) usage("--set wants hex digits");
        p.bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return p;
}

Options parse_args(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Taking a value advances the loop's own i, so the value is not looked at again as an
        // option. That is why "--lines -5" works although -5 starts with a dash.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage((a + " wants a value").c_str());
            return argv[++i];
        };
        if (a == "--size") {
            o.size = static_cast<size_t>(parse_number(value(), 0, 1 << 24, "size"));
        } else if (a == "--seed") {
            o.seed = static_cast<uint32_t>(parse_number(value(), 0, 0xFFFFFFFF, "seed"));
        } else if (a == "--drive") {
            std::string v = value();
            if (v.size() != 1) usage("--drive wants one character (use --set for other bytes)");
            o.drive = static_cast<uint8_t>(v[0]);
        } else if (a == "--lines") {
            o.lines = static_cast<int16_t>(parse_number(value(), -32768, 32767, "lines"));
        } else if (a == "--auto") {
            o.auto_label = static_cast<uint8_t>(parse_number(value(), 0, 255, "auto"));
        } else if (a == "--spacing") {
            o.spacing = static_cast<uint8_t>(parse_number(value(), 0, 255, "spacing"));
        } else if (a == "--catalog") {
            o.catalog = value();
            if (o.catalog.size() >= WIDTH_CATALOG) usage("--catalog holds at most 8 characters");
        } else if (a == "--level") {
            std::string v = value();
            // The length test comes first so that v[0] and v[1] exist. "2=Boss" sets level[2], and
            // "2=" makes that level empty.
            if (v.size() < 2 || v[0] < '0' || v[0] > '3' || v[1] != '=')
                usage("--level wants I=TEXT");
            o.level[v[0] - '0'] = v.substr(2);
            if (o.level[v[0] - '0'].size() >= WIDTH_LEVEL)
                usage("a level holds at most 27 characters");
        } else if (a == "--set") {
            o.pokes.push_back(parse_poke(value()));
        } else if (!a.empty() && a[0] == '-') {
            // Reached only after the known options have failed to match, so a PATH cannot start
            // with a dash.
            usage(("unknown option " + a).c_str());
        } else if (o.path.empty()) {
            o.path = a;
        } else {
            usage("more than one PATH");
        }
    }
    if (o.path.empty()) usage("no PATH");
    return o;
}

// Filler that looks like code and data rather than zeros, the same on every run.
std::vector<uint8_t> make_filler(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    // Unsigned 32-bit arithmetic wraps the same way on every platform, so the same size and seed
    // give the same bytes. Tests can depend on this; changing a constant or shift changes every
    // generated file.
    uint32_t x = seed * 2654435761u + 0x9E3779B9u;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = static_cast<uint8_t>(x >> 11);
    }
    // A small executable-style header, so that the file resembles a program file.
    if (size >= 32) {
        // Rounded up to 512-byte pages, while the header's preceding field holds the bytes used in
        // the last one. A size of 1000 gives 2 pages and 488, stored low byte first as E8 01. The
        // largest --size gives 32768 pages, which still fits the two bytes.
        uint32_t pages = static_cast<uint32_t>((size + 511) / 512);
        uint8_t header[32] = {'M',
                              'Z',
                              static_cast<uint8_t>(size % 512),
                              static_cast<uint8_t>((size % 512) >> 8),
                              static_cast<uint8_t>(pages),
                              static_cast<uint8_t>(pages >> 8),
                              0,
                              0,
                              2,
                              0};
        std::memcpy(out.data(), header, sizeof header);
    }
    return out;
}

// Writes bytes at an offset, dropping those past the end: a short file simply lacks them.
void put(std::vector<uint8_t>& file, size_t offset, const uint8_t* bytes, size_t n) {
    // Both limits are tested for each byte, so a field straddling the end is written in part.
    for (size_t i = 0; i < n && offset + i < file.size(); ++i) file[offset + i] = bytes[i];
}

// A text keeps the filler behind its NUL, as a real file holds leftovers there.
void put_text(std::vector<uint8_t>& file, size_t offset, const std::string& text) {
    // The extra byte is the NUL that c_str() guarantees.
    put(file, offset, reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1);
}

}  // namespace

int main(int argc, char** argv) {
    Options o = parse_args(argc, argv);
    std::vector<uint8_t> file = make_filler(o.size, o.seed);

    // The values go where the program reads them, in the form it reads them.
    target_settings.cataloging_drive = o.drive;
    // settings_to_bytes takes no values as arguments, so target_settings must be filled in before
    // it is called.
    target_settings.lines_per_page = o.lines;
    target_settings.auto_label = o.auto_label;
    target_settings.label_spacing = o.spacing;
    std::snprintf(target_settings.catalog_filename, WIDTH_CATALOG, "%s", o.catalog.c_str());
    for (int i = 0; i < 4; ++i)
        std::snprintf(target_settings.security_level[i], WIDTH_LEVEL, "%s", o.level[i].c_str());
    uint8_t bytes[settings::TARGET_BYTES];
    settings::settings_to_bytes(bytes);
    for (size_t i = 0; i < settings::TARGET_FIELDS; ++i) {
        const settings::TargetField& f = settings::target_layout[i];
        // Two offsets are in play: target_bytes_offset(i) locates the value in the packed buffer,
        // f.offset its place in the file. A text is copied only up to its NUL, other kinds at full
        // width.
        const uint8_t* value = bytes + settings::target_bytes_offset(i);
        if (f.kind() == settings::FieldKind::TEXT)
            put_text(file, f.offset, reinterpret_cast<const char*>(value));
        else
            put(file, f.offset, value, f.width);
    }
    for (const auto& p : o.pokes) {
        // Checked here rather than in parse_poke because --size may follow --set on the command
        // line. Without it, put would silently drop the excess bytes.
        if (p.offset + p.bytes.size() > file.size())
            usage("--set reaches past the end of the file");
        put(file, p.offset, p.bytes.data(), p.bytes.size());
    }

    // Binary mode keeps Windows from expanding each 0A byte to 0D 0A, which would shift the fixed
    // offsets.
    FILE* f = std::fopen(o.path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "make_demo_target: %s: %s\n", o.path.c_str(), std::strerror(errno));
        return 1;
    }
    // An empty file is a valid target too; fwrite must not see its null data.
    bool ok = file.empty() || std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose stands first so that it runs even after a failed write; buffered data may also fail
    // only when flushed here.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        std::fprintf(stderr, "make_demo_target: %s: write failed\n", o.path.c_str());
        return 1;
    }
    return 0;
}
