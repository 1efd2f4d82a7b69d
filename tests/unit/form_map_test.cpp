// The ScreenMap helpers over a map the test lays out: indexes, block
// searches, runs and the next or previous editable cell.
#include "form/pass.h"
#include "form_fixture.h"

namespace formtest {
namespace {

struct Pos {
    int16_t row, col;
    bool operator==(const Pos&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Pos& p) {
    return os << "(" << p.row << ", " << p.col << ")";
}

// An 80 x 25 map with its guard cell, made the map of a pretend pass.
class MapTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        map.assign(80 * 25 + 1, 0);
        form::state.map_columns = 80;
        form::state.screen_map = map.data();
        form::state.map_cell_count = 80 * 25;
    }
    void TearDown() override {
        form::state.screen_map = nullptr;
        form::state.map_cell_count = 0;
        FormTest::TearDown();
    }
    void run(int row, int col, int length, uint8_t kind) {
        for (int k = 0; k < length; ++k) map[size_t((row - 1) * 80 + col - 1 + k)] = kind;
    }
    using Helper = void (*)(int16_t&, int16_t&);
    static Pos apply(Helper h, Pos p) {
        h(p.row, p.col);
        return p;
    }
    std::vector<uint8_t> map;
};

TEST_F(MapTest, CellIndexCountsInReadingOrderAndWrapsIn16Bits) {
    EXPECT_EQ(form::cell_index(1, 1), 0);
    EXPECT_EQ(form::cell_index(2, 1), 80);
    EXPECT_EQ(form::cell_index(1, 81), 80);
    EXPECT_EQ(form::cell_index(25, 80), 1999);
    EXPECT_EQ(form::cell_index(0, 0), -81);
    form::state.map_columns = 255;
    EXPECT_EQ(form::cell_index(256, 1), int16_t(uint16_t(255 * 255)));
}

TEST_F(MapTest, ScanCellsFindsTheFirstCellThatQualifies) {
    uint8_t cells[] = {3, 3, 0, 5, 5, 3};
    EXPECT_EQ(form::scan_cells(cells, 6, true, false, 3), &cells[2]);
    EXPECT_EQ(form::scan_cells(cells, 6, true, true, 5), &cells[3]);
    EXPECT_EQ(form::scan_cells(&cells[5], 6, false, true, 0), &cells[2]);
    EXPECT_EQ(form::scan_cells(&cells[4], 5, false, false, 5), &cells[2]);
    EXPECT_EQ(form::scan_cells(cells, 2, true, false, 3), nullptr);  // none of the count
    EXPECT_EQ(form::scan_cells(cells, 0, true, true, 3), nullptr);
    EXPECT_EQ(form::scan_cells(cells, 1, true, true, 3), &cells[0]);  // the start counts
}

TEST_F(MapTest, FieldRemainingCountsToTheEndOfTheRun) {
    run(3, 10, 5, 5);
    run(3, 15, 4, 5);   // touches with the same kind: one run
    run(3, 19, 2, 1);   // touches with another kind: a run of its own
    run(4, 78, 5, 7);   // continues on row 5
    run(25, 75, 6, 2);  // ends in the screen's last cell
    const struct {
        Pos at;
        int16_t remaining;
    } cases[] = {
        {{3, 10}, 9}, {{3, 14}, 5},  {{3, 18}, 1},  {{3, 19}, 2}, {{3, 21}, 0}, {{4, 78}, 5},
        {{5, 2}, 1},  {{25, 75}, 6}, {{25, 80}, 1}, {{1, 1}, 0},  {{26, 1}, 0}, {{0, 0}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(form::field_remaining(c.at.row, c.at.col), c.remaining) << c.at;
}

TEST_F(MapTest, NextAndPreviousEditableCellWrapAroundTheScreen) {
    run(6, 27, 1, 4);
    run(8, 27, 3, 1);
    run(19, 27, 8, 7);
    const struct {
        Pos from, next, prev;
    } cases[] = {
        {{6, 27}, {8, 27}, {19, 34}},   // the first cell: back wraps to the last
        {{19, 34}, {6, 27}, {19, 33}},  // the last cell: on wraps to the first
        {{8, 28}, {8, 29}, {8, 27}},
        {{1, 1}, {6, 27}, {19, 34}},
        {{25, 80}, {6, 27}, {19, 34}},
        {{7, 1}, {8, 27}, {6, 27}},
        // Off the map: searched from its nearest end.
        {{26, 1}, {6, 27}, {19, 34}},
        {{0, 0}, {6, 27}, {19, 34}},
        {{200, 50}, {6, 27}, {19, 34}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(apply(form::next_field_cell, c.from), c.next) << "next from " << c.from;
        EXPECT_EQ(apply(form::prev_field_cell, c.from), c.prev) << "prev from " << c.from;
    }
}

TEST_F(MapTest, SearchesNeverReturnTheirStartingCell) {
    run(10, 40, 1, 5);
    EXPECT_EQ(apply(form::next_field_cell, {10, 40}), (Pos{10, 40}));
    EXPECT_EQ(apply(form::prev_field_cell, {10, 40}), (Pos{10, 40}));
    EXPECT_EQ(apply(form::next_field_cell, {1, 1}), (Pos{10, 40}));
    map.assign(map.size(), 0);
    EXPECT_EQ(apply(form::next_field_cell, {3, 3}), (Pos{3, 3}));
    EXPECT_EQ(apply(form::prev_field_cell, {3, 3}), (Pos{3, 3}));
    map[0] = 3;  // the only editable cell is the first: reached from anywhere else
    EXPECT_EQ(apply(form::prev_field_cell, {25, 80}), (Pos{1, 1}));
    EXPECT_EQ(apply(form::next_field_cell, {25, 80}), (Pos{1, 1}));
}

TEST_F(MapTest, FirstAndLastCellOfTheRun) {
    run(4, 78, 5, 7);
    run(5, 3, 2, 7);  // touches: the same run
    run(5, 5, 2, 6);
    run(1, 1, 3, 2);
    run(25, 79, 2, 2);
    const struct {
        Pos at, first, last;
    } cases[] = {
        {{4, 78}, {4, 78}, {5, 4}},     {{5, 1}, {4, 78}, {5, 4}},
        {{5, 5}, {5, 5}, {5, 6}},       {{1, 2}, {1, 1}, {1, 3}},
        {{25, 79}, {25, 79}, {25, 80}}, {{9, 9}, {9, 9}, {9, 9}},  // not editable: unchanged
        {{30, 1}, {30, 1}, {30, 1}},                               // off the map: unchanged
    };
    for (const auto& c : cases) {
        EXPECT_EQ(apply(form::field_first_cell, c.at), c.first) << "first from " << c.at;
        EXPECT_EQ(apply(form::field_last_cell, c.at), c.last) << "last from " << c.at;
    }
}

TEST_F(MapTest, HelpersBetweenPassesFindNothing) {
    form::state.screen_map = nullptr;
    form::state.map_cell_count = 0;
    EXPECT_EQ(form::field_remaining(1, 1), 0);
    EXPECT_EQ(apply(form::next_field_cell, {5, 5}), (Pos{5, 5}));
    EXPECT_EQ(apply(form::prev_field_cell, {5, 5}), (Pos{5, 5}));
    EXPECT_EQ(apply(form::field_last_cell, {5, 5}), (Pos{5, 5}));
}

}  // namespace
}  // namespace formtest
