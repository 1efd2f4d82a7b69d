// The settings form: its items, and its drawing against the picture row by row.
#include <string>
#include <vector>

#include "settings_fixture.h"

using namespace settings_test;
using form::FormItem;

namespace {

// Rows 1 to 22 as drawn; underscores stand for field cells.
const char* const PICTURE[22] = {
    "                              B V Q C O N F G",
    "",
    "                   Change Brantovelquisset Default Values",
    "",
    "",
    "        Cataloging Drive: _",
    "",
    "           Label Spacing: ___  (1-255)",
    "",
    "          Lines per page: ___  (0-999)",
    "",
    "       Auto Label Option: _    Y or N",
    "",
    "     (lowest)    Level 0: ___________________________  \\",
    "                 Level 1: ___________________________   \\ Security",
    "                 Level 2: ___________________________   / Levels",
    "     (highest)   Level 3: ___________________________  /",
    "",
    "        Catalog Filename: ________",
    "",
    "                          Esc Quit without saving",
    "                          F10 Save changes",
};

// The attribute of every cell of rows 1 to 22: W bright white on black (0x0F),
// g light grey on black (0x07), F a field, black on light grey (0x70), and a
// blank the background, black on black (0x00).
const char* const ATTRIBUTES[22] = {
    "                              WWWWWWWWWWWWWWW",
    "",
    "                   gggggg WWWWWWWWWWWWWWWW gggggggggggggg",
    "",
    "",
    "        WWWWWWWWWWWWWWWWW F",
    "",
    "           WWWWWWWWWWWWWW FFF  ggggggg",
    "",
    "          WWWWWWWWWWWWWWW FFF  ggggggg",
    "",
    "       WWWWWWWWWWWWWWWWWW F    W gg W",
    "",
    "     WWWWWWWWWWWWWWWWWWWW FFFFFFFFFFFFFFFFFFFFFFFFFFF  g",
    "                 WWWWWWWW FFFFFFFFFFFFFFFFFFFFFFFFFFF   g gggggggg",
    "                 WWWWWWWW FFFFFFFFFFFFFFFFFFFFFFFFFFF   g gggggg",
    "     WWWWWWWWWWWWWWWWWWWW FFFFFFFFFFFFFFFFFFFFFFFFFFF  g",
    "",
    "        WWWWWWWWWWWWWWWWW FFFFFFFF",
    "",
    "                          WWW ggggggggggggggggggg",
    "                          WWW gggggggggggg",
};

// r counts from 1, so row 6 is PICTURE[5], and rows 23 to 25, past the picture, give an empty
// string. Underscores become blanks because an empty field is drawn as blanks; its extent shows
// only in the attributes. Trailing blanks stay in the result, so a value can still be laid over
// the field cells, and callers trim before comparing.
std::string picture_row(int r) {
    std::string s = r <= 22 ? PICTURE[r - 1] : "";
    for (char& c : s)
        if (c == '_') c = ' ';
    return s;
}

// The row is padded to 80 cells before the letters are mapped, so that the blank tail also becomes
// background 0x00 instead of being missing from the comparison. Row 6 gives 8 cells of 0x00, 17 of
// 0x0F, one of 0x00, one of 0x70 and 53 more of 0x00.
std::string expected_attrs(int r) {
    std::string s = r <= 22 ? ATTRIBUTES[r - 1] : "";
    s.resize(80, ' ');
    for (char& c : s) c = c == 'W' ? 0x0F : c == 'g' ? 0x07 : c == 'F' ? 0x70 : 0x00;
    return s;
}

// Attribute strings hold bytes that do not print, NULs among them, so both sides go through here
// to make a failed comparison readable. Each byte gives two digits and a blank, 0x70 becoming "70
// "; reading it as unsigned char keeps the shift from yielding a negative index.
std::string hex(const std::string& attrs) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char a : attrs) {
        out += digits[a >> 4];
        out += digits[a & 15];
        out += ' ';
    }
    return out;
}

class SettingsFormTest : public SettingsTest {};

