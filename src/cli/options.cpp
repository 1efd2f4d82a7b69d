// The command line's arguments: options in the GNU manner, NAME=VALUE pairs,
// -C, and the help and version texts.
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/conventions.h"
#include "cli/output.h"
#include "settings/target_platform.h"

#ifndef BVQ_VERSION
#define BVQ_VERSION "unknown"
#endif

namespace cli {

namespace {

// --help fits a terminal of 80 columns, its last one left free.
constexpr size_t HELP_COLUMNS = 79;

const char* const HELP_TOP =
    "Usage: bvqconfg [-C DIR]\n"
    "       bvqconfg [-C DIR] --print\n"
    "       bvqconfg [-C DIR] [--dry-run] [--print] --set NAME=VALUE...\n"
    "Change the built-in defaults stored in bvq.exe, the cataloguing program's\n"
    "executable, in the current directory. Without options, on a full-screen form.\n"
    "\n"
    "  -C DIR, --directory=DIR  work on bvq.exe in DIR\n"
    "      --print              print the nine settings";

// Between --print's lines (the platform's) and the help option's.
const char* const HELP_MIDDLE =
    "      --set NAME=VALUE...  change the named settings by the form's rules,\n"
    "                           with its save; every later NAME=VALUE is one more\n"
    "      --dry-run            with --set: check, show the changes, write nothing\n";

const char* const HELP_END =
    "      --version            show the version and exit\n"
    "      --                   no more options, only NAME=VALUE\n"
    "\n";

const char* const HELP_BOTTOM =
    "\n"
    "Exit status: 0 done; 1 bvq.exe or DIR could not be used, or the save failed;\n"
    "64 a usage error; 65 a value refused; 75 bvq.exe was changed or locked by\n"
    "another program meanwhile. With any status but 0, bvq.exe is as it was,\n"
    "unless the message names settings that may be new or says they were saved.\n";

// The NAMEs, from the layout table, in --print's order, filled to the width
// of the rest of the help.
std::string help_text() {
    std::string text = std::string(HELP_TOP) + conventions::HELP_PRINT_LINES + HELP_MIDDLE +
                       conventions::HELP_OPTION_LINE + HELP_END;
    std::string line = "NAMEs:";
    for (size_t i = 0; i < NAMED_SETTINGS; ++i) {
        const std::string word =
            std::string(named_settings[i]->cli_name) + (i + 1 < NAMED_SETTINGS ? "," : ".");
        if (line.size() + 1 + word.size() > HELP_COLUMNS) {
            text += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return text + line + "\n\n" + conventions::HELP_VALUES + HELP_BOTTOM;
}

int usage_error(const std::string& problem) {
    write_err("bvqconfg: " + problem + "\nTry 'bvqconfg --help' for more information.\n");
    return EXIT_USAGE;
}

// Standard output that could not take everything counts as a failure. After a
// save that wrote, the message says so: the status alone would read as
// "bvq.exe is as it was".
int finish(int status, const Request& request, bool saved = false) {
    if (!flush_out()) {
        write_err(message_start(request) + "standard output: " +
                  settings::platform::error_text(output_error()) +
                  (saved ? "; the new settings were saved" : "") + "\n");
        return status == EXIT_OK ? EXIT_TARGET : status;
    }
    return status;
}

// NAME=VALUE into request, or the reason it is not one. What the user gave
// is shown as typed, but no byte of it reaches the terminal as a control.
std::string add_pair(const std::string& arg, Request& request) {
    const size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) return quote_typed(arg) + " is not NAME=VALUE";
    const std::string name = arg.substr(0, eq);
    const TargetField* setting = find_setting(name);
    if (!setting) {
        std::string names;
        for (const TargetField* s : named_settings)
            names += std::string(names.empty() ? " " : ", ") + s->cli_name;
        return "no setting is called " + quote_typed(name) + "; the names are" + names;
    }
    for (const NewValue& v : request.values)
        if (v.setting == setting) return quote_typed(name) + " is given more than once";
    NewValue v{setting, {}, arg.substr(eq + 1), {}};
    std::string why;
    // A character the PC cannot hold is a refused value, not a usage error.
    if (!parse_value(v.typed, v.bytes, why)) v.unusable = why;
    request.values.push_back(std::move(v));
    return {};
}

}  // namespace

Outcome run_command_line(int argc, char** argv) {
    Request request;
    std::vector<std::string> dirs;
    bool set = false;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // /? is the one option on Windows that starts otherwise.
        const bool option =
            !options_ended && !arg.empty() && (arg[0] == '-' || conventions::is_help(arg));
        std::string problem;
        if (!option) {
            problem = set ? add_pair(arg, request) : quote_typed(arg) + " needs --set before it";
        } else if (arg == "--") {
            options_ended = true;
        } else if (conventions::is_help(arg)) {
            write_out(help_text());
            return {false, finish(EXIT_OK, request)};
        } else if (arg == "--version") {
            write_out("bvqconfg " BVQ_VERSION "\n");
            return {false, finish(EXIT_OK, request)};
        } else if (arg == "-C" || arg == "--directory") {
            if (i + 1 >= argc) return {false, usage_error("option '" + arg + "' needs a DIR")};
            dirs.push_back(argv[++i]);
        } else if (arg.rfind("--directory=", 0) == 0) {
            dirs.push_back(arg.substr(12));
        } else if (arg.rfind("-C", 0) == 0) {
            dirs.push_back(arg.substr(2));
        } else if (arg == "--print") {
            request.print = true;
        } else if (arg == "--dry-run") {
            request.dry_run = true;
        } else if (arg == "--set") {
            // A NAME never starts with "-": what follows is another option,
            // not a pair, and taking it as one would hide the mistake.
            const bool pair_next =
                i + 1 < argc && (argv[i + 1][0] != '-' || std::string(argv[i + 1]) == "--");
            if (!pair_next) {
                return {false, usage_error(i + 1 < argc ? "option '--set' needs NAME=VALUE, not " +
                                                              quote_typed(argv[i + 1])
                                                        : "option '--set' needs NAME=VALUE")};
            }
            set = true;
        } else if (arg.rfind("--set=", 0) == 0) {
            set = true;
            problem = add_pair(arg.substr(6), request);
        } else {
            problem = "unknown option " + quote_typed(arg);
        }
        if (!problem.empty()) return {false, usage_error(problem)};
    }
    if (request.dry_run && !set) return {false, usage_error("--dry-run goes with --set")};
    // "--set --" with nothing after it names no setting either.
    if (set && request.values.empty())
        return {false, usage_error("option '--set' needs NAME=VALUE")};

    std::string folder;
    for (const std::string& dir : dirs) {
        conventions::add_folder(folder, dir);
        if (const int err = settings::platform::change_directory(dir.c_str())) {
            write_err("bvqconfg: -C " + quote_typed(folder) + ": " +
                      settings::platform::error_text(err) + "\n");
            return {false, EXIT_TARGET};
        }
    }
    if (!dirs.empty()) {
        request.in_folder = true;
        request.target = typed_text(folder);
        conventions::add_folder(request.target, settings::TARGET_FILE_NAME);
    }
    if (!request.print && !set) return {true, EXIT_OK};
    bool saved = false;
    const int status = run_request(request, saved);
    return {false, finish(status, request, saved)};
}

}  // namespace cli
