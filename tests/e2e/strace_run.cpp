// The real program under strace (see strace_run.h).
#include "e2e/strace_run.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "e2e/files.h"
#include "e2e/harness.h"
#include "e2e/program.h"

namespace e2e {

const char* const SAVE_CALLS[14] = {"openat",    "newfstatat",    "fstat",    "close",   "fcntl",
                                    "flock",     "pread64",       "pwrite64", "fsync",   "fallocate",
                                    "unlink",    "unlinkat",      "utimensat", "rt_sigprocmask"};

bool strace_works() {
    return access(STRACE, X_OK) == 0 &&
           std::system("/usr/bin/strace -o /dev/null /bin/true >/dev/null 2>&1") == 0;
}

std::vector<std::string> untraced_env() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {"ASAN_OPTIONS=" + std::string(asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0"};
}

std::map<std::string, int> count_calls(const std::string& log_path) {
    std::map<std::string, int> counts;
    const Bytes log = read_bytes(log_path);
    std::istringstream in(std::string(log.begin(), log.end()));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string pid, call;
        words >> pid >> call;
        call = call.substr(0, call.find('('));
        for (const char* c : SAVE_CALLS)
            if (call == c) ++counts[call];
    }
    return counts;
}

std::vector<std::string> traced(const std::string& inject, const std::vector<std::string>& args) {
    std::vector<std::string> a = {"-f", "-o", "/dev/null"};
    if (!inject.empty()) a.insert(a.end(), {"-e", "inject=" + inject});
    a.push_back(BVQ_BINARY);
    a.insert(a.end(), args.begin(), args.end());
    return a;
}

int traced_form_edit(const std::string& cwd, const std::string& inject,
                     const std::vector<std::string>& args) {
    SessionOptions o;
    o.cwd = cwd;
    o.env.push_back({"ASAN_OPTIONS", untraced_env()[0].substr(13)});
    std::vector<std::string> argv = {STRACE};
    for (const std::string& a : traced(inject, args)) argv.push_back(a);
    Session s(argv, o);
    if (s.wait_for_text(texts::NOTICE_PROMPT)) {
        s.send(" ");
        if (s.wait_for_text(texts::FORM_TITLE)) {
            s.send("e");
            press(s, {keys::TAB, keys::TAB, keys::TAB, keys::CTRL_END, "Crash"});
            s.wait_for([&] { return s.text_at(14, 27, 5) == "Crash"; }, "the typed level");
            press(s, {keys::F10});
        }
    }
    return s.wait_exit();
}

}  // namespace e2e