TEST_F(SettingsFormTest, ItemsAreLinkedInTheirOrderFromTheBackground) {
    using settings::settings_form;
    ASSERT_EQ(settings::form_head, &settings_form[0]);
    const FormItem* item = settings::form_head;
    size_t n = 0;
    for (; item; item = item->next, ++n) {
        // The bound is checked before settings_form[n] is used, and as an ASSERT it leaves the
        // test: a list that loops back would otherwise be walked forever and index past the array.
        ASSERT_LT(n, settings::SETTINGS_FORM_ITEMS) << "the list does not end";
        EXPECT_EQ(item, &settings_form[n]);
    }
    EXPECT_EQ(n, 38u);
    EXPECT_EQ(settings_form[0].kind, form::KIND_BACKGROUND);
    EXPECT_EQ(settings_form[0].attribute, 0x00);
    EXPECT_EQ(settings_form[0].position, 0);
    EXPECT_EQ(settings_form[0].length, 0);
    EXPECT_EQ(settings_form[0].text, nullptr);
    EXPECT_EQ(settings_form[0].buffer, nullptr);
    EXPECT_EQ(form::state.extra_exit_keys, nullptr);
}

TEST_F(SettingsFormTest, FieldsShowAndReceiveTheirOwnBuffers) {
    using settings::target_settings;
    // item is the index from 0 in settings_form, while the trace below prints it from 1; row and
    // col are screen coordinates from 1.
    struct Field {
        size_t item;
        uint8_t kind;
        int row, col, cells;
        char* buffer;
    } fields[] = {
        {6, form::KIND_ALPHA, 6, 27, 1, settings::drive_text},
        {8, form::KIND_DIGITS, 8, 27, 3, settings::label_spacing_text},
        {11, form::KIND_DIGITS, 10, 27, 3, settings::lines_per_page_text},
        {14, form::KIND_ALPHA, 12, 27, 1, settings::auto_label_text},
        {19, form::KIND_PRINTABLE, 14, 27, 27, target_settings.security_level[0]},
        {22, form::KIND_PRINTABLE, 15, 27, 27, target_settings.security_level[1]},
        {26, form::KIND_PRINTABLE, 16, 27, 27, target_settings.security_level[2]},
        {30, form::KIND_PRINTABLE, 17, 27, 27, target_settings.security_level[3]},
        {33, form::KIND_ANY, 19, 27, 8, target_settings.catalog_filename},
    };
    // Counting everything that is neither label nor background keeps the table above complete: a
    // field added to the form without a line there fails the count instead of going unchecked.
    size_t field_count = 0;
    for (const FormItem& item : settings::settings_form)
        if (item.kind != form::KIND_LABEL && item.kind != form::KIND_BACKGROUND) ++field_count;
    EXPECT_EQ(field_count, std::size(fields));
    for (const Field& f : fields) {
        const FormItem& item = settings::settings_form[f.item];
        SCOPED_TRACE("item " + std::to_string(f.item + 1));
        EXPECT_EQ(item.kind, f.kind);
        // Positions number the cells of an 80-column screen from 1, so row 6, column 27 is 5 * 80
        // + 27 = 427.
        EXPECT_EQ(item.position, (f.row - 1) * 80 + f.col);
        EXPECT_EQ(item.attribute, 0x70);
        EXPECT_EQ(item.length, f.cells);
        EXPECT_EQ(item.text, f.buffer);
        EXPECT_EQ(item.buffer, f.buffer);
    }
}

