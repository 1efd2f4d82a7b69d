// The Linux build's screen for the web page's tests: the settings program run
// on the scripted host in a folder that holds bvq.exe, with the PC key codes
// and lock states given, and the PC's screen printed as JSON when the keys
// run out or the program ends.
// Usage: web_native_screen FOLDER [CODE | locks=BITS]...  (codes in hex)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/cp437.h"
#include "pc/pc.h"
#include "settings/settings.h"
#include "support/scripted_host.h"

namespace {

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (uint8_t(c) < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", unsigned(uint8_t(c)));
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void print_screen(const support::ScriptedHost& host, const char* ended, int status) {
    const pc::Machine& m = pc::machine();
    const int columns = m.columns();
    std::string rows, attrs;
    for (int r = 0; r < pc::TEXT_ROWS; ++r) {
        std::string text, attr;
        for (int c = 0; c < columns; ++c) {
            const uint8_t* cell = m.page() + (size_t(r) * columns + c) * 2;
            text += host::cp437_display(cell[0], true);
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", cell[1]);
            attr += hex;
        }
        rows += (r ? "," : "") + quoted(text);
        attrs += (r ? "," : "") + quoted(attr);
    }
    std::string tones;
    for (const pc::SpeakerEvent& e : host.sounds)
        if (e.kind == pc::SpeakerEvent::TONE_ON)
            tones += (tones.empty() ? "" : ",") + std::to_string(e.frequency);
    std::printf(
        "{\"rows\":[%s],\"attrs\":[%s],\"cursor\":{\"row\":%d,\"col\":%d,\"start\":%d,"
        "\"end\":%d,\"hidden\":%s},\"shift\":%d,\"ended\":%s,\"status\":%d,\"tones\":[%s],"
        "\"clicks\":%d,\"transcript\":%s}\n",
        rows.c_str(), attrs.c_str(), m.cursor_row(), m.cursor_col(), m.cursor_start(),
        m.cursor_end(), m.cursor_hidden() ? "true" : "false", m.shift_flags(), ended, status,
        tones.c_str(), host.clicks(), quoted(host::transcript_text(m.transcript(), columns, true))
                                          .c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || chdir(argv[1]) != 0) {
        std::fprintf(stderr, "usage: web_native_screen FOLDER [CODE | locks=BITS]...\n");
        return 2;
    }
    support::ScriptedHost host;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("locks=", 0) == 0)
            host.locks(uint8_t(std::strtoul(arg.c_str() + 6, nullptr, 16)));
        else
            host.key(uint16_t(std::strtoul(arg.c_str(), nullptr, 16)));
    }
    settings::reset_program_state();
    pc::machine().reset(&host);
    try {
        settings::program_main();
        print_screen(host, "true", 0);
    } catch (const support::ProgramExit& e) {
        print_screen(host, "true", e.status);
    } catch (const support::ScriptExhausted&) {
        print_screen(host, "false", 0);
    }
    return 0;
}
