// What each TERM shows of the form: control and high bytes from bvq.exe as PC glyphs and never
// as codes, the colours, and the screen and cursor put back when the program ends.
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "e2e/program.h"

namespace e2e {
namespace {

struct TerminalLook {
    const char* term;
    int colours;        // 16, or 8 with bold for the bright foregrounds
    bool alt_screen;    // its terminfo has an alternate screen (smcup, rmcup)
    bool cursor_shape;  // the cursor's shape is set (Ss, Se; DECSCUSR for urxvt)
};
constexpr TerminalLook LOOKS[] = {
    {"xterm-256color", 16, true, true},        {"xterm", 16, true, true},
    {"screen-256color", 16, true, false},      {"tmux-256color", 16, true, true},
    {"rxvt-unicode-256color", 16, true, true}, {"linux", 8, false, false},
};

const TerminalLook* look_of(const std::string& term) {
    for (const TerminalLook& l : LOOKS)
        if (term == l.term) return &l;
    return nullptr;
}

// A security level's 27 bytes as the file holds them, and the glyphs the PC shows for them.
struct LevelBytes {
    std::string bytes;
    std::string glyphs;
};
// Escape sequences that would clear the screen, set the window title, reset the terminal,
// leave the alternate screen or make it answer, among the C0 codes, DEL and the C1 range.
const LevelBytes LEVELS[4] = {
    {std::string("\x1b[2J\x1b]0;t\x07"
                 "\x01\x02\x03\x04\x05\x06\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
                 "\x1b"
                 "c!"),
     "\u2190[2J\u2190]0;t\u2022"
     "\u263A\u263B\u2665\u2666\u2663\u2660\u25D8\u25CB\u25D9\u2642\u2640\u266A\u266B\u263C"
     "\u2190"
     "c!"},
    {std::string("\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1c\x1d\x1e\x1f\x7f"
                 "\x1b[?1049l"
                 "\x9b"
                 "2J"),
     "\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u221F\u2194\u25B2"
     "\u25BC\u2302"
     "\u2190[?1049l"
     "\u00A2"
     "2J"},
    {std::string("\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d\x8e\x8f"
                 "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9a"),
     "\u00C7\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7\u00EA\u00EB\u00E8\u00EF\u00EE\u00EC"
     "\u00C4\u00C5\u00C9\u00E6\u00C6\u00F4\u00F6\u00F2\u00FB\u00F9\u00FF\u00D6\u00DC"},
    {std::string("\x1bP1$q\x1b\\"
                 "\x1b[6n"
                 "\x9b\x9c\x9d\x9e\x9f"
                 "\xe0\xff\xdb\xb0\xb1\xb2"
                 "\x1b[c"
                 "\x0e\xfe"),
     "\u2190P1$q\u2190\\"
     "\u2190[6n"
     "\u00A2\u00A3\u00A5\u20A7\u0192"
     "\u03B1 \u2588\u2591\u2592\u2593"
     "\u2190[c"
     "\u266B\u25A0"},
};
// The file's sequences, each of which the terminal must never receive from the program.
const char* const FILE_SEQUENCES[] = {"\x1b]0;t",
                                      ("\x1b"
                                       "c"),
                                      "\x1bP1$q",
                                      "\x1b[6n",
                                      "\x1b[c",
                                      "\x1b[?1049l"};

// make_demo_target options that store the four texts, each with its NUL.
std::vector<std::string> level_options() {
    std::vector<std::string> o;
    for (int i = 0; i < 4; ++i) {
        const std::vector<std::string> poke = demo_poke(
            target::SECURITY_LEVEL[i].offset, to_bytes(LEVELS[i].bytes + std::string(1, '\0')));
        o.insert(o.end(), poke.begin(), poke.end());
    }
    return o;
}

// Where `bytes` is not UTF-8, or holds a C1 control (U+0080 to U+009F); npos when fine.
size_t bad_utf8_at(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const size_t n = b < 0x80         ? 1
                         : (b >> 5) == 6  ? 2
                         : (b >> 4) == 14 ? 3
                         : (b >> 3) == 30 ? 4
                                          : 0;
        if (n == 0 || i + n > bytes.size()) return i;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return i;
        if (n == 2 && b == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) < 0xA0) return i;
        i += n;
    }
    return std::string::npos;
}

// The Ps of the last cursor style set (Esc [ Ps space q) in `out`, -1 when there is none.
int last_cursor_style(const std::string& out) {
    int style = -1;
    for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
        size_t i = at + 2;
        int n = 0;
        while (i < out.size() && out[i] >= '0' && out[i] <= '9') n = n * 10 + (out[i++] - '0');
        if (out.compare(i, 2, " q") == 0) style = n;
    }
    return style;
}

// The first cell, of a terminal without an alternate screen (a multiplexer with it switched
// off), that does not show the terminal's own background after all of `out`; or none.
std::optional<Pos> first_coloured_cell(const std::string& out, int rows, int cols) {
    VTerm* vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    vterm_input_write(vt, out.data(), out.size());
    std::optional<Pos> found;
    for (int r = 0; r < rows && !found; ++r) {
        for (int c = 0; c < cols && !found; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
            if (!VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) found = Pos{r + 1, c + 1};
        }
    }
    vterm_free(vt);
    return found;
}

