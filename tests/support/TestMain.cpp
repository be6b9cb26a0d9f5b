#include <gtest/gtest.h>

#include "platform/foundation/ExitWait.h"
#include "tests/support/TestEnvironment.h"

int main(int argc, char** argv) {
    testenv::prepare();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // A background folder scan a case started ends before the statics it reads are destroyed.
    exitwait::waitForHolds(30);
    return result;
}
