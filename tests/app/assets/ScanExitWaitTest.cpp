// A library scan holds the process's exit from the moment it is queued, not only while it runs:
// one still waiting for its queue when the exit began would start under the statics' destructors.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/assets/AssetLibraryFile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ExitWait.h"

namespace {
struct Library : Object {
    int applied = 0;
};

TEST(ScanExitWait, AQueuedScanHoldsTheExitUntilItHasRun) {
    ASSERT_TRUE(exitwait::waitForHolds(10)) << "a scan of an earlier case is still running";
    Ref<dispatch::Queue> queue = dispatch::Queue::createSerial("scan exit wait");
    std::atomic<bool> open{false};
    queue->async([&] {
        while (!open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    auto library = std::make_shared<Library>();
    asset_library_file::scanThenApply(
        queue, WeakRef<Library>(library), "test", [] { return 1; }, [](Library& l, int found) { l.applied += found; });
    EXPECT_FALSE(exitwait::waitForHolds(0.05)) << "the exit did not wait for a queued scan";
    open.store(true);
    EXPECT_TRUE(exitwait::waitForHolds(10));
    dispatch::drainMainQueue();
    EXPECT_EQ(library->applied, 1);
    queue->prepareToBeDeleted();
}
}  // namespace
