// The shared plug-in manager stays usable by a loader thread while the program exits.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/ffgl/FFGLPlugin.h"

namespace {
constexpr const char* kChild = "JEXO_FFGL_EXIT_TEST_CHILD";

// The child is this program started afresh: a thread keeps asking for the shared manager while
// the main thread exits, before any test runs.
[[maybe_unused]] const int childExited = [] {
    if (!std::getenv(kChild)) return 0;
    FFGLPluginManager::sharedManager();
    static std::atomic<bool> asking{false};
    std::thread([] {
        for (;;) {
            Ref<FFGLPluginManager> m = FFGLPluginManager::sharedManager();
            asking = true;
            if (!m) std::abort();
        }
    }).detach();
    while (!asking) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::exit(0);
}();

TEST(FFGLSharedManagerTest, ALoaderThreadAskingForItDuringTheExitFindsItAlive) {
    for (int round = 0; round < 10; ++round) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back(std::string(kChild) + "=1");
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = "/proc/self/exe";
        char* argv[] = {self.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "round " << round << ": the exiting child "
            << (WIFSIGNALED(status) ? "died of signal " + std::to_string(WTERMSIG(status))
                                    : "exited with " + std::to_string(WEXITSTATUS(status)));
    }
}
}  // namespace
