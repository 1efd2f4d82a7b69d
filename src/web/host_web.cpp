// The web host's calls into the page (Module.page, set up by page.js): the
// screen handed over as the PC holds it, keys and lock states taken from the
// page's queue while the program is suspended, the speaker's events and the
// PC's time on the page's clock, and the exit.
#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "host/cp437.h"
#include "web/key_events.h"
#include "web/web.h"

namespace web {

namespace {

// clang-format off
// A cursor_start of -1: no cursor shown.
EM_JS(void, js_present, (const uint8_t* cells, int columns, int cursor_row, int cursor_col,
                         int cursor_start, int cursor_end, int insert, int border, int mono), {
    Module.page.present(HEAPU8.subarray(cells, cells + columns * 25 * 2), columns, cursor_row,
                        cursor_col, cursor_start, cursor_end, insert !== 0, border, mono !== 0);
});

// Resolves once the page's queue holds something; pc_now_us is the PC's
// clock, which the page's clock follows from here on.
EM_ASYNC_JS(void, js_wait_input, (double pc_now_us), {
    await Module.page.nextInput(pc_now_us);
});

// The next entry of the page's queue: a PC key code in the low 16 bits (0
// for a lock change alone), the lock bits above it; -1 when it is empty.
EM_JS(int, js_take_input, (), {
    return Module.page.takeInput();
});

EM_JS(void, js_speaker, (int kind, int frequency, double at_us), {
    Module.page.speaker(kind, frequency, at_us);
});

// The PC's time has reached pc_now_us: waits until the page's clock has too.
EM_ASYNC_JS(void, js_sleep, (double pc_now_us), {
    await Module.page.sleep(pc_now_us);
});

EM_JS(void, js_exit, (int status, const char* transcript), {
    Module.page.exited(status, UTF8ToString(transcript));
});

EM_ASYNC_JS(void, js_halt, (), {
    await new Promise(() => {});
});
// clang-format on

}  // namespace

void WebHost::present(const pc::Machine& m) {
    js_present(m.page(), m.columns(), m.cursor_row(), m.cursor_col(),
               m.cursor_hidden() ? -1 : m.cursor_start(), m.cursor_end(),
               (m.shift_flags() & pc::SHIFT_INSERT) != 0, m.border(), m.video_mode() == 7);
}

void WebHost::wait_input(pc::Machine& m) {
    for (bool any = false; !any;) {
        int entry;
        while ((entry = js_take_input()) >= 0) {
            m.set_locks(uint8_t(entry >> 16));
            m.press_key(uint16_t(entry & 0xFFFF));
            any = true;
        }
        if (!any) js_wait_input(double(m.now_us()));
    }
}

void WebHost::speaker(const pc::Machine& m, const pc::SpeakerEvent& e) {
    (void)m;
    js_speaker(int(e.kind), int(e.frequency), double(e.at_us));
}

void WebHost::sleep(pc::Machine& m, uint64_t us) {
    (void)us;  // the page keeps its clock on the PC's, which already counts it
    js_sleep(double(m.now_us()));
}

void WebHost::terminate(pc::Machine& m, int status) {
    present(m);
    js_exit(status, host::transcript_text(m.transcript(), m.columns(), true).c_str());
    js_halt();
    std::abort();  // never reached: the page starts a new instance instead
}

}  // namespace web

// What the page asks of the module while the program is suspended: the glyph
// of each code page 437 byte, and the PC code of each key event, so that it
// can keep the browser from a key the PC takes.
extern "C" {

EMSCRIPTEN_KEEPALIVE uint32_t web_glyph(int code) {
    return uint32_t(host::cp437_glyph(uint8_t(code)));
}

// The event's code and key value, written here as UTF-8 by the page (NUL
// ended, cut to fit: no key value the PC takes is that long).
static char key_code[32];
static char key_value[32];
EMSCRIPTEN_KEEPALIVE char* web_key_code_buffer() {
    return key_code;
}
EMSCRIPTEN_KEEPALIVE char* web_key_value_buffer() {
    return key_value;
}
EMSCRIPTEN_KEEPALIVE int web_pc_key(int mods) {
    key_code[sizeof key_code - 1] = key_value[sizeof key_value - 1] = '\0';
    return web::pc_key({key_code, key_value, mods});
}
EMSCRIPTEN_KEEPALIVE int web_pasted_key(uint32_t ch) {
    return web::pasted_key(char32_t(ch));
}
EMSCRIPTEN_KEEPALIVE int web_lock_bits(int caps, int num, int scroll) {
    return web::lock_bits(caps != 0, num != 0, scroll != 0);
}

}  // extern "C"