// Each row of the layout table is one label and one field on the form, where the row says,
// and the rows in the form's reading order are the command line's order.
TEST_F(SettingsFormTest, LabelsAndFieldsAreTheLayoutTablesRows) {
    std::vector<std::string> order;
    // reading_order holds indexes into target_layout, so the table may keep an order of its own
    // while form and command line share this one.
    for (size_t i : settings::reading_order) order.push_back(settings::target_layout[i].cli_name);
    EXPECT_EQ(order,
              (std::vector<std::string>{"drive", "label_spacing", "lines_per_page", "auto_label",
                                        "security_level_0", "security_level_1", "security_level_2",
                                        "security_level_3", "catalog_filename"}));
    for (const settings::TargetField& f : settings::target_layout) {
        SCOPED_TRACE(f.name);
        size_t found = 0, at = 0;
        for (size_t i = 0; i < settings::SETTINGS_FORM_ITEMS; ++i)
            if (settings::settings_form[i].buffer == f.buffer) ++found, at = i;
        // Exactly one match is required before going on: with none, at would still be 0 and at - 1
        // below would wrap around to a huge index.
        ASSERT_EQ(found, 1u);
        const FormItem& field = settings::settings_form[at];
        EXPECT_EQ(field.kind, f.field_kind);
        EXPECT_EQ(field.position, (f.row - 1) * 80 + f.column);
        EXPECT_EQ(field.length, f.cells);
        EXPECT_EQ(field.text, f.buffer);
        // Its label is the item before it, on its row, ending a blank before the field.
        const FormItem& label = settings::settings_form[at - 1];
        EXPECT_EQ(label.kind, form::KIND_LABEL);
        EXPECT_STREQ(label.text, f.label);
        // For the drive, the label starts at 409 and is 17 long: 409 + 17 + 1 = 427, which leaves
        // cell 426 blank.
        EXPECT_EQ(label.position + label.length + 1, field.position);
        // The text members are their own fields; the file's width is theirs and a NUL.
        if (f.kind() == settings::FieldKind::TEXT) {
            EXPECT_EQ(static_cast<const void*>(f.buffer), f.address());
            EXPECT_EQ(f.width, f.cells + 1);
        }
    }
}

TEST_F(SettingsFormTest, LabelsAreConstantTextsAsLongAsTheirItems) {
    for (const FormItem& item : settings::settings_form) {
        if (item.kind != form::KIND_LABEL) continue;
        ASSERT_NE(item.text, nullptr);
        // The length is stored apart from the text, so a label whose wording is changed without
        // its length is caught here.
        EXPECT_EQ(item.length, std::strlen(item.text)) << item.text;
        EXPECT_EQ(item.buffer, nullptr) << item.text;
    }
}

TEST_F(SettingsFormTest, EmptyBuffersDrawThePictureWithBlankFields) {
    console::set_cursor(4, 26);
    form::draw_form(settings::form_head);

    // Goes on to row 25, past the 22 of the picture, so that anything drawn below the form is
    // caught as well.
    for (int r = 1; r <= 25; ++r) {
        EXPECT_EQ(row(r), support::trimmed(picture_row(r))) << "row " << r;
        EXPECT_EQ(hex(support::row_attrs(r)), hex(expected_attrs(r))) << "row " << r;
    }
    EXPECT_EQ(pc::machine().border(), 0);
    // With a background item the drawing leaves the cursor where it was.
    EXPECT_EQ(support::cursor(), (support::Cursor{4, 26}));
}

TEST_F(SettingsFormTest, FieldsShowTheValuesLoadedFromTheTargetFile) {
    TargetImage img;
    img.drive('D').spacing(7).lines(-5).auto_label(1).catalog("CATS");
    img.level(0, "Guest")
        .level(1, "User")
        .level(2, "Manager")
        .level(3, "abcdefghijklmnopqrstuvwxyz!");
    img.write();
    settings::load_settings();
    // Drive, spacing, lines and auto label are drawn from separate text buffers, which have to be
    // filled from the loaded values first; the security levels and the catalog filename are drawn
    // straight from target_settings.
    settings::build_field_texts();

    form::draw_form(settings::form_head);

    // Replaces exactly as many cells as text has, so what follows the field keeps its column: row
    // 8 with "  7" still has "(1-255)" in the same place.
    auto with = [](int r, int col, const std::string& text) {
        std::string s = picture_row(r);
        s.replace(size_t(col - 1), text.size(), text);
        return support::trimmed(s);
    };
    EXPECT_EQ(row(6), with(6, 27, "D"));
    EXPECT_EQ(row(8), with(8, 27, "  7"));
    EXPECT_EQ(row(10), with(10, 27, " -5"));
    EXPECT_EQ(row(12), with(12, 27, "Y"));
    EXPECT_EQ(row(14), with(14, 27, "Guest"));
    EXPECT_EQ(row(15), with(15, 27, "User"));
    EXPECT_EQ(row(16), with(16, 27, "Manager"));
    EXPECT_EQ(row(17), with(17, 27, "abcdefghijklmnopqrstuvwxyz!"));
    EXPECT_EQ(row(19), with(19, 27, "CATS"));
    for (int r = 1; r <= 25; ++r)
        EXPECT_EQ(hex(support::row_attrs(r)), hex(expected_attrs(r))) << "row " << r;
}

}  // namespace
