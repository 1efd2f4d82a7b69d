// --print: every byte of a hostile bvq.exe shown safely, and read back through --set to
// the same bytes.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e/cli_run.h"
#include "e2e/program.h"
#include "support/portable.h"

namespace e2e {
namespace {

Bytes text_bytes(const std::string& text, size_t width) {
    Bytes b(text.begin(), text.end());
    b.resize(width, 0);
    return b;
}

// Control codes, texts without a NUL or with bytes after it, numbers out of every range,
// and the characters that matter to quotes and shells.
std::vector<std::string> hostile_options() {
    std::vector<std::vector<std::string>> pokes = {
        demo_poke(target::DRIVE.offset, {0x01}),
        demo_poke(target::LINES_PER_PAGE.offset, {0x2E, 0xFB}),  // -1234
        demo_poke(target::AUTO_LABEL.offset, {0x02}),
        demo_poke(target::LABEL_SPACING.offset, {0x00}),
        demo_poke(target::CATALOG_FILENAME.offset,
                  {0x80, 0xFF, '"', '\\', '$', '`', 0x7F, 'A', 'B'}),
        demo_poke(target::SECURITY_LEVEL[0].offset,
                  text_bytes("\x01\x1B\n\r\tX" + std::string(22, 'y'), 28)),
        demo_poke(target::SECURITY_LEVEL[1].offset,
                  text_bytes(std::string("ab\0left over", 12), 28)),
        demo_poke(target::SECURITY_LEVEL[2].offset, text_bytes("sp   ", 28)),
        demo_poke(target::SECURITY_LEVEL[3].offset, Bytes(28, 0)),
    };
    std::vector<std::string> options;
    for (auto& p : pokes) options.insert(options.end(), p.begin(), p.end());
    return options;
}

// Each byte as the glyph the form draws for it; 0xFF as the no-break space.
const std::vector<std::string> HOSTILE_PRINTED = {
    "drive=\"\xE2\x98\xBA\"",
    "label_spacing=\"0\"",
    "lines_per_page=\"-1234\"",
    "auto_label=\"Y\"",
    "security_level_0=\"\xE2\x98\xBA\xE2\x86\x90\xE2\x97\x99\xE2\x99\xAA\xE2\x97\x8BX" +
        std::string(22, 'y') + "\"",
    "security_level_1=\"ab\"",
    "security_level_2=\"sp\"",
    "security_level_3=\"\"",
    "catalog_filename=\"\xC3\x87\xC2\xA0\\\"\\\\\\$\\`\xE2\x8C\x82"
    "AB\"",
};

std::vector<std::string> with_set(const std::vector<std::string>& pairs) {
    std::vector<std::string> args = {"--set"};
    args.insert(args.end(), pairs.begin(), pairs.end());
    return args;
}

// Well-formed UTF-8 with no control code: nothing in it can act on a terminal.
bool plain_utf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const uint8_t b = uint8_t(text[i]);
        const size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
        if (len == 0 || i + len > text.size()) return false;
        for (size_t k = 1; k < len; ++k)
            if ((uint8_t(text[i + k]) & 0xC0) != 0x80) return false;
        if (len == 1 && b != '\n' && (b < 0x20 || b == 0x7F)) return false;
        if (len == 2 && b == 0xC2 && uint8_t(text[i + 1]) < 0xA0) return false;  // C1 controls
        i += len;
    }
    return true;
}

