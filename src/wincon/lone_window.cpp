// Whether the program is alone in a console window that closes with it.
#include "wincon/lone_window.h"

namespace wincon {

bool holds_window_at_exit(const ConsoleCompany& c) {
    return c.processes == 1 && c.window_shown && c.input_console && c.output_console;
}

}  // namespace wincon
