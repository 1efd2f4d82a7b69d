// Shared by the form engine's tests: forms built in the test, a copy of the
// settings form's fields, and a fixture that resets the PC and the engine.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "console/console.h"
#include "form/form.h"
#include "support/pc_fixture.h"

namespace formtest {

using console::KeyCode;
using form::FormItem;

// Linear cell number of (row, col) on an 80-column screen.
constexpr uint16_t pos(int row, int col) {
    return uint16_t((row - 1) * 80 + col);
}

// A form list the test owns; items keep their addresses as more are added.
class Form {
public:
    Form& background(uint8_t attr) {
        return add(form::KIND_BACKGROUND, 0, attr, 0, nullptr, false);
    }
    Form& label(uint16_t position, uint8_t attr, const char* text) {
        return add(form::KIND_LABEL, position, attr, uint16_t(std::strlen(text)), text, false);
    }
    // A field whose text and buffer are one buffer of length + 1 bytes.
    Form& field(uint8_t kind, uint16_t position, uint16_t length, const std::string& text = "",
                uint8_t attr = 0x70) {
        add(kind, position, attr, length, nullptr, true);
        set_text(items_.size() - 1, text);
        return *this;
    }
    // Any item, with a buffer of length + 1 bytes when with_buffer is set.
    Form& add(uint8_t kind, uint16_t position, uint8_t attr, uint16_t length, const char* text,
              bool with_buffer) {
        buffers_.emplace_back(with_buffer ? size_t(length) + 1 : 0, '\0');
        char* buffer = with_buffer ? buffers_.back().data() : nullptr;
        items_.push_back({nullptr, kind, position, attr, length, text ? text : buffer, buffer});
        if (items_.size() > 1) items_[items_.size() - 2].next = &items_.back();
        return *this;
    }
    void set_text(size_t item, const std::string& text) {
        std::vector<char>& b = buffers_[item];
        std::fill(b.begin(), b.end(), '\0');
        std::memcpy(b.data(), text.data(), std::min(text.size(), b.size() - 1));
    }
    size_t size() const { return items_.size(); }
    const FormItem* head() const { return items_.empty() ? nullptr : &items_.front(); }
    FormItem& item(size_t i) { return items_[i]; }
    // The buffer's bytes up to its NUL.
    std::string buffer(size_t i) const { return std::string(buffers_[i].data()); }
    const std::vector<char>& raw_buffer(size_t i) const { return buffers_[i]; }

private:
    std::deque<FormItem> items_;
    std::deque<std::vector<char>> buffers_;
};

// The nine fields of the settings form, its background and a few of its
// labels, laid out for 80 columns.
struct SettingsForm {
    enum Field { DRIVE, SPACING, LINES, AUTO, LEVEL0, LEVEL1, LEVEL2, LEVEL3, FILENAME };
    struct Place {
        int row, col, length;
        uint8_t kind;
    };
    static constexpr Place FIELDS[9] = {
        {6, 27, 1, form::KIND_ALPHA},       {8, 27, 3, form::KIND_DIGITS},
        {10, 27, 3, form::KIND_DIGITS},     {12, 27, 1, form::KIND_ALPHA},
        {14, 27, 27, form::KIND_PRINTABLE}, {15, 27, 27, form::KIND_PRINTABLE},
        {16, 27, 27, form::KIND_PRINTABLE}, {17, 27, 27, form::KIND_PRINTABLE},
        {19, 27, 8, form::KIND_ANY},
    };
    Form form;
    size_t field_item[9];

    SettingsForm() {
        form.background(0x00).label(31, 0x0F, "B V Q C O N F G");
        form.label(pos(6, 9), 0x0F, "Cataloging Drive:");
        form.label(pos(14, 6), 0x0F, "(lowest)    Level 0:");
        form.label(pos(21, 27), 0x0F, "Esc");
        for (int f = 0; f < 9; ++f) {
            field_item[f] = form.size();
            form.field(FIELDS[f].kind, pos(FIELDS[f].row, FIELDS[f].col),
                       uint16_t(FIELDS[f].length));
        }
        form.label(pos(8, 32), 0x07, "(1-255)");
        form.label(pos(14, 56), 0x07, "\\");
    }
    void set(Field f, const std::string& text) { form.set_text(field_item[f], text); }
    std::string buffer(Field f) const { return form.buffer(field_item[f]); }
};

// A powered-on PC with the scripted host, the engine at its start state.
class FormTest : public support::PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        form::reset_engine_state();
    }
    void TearDown() override {
        form::reset_engine_state();
        PcTest::TearDown();
    }
    // The characters of cells first .. first + n - 1 on row `row`, one row's worth at most.
    static std::string cells(int row, int col, int n) {
        return support::row_text(row).substr(size_t(col - 1), size_t(n));
    }
    static std::string status_text() { return support::row_text(25); }
};

// The settings form drawn, with the cursor where the test puts it.
class SettingsFormTest : public FormTest {
protected:
    void draw() { form::draw_form(settings.form.head()); }
    // Draws the form, places the cursor and runs one pass over the keys, to
    // which F1 (ending the pass without any other effect) is added unless the
    // keys end it themselves.
    KeyCode run(int row, int col, std::initializer_list<KeyCode> keys, bool add_f1 = true) {
        draw();
        console::set_cursor(int16_t(row), int16_t(col));
        host.keys(keys);
        if (add_f1) host.key(console::KEY_F1);
        return form::edit_form(settings.form.head());
    }
    std::string field_text(SettingsForm::Field f) const {
        const auto& p = SettingsForm::FIELDS[f];
        return cells(p.row, p.col, p.length);
    }
    SettingsForm settings;
};

}  // namespace formtest
