// A page drawn off screen while the application has a real X display.
#include <gtest/gtest.h>

#include "tests/platform/webview/WebPageTestSupport.h"

using namespace webtest;

TEST(WebPageOnX, DrawsALocalPageAndFollowsItsTimer) {
    EXPECT_EQ(ui::Application::sharedApplication()->platformName(), "xcb");
    Ref<webview::WebPage> page = webview::WebPage::create({120, 90});
    ASSERT_TRUE(page);
    page->load(boxPage());
    ASSERT_TRUE(waitForColour(*page, 100, 80, kGreen));
    EXPECT_TRUE(waitForColour(*page, 30, 30, kBlue)) << pixel(page->latestImage(), 30, 30);
}
