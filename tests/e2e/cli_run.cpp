// The program run from a script: fork and exec, both output streams read as they come.
#include "e2e/cli_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "e2e/child.h"
#include "support/portable.h"
#include "e2e/files.h"

namespace e2e {

namespace {

// Counts for the whole run, from just after the fork, not for each read.
constexpr auto TIMEOUT = std::chrono::seconds(30);

}  // namespace

CliResult run_cli(const std::vector<std::string>& args, const std::string& cwd, bool unprivileged,
                  const std::string& program_in, const std::vector<std::string>& env) {
    std::optional<Nobody> drop;
    if (unprivileged && geteuid() == 0) drop = nobody();
    std::vector<std::string> argv_s = {program_in.empty() ? BVQ_BINARY : program_in};
    if (drop) argv_s[0] = runnable_by_anyone(argv_s[0]);
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv = c_strings(argv_s);
    std::vector<std::string> env_s = child_environment(std::nullopt, cwd, env);
    std::vector<char*> envp = c_strings(env_s);

    int out_pipe[2], err_pipe[2];
    if (support::pipe_cloexec(out_pipe) != 0 || support::pipe_cloexec(err_pipe) != 0)
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
    if (pid == 0) {
        setsid();  // no controlling terminal
        const int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, STDIN_FILENO);
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        if (drop && !become(*drop)) _exit(125);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);

    CliResult r;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    const auto deadline = std::chrono::steady_clock::now() + TIMEOUT;
    int open_fds = 2;
    bool killed = false;
    while (open_fds > 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (poll(fds, 2, 100) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    if (killed) r.err += "\n[killed: the program did not end]";
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

// "a\n\nb\n" gives "a", "" and "b": a final line end adds no empty line, and empty text gives
// none.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace e2e
