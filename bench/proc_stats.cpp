// Reading /proc for one process and its threads.
#include "bench/proc_stats.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace bench {

namespace {

// Builds one ProcSample from the text files under /proc/PID, each read whole by slurp(). A file
// that cannot be opened reads as an empty string, from which the number parsing makes 0, so a
// thread that ends during the sampling adds nothing and needs no check.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The number after "name:" in a status file, 0 when there is none.
uint64_t status_field(const std::string& status, const std::string& name) {
    // The newline in front keeps "voluntary_ctxt_switches" from matching inside
    // "nonvoluntary_ctxt_switches".
    const size_t at = status.find("\n" + name + ":");
    if (at == std::string::npos) return 0;
    return std::strtoull(status.c_str() + at + name.size() + 2, nullptr, 10);
}

}  // namespace

ProcSample sample_process(pid_t pid) {
    ProcSample s;
    const std::string dir = "/proc/" + std::to_string(pid);

    // Fields 14 and 15 of stat, counted after the command name's closing parenthesis.
    const std::string stat = slurp(dir + "/stat");
    // Searched from the end, because the command name may itself hold spaces and parentheses.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return s;
    // Skips the parenthesis and the space, so the first word read is field 3, where the count
    // below starts.
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::strtoull(f.c_str(), nullptr, 10);
        if (i == 15) stime = std::strtoull(f.c_str(), nullptr, 10);
    }
    // At 100 ticks a second, 25 ticks make 250 ms.
    s.cpu_ms = double(utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    s.hwm_kb = status_field(slurp(dir + "/status"), "VmHWM");

    if (DIR* d = opendir((dir + "/task").c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            const std::string task = dir + "/task/" + e->d_name;
            const std::string status = slurp(task + "/status");
            s.voluntary += status_field(status, "voluntary_ctxt_switches");
            s.involuntary += status_field(status, "nonvoluntary_ctxt_switches");
            // The first number in schedstat is the time on a CPU; strtoull stops at the space
            // after it.
            s.run_ns += std::strtoull(slurp(task + "/schedstat").c_str(), nullptr, 10);
        }
        closedir(d);
    }
    s.ok = true;
    return s;
}

}  // namespace bench
