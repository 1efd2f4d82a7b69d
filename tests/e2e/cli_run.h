// The program run from a script: a plain fork and exec with arguments, no terminal,
// standard output and standard error caught.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct CliResult {
    int status = -1;  // exit status, or 128 + the signal
    std::string out;
    std::string err;
};

// Runs `program` (empty: the program under test) with args in the folder cwd; unprivileged
// runs a copy of it as nobody when the tests run as root; env adds NAME=VALUE entries, or
// replaces those of the same name.
CliResult run_cli(const std::vector<std::string>& args, const std::string& cwd,
                  bool unprivileged = false, const std::string& program = {},
                  const std::vector<std::string>& env = {});

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace e2e
