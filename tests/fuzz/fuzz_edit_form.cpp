// Arbitrary keys and lock changes through draw_form and edit_form, on the
// settings layout and on small odd forms, in 80 and 40 columns and mode 7,
// checking after every key what must always hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "form/form.h"
#include "pc/pc.h"
#include "settings/settings.h"

using form::FormItem;

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// --- the forms -----------------------------------------------------------------

struct Field {
    uint8_t kind;
    uint16_t position;
    uint8_t attribute;
    uint16_t length;
    const char* initial;  // null for a label without a buffer
    const char* label;
};

// Fields that touch: one kind across a row end, two kinds side by side, and a
// run to the last cell of the screen.
const Field TOUCHING[] = {
    {0, 1, 0x0F, 5, nullptr, "Touch"},
    {form::KIND_PRINTABLE, 150, 0x70, 11, "abcdefghijk", nullptr},
    {form::KIND_PRINTABLE, 161, 0x70, 10, "lmnop", nullptr},
    {form::KIND_DIGITS, 300, 0x70, 3, "123", nullptr},
    {form::KIND_ALPHA, 303, 0x70, 3, "xyz", nullptr},
    {form::KIND_ASCII, 1990, 0x70, 11, "last cells", nullptr},
};

// Kinds that refuse everything, a read-only item and a label with buffers.
const Field ODD_KINDS[] = {
    {8, 100, 0x70, 4, "kind", nullptr},
    {63, 200, 0x70, 4, "", nullptr},
    {form::KIND_READ_ONLY | 3, 300, 0x70, 6, "shown", nullptr},
    {form::KIND_LABEL, 400, 0x07, 5, "lbl", nullptr},
    {form::KIND_HEX, 500, 0x70, 4, "beef", nullptr},
    {20, 504, 0x70, 4, "", nullptr},
};

// Nothing editable at all.
const Field NO_FIELDS[] = {
    {0, 1, 0x0F, 6, nullptr, "Labels"},
    {0, 1000, 0x07, 4, nullptr, "only"},
    {form::KIND_READ_ONLY, 1200, 0x70, 3, "r/o", nullptr},
};

struct Form {
    std::vector<FormItem> items;
    std::vector<std::vector<char>> buffers;
    const FormItem* program_form = nullptr;  // a form of the program's own, if not null
    const FormItem* head() const { return program_form ? program_form : items.data(); }
};

// The settings form as the program lays it out, over its own field texts,
// some fields full, some short and one empty.
void build_settings(Form& f) {
    settings::reset_program_state();
    settings::TargetSettings& t = settings::target_settings;
    t.cataloging_drive = 'C';
    t.label_spacing = 1;
    t.lines_per_page = 66;
    const char* const levels[4] = {"Public", "Staff", "", "Owner of everything here"};
    for (int i = 0; i < 4; ++i)
        std::snprintf(t.security_level[i], sizeof t.security_level[i], "%s", levels[i]);
    std::snprintf(t.catalog_filename, sizeof t.catalog_filename, "%s", "CATALOG");
    settings::build_field_texts();
    f.program_form = settings::form_head;
}

template <size_t N>
void build(Form& f, const Field (&fields)[N], bool background) {
    f.items.clear();
    f.buffers.clear();
    f.buffers.reserve(N);
    if (background)
        f.items.push_back({nullptr, form::KIND_BACKGROUND, 0, 0x00, 0, nullptr, nullptr});
    for (const Field& d : fields) {
        FormItem it{nullptr, d.kind, d.position, d.attribute, d.length, d.label, nullptr};
        if (d.initial) {
            f.buffers.emplace_back(d.length + 1u, '\0');
            std::strncpy(f.buffers.back().data(), d.initial, d.length);
            it.text = it.buffer = f.buffers.back().data();
        }
        f.items.push_back(it);
    }
    for (size_t i = 0; i + 1 < f.items.size(); ++i) f.items[i].next = &f.items[i + 1];
}

// --- the host that plays the input ------------------------------------------------

constexpr uint16_t KEYS[] = {
    console::KEY_LEFT,     console::KEY_RIGHT,     console::KEY_UP,  console::KEY_DOWN,
    console::KEY_HOME,     console::KEY_END,       console::KEY_TAB, console::KEY_SHIFT_TAB,
    console::KEY_ENTER,    console::KEY_INS,       console::KEY_DEL, console::KEY_BACKSPACE,
    console::KEY_CTRL_END, console::KEY_CTRL_HOME, console::KEY_INS, console::KEY_DEL,
    console::KEY_LEFT,     console::KEY_RIGHT,     console::KEY_ESC, console::KEY_F1,
    console::KEY_PGUP,     console::KEY_F10,
};
constexpr size_t KEY_COUNT = sizeof KEYS / sizeof KEYS[0];

struct Finished {};

