// The mouse data source on a real X server: the pointer moved as a user's mouse moves it is
// published as "/Mouse/X" (divided by the display's width - 1) and "/Mouse/Y" (from the
// bottom, divided by its height).

#include <gtest/gtest.h>

#include <cmath>

#include "app/shell/startup/AppController.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "tests/platform/uitoolbox/XScreenshot.h"

namespace {
std::optional<double> published(const char* address) {
    Ref<OSCNode> node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, false);
    Ref<OSCMessage> msg = node ? node->lastReceivedMessage() : nullptr;
    if (!msg || msg->valueCount() == 0) return std::nullopt;
    return msg->calculateDoubleValue();
}
}  // namespace

TEST(MouseDataSourceXvfbTest, PointerMovesArePublishedScaledToTheDisplay) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    const gfx::Rect screen = ui::Screen::screens().front()->frame();
    const double width = screen.size.width, height = screen.size.height;
    Ref<ui::Application> app = ui::Application::sharedApplication();
    struct Case {
        int x, y;  // from the top left
    } cases[] = {{0, 0}, {int(width / 4), int(height / 2)}, {int(width) - 1, int(height) - 1}};
    for (const Case& at : cases) {
        ASSERT_TRUE(xshot::warpPointer(at.x, at.y));
        const double x = at.x / (width - 1), y = (height - at.y) / height;
        EXPECT_TRUE(app->runUntil(
            [&] {
                const auto px = published("/Mouse/X"), py = published("/Mouse/Y");
                return px && py && std::fabs(*px - x) < 1e-3 && std::fabs(*py - y) < 1e-3;
            },
            10))
            << "pointer at " << at.x << "," << at.y << ": /Mouse/X " << published("/Mouse/X").value_or(-1)
            << " /Mouse/Y " << published("/Mouse/Y").value_or(-1) << ", wanted " << x << ", " << y;
    }
    c->tearDown();
}