TEST(CliPrint, HostileFileShowsEveryByteAsItsGlyph) {
    TempDir dir;
    make_demo_target(dir.file("bvq.exe"), hostile_options());
    const CliResult r = run_cli({"--print"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(lines_of(r.out), HOSTILE_PRINTED);
    EXPECT_TRUE(plain_utf8(r.out)) << r.out;
}

TEST(CliPrint, HostileFileReadsBackUnchangedAndKeepsWhatIsNotNamed) {
    TempDir dir;
    const std::string path = dir.file("bvq.exe");
    make_demo_target(path, hostile_options());
    const Bytes before = read_bytes(path);

    // The values a shell leaves of --print's lines, typed as they stand.
    std::vector<std::string> typed;
    for (const std::string& line : lines_of(run_cli({"--print"}, dir.path()).out)) {
        const size_t eq = line.find('=');
        std::string value;
        for (size_t i = eq + 2; i + 1 < line.size(); ++i) {
            if (line[i] == '\\') ++i;
            value += line[i];
        }
        typed.push_back(line.substr(0, eq + 1) + value);
    }
    ASSERT_EQ(typed.size(), 9u);
    struct stat st_before {};
    stat(path.c_str(), &st_before);
    CliResult r = run_cli(with_set(typed), dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(hex(read_bytes(path)), hex(before));
    // Nothing differed, so nothing was written at all.
    struct stat st_after {};
    stat(path.c_str(), &st_after);
    EXPECT_EQ(support::modified_ns(st_after), support::modified_ns(st_before));

    // One new value among the printed ones changes that byte alone; --print then shows it.
    std::vector<std::string> pairs = typed;
    pairs[0] = "drive=e";
    std::vector<std::string> args = with_set(pairs);
    args.insert(args.begin(), "--print");
    r = run_cli(args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    const Bytes after = read_bytes(path);
    EXPECT_TRUE(only_ranges_differ(before, after, {target::DRIVE}));
    EXPECT_TRUE(region_is(after, target::DRIVE.offset, {'E'}));
    std::vector<std::string> expected = HOSTILE_PRINTED;
    expected[0] = "drive=\"E\"";
    EXPECT_EQ(lines_of(r.out), expected);
}

// A script must not take a cut-short listing for the settings.
TEST(CliPrint, OutputThatCannotBeWrittenFails) {
    TempDir dir;
    make_demo_target(dir.file("bvq.exe"));
    const CliResult r = run_cli({"-c", "exec \"$0\" --print > /dev/full", BVQ_BINARY}, dir.path(),
                                false, "/bin/sh");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bvqconfg: standard output: No space left on device"), std::string::npos)
        << r.err;
}

// When the save wrote and only the listing after it failed, the message must not leave the
// script believing the file is as it was.
TEST(CliPrint, OutputThatFailsAfterASaveSaysTheSaveWasMade) {
    TempDir dir;
    const std::string path = dir.file("bvq.exe");
    make_demo_target(path);
    const CliResult r = run_cli({"-c", "exec \"$0\" --set drive=e --print > /dev/full", BVQ_BINARY},
                                dir.path(), false, "/bin/sh");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bvqconfg: standard output: No space left on device; the new settings "
                         "were saved"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(region_is(read_bytes(path), target::DRIVE.offset, {'E'}));
}

// Values the form takes, specials for quotes and shells among them, carried from one file to
// another by --print and --load, the way the README shows, or --set of a shell's words.
TEST(CliPrint, PrintedValuesCarryOverToAnotherFile) {
    TempDir from;
    make_demo_target(from.file("bvq.exe"));
    const std::vector<std::string> values = {
        "drive=z",
        "label_spacing=255",
        "lines_per_page=",
        "auto_label=y",
        "security_level_0=\"a\\\"b\\\\c$d`e ~!'",
        "security_level_1=  two  spaces",
        "security_level_2=" + std::string(27, '#'),
        "security_level_3=",
        "catalog_filename=\xE2\x98\xBA\xC3\xA9\xC2\xA0\xE2\x8C\x82",
    };
    ASSERT_EQ(run_cli(with_set(values), from.path()).status, 0);

    for (const char* give_back : {" exec \"$0\" -C \"$to\" --load \"$to/saved\"",
                                  " eval \"set -- $(tr '\\n' ' ' < \"$to/saved\")\" &&"
                                  " exec \"$0\" -C \"$to\" --set \"$@\""}) {
        SCOPED_TRACE(give_back);
        TempDir to;
        make_demo_target(to.file("bvq.exe"), {"--drive", "A", "--lines", "5", "--auto", "1"});
        const CliResult r = run_cli({"-c",
                                     std::string("to=$2 && \"$0\" -C \"$1\" --print > \"$to/saved\" &&") +
                                         give_back,
                                     BVQ_BINARY, from.path(), to.path()},
                                    "/", false, "/bin/sh");
        EXPECT_EQ(r.status, 0) << r.err;
        const Bytes a = read_bytes(from.file("bvq.exe"));
        const Bytes b = read_bytes(to.file("bvq.exe"));
        for (const ByteRange& range : target::all_settings())
            EXPECT_EQ(hex(&b[range.offset], range.length), hex(&a[range.offset], range.length))
                << range;
    }
}

}  // namespace
}  // namespace e2e
