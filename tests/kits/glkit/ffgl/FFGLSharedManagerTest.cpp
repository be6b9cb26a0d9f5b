// The shared plug-in manager stays usable by a loader thread while the program exits.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/ffgl/FFGLPlugin.h"
#include "tests/support/SpawnSelf.h"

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
        const int status = testenv::spawnSelf({std::string(kChild) + "=1"});
        ASSERT_GE(status, 0) << "the child did not start";
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "round " << round << ": the exiting child "
            << (WIFSIGNALED(status) ? "died of signal " + std::to_string(WTERMSIG(status))
                                    : "exited with " + std::to_string(WEXITSTATUS(status)));
    }
}
}  // namespace
