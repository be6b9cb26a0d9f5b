// Library work still running when the last test ends would run on into static destruction
// (the file manager lives for the process): every test program of the library waits for its
// queues to be idle after the last test.
#include <gtest/gtest.h>

#include "app/library/KXFileManager.h"

namespace {
class LibraryIdleAtExit : public ::testing::Environment {
public:
    void TearDown() override { KXFileManager::defaultManager()->waitUntilIdle(); }
};
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new LibraryIdleAtExit);
}  // namespace
