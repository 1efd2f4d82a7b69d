// The program's entry: a terminal host shows the software PC, and the settings
// program runs on it.
#include <cstdio>
#include <string>

#include "console/console.h"
#include "settings/settings.h"
#include "terminal/terminal.h"

int main() {
    terminal::TerminalHost host;
    std::string error;
    if (!host.open(error)) {
        std::fprintf(stderr, "bvqconfg: %s\n", error.c_str());
        return terminal::EXIT_NO_TERMINAL;
    }
    pc::machine().reset(&host);
    console::exit_program(settings::program_main());
}
