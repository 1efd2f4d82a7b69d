// ProgramRun: a temporary folder, a demo target file in it, and the program started there.
#include "e2e/program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/portable.h"

namespace e2e {

namespace {

// The UTF-8 text split into its code points, one per screen cell.
std::vector<std::string> glyphs(const std::string& text) {
    // Text must start on a lead byte, since nothing here looks for stray continuation bytes.
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length of the sequence: below 0x80 is one byte, below 0xE0 two,
        // below 0xF0 three, otherwise four. "é" is C3 A9, so 0xC3 gives n = 2 and both bytes
        // become one entry. A sequence cut short at the end of the text yields a shorter piece, as
        // substr stops there.
        const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

// Rows and columns count from 1, as in Pos; put() in form_rows takes one off to index its grid.
struct Label {
    int row;
    int col;
    const char* text;
};

// Every label of the form where it is drawn.
constexpr Label LABELS[] = {
    {1, 31, "B V Q C O N F G"},
    {3, 20, "Change"},
    {3, 27, "Brantovelquisset"},
    {3, 44, "Default Values"},
    {6, 9, "Cataloging Drive:"},
    {8, 12, "Label Spacing:"},
    {8, 32, "(1-255)"},
    {10, 11, "Lines per page:"},
    {10, 32, "(0-999)"},
    {12, 8, "Auto Label Option:"},
    {12, 32, "Y"},
    {12, 34, "or"},
    {12, 37, "N"},
    {14, 6, "(lowest)    Level 0:"},
    {14, 56, "\\"},
    {15, 18, "Level 1:"},
    {15, 57, "\\"},
    {15, 59, "Security"},
    {16, 18, "Level 2:"},
    {16, 57, "/"},
    {16, 59, "Levels"},
    {17, 6, "(highest)   Level 3:"},
    {17, 56, "/"},
    {19, 9, "Catalog Filename:"},
    {21, 27, "Esc"},
    {21, 31, "Quit without saving"},
    {22, 27, "F10"},
    {22, 31, "Save changes"},
};

}  // namespace

// Together these cover 126 bytes: 1 + 2 + 1 + 1 + 9, and 4 x 28 for the security levels. The
// levels adjoin one another and the filename: 0xDC7D + 28 is 0xDC99, so a length set one too large
// reaches into the next setting.
std::vector<ByteRange> target::all_settings() {
    return {DRIVE,
            LINES_PER_PAGE,
            AUTO_LABEL,
            LABEL_SPACING,
            CATALOG_FILENAME,
            SECURITY_LEVEL[0],
            SECURITY_LEVEL[1],
            SECURITY_LEVEL[2],
            SECURITY_LEVEL[3]};
}

// The options are taken by value because the working folder is filled in here. The folder has to
// be complete before the session is made, so the program start is the last step.
ProgramRun::ProgramRun(RunOptions options) {
    if (options.with_target) {
        make_demo_target(target_path(), options.demo_options);
        // The bytes are read while the file still has the mode it was made with; a target_mode
        // such as 0000 could bar the reading. They are also taken before prepare runs, so a change
        // that prepare makes to bvq.exe counts as a difference in target_unchanged().
        original_ = read_bytes(target_path());
        write_bytes(target_path(), original_, options.target_mode);
    }
    // An empty std::function tests false; calling it would throw std::bad_function_call.
    if (options.prepare) options.prepare(dir_);
    options.session.cwd = dir_.path();
    std::vector<std::string> argv{BVQ_BINARY};
    if (!options.command.empty()) argv = options.command;
    // Handled after command, so the shell replaces argv when both are given.
    if (!options.shell.empty()) {
        shell_ = true;
        std::string program = BVQ_BINARY;
        // The build tree may be closed to an unprivileged shell: it runs a copy from the folder.
        if (options.session.unprivileged && geteuid() == 0) {
            // The copy has to keep this name: program_pid() finds the program under the shell by
            // the command name "bvqconfg".
            program = dir_.file("bvqconfg");
            write_bytes(program, read_bytes(BVQ_BINARY), 0755);
            // chmod is not subject to the umask, so the copy ends up readable and executable for
            // the unprivileged user whatever mask the tests run under.
            chmod(program.c_str(), 0755);
        }
        // With sh -c, the first argument after the command text becomes $0, which is how the
        // script learns the path of the program.
        argv = {"/bin/sh", "-c", options.shell, program};
    }
    session_ = std::make_unique<Session>(argv, options.session);
}

testing::AssertionResult ProgramRun::wait_notice() {
    Session& s = *session_;
    // The prompt has 25 characters and starts in column 1, so the cursor belongs in column 26.
    const Pos behind_prompt{4, static_cast<int>(std::string(texts::NOTICE_PROMPT).size()) + 1};
    return s.wait_for(
        [&] {
            return s.row_text(1) == texts::NOTICE_1 && s.row_text(2) == texts::NOTICE_2 &&
                   s.row_text(4) == texts::NOTICE_PROMPT && s.cursor() == behind_prompt;
        },
        "copy notice with the cursor behind its prompt");
}

// The key is held back when the notice does not appear, and the caller gets that failure. Success
// means that the key was sent, not that the program has acted on it; wait_form() covers that.
testing::AssertionResult ProgramRun::pass_notice(const std::string& key) {
    auto shown = wait_notice();
    if (!shown) return shown;
    session_->send(key);
    return testing::AssertionSuccess();
}

// The title alone is checked, 15 cells from column 31, so success does not prove that the rest of
// the form is drawn. start_editing() waits for the cursor as well.
testing::AssertionResult ProgramRun::wait_form() {
    Session& s = *session_;
    return s.wait_for(
        [&] {
            return s.text_at(1, texts::FORM_TITLE_COL,
                             static_cast<int>(std::string(texts::FORM_TITLE).size())) ==
                   texts::FORM_TITLE;
        },
        "settings form");
}

Bytes ProgramRun::target_now() const {
    // A test may have made the file unreadable for the program; the check must still see it.
    struct stat st {};
    // For a file of mode 0000 the owner's read bit is added, giving 0400, and the old mode is put
    // back once the bytes are in memory. A missing file fails stat and goes straight to read_bytes
    // below.
    if (stat(target_path().c_str(), &st) == 0 && !(st.st_mode & S_IRUSR)) {
        chmod(target_path().c_str(), st.st_mode | S_IRUSR);
        Bytes b = read_bytes(target_path());
        chmod(target_path().c_str(), st.st_mode);
        return b;
    }
    return read_bytes(target_path());
}

testing::AssertionResult ProgramRun::open_form() {
    auto passed = pass_notice();
    if (!passed) return passed;
    return wait_form();
}

// Waiting for the cursor at row 6, column 27 as well as for the title keeps a test from typing
// before the form has reached its first field.
testing::AssertionResult start_editing(ProgramRun& run) {
    auto up = run.open_form();
    if (!up) return up;
    return run.session().wait_for_cursor(field::DRIVE.at);
}

testing::AssertionResult ProgramRun::target_unchanged() const {
    Bytes now = target_now();
    if (now == original_) return testing::AssertionSuccess();
    // With an empty list of permitted ranges, this call serves to describe the difference already
    // found.
    return only_ranges_differ(original_, now, {}) << " (bvq.exe should be unchanged)";
}

}  // namespace e2e

namespace e2e {

// The demo values are the default member initialisers of FormTexts, so a change there changes what
// the tests expect of a demo file.
FormTexts demo_texts() {
    return FormTexts{};
}

FormTexts zero_texts() {
    FormTexts t;
    t.drive = "";
    // Numbers are right-aligned in their three cells, hence the two leading blanks.
    t.label_spacing = "  0";
    t.lines_per_page = "  0";
    t.auto_label = "N";
    for (auto& level : t.security_level) level.clear();
    t.catalog_filename.clear();
    return t;
}

std::vector<std::string> form_rows(const FormTexts& t) {
    // Each cell is a string rather than a char, because one glyph can take several bytes in UTF-8.
    std::vector<std::vector<std::string>> cells(25, std::vector<std::string>(80, " "));
    // Writes one glyph per cell from a 1-based place; a negative width means no limit. Text longer
    // than its field is cut at width, and what would pass column 80 is dropped. The drive at row
    // 6, column 27 lands in cells[5][26].
    auto put = [&](int row, int col, const std::string& text, int width) {
        std::vector<std::string> g = glyphs(text);
        for (int i = 0; i < static_cast<int>(g.size()) && (width < 0 || i < width); ++i) {
            if (col + i <= 80) cells[row - 1][col - 1 + i] = g[i];
        }
    };
    for (const Label& l : LABELS) put(l.row, l.col, l.text, -1);
    auto put_field = [&](const FieldPlace& f, const std::string& text) {
        put(f.at.row, f.at.col, text, f.cells);
    };
    put_field(field::DRIVE, t.drive);
    put_field(field::LABEL_SPACING, t.label_spacing);
    put_field(field::LINES_PER_PAGE, t.lines_per_page);
    put_field(field::AUTO_LABEL, t.auto_label);
    for (int i = 0; i < 4; ++i) put_field(field::SECURITY_LEVEL[i], t.security_level[i]);
    put_field(field::CATALOG_FILENAME, t.catalog_filename);
    std::vector<std::string> rows;
    for (const auto& row : cells) {
        std::string line;
        for (const auto& c : row) line += c;
        // In a row of blanks find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
        // line is erased and an empty string remains.
        line.erase(line.find_last_not_of(' ') + 1);
        rows.push_back(line);
    }
    return rows;
}

testing::AssertionResult screen_is(const Session& s, const std::vector<std::string>& expected) {
    std::vector<std::string> now = s.screen_lines();
    std::ostringstream diff;
    for (size_t r = 0; r < std::max(now.size(), expected.size()); ++r) {
        const std::string a = r < now.size() ? now[r] : "<none>";
        const std::string b = r < expected.size() ? expected[r] : "<none>";
        if (a != b)
            diff << "\n  row " << r + 1 << " is    |" << a << "|\n         wanted |" << b << "|";
    }
    if (diff.str().empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the screen differs:" << diff.str() << "\n" << s.dump();
}

int rows_reading(const Session& s, const std::vector<std::string>& lines) {
    const int n = static_cast<int>(lines.size());
    // The last start tried still leaves room for the whole run: with 25 rows and three lines, r
    // stops at 23. An empty list matches at once and gives 1.
    for (int r = 1; r + n - 1 <= s.rows(); ++r) {
        int k = 0;
        while (k < n && s.row_text(r + k) == lines[static_cast<size_t>(k)]) ++k;
        if (k == n) return r;
    }
    return 0;
}

void expect_end_with(Session& s, int status, const std::vector<std::string>& lines) {
    // Waiting for the exit comes first, since the checks below are about the state the program
    // leaves behind. They are EXPECTs, so one failure does not hide the others.
    EXPECT_EQ(s.wait_exit(), status) << s.dump();
    EXPECT_FALSE(s.timed_out());
    EXPECT_FALSE(s.altscreen());
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_NE(rows_reading(s, lines), 0) << s.dump();
}

void press(Session& s, const std::vector<Key>& keys) {
    for (const Key& k : keys) {
        if (k.key != VTERM_KEY_NONE) {
            s.key(k.key, k.mod);
        } else {
            s.send(k.text);
        }
    }
}

PathState path_state(const std::string& path) {
    PathState p;
    struct stat st {};
    // lstat looks at a link itself, not at what it points to. On failure the defaults are
    // returned, so two absent paths compare equal.
    if (lstat(path.c_str(), &st) != 0) return p;
    p.exists = true;
    p.mode = st.st_mode;
    p.ino = st.st_ino;
    p.dev = st.st_dev;
    p.size = st.st_size;
    if (S_ISLNK(st.st_mode)) {
        char buf[4096];
        ssize_t n = readlink(path.c_str(), buf, sizeof buf);
        // readlink adds no terminating zero, so the length has to come from n.
        if (n > 0) p.link_target.assign(buf, static_cast<size_t>(n));
    }
    return p;
}

std::ostream& operator<<(std::ostream& os, const PathState& p) {
    if (!p.exists) return os << "(absent)";
    // The octal setting stays on the stream until changed, so std::dec must follow before the
    // inode and size.
    return os << "(mode " << std::oct << p.mode << std::dec << ", inode " << p.ino << ", size "
              << p.size << (p.link_target.empty() ? "" : ", -> " + p.link_target) << ")";
}

bool terminfo_describes(const std::string& term) {
    // The names come from the tests' own tables: letters, digits and '-' only.
    const std::string cmd = "infocmp -- '" + term + "' >/dev/null 2>&1";
    // Anything but exit status 0 counts as not described, which includes a machine where infocmp
    // itself is not installed.
    return std::system(cmd.c_str()) == 0;
}

std::string term_test_name(const std::string& term) {
    // GoogleTest accepts only letters, digits and underscores in parameter names: "xterm-256color"
    // becomes "xterm_256color".
    std::string name = term;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

}  // namespace e2e

namespace e2e {

namespace {

// A file that cannot be opened reads as an empty string. child_named() and process_state() rely on
// this when a process ends between two looks at /proc.
std::string read_text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The child of `parent` whose command name is `name`, or -1.
pid_t child_named(pid_t parent, const std::string& name) {
    const std::string tasks = support::proc_path(parent, "task");
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        std::istringstream children(read_text(task.path().string() + "/children"));
        for (pid_t child; children >> child;) {
            if (support::proc_text(child, "comm") == name + "\n") return child;
        }
    }
    return -1;
}

std::string describe(const Cell& c) {
    std::ostringstream os;
    auto colour = [&](const VTermColor& v, bool is_default) {
        if (is_default) {
            os << "default";
        } else if (VTERM_COLOR_IS_INDEXED(&v)) {
            // The colour parts are bytes; without int() the stream would print them as characters.
            os << int(v.indexed.idx);
        } else {
            os << "rgb(" << int(v.rgb.red) << "," << int(v.rgb.green) << "," << int(v.rgb.blue)
               << ")";
        }
    };
    os << "'" << c.text << "' fg ";
    colour(c.fg, c.fg_default());
    os << " bg ";
    colour(c.bg, c.bg_default());
    if (c.bold) os << " bold";
    if (c.reverse) os << " reverse";
    if (c.underline) os << " underline";
    if (c.blink) os << " blink";
    if (c.italic) os << " italic";
    return os.str();
}

}  // namespace

// INT is trapped with a no-op rather than ignored, because an ignored signal would stay ignored in
// the program, while a trapped one returns to its default there. set -m gives each job its own
// process group. SIGTSTP is 20 on Linux, so a stop gives 148; after fg, s holds the program's new
// status, and a second stop keeps the loop going.
const char* const JOB_SHELL =
    // A job-control shell lives on when Ctrl+C ends its foreground job.
    "trap : INT\n"
    "set -m\n"
    "stty -a > before.txt\n"
    "\"$0\"\n"
    "s=$?\n"
    // 128 + SIGTSTP: the job stopped; the line typed (fg, say) is run.
    "while [ \"$s\" -eq 148 ]; do read line; eval \"$line\"; s=$?; done\n"
    "echo \"$s\" > status.txt\n"
    "stty -a > after.txt\n";

pid_t ProgramRun::program_pid() {
    if (!shell_) return session_->pid();
    // The number found first is kept, so later calls return it even after the program has ended
    // and left /proc.
    if (program_pid_ > 0) return program_pid_;
    Session& s = *session_;
    const auto found = s.wait_for(
        [&] {
            // The search stores its result in the member itself; until the child appears that
            // stays -1, which is also what a timeout returns, along with a non-fatal test failure.
            program_pid_ = child_named(s.pid(), "bvqconfg");
            return program_pid_ > 0;
        },
        "the program started by the shell");
    if (!found) ADD_FAILURE() << found.message();
    return program_pid_;
}

char process_state(pid_t pid) {
    const std::string stat = support::proc_text(pid, "stat");
    // The command name in parentheses may hold anything; the state follows the last ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return 0;
    return stat[close + 2];
}

bool same_look(const Cell& a, const Cell& b, bool with_text) {
    if (with_text && a.text != b.text) return false;
    if (a.reverse != b.reverse || a.underline != b.underline || a.blink != b.blink) return false;
    auto same = [](const VTermColor& x, bool x_default, const VTermColor& y, bool y_default) {
        // Two default colours match without a look at their values; a default and an explicit
        // colour differ even if they would be drawn alike.
        return x_default == y_default && (x_default || vterm_color_is_equal(&x, &y));
    };
    const bool fg = same(a.fg, a.fg_default(), b.fg, b.fg_default());
    const bool bg = same(a.bg, a.bg_default(), b.bg, b.bg_default());
    // A blank shows only its background, or its text colour when reversed; a cell whose text
    // may differ is compared in what both can show.
    const bool blank = !a.underline && (with_text ? a.text == " " : a.text == " " || b.text == " ");
    // Reversing swaps the colours, so a reversed blank is filled with its text colour. Two plain
    // blanks with red and green text on the same background therefore look the same. Underlined
    // blanks are left out because the line is drawn in the text colour. Testing a's attributes is
    // enough, as those of b were found equal above.
    if (blank) return a.reverse ? fg : bg;
    return fg && bg && a.bold == b.bold && a.italic == b.italic;
}

std::vector<Cell> screen_cells(const Session& s, int rows, int cols) {
    std::vector<Cell> cells;
    for (int r = 1; r <= rows; ++r) {
        // This row-by-row order is what cells_look() indexes by.
        for (int c = 1; c <= cols; ++c) cells.push_back(s.cell(r, c));
    }
    return cells;
}

testing::AssertionResult cells_look(const Session& s, const std::vector<Cell>& before, int rows,
                                    int cols, bool with_text) {
    std::ostringstream diff;
    int differing = 0;
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= cols; ++c) {
            // With 80 columns, row 2, column 3 is entry 82. A different cols than the one used for
            // the snapshot would pair the wrong cells; at() throws only when the index passes the
            // end.
            const Cell was = before.at(static_cast<size_t>((r - 1) * cols + (c - 1)));
            const Cell now = s.cell(r, c);
            if (same_look(was, now, with_text)) continue;
            // The count goes on past eight, so the message gives the full number while describing
            // the first eight cells.
            if (++differing <= 8) {
                diff << "\n  row " << r << ", column " << c << ": " << describe(now) << ", was "
                     << describe(was);
            }
        }
    }
    if (differing == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << differing << " cell(s) differ:" << diff.str() << "\n"
                                       << s.dump();
}

std::string without_cursor_colour(std::string raw) {
    for (const char* start : {"\x1b]12;#", "\x1b]112\x1b\\"}) {
        // After an erase the following text has moved up to at, so the search resumes there and
        // finds sequences that directly follow one another.
        for (size_t at = raw.find(start); at != std::string::npos; at = raw.find(start, at)) {
            const size_t end = raw.find("\x1b\\", at + 2);
            raw.erase(at, end == std::string::npos ? std::string::npos : end + 2 - at);
        }
    }
    return raw;
}

}  // namespace e2e
