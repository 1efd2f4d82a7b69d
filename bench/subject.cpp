// What both programs share: the figures record, the typed characters, settling output.
#include "bench/subject.h"

namespace bench {

std::vector<double>& TerminalFigures::movement(const std::string& key) {
    for (auto& [name, v] : movement_bytes)
        if (name == key) return v;
    movement_bytes.emplace_back(key, std::vector<double>{});
    return movement_bytes.back().second;
}

char typed_char(int chunk, int k) {
    static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    return LETTERS[(k + chunk * 7) % 52];
}

bool settle(PtySession& s, const std::function<bool()>& pred, Millis timeout) {
    const bool shown = s.wait_for(pred, timeout);
    s.read_until_quiet(QUIET, QUIET);
    return shown;
}

}  // namespace bench
