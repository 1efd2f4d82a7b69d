// What the command line was asked to do once its arguments are read, and the
// doing of it. Inside the command line only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/named_settings.h"

namespace cli {

struct NewValue {
    const TargetField* setting;
    std::string bytes;     // code page 437, as parse_value gave it
    std::string typed;     // as the user gave it, for messages
    std::string unusable;  // why its characters cannot be stored, or empty
    std::string where;     // for a value of --load's file, its line: "FILE:LINE: "
};

struct Request {
    bool print = false;
    bool dry_run = false;
    std::vector<NewValue> values;  // --load's and --set's, each setting at most once
    // bvq.exe as the messages name it: with the folders of -C in front, so
    // that a loop over many copies says which one a message is about.
    std::string target = settings::TARGET_FILE_NAME;
    bool in_folder = false;  // -C was given
};

// What starts each message of a run: the program's name, and with -C the
// file it works on.
std::string message_start(const Request& request);

// Calls line for each line of text, without its line end; a last line
// without one is a line too.
void each_line(std::string_view text, const std::function<void(std::string_view)>& line);

// Reads bvq.exe, checks and saves the new values, prints; returns the status.
// wrote is set when the save wrote bvq.exe.
int run_request(const Request& request, bool& wrote);

}  // namespace cli
