// A plug-in library that crashes its process as it is loaded ends that launch only: the next
// scan of its folder leaves it out, says so, and loads the others.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "FFGLTestSupport.h"
#include "platform/basics/ScanGuard.h"
#include "platform/crash/CrashHandler.h"
#include "platform/ffgl/FFGLPlugin.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "tests/support/SpawnSelf.h"
#include "tests/support/TestEnvironment.h"

namespace {
namespace fs = std::filesystem;

constexpr const char* kChildScans = "JEXO_TEST_FFGL_SCAN_CHILD";

// The child: this program started afresh in the test's home, with the crash handler, scanning
// the folder named (it dies there). It runs before the tests.
[[maybe_unused]] const int scanningChild = [] {
    const char* folder = std::getenv(kChildScans);
    if (!folder) return 0;
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    crash::setCrashingThreadHook(scanguard::crashedHere);
    crash::install({crash::defaultRecordsFolder(), "test"});
    FFGLPluginManager::managerWithFolders({folder});
    _exit(0);
}();

TEST(FFGLScanGuardTest, ALibraryThatCrashedWhileLoadingIsLeftOutOfTheNextScan) {
    // What an earlier run of the case left out stays left out.
    std::vector<std::string> skipped = scanguard::skippedPaths();
    const std::string folder = testenv::makeTempFolder("ffgl");
    const std::string crashing = folder + "/CrashesWhenLoaded.so";
    fs::copy_file(std::string(FFGL_CRASHING_PLUGIN_DIR) + "/CrashesWhenLoaded.so", crashing);
    fs::copy_file(ffgltest::kEffect, folder + "/TestEffect.so");
    const int status = testenv::spawnSelf({std::string(kChildScans) + "=" + folder});
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child's scan did not crash";

    // This process is the next launch.
    scanguard::relaunch();
    logging::Capture log;
    const Ref<FFGLPluginManager> manager = FFGLPluginManager::managerWithFolders({folder});
    ASSERT_EQ(manager->plugins().size(), 1u);
    EXPECT_EQ(manager->plugins()[0]->path(), folder + "/TestEffect.so");
    skipped.push_back(crashing);
    EXPECT_EQ(scanguard::skippedPaths(), skipped);
    EXPECT_EQ(log.count("the file is left out until it changes"), 1u);
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return log.count("Files Left Out") == 1; }, 30)) << "no alert";
    scanguard::relaunch();
}
}  // namespace
