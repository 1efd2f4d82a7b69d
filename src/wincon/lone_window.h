// Whether the program keeps its console window open at the end until a key
// is pressed: a plain decision over what the console tells, tested anywhere
// (lone_window_win32.cpp asks the console and waits).
#pragma once

namespace wincon {

// What the console tells of the company the program keeps at its end.
struct ConsoleCompany {
    unsigned processes = 0;       // attached to the console, the program among them
    bool window_shown = false;    // the console has a window of its own on the screen
    bool input_console = false;   // standard input is the console
    bool output_console = false;  // standard output is the console
};

// Started from Explorer or a shortcut, the program is alone in a console that
// closes with it, before its last words can be read: then it waits. Not when
// cmd or PowerShell shares the console (it stays), nor when input or output is
// redirected (nobody reads the window, or no key can come), nor in a console
// whose window is not shown (wine in a terminal, which stays; a pseudo
// console, whose terminal says itself how the program ended).
bool holds_window_at_exit(const ConsoleCompany& c);

// The line it shows while it waits.
inline constexpr const char* CLOSE_PROMPT = "Press any key to close this window.";

}  // namespace wincon
