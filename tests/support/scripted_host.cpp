// The scripted host and the screen readers of the tests.
#include "support/scripted_host.h"

namespace support {

// Queues keys, lock changes and callbacks in call order, then hands the machine one key or lock
// change at each wait for input. Each builder call returns the host, so a test can chain a whole
// script. What the program does in return is only counted or recorded, and sleeping just moves the
// virtual clock on. The screen readers below take no host: they look at the global machine, in
// whatever mode it stands at that moment.
ScriptedHost& ScriptedHost::key(uint16_t keycode) {
    script_.push_back({Event::KEY, keycode, {}});
    return *this;
}

ScriptedHost& ScriptedHost::keys(std::initializer_list<uint16_t> keycodes) {
    for (uint16_t k : keycodes) key(k);
    return *this;
}

ScriptedHost& ScriptedHost::text(std::string_view chars) {
    // The cast keeps bytes from 0x80 up as they are: 0x82 becomes keycode 0x0082, where a signed
    // char would widen to 0xFF82.
    for (char c : chars) key(uint8_t(c));
    return *this;
}

ScriptedHost& ScriptedHost::locks(uint8_t lock_bits) {
    script_.push_back({Event::LOCKS, lock_bits, {}});
    return *this;
}

ScriptedHost& ScriptedHost::then(std::function<void(pc::Machine&)> f) {
    script_.push_back({Event::CALL, 0, std::move(f)});
    return *this;
}

int ScriptedHost::tones() const {
    int n = 0;
    for (const auto& e : sounds) n += e.kind == pc::SpeakerEvent::TONE_ON;
    return n;
}

int ScriptedHost::clicks() const {
    int pulses = 0;
    for (const auto& e : sounds) pulses += e.kind == pc::SpeakerEvent::PULSE;
    // Whole clicks only: 47 pulses give 0, 95 give 1.
    return pulses / 48;
}

void ScriptedHost::present(const pc::Machine&) {
    ++presents;
}

void ScriptedHost::wait_input(pc::Machine& m) {
    ++waits;
    // Callbacks don't use up the wait, so several in a row all run before the next event, and one
    // at the end of the script still runs before the throw.
    while (!script_.empty() && script_.front().kind == Event::CALL) {
        // Taken out of the queue before it runs, so f may itself add to the script.
        auto f = std::move(script_.front().call);
        script_.pop_front();
        f(m);
    }
    if (script_.empty()) throw ScriptExhausted();
    Event e = script_.front();
    script_.pop_front();
    if (e.kind == Event::KEY)
        m.press_key(e.value);
    else
        m.set_locks(uint8_t(e.value));
}

void ScriptedHost::speaker(const pc::Machine&, const pc::SpeakerEvent& e) {
    sounds.push_back(e);
}

void ScriptedHost::sleep(pc::Machine&, uint64_t us) {
    clock_us += us;
}

void ScriptedHost::terminate(pc::Machine&, int status) {
    throw ProgramExit{status};
}

namespace {
const uint8_t* cell(int row, int col) {
    const pc::Machine& m = pc::machine();
    // Two bytes a cell, character then attribute: in 80 columns, row 2, column 1 is at offset 160.
    // Rows and columns below 1 would point before the page.
    return m.page() + (size_t(row - 1) * m.columns() + size_t(col - 1)) * 2;
}
}  // namespace

std::string row_text(int row) {
    std::string s;
    for (int c = 1; c <= pc::machine().columns(); ++c) s.push_back(char(cell(row, c)[0]));
    return s;
}

std::string row_attrs(int row) {
    std::string s;
    for (int c = 1; c <= pc::machine().columns(); ++c) s.push_back(char(cell(row, c)[1]));
    return s;
}

uint8_t char_at(int row, int col) {
    return cell(row, col)[0];
}
uint8_t attr_at(int row, int col) {
    return cell(row, col)[1];
}

std::string trimmed(const std::string& s) {
    size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

Cursor cursor() {
    const pc::Machine& m = pc::machine();
    return {m.cursor_row() + 1, m.cursor_col() + 1};
}

}  // namespace support
