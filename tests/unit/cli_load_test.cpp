// --load's reading of a file: a table of files, each read into its values or refused with
// the message and the line it names; and what --print writes for every byte reads back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/load.h"

namespace {

struct Value {
    std::string name;
    std::string text;
    size_t line;
};

struct LoadCase {
    const char* name;
    std::string file;
    std::vector<Value> values;  // when read
    std::string problem = {};   // a part of the message, when refused
    size_t line = 0;            // the line the refusal names; 0: the file as a whole
};

const std::string UTF16LE_LINE(
    "\xFF\xFE"
    "d\0r\0i\0v\0e\0=\0\"\0\x3A\x26\"\0\r\0\n\0",
    24);
const std::string UTF16BE_LINE(
    "\xFE\xFF"
    "\0d\0r\0i\0v\0e\0=\0\"\x26\x3A\0\"",
    20);

const LoadCase LOAD_CASES[] = {
    // What --print writes: quotes, the four backslashed characters, glyphs as they are.
    {"PrintsLines",
     "drive=\"C\"\nlabel_spacing=\"1\"\ncatalog_filename=\"\xE2\x98\xBA\xC2\xA0\"\n",
     {{"drive", "C", 1},
      {"label_spacing", "1", 2},
      {"catalog_filename", "\xE2\x98\xBA\xC2\xA0", 3}}},
    {"Backslashes",
     "security_level_1=\"a\\\"b\\\\c\\$d\\`e\"\n",
     {{"security_level_1", "a\"b\\c$d`e", 1}}},
    {"EmptyValue", "security_level_0=\"\"\n", {{"security_level_0", "", 1}}},
    {"QuotesAndBlanksInside",
     "security_level_2=\"  \\\"A\\\" # not a comment  \"\n",
     {{"security_level_2", "  \"A\" # not a comment  ", 1}}},
    // What a person or another system adds around the lines.
    {"BlankLinesAndComments",
     "# lab 1\n\n   \t\n  # indented\ndrive=\"D\"\n\n",
     {{"drive", "D", 5}}},
    {"BlanksAroundALine", " \tdrive=\"D\" \t\n", {{"drive", "D", 1}}},
    {"CrLf", "drive=\"D\"\r\nauto_label=\"Y\"\r\n", {{"drive", "D", 1}, {"auto_label", "Y", 2}}},
    {"NoLastLineEnd", "drive=\"D\"\nauto_label=\"Y\"", {{"drive", "D", 1}, {"auto_label", "Y", 2}}},
    {"Utf8Mark",
     "\xEF\xBB\xBF"
     "drive=\"D\"\n",
     {{"drive", "D", 1}}},
    {"Utf16LittleEndian", UTF16LE_LINE, {{"drive", "\xE2\x98\xBA", 1}}},
    {"Utf16BigEndian", UTF16BE_LINE, {{"drive", "\xE2\x98\xBA", 1}}},
    // A control code inside the quotes is a character as --set takes it; its check comes later.
    {"ControlCodeInside", "drive=\"\x01\"\n", {{"drive", "\x01", 1}}},
    // Refused, naming the line.
    {"NoSetting", "# x\n\n", {}, "no NAME=\"VALUE\" line", 0},
    {"EmptyFile", "", {}, "no NAME=\"VALUE\" line", 0},
    {"UnknownName",
     "drive=\"C\"\nspacing=\"3\"\n",
     {},
     "no setting is called \"spacing\"; the names are drive, label_spacing,",
     2},
    {"NameInAnotherCase", "DRIVE=\"C\"\n", {}, "no setting is called \"DRIVE\"", 1},
    {"BlankBeforeTheEquals", "drive =\"C\"\n", {}, "no setting is called \"drive \"", 1},
    {"NoEquals", "drive\n", {}, "\"drive\" is not NAME=\"VALUE\"", 1},
    {"NoName", "=\"C\"\n", {}, "\"=\\\"C\\\"\" is not NAME=\"VALUE\"", 1},
    {"GivenTwice",
     "drive=\"C\"\nauto_label=\"Y\"\ndrive=\"D\"\n",
     {},
     "\"drive\" is given more than once (first on line 1)",
     3},
    {"NotQuoted", "drive=C\n", {}, "the value of drive is not in double quotes", 1},
    {"SingleQuotes", "drive='C'\n", {}, "the value of drive is not in double quotes", 1},
    {"NoClosingQuote", "drive=\"C\n", {}, "the value of drive has no closing quote", 1},
    {"EscapedClosingQuote", "drive=\"C\\\"\n", {}, "has no closing quote", 1},
    {"BackslashAtTheEnd", "drive=\"C\\", {}, "has no closing quote", 1},
    {"QuoteSpansLines", "drive=\"C\ncatalog_filename=\"X\"\n", {}, "has no closing quote", 1},
    {"OtherEscape",
     "security_level_0=\"a\\nb\"\n",
     {},
     "the value of security_level_0 has a backslash before \"n\"; --print writes one only before "
     "\\ \" $ and `",
     1},
    {"EscapedGlyph", "drive=\"\\\xE2\x98\xBA\"\n", {}, "backslash before \"\xE2\x98\xBA\"", 1},
    {"BareDollar",
     "security_level_0=\"$HOME\"\n",
     {},
     "the value of security_level_0 has a \"$\" without a backslash before it",
     1},
    {"BareBackquote", "security_level_0=\"`id`\"\n", {}, "has a \"`\" without a backslash", 1},
    {"SomethingAfter", "drive=\"C\"x\n", {}, "the value of drive is followed by \"x\"", 1},
    {"CommentAfter", "drive=\"C\" # the drive\n", {}, "is followed by \" # the drive\"", 1},
    {"DryRunLine", "drive=\"C\" (now \"D\")\n", {}, "is followed by \" (now \\\"D\\\")\"", 1},
    {"ControlCodeInAName", "dr\x1Bive=\"C\"\n", {}, "no setting is called \"dr\\x1Bive\"", 1},
    // A later bad line refuses the file however many good ones come first.
    {"BadLineAfterGoodOnes",
     "drive=\"C\"\nlabel_spacing=\"2\"\r\n\nauto_label=Y\n",
     {},
     "not in double quotes",
     4},
    // UTF-16 without its mark is no text of --print's.
    {"Utf16WithoutMark", UTF16LE_LINE.substr(2), {}, "no setting is called \"d\\x00r\\x00", 1},
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class CliLoadLines : public testing::TestWithParam<LoadCase> {};

TEST_P(CliLoadLines, ReadsTheLinesOrNamesTheOneItCannot) {
    const LoadCase& c = GetParam();
    const cli::LoadResult r = cli::read_settings_lines(c.file);
    if (c.problem.empty()) {
        EXPECT_EQ(r.problem, "");
        std::vector<std::string> got, want;
        for (const cli::LoadedValue& v : r.values)
            got.push_back(std::string(v.setting->cli_name) + "=[" + v.text + "]@" +
                          std::to_string(v.line));
        for (const Value& v : c.values)
            want.push_back(v.name + "=[" + v.text + "]@" + std::to_string(v.line));
        EXPECT_EQ(got, want);
    } else {
        EXPECT_NE(r.problem.find(c.problem), std::string::npos) << r.problem;
        EXPECT_EQ(r.line, c.line) << r.problem;
        EXPECT_TRUE(r.values.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CliLoadLines, testing::ValuesIn(LOAD_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Every byte, as --print quotes it, reads back through --load's lines as the same bytes.
TEST(CliLoadPrinted, EveryByteReadsBackAsItself) {
    std::string all;
    for (int b = 1; b < 256; ++b) all.push_back(char(b));
    for (const std::string& bytes :
         {all, std::string("\"\\$`"), std::string("\\\""), std::string()}) {
        const std::string file = "catalog_filename=" + cli::quote_value(bytes) + "\n";
        const cli::LoadResult r = cli::read_settings_lines(file);
        ASSERT_EQ(r.problem, "") << file;
        ASSERT_EQ(r.values.size(), 1u);
        std::string back, why;
        ASSERT_TRUE(cli::parse_value(r.values[0].text, back, why)) << why;
        EXPECT_EQ(back, bytes);
    }
}

}  // namespace
