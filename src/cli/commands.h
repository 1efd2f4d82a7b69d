// What the command line was asked to do once its arguments are read, and the
// doing of it. Inside the command line only.
#pragma once

#include <string>
#include <vector>

#include "cli/named_settings.h"

namespace cli {

struct NewValue {
    const NamedSetting* setting;
    std::string bytes;     // code page 437, as parse_value gave it
    std::string unusable;  // why its characters cannot be stored, or empty
};

struct Request {
    bool print = false;
    bool dry_run = false;
    std::vector<NewValue> values;  // --set, each setting at most once
};

// Reads bvq.exe, checks and saves the new values, prints; returns the status.
// wrote is set when the save wrote bvq.exe.
int run_request(const Request& request, bool& wrote);

}  // namespace cli
