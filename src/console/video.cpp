// Direct video memory access: texts, attributes and raw cells of page 0,
// addressed by the cell address rule with no clipping of the column.
#include "console/console.h"
#include "pc/pc.h"

// The software PC's video memory is plain memory that no picture is drawn
// from while it is written, so no access waits for a display retrace.

namespace console {

namespace {

struct Place {
    uint16_t segment;
    uint16_t offset;
};

// Mode and row length are asked afresh at every call, so a mode change is
// followed at once.
Place cell_place(int16_t row, int16_t col) {
    pc::Regs r;
    r.ah = 0x0F;
    pc::machine().int10(r);
    const uint16_t row_bytes = uint16_t(r.ah * 2);
    const uint16_t offset = uint16_t(uint16_t(row - 1) * row_bytes + uint16_t(col - 1) * 2u);
    return {r.al == 7 ? pc::SEG_MONO : pc::SEG_COLOR, offset};
}

}  // namespace

int16_t put_attr_text(int16_t row, int16_t col, int16_t attr, const char* text) {
    if (*text == '\0') return 0;
    Place p = cell_place(row, col);
    pc::Machine& m = pc::machine();
    for (const char* t = text; *t; ++t, p.offset += 2) {
        m.poke(p.segment, p.offset, uint8_t(*t));
        m.poke(p.segment, uint16_t(p.offset + 1), uint8_t(attr));
    }
    return 0;
}

int16_t put_text(int16_t row, int16_t col, const char* text) {
    if (*text == '\0') return 0;
    Place p = cell_place(row, col);
    pc::Machine& m = pc::machine();
    for (const char* t = text; *t; ++t, p.offset += 2) m.poke(p.segment, p.offset, uint8_t(*t));
    return 0;
}

int16_t get_text(int16_t row, int16_t col, char* dest, uint16_t count) {
    if (count == 0) {
        dest[0] = '\0';
        return 0;
    }
    Place p = cell_place(row, col);
    pc::Machine& m = pc::machine();
    for (uint16_t i = 0; i < count; ++i, p.offset += 2) dest[i] = char(m.peek(p.segment, p.offset));
    dest[count] = '\0';
    return 0;
}

int16_t save_cells(int16_t row, int16_t col, uint8_t* dest, uint16_t count) {
    if (count == 0) {
        dest[0] = 0;
        return 0;
    }
    Place p = cell_place(row, col);
    pc::Machine& m = pc::machine();
    for (uint16_t i = 0; i < count; ++i) dest[i] = m.peek(p.segment, uint16_t(p.offset + i));
    dest[count] = 0;
    return 0;
}

int16_t restore_cells(int16_t row, int16_t col, const uint8_t* src, uint16_t count) {
    if (count == 0) return 0;
    Place p = cell_place(row, col);
    pc::Machine& m = pc::machine();
    for (uint16_t i = 0; i < count; ++i) m.poke(p.segment, uint16_t(p.offset + i), src[i]);
    return 0;
}

int16_t fill_attr(int16_t row, int16_t col, int16_t attr, uint16_t count) {
    if (count == 0) return 0;
    Place p = cell_place(row, col);
    pc::Machine& m = pc::machine();
    for (uint16_t i = 0; i < count; ++i, p.offset += 2)
        m.poke(p.segment, uint16_t(p.offset + 1), uint8_t(attr));
    return 0;
}

int16_t put_char(int16_t row, int16_t col, int16_t ch) {
    Place p = cell_place(row, col);
    pc::machine().poke(p.segment, p.offset, uint8_t(ch));
    return 0;
}

}  // namespace console
