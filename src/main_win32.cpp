// The program's entry on Windows: a console host shows the software PC, and
// the settings program runs on it. Options go to the command line, which
// needs no console; its arguments come as UTF-16 and go on as UTF-8.
#include <windows.h>

// After windows.h, which it builds on.
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "console/console.h"
#include "settings/settings.h"
#include "wincon/wincon.h"

namespace {

std::string utf8(const wchar_t* w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    s.resize(size_t(n - 1));
    return s;
}

}  // namespace

int main() {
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
        const cli::Outcome outcome = cli::run_command_line(int(args.size()), argv.data());
        if (!outcome.run_form) return outcome.status;
    }
    wincon::ConsoleHost host;
    std::string error;
    if (!host.open(error)) {
        std::fprintf(stderr, "bvqconfg: %s\n", error.c_str());
        return wincon::EXIT_NO_CONSOLE;
    }
    pc::machine().reset(&host);
    console::exit_program(settings::program_main());
}
