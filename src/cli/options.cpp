// The command line's arguments: options in the GNU manner, NAME=VALUE pairs,
// -C, and the help and version texts.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/commands.h"
#include "settings/target_platform.h"

#ifndef BVQ_VERSION
// Lets --version print a line even when the build defines no version.
#define BVQ_VERSION "unknown"
#endif

namespace cli {

namespace {

// The setting names and exit statuses are written out by hand here, while add_pair takes its names
// from named_settings. A change to either the settings or the EXIT_ constants has to be repeated
// in this text.
const char* const HELP =
    "Usage: bvqconfg [-C DIR]\n"
    "       bvqconfg [-C DIR] --print\n"
    "       bvqconfg [-C DIR] [--dry-run] [--print] --set NAME=VALUE...\n"
    "Change the built-in defaults stored in bvq.exe, the cataloguing program's\n"
    "executable, in the current directory. Without options, on a full-screen form.\n"
    "\n"
    "  -C DIR, --directory=DIR  work on bvq.exe in DIR\n"
    "      --print              print the nine settings, one NAME=\"VALUE\" line each\n"
    "      --set NAME=VALUE...  change the named settings, by the form's rules, with\n"
    "                           the form's save; every later NAME=VALUE belongs to it\n"
    "      --dry-run            with --set: check and show what would change, write nothing\n"
    "      --help               show this help and exit\n"
    "      --version            show the version and exit\n"
    "\n"
    "NAMEs: drive, label_spacing, lines_per_page, auto_label, security_level_0,\n"
    "security_level_1, security_level_2, security_level_3, catalog_filename.\n"
    "A VALUE is UTF-8 text, or in double quotes with the escapes --print writes:\n"
    "\\\\ \\\" \\$ \\` and \\xHH for any byte. A value --print shows is taken back as it is.\n"
    "\n"
    "Exit status: 0 done; 1 bvq.exe or DIR could not be used, or the save failed;\n"
    "64 a usage error; 65 a value refused; 75 bvq.exe was changed or locked by\n"
    "another program meanwhile. With any status but 0, bvq.exe is as it was,\n"
    "unless the message names settings that may be new or says they were saved.\n";

int usage_error(const std::string& problem) {
    std::fprintf(stderr, "bvqconfg: %s\nTry 'bvqconfg --help' for more information.\n",
                 problem.c_str());
    // Returned so that a caller can report and leave in one statement.
    return EXIT_USAGE;
}

// Standard output that could not take everything counts as a failure. After a
// save that wrote, the message says so: the status alone would read as
// "bvq.exe is as it was".
int finish(int status, bool saved = false) {
    // Output is buffered, so a full disk may show only at the flush; ferror also catches a write
    // that failed earlier.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "bvqconfg: standard output: %s%s\n", std::strerror(errno),
                     saved ? "; the new settings were saved" : "");
        // An earlier failure keeps its own status; only a success is turned into EXIT_TARGET.
        return status == EXIT_OK ? EXIT_TARGET : status;
    }
    return status;
}

// NAME=VALUE into request, or the reason it is not one. What the user gave
// is shown quoted, so that no byte of it reaches the terminal as a control.
std::string add_pair(const std::string& arg, Request& request) {
    // The first = separates, so a value may itself contain one: catalog_filename=A=B gives the
    // value A=B.
    const size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) return quote_value(arg) + " is not NAME=VALUE";
    const std::string name = arg.substr(0, eq);
    const NamedSetting* setting = find_setting(name);
    if (!setting) {
        std::string names;
        for (const NamedSetting& s : named_settings)
            names += std::string(names.empty() ? " " : ", ") + s.name;
        return "no setting is called " + quote_value(name) + "; the names are" + names;
    }
    // A repeated name is an error even with the same value, which keeps each setting at most once
    // in the request.
    for (const NewValue& v : request.values)
        if (v.setting == setting) return quote_value(name) + " is given more than once";
    NewValue v{setting, {}, {}};
    std::string why;
    bool malformed = false;
    if (!parse_value(arg.substr(eq + 1), v.bytes, why, malformed)) {
        // Broken notation is a usage error and ends the run with 64, before bvq.exe is read.
        if (malformed) return quote_value(arg) + ": " + why;
        // A character the PC cannot hold is a refused value, not a usage error.
        v.unusable = why;
    }
    request.values.push_back(std::move(v));
    return {};
}

}  // namespace

// Reads all arguments into a Request before acting on them, so a usage error leaves the folder and
// bvq.exe untouched. Only then does it change folder and either hand over to the form or call
// run_request. The first problem found ends the run.
Outcome run_command_line(int argc, char** argv) {
    Request request;
    std::vector<std::string> dirs;
    bool set = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string problem;
        if (arg == "--help") {
            // Answers at once: arguments after --help are not looked at, but a mistake before it
            // has already ended the run.
            std::fputs(HELP, stdout);
            return {false, finish(EXIT_OK)};
        } else if (arg == "--version") {
            std::printf("bvqconfg %s\n", BVQ_VERSION);
            return {false, finish(EXIT_OK)};
        } else if (arg == "-C" || arg == "--directory") {
            // The next argument is taken as the folder whatever it looks like, even one that
            // starts with a dash.
            if (i + 1 >= argc) return {false, usage_error("option '" + arg + "' needs a DIR")};
            dirs.push_back(argv[++i]);
        } else if (arg.rfind("--directory=", 0) == 0) {
            dirs.push_back(arg.substr(12));
        } else if (arg.rfind("-C", 0) == 0) {
            // Must come after the test for a bare -C, which would match here too and give an empty
            // folder name.
            dirs.push_back(arg.substr(2));
        } else if (arg == "--print") {
            request.print = true;
        } else if (arg == "--dry-run") {
            request.dry_run = true;
        } else if (arg == "--set") {
            // Only looks ahead: the pair itself is read by the next turn of the loop, in the last
            // branch. The check stops --set --print from passing as a --set without values.
            if (i + 1 >= argc || argv[i + 1][0] == '-')
                return {false, usage_error("option '--set' needs NAME=VALUE")};
            set = true;
        } else if (arg.rfind("--set=", 0) == 0) {
            set = true;
            problem = add_pair(arg.substr(6), request);
        } else if (!arg.empty() && arg[0] == '-') {
            // Tested before the pairs, so an argument that starts with a dash is never read as
            // NAME=VALUE, even after --set.
            problem = "unknown option " + quote_value(arg);
        } else if (!set) {
            problem = quote_value(arg) + " needs --set before it";
        } else {
            problem = add_pair(arg, request);
        }
        if (!problem.empty()) return {false, usage_error(problem)};
    }
    if (request.dry_run && !set) return {false, usage_error("--dry-run goes with --set")};

    // The folders are entered in turn, each relative to the one before: -C a -C b ends in a/b.
    for (const std::string& dir : dirs) {
        if (const int err = settings::platform::change_directory(dir.c_str())) {
            std::fprintf(stderr, "bvqconfg: -C %s: %s\n", quote_value(dir).c_str(),
                         settings::platform::error_text(err).c_str());
            return {false, EXIT_TARGET};
        }
    }
    // The folder change stays in force for the process, so the form opens in the folder given.
    if (!request.print && !set) return {true, EXIT_OK};
    bool saved = false;
    const int status = run_request(request, saved);
    // saved tells finish whether bvq.exe was written, for its message if standard output then
    // fails.
    return {false, finish(status, saved)};
}

}  // namespace cli
