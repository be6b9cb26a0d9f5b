#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/foundation/ExitWait.h"
#include "platform/ui/Application.h"
#include "platform/ui/ThreadCheck.h"
#include "tests/support/TestEnvironment.h"

int main(int argc, char** argv) {
#ifdef JEXO_UI_TEST_REAL_DISPLAY
    // The real-window suite runs on the X server xvfb-run started.
    if (std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "xcb", 1);
#endif
    testenv::prepare();
    // Qt wants a private runtime folder; keep it inside the test home.
    std::string runtime = testenv::makeTempFolder("runtime");
    chmod(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 0);
    ::testing::InitGoogleTest(&argc, argv);
    ui::threadcheck::setHandler(
        [](const std::string& what) { ADD_FAILURE() << what << " touched off the main thread"; });
    ui::Application::initialize(argc, argv);
    int result = RUN_ALL_TESTS();
    // A background folder scan a case started ends before the statics it reads are destroyed.
    exitwait::waitForHolds(30);
    ui::Application::shutdown();
    return result;
}
