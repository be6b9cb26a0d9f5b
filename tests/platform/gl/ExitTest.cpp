// A process that ends while its threads still draw: the exit handler stops new GL work and
// lets the driver's threads go idle before the driver's statics are destroyed. Before it, one
// run in about fifteen of this program died at exit (SIGSEGV, SIGBUS or a heap abort in the
// shader compiler's statics).

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <string>

#include "tests/support/TreePaths.h"

extern char** environ;

namespace {

// The exit status of one run, or the signal that ended it as 128 + signal.
int runOnce(const char* threads, const char* size, const char* mode = nullptr) {
    const char* argv[] = {GL_EXIT_IN_FLIGHT, mode ? mode : threads, mode ? threads : size, mode ? size : nullptr,
                          nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, GL_EXIT_IN_FLIGHT, nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

TEST(GLExit, AProcessEndingWhileItsThreadsDrawExitsCleanly) {
    constexpr int kRuns = 24;
    for (int i = 0; i < kRuns; ++i) {
        const int status = runOnce("4", "512");
        ASSERT_EQ(status, 0) << "run " << i + 1 << " of " << kRuns << " ended with "
                             << (status > 128 ? "signal " + std::to_string(status - 128)
                                              : "status " + std::to_string(status));
    }
}

// The same with the drawing done in batches of a context worker pool, one batch after another,
// the pool busy when the process ends.
TEST(GLExit, AProcessEndingWhileItsContextWorkersDrawExitsCleanly) {
    constexpr int kRuns = 12;
    for (int i = 0; i < kRuns; ++i) {
        const int status = runOnce("4", "512", "pool");
        ASSERT_EQ(status, 0) << "run " << i + 1 << " of " << kRuns << " ended with "
                             << (status > 128 ? "signal " + std::to_string(status - 128)
                                              : "status " + std::to_string(status));
    }
}

}  // namespace
