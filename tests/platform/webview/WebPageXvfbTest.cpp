// A page drawn off screen while the application has a real X display, and drawn again only
// when it changes.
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

// A drawing grabs the page, which the engine renders again: a page that shows the same picture
// is drawn once, and again once it changes.
TEST(WebPageOnX, AStillPageIsDrawnOnceAndAgainWhenItChanges) {
    Ref<webview::WebPage> page = webview::WebPage::create({200, 100});
    ASSERT_TRUE(page);
    page->load(writePage("still.html",
                         "<html><body style='margin:0;height:2000px;background:#00ff00'>"
                         "<div style='position:absolute;top:1000px;width:200px;height:100px;background:#ff0000'>"
                         "</div></body></html>"));
    ASSERT_TRUE(waitForColour(*page, 100, 50, kGreen));
    ASSERT_TRUE(runUntil([&] { return !page->isLoading(); }));
    int drawn = 0, passes = 0;
    ASSERT_TRUE(runUntil(
        [&] {
            drawn += page->render();
            return ++passes == 200;
        },
        60));
    EXPECT_LT(drawn, 10) << "the still page was drawn on " << drawn << " of " << passes << " passes";
    page->scrollTo({0, 1000});
    EXPECT_TRUE(waitForColour(*page, 100, 50, kRed)) << pixel(page->latestImage(), 100, 50);
}
