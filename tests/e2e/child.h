// What every run of the program in the end-to-end tests shares, in a pseudo-terminal or
// not: the child's environment, a copy of the program an unprivileged user may run, and the
// drop to that user between fork and exec.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace e2e {

// A fixed PATH, a UTF-8 locale and HOME (home, or / when empty), TERM when given, the
// sanitizer's settings passed on; then each of `extra` ("NAME=VALUE"), which replaces an
// entry of the same name.
std::vector<std::string> child_environment(const std::optional<std::string>& term,
                                           const std::string& home,
                                           const std::vector<std::string>& extra);

// argv or envp for execve: pointers into v, then a null.
std::vector<char*> c_strings(std::vector<std::string>& v);

// The build tree may lie in a folder the unprivileged user cannot enter (a private
// temporary folder, a home directory): a copy of the program at path in a folder everyone
// can read, made once for each path.
std::string runnable_by_anyone(const std::string& path);

// The user nobody, looked up before the fork (the lookup is not safe after it).
struct Nobody {
    uid_t uid;
    gid_t gid;
};
Nobody nobody();
// In the child: every group given up, then nobody's group and user. False when any step
// failed or root remains.
bool become(const Nobody& who);

}  // namespace e2e
