// --set from a script: each field's rules at their edges, and the file's bytes afterwards.
#include <string>
#include <vector>

#include "e2e/cli_run.h"
#include "e2e/program.h"

namespace e2e {
namespace {

constexpr int REFUSED = 65;
constexpr int USAGE = 64;

// A text setting as the form's save leaves it: the characters, blanks, a NUL at the end.
Bytes padded(const std::string& text, size_t width) {
    Bytes b(width, ' ');
    std::copy(text.begin(), text.end(), b.begin());
    b[width - 1] = 0;
    return b;
}

struct Change {
    ByteRange at;
    Bytes bytes;
};

struct SetCase {
    const char* name;
    std::vector<std::string> args;  // after --set
    int status;
    std::vector<Change> changes;         // with status 0; every other byte stays
    std::string message = {};            // a part of standard error, with another status
    std::vector<std::string> demo = {};  // options of the demo target
};

const std::string LEVEL_27(27, 'x');

const SetCase SET_CASES[] = {
    // Letters: one cell, A to Z or a to z, the drive stored in upper case.
    {"DriveLowerCaseStoredUpper", {"drive=d"}, 0, {{target::DRIVE, {'D'}}}},
    {"DriveEmptyIsABlankField", {"drive="}, 0, {{target::DRIVE, {' '}}}},
    {"DriveTwoLetters",
     {"drive=DE"},
     REFUSED,
     {},
     "bvqconfg: drive: the field has 1 cell (\"DE\" is 2 characters)\n"},
    // Quotes are characters like any other: no letters, and two of them. The message
    // tells the value's quote from its own.
    {"DriveInQuotes",
     {"drive=\"A"},
     REFUSED,
     {},
     "drive: the field has 1 cell (\"\\\"A\" is 2 characters)"},
    {"DriveBackslash",
     {"drive=\\"},
     REFUSED,
     {},
     "drive: Alpha only field (\"\\\\\" is refused)"},
    {"DriveDigit", {"drive=1"}, REFUSED, {}, "drive: Alpha only field"},
    {"DriveSpace", {"drive= "}, REFUSED, {}, "drive: Alpha only field"},
    // Label spacing: three digits, 1 to 255.
    {"SpacingLowestAndHighest", {"label_spacing=255"}, 0, {{target::LABEL_SPACING, {0xFF}}}},
    {"SpacingOne",
     {"label_spacing=001"},
     0,
     {{target::LABEL_SPACING, {1}}},
     {},
     {"--spacing", "9"}},
    {"SpacingZero",
     {"label_spacing=0"},
     REFUSED,
     {},
     "label_spacing: The label spacing value must be between 1 and 255"},
    {"Spacing256", {"label_spacing=256"}, REFUSED, {}, "between 1 and 255"},
    {"SpacingEmpty", {"label_spacing="}, REFUSED, {}, "between 1 and 255"},
    {"SpacingFourDigits",
     {"label_spacing=0012"},
     REFUSED,
     {},
     "label_spacing: the field has 3 cells"},
    {"SpacingSign", {"label_spacing=+5"}, REFUSED, {}, "label_spacing: Digit only field."},
    // Lines per page: what three digit cells hold, a blank field being 0.
    {"LinesHighest", {"lines_per_page=999"}, 0, {{target::LINES_PER_PAGE, {0xE7, 0x03}}}},
    {"LinesEmptyIsZero", {"lines_per_page="}, 0, {{target::LINES_PER_PAGE, {0, 0}}}},
    {"LinesFourDigits",
     {"lines_per_page=1000"},
     REFUSED,
     {},
     "lines_per_page: the field has 3 cells"},
    {"LinesNegative", {"lines_per_page=-5"}, REFUSED, {}, "lines_per_page: Digit only field."},
    // The placeholder keeps a value the cells cannot show, and is no value of its own.
    {"LinesPlaceholderKeepsWideValue",
     {"lines_per_page=***", "drive=E"},
     0,
     {{target::DRIVE, {'E'}}},
     {},
     {"--lines", "-1234"}},
    {"LinesPlaceholderOverAValue",
     {"lines_per_page=***"},
     REFUSED,
     {},
     "lines_per_page: Digit only field."},
    // Auto label: Y or N, either case.
    {"AutoLabelLowerY", {"auto_label=y"}, 0, {{target::AUTO_LABEL, {1}}}},
    {"AutoLabelN", {"auto_label=n"}, 0, {{target::AUTO_LABEL, {0}}}, {}, {"--auto", "1"}},
    {"AutoLabelOtherLetter", {"auto_label=x"}, REFUSED, {}, "auto_label: You must enter a Y or N"},
    {"AutoLabelEmpty", {"auto_label="}, REFUSED, {}, "auto_label: You must enter a Y or N"},
    {"AutoLabelDigit", {"auto_label=1"}, REFUSED, {}, "auto_label: Alpha only field"},
    // Security levels: 27 printable characters.
    {"LevelFull",
     {"security_level_0=" + LEVEL_27},
     0,
     {{target::SECURITY_LEVEL[0], padded(LEVEL_27, 28)}}},
    {"LevelShortIsPadded",
     {"security_level_3=Boss"},
     0,
     {{target::SECURITY_LEVEL[3], padded("Boss", 28)}}},
    {"LevelEmpty", {"security_level_1="}, 0, {{target::SECURITY_LEVEL[1], padded("", 28)}}},
    {"LevelShellCharacters",
     {"security_level_2=a\"b\\c$d`e"},
     0,
     {{target::SECURITY_LEVEL[2], padded("a\"b\\c$d`e", 28)}}},
    // What a shell leaves of --print's quotes when the text itself is in quotes.
    {"LevelQuotedIsTakenAsItStands",
     {"security_level_1=\"Head office\""},
     0,
     {{target::SECURITY_LEVEL[1], padded("\"Head office\"", 28)}}},
    {"LevelTooLong",
     {"security_level_0=" + LEVEL_27 + "x"},
     REFUSED,
     {},
     "security_level_0: the field has 27 cells"},
    {"LevelControlPicture",
     {"security_level_0=a\xE2\x98\xBA"},
     REFUSED,
     {},
     "security_level_0: Printable character only field. (\"\xE2\x98\xBA\" is refused)"},
    {"LevelControlCode",
     {"security_level_0=a\x01"},
     REFUSED,
     {},
     "security_level_0: Printable character only field. (\"\\x01\" is refused)"},
    // The refused character as it was typed, not as its byte.
    {"LevelBeyondAscii",
     {"security_level_0=Caf\xC3\xA9"},
     REFUSED,
     {},
     "security_level_0: Printable character only field. (\"\xC3\xA9\" is refused)\n"},
    // Catalog file name: 8 of any character, UTF-8 stored in the PC code page.
    {"CatalogUtf8",
     {"catalog_filename=Caf\xC3\xA9"},
     0,
     {{target::CATALOG_FILENAME, {'C', 'a', 'f', 0x82, ' ', ' ', ' ', ' ', 0}}}},
    // The glyphs the form draws for the control codes, 0x7F and 0xFF (no-break space).
    {"CatalogGlyphs",
     {"catalog_filename=\xE2\x98\xBA\xC2\xA0!\xE2\x8C\x82\xE2\x97\x99"},
     0,
     {{target::CATALOG_FILENAME, {0x01, 0xFF, '!', 0x7F, 0x0A, ' ', ' ', ' ', 0}}}},
    // A backslash is a character too: four of them, not one byte.
    {"CatalogBackslashX",
     {"catalog_filename=\\x82"},
     0,
     {{target::CATALOG_FILENAME, {'\\', 'x', '8', '2', ' ', ' ', ' ', ' ', 0}}}},
    {"CatalogTooLong",
     {"catalog_filename=ABCDEFGHI"},
     REFUSED,
     {},
     "catalog_filename: the field has 8 cells (\"ABCDEFGHI\" is 9 characters)\n"},
    // However long, the message is whole.
    {"CatalogFarTooLong",
     {"catalog_filename=" + std::string(120, 'n')},
     REFUSED,
     {},
     "catalog_filename: the field has 8 cells (\"" + std::string(120, 'n') +
         "\" is 120 characters)\n"},
    {"CatalogNotInCodePage",
     {"catalog_filename=\xE2\x82\xAC"},
     REFUSED,
     {},
     "catalog_filename: \"\xE2\x82\xAC\" (U+20AC) has no character"},
    {"CatalogEditingKey",
     {"catalog_filename=a\t"},
     REFUSED,
     {},
     "catalog_filename: \"\\x09\" is no character"},
    {"CatalogEditingKeyGlyph",
     {"catalog_filename=a\xE2\x97\x8B"},
     REFUSED,
     {},
     "catalog_filename: \"\xE2\x97\x8B\" is no character"},
    {"CatalogBadUtf8",
     {"catalog_filename=\xC3"},
     REFUSED,
     {},
     "catalog_filename: the value is not valid UTF-8"},
    // Several at once: all of them, or none when one is refused.
    {"SeveralTogether",
     {"drive=A", "label_spacing=12", "catalog_filename=X"},
     0,
     {{target::DRIVE, {'A'}},
      {target::LABEL_SPACING, {12}},
      {target::CATALOG_FILENAME, padded("X", 9)}}},
    {"OneRefusedWritesNone", {"drive=A", "label_spacing=300"}, REFUSED, {}, "label_spacing:"},
    // Mistakes in the command itself.
    {"UnknownName", {"colour=red"}, USAGE, {}, "no setting is called \"colour\""},
    {"RepeatedName", {"drive=A", "drive=B"}, USAGE, {}, "\"drive\" is given more than once"},
    {"NoEqualsSign", {"drive"}, USAGE, {}, "\"drive\" is not NAME=VALUE"},
    {"NoName", {"=A"}, USAGE, {}, "is not NAME=VALUE"},
};

void PrintTo(const SetCase& c, std::ostream* os) {
    *os << c.name;
}

class CliSet : public testing::TestWithParam<SetCase> {};

TEST_P(CliSet, ChangesOnlyTheNamedBytes) {
    const SetCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("bvq.exe");
    make_demo_target(path, c.demo);
    const Bytes before = read_bytes(path);

    std::vector<std::string> args = {"--set"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult r = run_cli(args, dir.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    const Bytes after = read_bytes(path);
    if (c.status != 0) {
        EXPECT_EQ(hex(after), hex(before)) << "nothing may be written";
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.status == USAGE) {
            EXPECT_NE(r.err.find("Try 'bvqconfg --help'"), std::string::npos) << r.err;
        }
        return;
    }
    EXPECT_EQ(r.err, "");
    Bytes expected = before;
    std::vector<ByteRange> changed;
    for (const Change& ch : c.changes) {
        ASSERT_EQ(ch.bytes.size(), ch.at.length);
        std::copy(ch.bytes.begin(), ch.bytes.end(), expected.begin() + long(ch.at.offset));
        changed.push_back(ch.at);
    }
    EXPECT_TRUE(only_ranges_differ(before, after, changed));
    for (const Change& ch : c.changes) EXPECT_TRUE(region_is(after, ch.at.offset, ch.bytes));
}

INSTANTIATE_TEST_SUITE_P(Rules, CliSet, testing::ValuesIn(SET_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// What --dry-run reports is what a real run then writes; it writes nothing itself.
TEST(CliSetDryRun, ShowsTheChangesAndWritesNothing) {
    TempDir dir;
    const std::string path = dir.file("bvq.exe");
    make_demo_target(path);
    const Bytes before = read_bytes(path);
    const std::vector<std::string> pairs = {"drive=e", "label_spacing=1", "catalog_filename=NEW"};

    std::vector<std::string> args = {"--dry-run", "--set"};
    args.insert(args.end(), pairs.begin(), pairs.end());
    CliResult r = run_cli(args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(hex(read_bytes(path)), hex(before));
    // The label spacing is 1 already: only two settings would change.
    EXPECT_EQ(lines_of(r.out),
              (std::vector<std::string>{"drive=\"E\" (now \"C\")",
                                        "catalog_filename=\"NEW\" (now \"CATALOG\")"}));

    args.erase(args.begin());
    r = run_cli(args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(
        only_ranges_differ(before, read_bytes(path), {target::DRIVE, target::CATALOG_FILENAME}));

    r = run_cli({"--dry-run", "--set", "drive=E"}, dir.path());
    EXPECT_EQ(lines_of(r.out), (std::vector<std::string>{"Nothing would change."}));
}

}  // namespace
}  // namespace e2e
