#pragma once
// Runs this test program afresh as a child with more environment variables, for a child that
// must not be a fork of the multithreaded runner (a fork can stall on a lock another thread
// held). The child's own code reads its variables in a static initialiser, before the tests.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

namespace testenv {
// This process's environment with the extra variables, for a child run of the test program:
// without the sharding of a parent that runs a share of the cases, since the child's filter
// names the cases it runs, which may fall in another share.
inline std::vector<std::string> childEnvironment(const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view v(*e);
        if (v.rfind("GTEST_TOTAL_SHARDS=", 0) == 0 || v.rfind("GTEST_SHARD_INDEX=", 0) == 0 ||
            v.rfind("GTEST_SHARD_STATUS_FILE=", 0) == 0)
            continue;
        env.emplace_back(v);
    }
    env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
    return env;
}

// The child's wait status, or -1 when it could not be started.
// Arguments, when given, follow the program's name (a test filter, say).
inline int spawnSelf(const std::vector<std::string>& extraEnvironment, std::vector<std::string> arguments = {}) {
    std::vector<std::string> env = childEnvironment(extraEnvironment);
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