class FuzzHost : public pc::Host {
public:
    FuzzHost(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

    bool exhausted() const { return p_ >= end_; }
    uint64_t keys_played = 0;
    const Form* form = nullptr;
    std::vector<uint8_t> drawn;  // page 0 right after drawing
    bool any_editable = false;

    void present(const pc::Machine&) override {}
    void speaker(const pc::Machine&, const pc::SpeakerEvent&) override {}
    void sleep(pc::Machine&, uint64_t) override {}
    [[noreturn]] void terminate(pc::Machine&, int) override { broken("the program ended"); }

    void wait_input(pc::Machine& m) override {
        check(m);
        if (p_ >= end_) {
            if (ended_) throw Finished{};  // the pass did not end on Esc
            ended_ = true;
            m.press_key(console::KEY_ESC);
            return;
        }
        uint8_t b = *p_++;
        uint8_t arg = p_ < end_ ? *p_ : 0;
        ++keys_played;
        if (b == 0xFE) {
            ++p_;
            m.set_locks(arg);
        } else if (b == 0xFD) {
            ++p_;
            m.press_key(uint16_t(0x100 + arg));
        } else if (b == 0xFF) {
            ++p_;
            m.press_key(arg == 0 || arg == 0x03 ? 0x01 : arg);  // 0x03 is the break key
        } else if (b < KEY_COUNT) {
            m.press_key(KEYS[b]);
        } else {
            m.press_key(b == 0x03 ? 'x' : b);
        }
    }

    // What must hold whenever the engine waits for a key.
    void check(pc::Machine& m) {
        if (m.dropped_accesses() != 0) broken("an access outside video memory");
        if (!form::state.screen_map) return;  // the settings check's own key wait
        const uint8_t* page = m.page();
        const size_t cells = size_t(m.columns()) * 24;  // rows 1 to 24
        for (size_t i = 0; i < cells; ++i) {
            if (page[2 * i + 1] != drawn[2 * i + 1]) broken("an attribute changed");
            if (!form::state.screen_map[i] && page[2 * i] != drawn[2 * i])
                broken("a protected cell changed");
        }
        if (form::state.status_saved != 0 && form::state.status_saved != 1) broken("status flag");
        if (any_editable) {
            const size_t at = size_t(m.cursor_row()) * m.columns() + m.cursor_col();
            if (at >= size_t(m.columns()) * 25 || !form::state.screen_map[at])
                broken("the cursor left the editable cells");
        }
    }

    // After a pass: every buffer holds its field's cells and a NUL.
    void check_buffers(pc::Machine& m) const {
        const uint8_t* page = m.page();
        const size_t page_cells = size_t(m.columns()) * 25;
        for (const FormItem* it = form->head(); it; it = it->next) {
            if (!it->buffer || (it->kind & form::KIND_BACKGROUND)) continue;
            if (it->buffer[it->length] != '\0') broken("a buffer without its NUL");
            for (uint16_t k = 0; k < it->length; ++k) {
                const size_t cell = size_t(it->position) - 1 + k;
                if (cell < page_cells && uint8_t(it->buffer[k]) != page[2 * cell])
                    broken("a buffer differs from its cells");
            }
        }
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
    bool ended_ = false;
};

bool has_editable(const Form& f, size_t cells) {
    for (const FormItem* it = f.head(); it; it = it->next) {
        if (it->kind & (form::KIND_BACKGROUND | form::KIND_READ_ONLY)) continue;
        if (it->kind != 0 && it->position >= 1 && it->position <= cells) return true;
    }
    return false;
}

// Keys played over the whole run, printed at exit when BVQ_FUZZ_STATS is set.
uint64_t total_keys = 0;

void print_stats() {
    std::fprintf(stderr, "keys played: %llu\n", (unsigned long long)total_keys);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::getenv("BVQ_FUZZ_STATS")) std::atexit(print_stats);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    FuzzHost host(data + 1, size - 1);
    pc::Machine& m = pc::machine();
    m.reset(&host);
    form::reset_engine_state();

    const uint8_t modes[] = {3, 3, 1, 7};
    m.set_video_mode(modes[(data[0] >> 2) & 3]);
    m.set_locks(uint8_t(data[0] & 0xF0));

    Form f;
    switch (data[0] & 3) {
        case 0:
            build_settings(f);
            break;
        case 1:
            build(f, TOUCHING, true);
            break;
        case 2:
            build(f, ODD_KINDS, (data[0] & 0x40) != 0);
            break;
        default:
            build(f, NO_FIELDS, true);
            break;
    }
    host.form = &f;
    host.any_editable = has_editable(f, size_t(m.columns()) * 25);

    try {
        do {
            form::draw_form(f.head());
            host.drawn.assign(m.page(), m.page() + m.page_bytes());
            form::edit_form(f.head());
            host.check_buffers(m);
            if (form::state.screen_map) broken("the map outlived its pass");
        } while (!host.exhausted());
    } catch (const Finished&) {
    }
    total_keys += host.keys_played;
    m.reset(nullptr);
    return 0;
}
