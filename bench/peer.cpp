// Driving the peer, dialog --form with nine fields like the settings form's: its first
// screen, typing into the four 27-cell fields, Down and Tab.
#include <unistd.h>

#include <cstdio>

#include "bench/subject.h"

namespace bench {

namespace {

struct PeerField {
    const char* label;
    const char* value;
    int length;
};
constexpr PeerField FIELDS[] = {
    {"Cataloging Drive:", "C", 1},        {"Label Spacing:", "1", 3},
    {"Lines per page:", "66", 3},         {"Auto Label Option:", "N", 1},
    {"Level 0:", "Public", FIELD_CELLS},  {"Level 1:", "Staff", FIELD_CELLS},
    {"Level 2:", "Manager", FIELD_CELLS}, {"Level 3:", "Owner", FIELD_CELLS},
    {"Catalog Filename:", "CATALOG", 8},
};
constexpr int FIRST_LEVEL_FIELD = 4;
constexpr int VALUE_COL = 20;
constexpr int MOVEMENT_KEYS = 150;
// A Del on an empty field shows nothing; do not wait long for it.
constexpr Micros CLEAR_WAIT{30000};

std::vector<std::string> peer_argv(const std::string& dialog) {
    std::vector<std::string> a = {dialog, "--form", "Change default values", "22", "76", "9"};
    int row = 1;
    for (const PeerField& f : FIELDS) {
        const std::string len = std::to_string(f.length);
        a.insert(a.end(), {f.label, std::to_string(row), "1", f.value, std::to_string(row),
                           std::to_string(VALUE_COL), len, len});
        ++row;
    }
    return a;
}

class Peer : public Subject {
public:
    Peer(std::string dialog, std::string dir) : dialog_(std::move(dialog)), dir_(std::move(dir)) {}

    std::string name() const override { return "dialog --form"; }

    std::string missing() const override {
        if (access(dialog_.c_str(), X_OK) != 0) return "not installed";
        return "";
    }

    std::unique_ptr<PtySession> start() const override {
        return std::make_unique<PtySession>(peer_argv(dialog_), dir_, TERM_TYPE);
    }

    // The buttons are drawn and the cursor is in the first field.
    bool first_screen(const PtySession& s) const override {
        const auto first = s.find_text(FIELDS[0].label);
        return first && s.find_text("<Cancel>") && s.find_text(FIELDS[8].value) &&
               s.cursor().row == first->row;
    }

    void drive_keys(PtySession& s, TerminalFigures& f) const override {
        f.form_bytes = s.mark();  // its first screen is its form
        const std::string down = s.key_bytes(VTERM_KEY_DOWN);
        const std::string up = s.key_bytes(VTERM_KEY_UP);
        const std::string tab = s.key_bytes(VTERM_KEY_TAB);
        const std::string del = s.key_bytes(VTERM_KEY_DEL);
        auto counted = [&](const KeyResult& r) {
            if (r.bytes > 0) f.latency_ms.push_back(r.latency_ms);
            return double(r.bytes);
        };

        // Its fields insert: each chunk goes into an emptied field, its cheapest case.
        for (int i = 0; i < FIRST_LEVEL_FIELD; ++i) press(s, down);
        int held[4];
        for (int level = 0; level < 4; ++level)
            held[level] = int(std::string(FIELDS[FIRST_LEVEL_FIELD + level].value).size());
        int typed = 0;
        for (int chunk = 0; typed < TYPED_KEYS; ++chunk) {
            const int level = chunk % 4;
            for (; held[level] > 0; --held[level]) press(s, del, QUIET, CLEAR_WAIT);
            for (int k = 0; k < FIELD_CELLS && typed < TYPED_KEYS; ++k, ++typed, ++held[level])
                f.typed_bytes.push_back(counted(press(s, std::string(1, typed_char(chunk, k)))));
            if (level < 3) {
                press(s, down);
            } else {
                for (int i = 0; i < 3; ++i) press(s, up);
            }
        }

        // Down moves between the fields (and wraps); Tab goes on to the buttons and back.
        for (int i = 0; i < MOVEMENT_KEYS; ++i)
            f.movement("Down").push_back(counted(press(s, down)));
        for (int i = 0; i < MOVEMENT_KEYS; ++i) f.movement("Tab").push_back(counted(press(s, tab)));
    }

private:
    std::string dialog_, dir_;
};

}  // namespace

std::unique_ptr<Subject> make_peer(const std::string& dialog, const std::string& dir) {
    return std::make_unique<Peer>(dialog, dir);
}

}  // namespace bench