class TerminalScreen : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!terminfo_describes(GetParam()))
            GTEST_SKIP() << "terminfo has no entry for " << GetParam();
        look_ = look_of(GetParam());
        ASSERT_NE(look_, nullptr) << "nothing known of " << GetParam();
    }
    RunOptions options() const {
        RunOptions o;
        o.session.term = GetParam();
        return o;
    }
    const TerminalLook* look_ = nullptr;
};

std::string padded(const std::string& glyphs, int cells) {
    int n = 0;
    for (char ch : glyphs) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    return glyphs + std::string(static_cast<size_t>(cells - n), ' ');
}

TEST_P(TerminalScreen, BytesFromTheFileShowAsPcGlyphsAndNeverReachTheTerminalAsCodes) {
    RunOptions o = options();
    o.demo_options = level_options();
    ProgramRun run(o);
    Session& s = run.session();
    ASSERT_TRUE(run.open_form());
    ASSERT_TRUE(s.wait_for([&] { return s.cursor() == field::DRIVE.at; }, "the first pass"));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("level " + std::to_string(i));
        ASSERT_EQ(LEVELS[i].bytes.size(), 27u);
        const FieldPlace& f = field::SECURITY_LEVEL[i];
        EXPECT_EQ(s.text_at(f.at.row, f.at.col, f.cells), padded(LEVELS[i].glyphs, f.cells))
            << s.dump();
    }
    // The rest of the form is where it belongs: nothing moved or cleared it.
    FormTexts t = demo_texts();
    for (int i = 0; i < 4; ++i) t.security_level[i] = LEVELS[i].glyphs;
    EXPECT_TRUE(screen_is(s, form_rows(t)));
    EXPECT_EQ(s.bell_count(), 0);

    const std::string out = s.raw();
    EXPECT_EQ(bad_utf8_at(out), std::string::npos) << "at byte " << bad_utf8_at(out);
    for (const char* seq : FILE_SEQUENCES)
        EXPECT_EQ(out.find(seq), std::string::npos) << "the file's " << hex(to_bytes(seq));
    // The program clears with its own sequence (Esc [ H first); the file's Esc [ 2 J stands
    // after the level label.
    for (size_t at = out.find("\x1b[2J"); at != std::string::npos;
         at = out.find("\x1b[2J", at + 1)) {
        EXPECT_TRUE(at >= 3 && out.compare(at - 3, 3, "\x1b[H") == 0)
            << "a clear at byte " << at << " the program did not write";
    }
    // Of the C0 codes only Esc starts sequences, and shift-in belongs to some TERMs' sgr0.
    const size_t control = out.find_first_of(
        std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e"
                    "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1c\x1d\x1e\x1f",
                    31));
    EXPECT_EQ(control, std::string::npos)
        << "control byte " << hex(to_bytes(out.substr(control, 1))) << " at byte " << control;
    s.send("\x1b");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    EXPECT_TRUE(run.target_unchanged());
}

TEST_P(TerminalScreen, LabelsAndFieldsHaveTheirColours) {
    ProgramRun run(options());
    Session& s = run.session();
    ASSERT_TRUE(run.open_form());
    ASSERT_TRUE(s.wait_for([&] { return s.cursor() == field::DRIVE.at; }, "the first pass"));
    const bool sixteen = look_->colours == 16;
    // The title is bright white (0x0F): colour 15, or light grey in bold on 8 colours.
    const Cell title = s.cell(1, 31);
    EXPECT_EQ(title.text, "B");
    EXPECT_EQ(title.fg_index(), sixteen ? 15 : 7) << s.dump();
    EXPECT_EQ(title.bold, !sixteen);
    // "Change" is light grey (0x07), never bold.
    const Cell grey = s.cell(3, 20);
    EXPECT_EQ(grey.text, "C");
    EXPECT_EQ(grey.fg_index(), 7);
    EXPECT_FALSE(grey.bold);
    // Fields are black on light grey (0x70).
    const Cell drive = s.cell(field::DRIVE.at.row, field::DRIVE.at.col);
    EXPECT_EQ(drive.text, "C");
    EXPECT_EQ(drive.fg_index(), 0);
    EXPECT_EQ(drive.bg_index(), 7);
    EXPECT_FALSE(drive.reverse);
    s.send("\x1b");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
}

