// The real program under strace, for the tests that kill or slow it at a
// system call of its save: whether tracing works here, the calls the save
// makes, and the arguments and environment of a traced run.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace e2e {

inline constexpr const char* STRACE = "/usr/bin/strace";

// The calls the save makes on files and signals; a death at any other changes nothing.
extern const char* const SAVE_CALLS[14];

// strace is there and may trace here (a container may forbid it).
bool strace_works();

// A sanitizer's leak check cannot run under a tracer.
std::vector<std::string> untraced_env();

// How often each of SAVE_CALLS comes in a trace written with -o.
std::map<std::string, int> count_calls(const std::string& log_path);

// strace's arguments for a run of the program with args, the fault inject
// (strace's -e inject=..., none when empty) put in.
std::vector<std::string> traced(const std::string& inject, const std::vector<std::string>& args);

// The form in a terminal under strace, in cwd with args: past the notice, the
// drive set to e and security level 0 typed as "Crash", then F10, as far as
// the program lives; its exit status.
int traced_form_edit(const std::string& cwd, const std::string& inject,
                     const std::vector<std::string>& args);

}  // namespace e2e
