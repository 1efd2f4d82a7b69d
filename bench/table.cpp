// Formatting the figures into rows; a target is shown next to each figure, never enforced.
#include "bench/table.h"

#include <cmath>
#include <string>
#include <vector>

namespace bench {

namespace {

// Turns the figures of two terminal programs and of the engine into a six-column Markdown table.
// print_table reduces samples to single numbers, with NaN standing for a figure that was not
// measured, and the helpers turn those numbers into cells or a dash. Verdicts compare the
// unrounded numbers, so a cell can look on target and still say no. Rows are collected first and
// printed in the order they were added.
struct Row {
    std::string figure, ours, peer, ratio, target, meets;
};

// f must hold one conversion that takes a double. snprintf cuts a longer result to 63 bytes and a
// NUL.
std::string fmt(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// Thousands separated, as the targets are written.
std::string count(double v) {
    if (std::isnan(v)) return "—";
    // Rounding comes before grouping, so 999.6 becomes 1000 and then 1,000.
    const std::string digits = fmt("%.0f", v);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits left are a multiple of three: 1234567 gets one
        // before the 2 and one before the 5. The test for '-' keeps -123 from becoming -,123.
        if (i > 0 && digits[i - 1] != '-' && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string ms(double v) {
    if (std::isnan(v)) return "—";
    // Smaller times get more decimals: 0.1234 gives 0.123 ms, 5.678 gives 5.68 ms, 42.31 gives
    // 42.3 ms.
    return fmt(v < 1 ? "%.3f ms" : v < 10 ? "%.2f ms" : "%.1f ms", v);
}

std::string ratio(double ours, double peer) {
    // A peer figure of 0 is a real result for the idle rows, but nothing can be divided by it.
    if (std::isnan(ours) || std::isnan(peer) || peer == 0) return "—";
    return fmt("%.2f", ours / peer);
}

std::string yes_no(bool known, bool met) {
    // known is tested first because a comparison with NaN is false and would show an unmeasured
    // figure as a missed target.
    return !known ? "—" : met ? "yes" : "**no**";
}

// movement_of returns a reference, so its empty result has to outlive the call.
const std::vector<double> NONE;

// Unlike TerminalFigures::movement, this lookup adds no entry for an absent key and so works on
// const figures.
const std::vector<double>& movement_of(const TerminalFigures& f, const std::string& key) {
    for (const auto& [name, v] : f.movement_bytes)
        if (name == key) return v;
    return NONE;
}

}  // namespace

void print_table(const TerminalFigures& o, const TerminalFigures& p, const EngineFigures& e,
                 std::FILE* out) {
    auto known = [](double v) { return !std::isnan(v); };
    std::vector<Row> rows;

    const double so = median(o.startup_ms), sp = median(p.startup_ms);
    // The larger run count is shown, so the label still holds a count when one program has no
    // runs.
    rows.push_back({"Start to the first screen fully shown, quiet (median of " +
                        std::to_string(std::max(o.startup_ms.size(), p.startup_ms.size())) + ")",
                    ms(so), ms(sp), ratio(so, sp), "ratio ≤ 1.0",
                    yes_no(known(so) && known(sp), so <= sp)});
    // Zero bytes or a recorded error means no measurement. Left as 0, the figure would pass the
    // target.
    const double fo = o.ok() && o.form_bytes ? double(o.form_bytes) : NAN;
    const double fp = p.ok() && p.form_bytes ? double(p.form_bytes) : NAN;
    // Both limits must hold: 2,400 bytes against a peer's 4,000 is under 2,500 but over half, so
    // the verdict is no.
    rows.push_back({"Bytes for the first full form (peer: its first screen)", count(fo), count(fp),
                    ratio(fo, fp), "≤ 2,500 and ratio ≤ 0.5",
                    yes_no(known(fo) && known(fp), fo <= 2500 && fo <= fp / 2)});
    const double no = o.ok() && o.start_bytes ? double(o.start_bytes) : NAN;
    rows.push_back({"Bytes from the start to the copy notice", count(no), "—", "—", "—", "—"});

    const double to = median(o.typed_bytes), tp = median(p.typed_bytes);
    // The label gives the planned number of keys, not the size of either sample.
    rows.push_back(
        {"Bytes per character typed inside a field (median of " + std::to_string(TYPED_KEYS) + ")",
         count(to), count(tp), ratio(to, tp), "≤ 2", yes_no(known(to), to <= 2)});
    // These names must match the keys stored in movement_bytes exactly, or the lookup finds
    // nothing.
    for (const char* key : {"Tab", "Down", "Home"}) {
        const double mo = median(movement_of(o, key)), mp = median(movement_of(p, key));
        rows.push_back({std::string("Bytes for a movement key: ") + key + " (median)", count(mo),
                        count(mp), ratio(mo, mp), "≤ 8", yes_no(known(mo), mo <= 8)});
    }
    const double ro = median(o.redraw_bytes);
    rows.push_back({"Bytes for F1, tone and the form redrawn unchanged (median of " +
                        std::to_string(REDRAWS) + ")",
                    known(ro) ? count(ro) + " (" + std::to_string(o.redraw_bells) + " bells in " +
                                    std::to_string(o.redraw_bytes.size()) + ")"
                              : "—",
                    "—", "—", "≤ 2 (the bell)", yes_no(known(ro), ro <= 2)});

    const double lo50 = percentile(o.latency_ms, 50), lp50 = percentile(p.latency_ms, 50);
    const double lo99 = percentile(o.latency_ms, 99), lp99 = percentile(p.latency_ms, 99);
    const std::string lat_n = std::to_string(std::max(o.latency_ms.size(), p.latency_ms.size()));
    rows.push_back({"Key to screen latency, p50 of " + lat_n + " keys", ms(lo50), ms(lp50),
                    ratio(lo50, lp50), "≤ 0.2 ms", yes_no(known(lo50), lo50 <= 0.2)});
    rows.push_back({"Key to screen latency, p99 of " + lat_n + " keys", ms(lo99), ms(lp99),
                    ratio(lo99, lp99), "≤ 1 ms", yes_no(known(lo99), lo99 <= 1)});

    // The time on a CPU is shown for information; the verdict below uses cpu_ms alone.
    auto cpu = [](const TerminalFigures& f) {
        if (!f.idle.ok) return std::string("—");
        return fmt("%.0f ms", f.idle.cpu_ms) + fmt(" (%.0f µs on a CPU)", f.idle.run_us);
    };
    const double co = o.idle.ok ? o.idle.cpu_ms : NAN, cp = p.idle.ok ? p.idle.cpu_ms : NAN;
    // The target is exactly 0: a cpu_ms of 0.4 prints as 0 ms and still misses it.
    rows.push_back({"CPU, user + system, waiting 10 s for a key", cpu(o), cpu(p), ratio(co, cp),
                    "0", yes_no(known(co), co == 0)});
    const double wo = o.idle.ok ? double(o.idle.wakeups) : NAN;
    const double wp = p.idle.ok ? double(p.idle.wakeups) : NAN;
    rows.push_back({"Wake-ups (voluntary context switches) waiting 10 s", count(wo), count(wp),
                    ratio(wo, wp), "0", yes_no(known(wo), wo == 0)});

    // A peak of 0 KiB counts as not read, since it would otherwise win the comparison.
    const double ho = o.hwm_kb ? double(o.hwm_kb) : NAN, hp = p.hwm_kb ? double(p.hwm_kb) : NAN;
    rows.push_back({"Peak resident memory (VmHWM)", known(ho) ? count(ho) + " KiB" : "—",
                    known(hp) ? count(hp) + " KiB" : "—", ratio(ho, hp), "ratio ≤ 1.0",
                    yes_no(known(ho) && known(hp), ho <= hp)});

    // For 2,500,000 keys per second the cell starts with 2.50 M; a rate of 0 or less gives a dash.
    const double k = e.keys_per_second > 0 ? e.keys_per_second : NAN;
    rows.push_back({"Engine, no terminal: keys per second (typing, movement, Ctrl+Home)",
                    known(k) ? fmt("%.2f M", k / 1e6) + fmt(" (%.0f ns/key)", e.ns_per_key) : "—",
                    "—", "—", "reported", "—"});

    std::fprintf(out, "| Figure | bvqconfg | dialog --form | ours / peer | Target | Met |\n");
    std::fprintf(out, "|---|---:|---:|---:|---|---|\n");
    for (const Row& r : rows) {
        // Cells go out unescaped, so a row's text must not contain a vertical bar.
        std::fprintf(out, "| %s | %s | %s | %s | %s | %s |\n", r.figure.c_str(), r.ours.c_str(),
                     r.peer.c_str(), r.ratio.c_str(), r.target.c_str(), r.meets.c_str());
    }
    // The leading newline ends the Markdown table. The full stop is added here, so error should
    // come without one.
    if (!o.ok()) std::fprintf(out, "\nbvqconfg: %s.\n", o.error.c_str());
    if (!p.ok()) std::fprintf(out, "\ndialog: %s.\n", p.error.c_str());
}

}  // namespace bench
