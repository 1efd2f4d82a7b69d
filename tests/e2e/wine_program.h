// bvqconfg.exe under wine for the end-to-end tests: whether it can run here, how it starts
// in the pseudo-terminal (wine's console draws it there) and from a script, and what its
// console holds as seen from outside (the cursor's height and the attribute bytes, which
// the terminal cannot show).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e/cli_run.h"
#include "e2e/program.h"

namespace e2e::wine {

// Why the Windows program cannot be tested here (no wine, no cross build, a sanitizer
// build), or empty when it can. The first call runs it once, which makes wine's prefix
// when there is none yet, so that no test waits for that.
std::string missing();

#define SKIP_WITHOUT_WINE()                                                                    \
    do {                                                                                       \
        if (const std::string why = ::e2e::wine::missing(); !why.empty()) GTEST_SKIP() << why; \
    } while (0)

// A run of the form under wine, in the pseudo-terminal, with these options otherwise.
RunOptions options(RunOptions o = {});

// The command line under wine, from a script: standard output and error are pipes.
CliResult run_cli(const std::vector<std::string>& args, const std::string& cwd);

// What starts the Windows program with args under wine, for a test's own way of running it.
std::vector<std::string> command(const std::vector<std::string>& args);
// A helper program of the cross build (console_probe.exe, console_stage.exe, ...).
std::string helper(const std::string& name);

// The path of a file here as the Windows program names it (wine's Z: is the root).
std::string windows_path(const std::string& path);

// The console of the one bvqconfg.exe running, as it holds it.
struct ConsoleLook {
    bool cursor_visible = false;
    int cursor_size = 0;  // percent of the cell
    Pos cursor{0, 0};     // from 1, in the window
    int cols = 0, rows = 0;
    // Each row's attribute bytes, from 1; attribute(r, c) reads one.
    std::vector<std::vector<uint8_t>> attributes;
    int attribute(int row, int col) const;
};
// Looks at the console, writing the look into dir; nullopt with a failure when it cannot.
std::optional<ConsoleLook> look(const TempDir& dir);

// Another Windows program holding `path` locked, from its start until `ms` milliseconds
// later or the end of this object.
class LockHolder {
public:
    LockHolder(const std::string& path, const TempDir& dir, int ms);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    // The lock is taken (false: the holder failed, or took too long).
    bool holding() const { return holding_; }

private:
    pid_t pid_ = -1;
    bool holding_ = false;
};

}  // namespace e2e::wine
