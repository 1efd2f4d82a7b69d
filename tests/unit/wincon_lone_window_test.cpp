// When the program keeps its console window open at the end: alone in a
// window of its own that is shown, with input and output on it, and in no other case.
#include <gtest/gtest.h>

#include "wincon/lone_window.h"

using wincon::ConsoleCompany;

namespace {

TEST(WinconLoneWindow, WaitsOnlyWhenAloneInAWindowOfItsOwn) {
    const struct {
        const char* what;
        ConsoleCompany company;
        bool holds;
    } cases[] = {
        {"started from Explorer", {1, true, true, true}, true},
        {"from cmd or PowerShell", {2, true, true, true}, false},
        {"from a batch file in cmd", {3, true, true, true}, false},
        {"output redirected", {1, true, true, false}, false},
        {"input redirected", {1, true, false, true}, false},
        {"a window not shown: wine in a terminal", {1, false, true, true}, false},
        {"no console list", {0, true, true, true}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(wincon::holds_window_at_exit(c.company), c.holds) << c.what;
}

}  // namespace
