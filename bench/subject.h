// The programs the table compares, each driven in the same 80 x 25 terminal through the
// same steps, and the figures one program's run comes to.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/measure.h"
#include "bench/pty_session.h"

namespace bench {

struct TerminalFigures {
    std::string error;                // why the program could not be measured
    std::vector<double> startup_ms;   // start to the first screen shown, one per run
    size_t start_bytes = 0;           // bytes of that first screen
    size_t form_bytes = 0;            // bytes of the first full form
    std::vector<double> typed_bytes;  // one per character typed inside a field
    std::vector<std::pair<std::string, std::vector<double>>> movement_bytes;  // per key
    std::vector<double> redraw_bytes;  // form shown again unchanged (F1)
    int redraw_bells = 0;
    std::vector<double> latency_ms;  // every counted key with output
    IdleResult idle;
    uint64_t hwm_kb = 0;

    std::vector<double>& movement(const std::string& key);
    bool ok() const { return error.empty(); }
};

class Subject {
public:
    virtual ~Subject() = default;
    virtual std::string name() const = 0;
    // Empty when the program can be run; otherwise why not.
    virtual std::string missing() const = 0;
    virtual std::unique_ptr<PtySession> start() const = 0;
    // Its first screen is all on the terminal.
    virtual bool first_screen(const PtySession& s) const = 0;
    // From the first screen on: the form, typing, movement and redraw keys.
    virtual void drive_keys(PtySession& s, TerminalFigures& f) const = 0;
};

// bvqconfg in dir (which holds a bvq.exe).
std::unique_ptr<Subject> make_ours(const std::string& binary, const std::string& dir);
// dialog --form with the same nine fields, in dir.
std::unique_ptr<Subject> make_peer(const std::string& dialog, const std::string& dir);

// The terminal type the table is measured on.
inline constexpr const char* TERM_TYPE = "xterm-256color";
// Characters typed into fields, and how many; a field takes FIELD_CELLS at a time.
constexpr int TYPED_KEYS = 200;
constexpr int FIELD_CELLS = 27;
// F1 presses on our form (a tone of 165 ms each, then the form again).
constexpr int REDRAWS = 3;
// The character typed as the k-th of chunk c: the same cell gets another one each time round.
char typed_char(int chunk, int k);
// Waits up to `timeout` for pred, then for the output to go quiet.
bool settle(PtySession& s, const std::function<bool()>& pred, Millis timeout);

}  // namespace bench
