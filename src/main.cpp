// The program's entry: a terminal host shows the software PC, and the settings
// program runs on it. Options go to the command line, which needs no terminal.
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "console/console.h"
#include "settings/settings.h"
#include "terminal/terminal.h"

int main(int argc, char** argv) {
    if (argc > 1) {
        const cli::Outcome outcome = cli::run_command_line(argc, argv);
        if (!outcome.run_form) return outcome.status;
    }
    terminal::TerminalHost host;
    std::string error;
    if (!host.open(error)) {
        std::fprintf(stderr, "bvqconfg: %s\n", error.c_str());
        return terminal::EXIT_NO_TERMINAL;
    }
    pc::machine().reset(&host);
    console::exit_program(settings::program_main());
}
