// The program's entry on Windows: a console host shows the software PC, and
// the settings program runs on it. Options go to the command line, which
// needs no console; its arguments come as UTF-16 and go on as UTF-8.
#include <windows.h>

// After windows.h, which it builds on.
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/output.h"
#include "console/console.h"
#include "host/utf16.h"
#include "settings/settings.h"
#include "wincon/wincon.h"

namespace {

// Kept as the host's conversion keeps it: a lone surrogate in a file or
// folder name survives into -C and back out to the system.
std::string utf8(const wchar_t* w) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    const auto* u = reinterpret_cast<const char16_t*>(w);
    return host::utf16_to_utf8(std::u16string_view(u));
}

// The command line ends on a console's control event with the status a signal
// gives on POSIX, not the system's own code. A save holds the events until it
// is over (its handler comes later and so is asked first).
BOOL WINAPI command_line_control(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            ExitProcess(wincon::EXIT_INTERRUPT);
        case CTRL_CLOSE_EVENT:
            ExitProcess(wincon::EXIT_CLOSED);
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            ExitProcess(wincon::EXIT_SHUTDOWN);
    }
    return FALSE;
}

}  // namespace

int main() {
    // Registered first, so that it runs last: after the console is given back.
    std::atexit(wincon::hold_lone_window);
    int argc = 0;
    wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int i = 0; wargv && i < argc; ++i) args.push_back(utf8(wargv[i]));
    if (wargv) LocalFree(wargv);
    if (args.empty()) args.push_back("bvqconfg");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    if (args.size() > 1) {
        SetConsoleCtrlHandler(command_line_control, TRUE);
        const cli::Outcome outcome = cli::run_command_line(int(args.size()), argv.data());
        if (!outcome.run_form) return outcome.status;
        // The form's host answers the events itself.
        SetConsoleCtrlHandler(command_line_control, FALSE);
    }
    wincon::ConsoleHost host;
    std::string error;
    if (!host.open(error)) {
        // Through the console's own call, as every other message goes.
        cli::write_err("bvqconfg: " + error + "\n");
        return wincon::EXIT_NO_CONSOLE;
    }
    pc::machine().reset(&host);
    console::exit_program(settings::program_main());
}
