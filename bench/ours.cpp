// Driving bvqconfg: the copy notice, a key, the settings form, then typing into the security
// level fields, Tab, Down and Home, and F1.
#include <unistd.h>

#include <cstdio>

#include "bench/subject.h"

namespace bench {

namespace {

// Takes bvqconfg from its notice through the form and sorts what each key cost into
// TerminalFigures. start() opens a new session on each call, first_screen() is the test that the
// caller waits on, and drive_keys() expects a session where that test has held, since its first
// key answers the notice. From then on each key goes through press(), which waits for quiet before
// the next is sent. The object keeps two strings and no session, so one Ours can start many.
constexpr const char* NOTICE_PROMPT = "Press any key to continue";
constexpr const char* FORM_TITLE = "B V Q C O N F G";
constexpr const char* FORM_LAST_ROW = "F10 Save changes";
// Where the security level fields start: rows 14 to 17, column 27.
constexpr int LEVEL_ROW = 14;
constexpr int LEVEL_COL = 27;
// Tab from the drive to security level 0.
constexpr int TABS_TO_LEVEL0 = 4;
constexpr int MOVEMENT_ROUNDS = 100;
// Quiet after F1 only once its tone is over.
constexpr Micros TONE_QUIET{300000};

class Ours : public Subject {
public:
    Ours(std::string binary, std::string dir) : binary_(std::move(binary)), dir_(std::move(dir)) {}

    std::string name() const override { return "bvqconfg"; }

    std::string missing() const override {
        if (access(binary_.c_str(), X_OK) != 0) return "not built";
        return "";
    }

    std::unique_ptr<PtySession> start() const override {
        return std::make_unique<PtySession>(std::vector<std::string>{binary_}, dir_, TERM_TYPE);
    }

    bool first_screen(const PtySession& s) const override {
        const auto at = s.find_text(NOTICE_PROMPT);
        // The prompt is 25 characters long, so this asks for the cursor right behind it: a prompt
        // at column 10 needs the cursor at 35.
        return at && s.cursor() == pty::Pos{at->row, at->col + 25};
    }

    void drive_keys(PtySession& s, TerminalFigures& f) const override {
        // Taken before the key, so that form_bytes leaves out what the notice cost.
        const size_t before = s.mark();
        s.send(" ");
        // Title and last row are both awaited, so a form drawn halfway does not pass.
        if (!settle(
                s, [&] { return s.find_text(FORM_TITLE) && s.find_text(FORM_LAST_ROW); },
                Millis{5000})) {
            f.error = "no form after the notice";
            std::fprintf(stderr, "bvqconfg: no form after the notice\n%s", s.dump().c_str());
            return;
        }
        f.form_bytes = s.mark() - before;

        // Asked for once the form is up, because the bytes of a key depend on the modes the
        // program has set by then.
        const std::string tab = s.key_bytes(VTERM_KEY_TAB);
        const std::string down = s.key_bytes(VTERM_KEY_DOWN);
        const std::string home = s.key_bytes(VTERM_KEY_HOME);
        // A key without output counts as 0 bytes but gives no latency: its latency_ms is 0 and
        // would pull the median down.
        auto counted = [&](const KeyResult& r) {
            if (r.bytes > 0) f.latency_ms.push_back(r.latency_ms);
            return double(r.bytes);
        };

        // Overwrite mode, in the four security level fields in turn.
        int typed = 0;
        for (int chunk = 0; typed < TYPED_KEYS; ++chunk) {
            // Chunk 5 goes to level 1: Home, then 4 + 1 Tabs. These keys only set the position and
            // enter no figures.
            const int level = chunk % 4;
            press(s, home);
            for (int t = 0; t < TABS_TO_LEVEL0 + level; ++t) press(s, tab);
            if (s.cursor() != pty::Pos{LEVEL_ROW + level, LEVEL_COL}) {
                std::fprintf(stderr, "bvqconfg: Tab did not reach security level %d\n%s", level,
                             s.dump().c_str());
            }
            // The second condition cuts the last chunk short, so exactly TYPED_KEYS figures are
            // recorded.
            for (int k = 0; k < FIELD_CELLS && typed < TYPED_KEYS; ++k, ++typed)
                f.typed_bytes.push_back(counted(press(s, std::string(1, typed_char(chunk, k)))));
        }

        for (int round = 0; round < MOVEMENT_ROUNDS; ++round) {
            f.movement("Tab").push_back(counted(press(s, tab)));
            f.movement("Down").push_back(counted(press(s, down)));
            f.movement("Home").push_back(counted(press(s, home)));
        }

        const std::string f1 = s.key_bytes(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)));
        for (int i = 0; i < REDRAWS; ++i) {
            // Not passed through counted(), so the time of an F1, tone included, stays out of the
            // latencies.
            const KeyResult r = press(s, f1, TONE_QUIET, Millis{1000});
            f.redraw_bytes.push_back(double(r.bytes));
            f.redraw_bells += r.bells;
        }
    }

private:
    std::string binary_, dir_;
};

}  // namespace

std::unique_ptr<Subject> make_ours(const std::string& binary, const std::string& dir) {
    return std::make_unique<Ours>(binary, dir);
}

}  // namespace bench
