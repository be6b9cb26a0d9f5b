#pragma once
// Runs this test program afresh as a child with more environment variables, for a child that
// must not be a fork of the multithreaded runner (a fork can stall on a lock another thread
// held). The child's own code reads its variables in a static initialiser, before the tests.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace testenv {
// The child's wait status, or -1 when it could not be started.
// Arguments, when given, follow the program's name (a test filter, say).
inline int spawnSelf(const std::vector<std::string>& extraEnvironment, std::vector<std::string> arguments = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::vector<char*> argv{self.data()};
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    return waitpid(pid, &status, 0) == pid ? status : -1;
}
}  // namespace testenv