// A blank under the cursor shows in its own text colour, in which many terminals draw the
// cursor: the copy notice's light grey after its prompt, a field's black on its leading
// blanks.
TEST_P(TerminalScreen, TheCursorsBlankCellHasItsOwnTextColour) {
    ProgramRun run(options());
    Session& s = run.session();
    ASSERT_TRUE(run.wait_notice());
    const Cell after_prompt = s.cell(s.cursor().row, s.cursor().col);
    EXPECT_FALSE(after_prompt.fg_default()) << s.dump();
    EXPECT_EQ(after_prompt.fg_index(), 7);
    ASSERT_TRUE(run.pass_notice());
    ASSERT_TRUE(run.wait_form());
    ASSERT_TRUE(s.wait_for([&] { return s.cursor() == field::DRIVE.at; }, "the first pass"));
    s.send("\t");  // the label spacing, "  1": the cursor on its first blank
    ASSERT_TRUE(s.wait_for([&] { return s.cursor() == field::LABEL_SPACING.at; }, "the Tab"));
    const Cell blank = s.cell(field::LABEL_SPACING.at.row, field::LABEL_SPACING.at.col);
    EXPECT_EQ(blank.text, " ");
    EXPECT_FALSE(blank.fg_default()) << s.dump();
    EXPECT_EQ(blank.fg_index(), 0);
    s.send("\x1b");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
}

// A terminal short of rows (80 x 24, tmux's 80 x 23 pane in an 80 x 24 xterm, down to the
// form's 14 rows that are not blank) shows the form with as many of its blank rows left out,
// the lowest first, and the status line on the terminal's last row.
TEST_P(TerminalScreen, ShortTerminalsShowTheFormWithBlankRowsFoldedAndRow25Last) {
    // The form's blank rows (from 1), the lowest first.
    const int blank[] = {24, 23, 20, 18, 13, 11, 9, 7, 5, 4, 2};
    for (int rows : {24, 23, 14}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        RunOptions o = options();
        o.session.rows = rows;
        ProgramRun run(o);
        Session& s = run.session();
        ASSERT_TRUE(run.open_form());
        ASSERT_TRUE(
            s.wait_for([&] { return s.cursor().col == field::DRIVE.at.col; }, "the first pass"));
        s.send("\x1b[2~");  // Ins: INSERT on row 25
        std::vector<std::string> expected = form_rows(demo_texts());
        expected[24] = std::string(65, ' ') + "INSERT";
        std::vector<int> left_out(blank, blank + (25 - rows));
        std::sort(left_out.rbegin(), left_out.rend());
        for (int r : left_out) expected.erase(expected.begin() + (r - 1));
        EXPECT_TRUE(s.wait_for([&] { return s.screen_lines() == expected; }, "the folded form"))
            << screen_is(s, expected).message();
        // The cursor on the drive field, on the terminal row that shows PC row 6.
        const int above = int(std::count_if(left_out.begin(), left_out.end(),
                                            [](int r) { return r < field::DRIVE.at.row; }));
        EXPECT_EQ(s.cursor(), (Pos{field::DRIVE.at.row - above, field::DRIVE.at.col}));
        s.send("\x1b[2~");
        s.send("\x1b");
        EXPECT_EQ(s.wait_exit(), 0) << s.dump();
        EXPECT_TRUE(run.target_unchanged());
    }
}

TEST_P(TerminalScreen, LeavingPutsBackTheScreenAndTheCursor) {
    ProgramRun run(options());
    Session& s = run.session();
    ASSERT_TRUE(run.open_form());
    ASSERT_TRUE(s.wait_for([&] { return s.cursor() == field::DRIVE.at; }, "the first pass"));
    EXPECT_EQ(s.altscreen(), look_->alt_screen);
    EXPECT_TRUE(s.cursor_visible());
    // The PC's cursor is one scan line high: an underline where the terminal can show it.
    EXPECT_EQ(s.cursor_shape(), look_->cursor_shape ? VTERM_PROP_CURSORSHAPE_UNDERLINE
                                                    : VTERM_PROP_CURSORSHAPE_BLOCK);

    s.send("\x1b");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    EXPECT_FALSE(s.altscreen());
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_FALSE(s.find_text(texts::FORM_TITLE).has_value()) << s.dump();
    // Where the alternate screen is ignored, what stays is cleared in the terminal's own colours.
    const std::optional<Pos> coloured = first_coloured_cell(s.raw(), s.rows(), s.cols());
    EXPECT_FALSE(coloured.has_value()) << "coloured at " << *coloured;
    // An emulator restores the shape with the main screen's cursor, so the bytes tell: the
    // last shape set is a block (Se), or none was ever set.
    // The cursor's colour, where it was set (never through a multiplexer), is given back
    // after the last time it was set.
    const std::string raw = s.raw();
    const size_t set = raw.rfind("\x1b]12;"), reset = raw.rfind("\x1b]112\x1b\\");
    const bool multiplexer = GetParam().rfind("screen", 0) == 0 || GetParam().rfind("tmux", 0) == 0;
    if (multiplexer || GetParam() == "linux") {
        EXPECT_EQ(set, std::string::npos);
    } else {
        ASSERT_NE(set, std::string::npos);
        EXPECT_TRUE(reset != std::string::npos && reset > set);
    }
    const int style = last_cursor_style(s.raw());
    if (look_->cursor_shape) {
        EXPECT_TRUE(style >= 0 && style <= 2) << "the last cursor style set is " << style;
    } else {
        EXPECT_EQ(style, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalScreen, testing::ValuesIn(TERMINAL_TYPES),
                         [](const testing::TestParamInfo<std::string>& p) {
                             return term_test_name(p.param);
                         });

}  // namespace
}  // namespace e2e
