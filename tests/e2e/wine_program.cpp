// The Windows program under wine: the checks that it can run, its starts, and the two
// helper programs of the cross build (the console probe and the lock holder).
#include "e2e/wine_program.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/child.h"

namespace e2e::wine {

namespace {

// BUILD stays above EXE: objects in one file are initialized in the order they are defined, and
// EXE is made from BUILD.
const std::string BUILD = BVQ_WINDOWS_BUILD;
const std::string EXE = BUILD + "/bvqconfg.exe";

bool is_file(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Not asked in a sanitizer build, which leaves the Windows program to the plain one.
[[maybe_unused]] bool wine_installed() {
    for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"})
        if (access((std::string(dir) + "/wine").c_str(), X_OK) == 0) return true;
    return false;
}

// A Windows program of the cross build under wine, from /bin/sh, as a script would.
std::string shell_quoted(const std::string& s) {
    // A quote inside the text closes the quoted part, adds an escaped quote and opens a new part:
    // it's becomes 'it'\''s'.
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

std::string missing() {
#ifdef BVQ_SANITIZED
    return "the Windows program is tested by the plain build";
#else
    // A static's initializer runs once per process, so later calls get the first answer without
    // starting wine again. The file checks come first because they cost little.
    static const std::string why = [] {
        if (!wine_installed()) return std::string("wine is not installed");
        if (!is_file(EXE)) return "no " + EXE + " (make windows builds it)";
        // The first start makes wine's prefix, which takes a while: before any test waits.
        const std::string warm_up =
            shell_quoted(BVQ_WINE_RUN) + " " + shell_quoted(EXE) + " --version >/dev/null 2>&1";
        if (std::system(warm_up.c_str()) != 0)
            return "bvqconfg.exe --version failed under wine: see " + BUILD + "/wineprefix";
        return std::string();
    }();
    return why;
#endif
}

RunOptions options(RunOptions o) {
    o.command = {BVQ_WINE_RUN, EXE};
    return o;
}

CliResult run_cli(const std::vector<std::string>& args, const std::string& cwd) {
    std::vector<std::string> all{EXE};
    all.insert(all.end(), args.begin(), args.end());
    // The qualifier is needed: inside this namespace a plain run_cli names this very function.
    return e2e::run_cli(all, cwd, false, BVQ_WINE_RUN);
}

std::vector<std::string> command(const std::vector<std::string>& args) {
    std::vector<std::string> all{BVQ_WINE_RUN, EXE};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

std::string helper(const std::string& name) {
    return BUILD + "/" + name;
}

std::string windows_path(const std::string& path) {
    std::string w = "Z:" + path;
    // /tmp/a becomes Z:\tmp\a. The path must be absolute, since Z: without a slash after it means
    // the drive's current folder.
    for (char& c : w)
        if (c == '/') c = '\\';
    return w;
}

int ConsoleLook::attribute(int row, int col) const {
    // Outside the grid the answer is -1, which equals no attribute byte, so a comparison fails
    // instead of reading past a row.
    if (row < 1 || row > int(attributes.size())) return -1;
    const std::vector<uint8_t>& r = attributes[size_t(row - 1)];
    return col >= 1 && col <= int(r.size()) ? r[size_t(col - 1)] : -1;
}

std::optional<ConsoleLook> look(const TempDir& dir) {
    const std::string out = dir.file("console_look.txt");
    // A look left by an earlier call in the same folder must not be read as this one.
    std::remove(out.c_str());
    const std::string cmd = shell_quoted(BVQ_WINE_RUN) + " " +
                            shell_quoted(BUILD + "/console_probe.exe") + " " +
                            shell_quoted(windows_path(out)) + " </dev/null >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "the console probe failed";
        return std::nullopt;
    }
    std::ifstream in(out);
    ConsoleLook l;
    std::string word;
    int visible = 0, col = 0, row = 0;
    in >> word >> visible >> l.cursor_size >> col >> row;
    l.cursor_visible = visible != 0;
    // The file gives the column before the row, both from 0: "4 2" becomes row 3, column 5.
    l.cursor = {row + 1, col + 1};
    in >> word >> l.cols >> l.rows;
    std::string hex;
    while (in >> hex) {
        std::vector<uint8_t> bytes;
        // Two digits make one byte: 0F70 gives 0x0F and 0x70.
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
        l.attributes.push_back(bytes);
    }
    // A file that did not open leaves eof unset, and one cut short before the sizes leaves cols at
    // 0.
    if (!in.eof() || l.cols <= 0) {
        ADD_FAILURE() << "the console probe wrote no look";
        return std::nullopt;
    }
    return l;
}

LockHolder::LockHolder(const std::string& path, const TempDir& dir, int ms) {
    const std::string ready = dir.file("lock_holder_ready");
    // An old ready file would report the lock as held before the new holder has taken it.
    std::remove(ready.c_str());
    std::vector<std::string> argv_s = {BVQ_WINE_RUN, BUILD + "/lock_holder.exe", windows_path(path),
                                       windows_path(ready), std::to_string(ms)};
    std::vector<char*> argv = c_strings(argv_s);
    std::vector<std::string> env_s = child_environment(std::nullopt, dir.path(), {});
    std::vector<char*> envp = c_strings(env_s);
    pid_ = fork();
    if (pid_ == 0) {
        setsid();  // its own group, ended as one
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // When the time runs out, pid_ stays set and holding_ false, so the destructor still ends the
    // slow holder.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (is_file(ready)) {
            holding_ = true;
            return;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child is already reaped here; -1 keeps the destructor from signalling a number
            // that may since belong to another process.
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

LockHolder::~LockHolder() {
    if (pid_ <= 0) return;
    // The negative number reaches the whole group that setsid made, including processes the wine
    // script started in it.
    kill(-pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
}

}  // namespace e2e::wine
