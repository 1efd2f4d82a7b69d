// The environment, the program copy and the user of every child the end-to-end tests start.
#include "e2e/child.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace e2e {

std::vector<std::string> child_environment(const std::optional<std::string>& term,
                                           const std::string& home,
                                           const std::vector<std::string>& extra) {
    std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8",
                                    "LC_ALL=C.UTF-8", "HOME=" + (home.empty() ? "/" : home)};
    if (term) env.push_back("TERM=" + *term);
    // Sanitizer builds pass their settings on to the program under test.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
    for (const std::string& entry : extra) {
        // The name keeps its '=', so "TERM=xterm" gives "TERM=", which cannot match an entry such
        // as "TERMINFO=/x".
        const std::string name = entry.substr(0, entry.find('=') + 1);
        auto same = [&](const std::string& e) { return e.rfind(name, 0) == 0; };
        if (auto it = std::find_if(env.begin(), env.end(), same); it != env.end())
            *it = entry;
        else
            env.push_back(entry);
    }
    return env;
}

// The pointers lead into v's own strings, so v must outlive the result and stay unchanged while it
// is in use.
std::vector<char*> c_strings(std::vector<std::string>& v) {
    std::vector<char*> out;
    for (auto& s : v) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

std::string runnable_by_anyone(const std::string& path) {
    namespace fs = std::filesystem;
    static std::map<std::string, std::string> copies;
    static std::string folder;
    if (auto it = copies.find(path); it != copies.end()) return it->second;
    if (folder.empty()) {
        // mkdtemp writes the final name over the X's in place, so name then holds the real path.
        std::string name = (fs::temp_directory_path() / "bvq-e2e-bin-XXXXXX").string();
        if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp for a program copy failed");
        // mkdtemp makes the folder for its owner alone; another user needs these bits to reach the
        // copy.
        chmod(name.c_str(), 0755);
        folder = name;
        // Registered after the static folder was constructed, so it runs before that string is
        // destroyed.
        std::atexit([] { fs::remove_all(folder); });
    }
    // The count in front keeps programs with equal file names apart: a/x and b/x become 0-x and
    // 1-x.
    const std::string copy =
        folder + "/" + std::to_string(copies.size()) + "-" + fs::path(path).filename().string();
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
    chmod(copy.c_str(), 0755);
    // Recorded only now, so a copy that threw is tried again on the next call.
    return copies[path] = copy;
}

Nobody nobody() {
    if (const passwd* pw = getpwnam("nobody")) return {pw->pw_uid, pw->pw_gid};
    return {65534, 65534};
}

bool become(const Nobody& who) {
    // The user goes last: once root is given up, the groups can no longer be changed.
    if (setgroups(0, nullptr) != 0 || setgid(who.gid) != 0 || setuid(who.uid) != 0) return false;
    return getuid() != 0 && geteuid() != 0;
}

}  // namespace e2e
