// The command line's arguments: options in the GNU manner, NAME=VALUE pairs,
// -C, --load's file read into values, and the help and version texts.
#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/conventions.h"
#include "cli/input.h"
#include "cli/load.h"
#include "cli/output.h"
#include "platform/file.h"
#include "target/target.h"
#include "where/where.h"

#ifndef BVQ_VERSION
// Lets --version print a line even when the build defines no version.
#define BVQ_VERSION "unknown"
#endif

namespace cli {

namespace {

// --help fits a terminal of 80 columns, its last one left free.
constexpr size_t HELP_COLUMNS = 79;

const char* const HELP_USAGE =
    "Usage: bvqconfg [-C DIR]\n"
    "       bvqconfg [-C DIR] --print\n"
    "       bvqconfg [-C DIR] [--dry-run] [--print] --set NAME=VALUE...\n"
    "       bvqconfg [-C DIR] [--dry-run] [--print] --load FILE [--set ...]\n"
    "Change the built-in defaults stored in bvq.exe, the cataloguing program's\n"
    "executable, in the current directory. Without options, on a full-screen form.\n"
    "\n"
    "  -C DIR, --directory=DIR  work on bvq.exe in DIR\n"
    "  -C IMAGE::DIR            work on BVQ.EXE in DIR inside the disk image IMAGE\n"
    "                           (IMAGE@N::DIR: on its partition N)\n";

// Between --print's lines (the platform's) and the help option's.
const char* const HELP_MIDDLE =
    "      --set NAME=VALUE...  change the named settings by the form's rules,\n"
    "                           with its save; every later NAME=VALUE is one more\n"
    "      --load FILE          change the settings FILE names in --print's lines\n"
    "                           (- for standard input) as --set does; a --set of\n"
    "                           the same setting is taken instead of FILE's line\n"
    "      --dry-run            with --set or --load: check, show the changes,\n"
    "                           write nothing\n";

const char* const HELP_END =
    "      --version            show the version and exit\n"
    "      --                   no more options, only NAME=VALUE\n"
    "\n";

const char* const HELP_BOTTOM =
    "--load reads --print's lines itself, quotes and backslashes included: after\n"
    "--print > saved, --load saved gives the same values back.\n"
    "\n"
    "Exit status: 0 done; 1 bvq.exe, DIR or FILE could not be used, or the save\n"
    "failed; 64 a usage error (a line of FILE it cannot read included); 65 a value\n"
    "refused; 75 bvq.exe was changed or locked by another program meanwhile. With\n"
    "any status but 0, bvq.exe is as it was, unless the message names settings\n"
    "that may be new or says they were saved.\n";

// The number of the settings as a word, from the layout table.
std::string count_word(size_t n) {
    static const char* const WORDS[] = {"no",    "one",   "two",  "three", "four",   "five",  "six",
                                        "seven", "eight", "nine", "ten",   "eleven", "twelve"};
    return n < std::size(WORDS) ? WORDS[n] : std::to_string(n);
}

// The NAMEs, from the layout table, in --print's order, filled to the width
// of the rest of the help.
std::string help_text() {
    std::string text = std::string(HELP_USAGE) + "      --print              print the " +
                       count_word(NAMED_SETTINGS) + " settings" + conventions::HELP_PRINT_LINES +
                       HELP_MIDDLE + conventions::HELP_OPTION_LINE + HELP_END;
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
                  platform::error_text(output_error()) +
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
    if (!setting) return no_such_setting(name);
    for (const NewValue& v : request.values)
        if (v.setting == setting) return quote_typed(name) + " is given more than once";
    NewValue v{setting, {}, arg.substr(eq + 1), {}, {}};
    std::string why;
    // A character the PC cannot hold is a refused value, not a usage error.
    if (!parse_value(v.typed, v.bytes, why)) v.unusable = why;
    request.values.push_back(std::move(v));
    return {};
}

// FILE's values into request, before those of --set, which are taken instead
// of FILE's for the same setting. Read before -C changes the folder, so that
// FILE is found where the command was given, as a shell's < would find it.
int add_loaded(const std::string& path, Request& request) {
    const std::string shown = path == "-" ? "standard input" : typed_text(path);
    std::string bytes;
    const InputResult in = read_input(path, bytes);
    switch (in.status) {
        case InputStatus::OK:
            break;
        case InputStatus::CANNOT_OPEN:
            write_err("bvqconfg: " + shown + ": " + platform::error_text(in.err) + "\n");
            return EXIT_TARGET;
        case InputStatus::CANNOT_READ:
            write_err("bvqconfg: " + shown +
                      " could not be read: " + platform::error_text(in.err) + "\n");
            return EXIT_TARGET;
        case InputStatus::TOO_LONG:
            return usage_error(shown + " is longer than any list of settings (over " +
                               std::to_string(INPUT_LIMIT) + " bytes)");
    }
    const LoadResult loaded = read_settings_lines(bytes);
    if (!loaded.problem.empty()) {
        const std::string line = loaded.line ? ":" + std::to_string(loaded.line) : "";
        return usage_error(shown + line + ": " + loaded.problem);
    }
    std::vector<NewValue> values;
    for (const LoadedValue& l : loaded.values) {
        bool named = false;
        for (const NewValue& v : request.values) named = named || v.setting == l.setting;
        if (named) continue;
        NewValue v{l.setting, {}, l.text, {}, shown + ":" + std::to_string(l.line) + ": "};
        std::string why;
        if (!parse_value(v.typed, v.bytes, why)) v.unusable = why;
        values.push_back(std::move(v));
    }
    request.values.insert(request.values.begin(), values.begin(), values.end());
    return EXIT_OK;
}

}  // namespace

Outcome run_command_line(int argc, char** argv) {
    Request request;
    std::vector<std::string> dirs;
    bool set = false;
    std::optional<std::string> load;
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
        } else if (arg == "--load" || arg.rfind("--load=", 0) == 0) {
            if (load) return {false, usage_error("option '--load' is given more than once")};
            if (arg == "--load" && i + 1 >= argc)
                return {false, usage_error("option '--load' needs a FILE")};
            load = arg == "--load" ? std::string(argv[++i]) : arg.substr(7);
            if (load->empty()) return {false, usage_error("option '--load' needs a FILE")};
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
    if (request.dry_run && !set && !load)
        return {false, usage_error("--dry-run goes with --set or --load")};
    // "--set --" with nothing after it names no setting either.
    if (set && request.values.empty())
        return {false, usage_error("option '--set' needs NAME=VALUE")};
    if (load) {
        if (const int status = add_loaded(*load, request)) return {false, status};
    }

    // A folder changes folder; IMAGE::DIR is bvq.exe inside the image, where
    // the transaction then works, and names the file itself: no -C after it.
    std::string folder;
    std::optional<image::Location> in_image;
    std::string image_dir;
    for (const std::string& dir : dirs) {
        if (in_image)
            return {false, usage_error("no -C can follow -C " + quote_typed(image_dir) +
                                       ", which names a folder inside an image")};
        const image::Location where = where::resolve(dir);
        if (where.in_image) {
            in_image = where;
            image_dir = dir;
            continue;
        }
        conventions::add_folder(folder, dir);
        if (const int err = platform::change_directory(dir.c_str())) {
            // A folder is shown as the system names it: its backslashes as they are.
            write_err("bvqconfg: -C \"" + typed_text(folder) + "\": " + platform::error_text(err) +
                      "\n");
            return {false, EXIT_TARGET};
        }
    }
    if (!dirs.empty()) {
        request.in_folder = true;
        request.target = typed_text(folder);
        if (in_image) target::set_where(*in_image);
        conventions::add_folder(request.target, typed_text(target::target_name()));
    }
    if (!request.print && !set && !load) return {true, EXIT_OK};
    bool saved = false;
    const int status = run_request(request, saved);
    return {false, finish(status, request, saved)};
}

}  // namespace cli
