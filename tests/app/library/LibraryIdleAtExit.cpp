// Library work still running when the last test ends would run on into static destruction
// (the file manager lives for the process): every test program of the library waits for its
// queues to be idle after the last test.
#include <gtest/gtest.h>

#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXKQueueCenter.h"

namespace {
class LibraryIdleAtExit : public ::testing::Environment {
public:
    void TearDown() override {
        auto manager = KXFileManager::defaultManager();
        manager->waitUntilIdle();
        // The test home is removed at exit: a folder still watched would be listed again then,
        // on a loading thread, while statics are destroyed. The watching ends first.
        if (auto center = KXKQueueCenter::mainCenter()) center->prepareToBeDeleted();
        manager->waitUntilIdle();
    }
};
[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new LibraryIdleAtExit);
}  // namespace
