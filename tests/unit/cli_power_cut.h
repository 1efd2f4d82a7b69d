// A command line run on the power-cut simulation's file system: what it told
// the user, by its status and its messages, or the cut passed on.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli.h"
#include "power_cut.h"
#include "settings/settings.h"
#include "target/target.h"

namespace power_cut {

// bvqconfg with args, from the program's start state, on the file system in use.
inline Told run_command(std::vector<std::string> args) {
    settings::reset_program_state();
    platform::calls = power_cut::calls();
    args.insert(args.begin(), "bvqconfg");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    testing::internal::CaptureStderr();
    cli::Outcome o;
    try {
        o = cli::run_command_line(int(argv.size()), argv.data());
    } catch (const Cut&) {
        testing::internal::GetCapturedStderr();
        throw;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    target::release_save_signals();
    if (o.status == cli::EXIT_OK) return Told::SAVED;
    return err.find("nothing was changed") != std::string::npos ? Told::NOTHING_CHANGED
                                                                : Told::OTHER;
}

}  // namespace power_cut
