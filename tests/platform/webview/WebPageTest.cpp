// Pages drawn off screen: a local page with a timer, scrolling and history, sizes, input, and
// pages that never finish or crash their renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "platform/foundation/Log.h"
#include "tests/platform/webview/WebPageTestSupport.h"

using namespace webtest;
using webview::WebPage;

// Follows one page from no image through its first drawing to the one after its timer, and checks
// that an image taken earlier is separate from later ones.
TEST(WebPage, DrawsALocalPageAndFollowsItsTimer) {
    Ref<WebPage> page = WebPage::create({120, 90});
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->latestImage().valid()) << "nothing before the first drawing";
    page->load(boxPage());
    // The box is red for only 300 ms, so the red drawing can be missed. The wait for red then runs
    // out and a box already blue is accepted instead.
    ASSERT_TRUE(waitForColour(*page, 30, 30, kRed) || pixel(page->latestImage(), 30, 30) == kBlue);
    const webview::PageImage image = page->latestImage();
    EXPECT_EQ(image.width, 120);
    EXPECT_EQ(image.height, 90);
    // The box covers 10 to 49 both ways, so this point and (5, 5) lie on the green background.
    EXPECT_EQ(pixel(image, 100, 80), kGreen);
    EXPECT_EQ(pixel(image, 5, 5), kGreen);
    ASSERT_TRUE(waitForColour(*page, 30, 30, kBlue)) << pixel(page->latestImage(), 30, 30);
    EXPECT_GT(page->latestImage().generation, image.generation);
    EXPECT_EQ(pixel(image, 30, 30).g, 0) << "an older drawing keeps its pixels";
}

TEST(WebPage, ScrollsTheDocumentAndWalksHistory) {
    Ref<WebPage> page = WebPage::create({200, 100});
    ASSERT_TRUE(page);
    const std::string tall = writePage("tall.html",
                                       "<html><body style='margin:0;width:2000px;height:3000px;background:#00ff00'>"
                                       "<div style='position:absolute;left:1000px;top:2000px;width:60px;height:60px;"
                                       "background:#ff0000'></div></body></html>");
    page->load(tall);
    // Scrolling waits for the full layout, because the reachable positions depend on the size of
    // the contents.
    ASSERT_TRUE(runUntil([&] { return page->contentsSize() == gfx::Size{2000, 3000}; }));
    // Puts the box's corner (1000, 2000) at (10, 10) in the view, so (30, 30) falls inside it and
    // (5, 5) just outside.
    page->scrollTo({990, 1990});
    ASSERT_TRUE(runUntil([&] { return page->scrollPosition() == gfx::Point{990, 1990}; }));
    EXPECT_TRUE(waitForColour(*page, 30, 30, kRed));
    EXPECT_EQ(pixel(page->latestImage(), 5, 5), kGreen);
    // Past the end the page clamps.
    page->scrollTo({5000, 9000});
    // The furthest position is contents minus view: 2000 - 200 = 1800 across and 3000 - 100 = 2900
    // down.
    ASSERT_TRUE(runUntil([&] { return page->scrollPosition() == gfx::Point{1800, 2900}; }));

    const std::string other = writePage("other.html", "<html><body style='background:#0000ff'></body></html>");
    page->load(other);
    // The address alone is not enough; the history is read only once the load is over too.
    ASSERT_TRUE(runUntil([&] { return page->url() == other && !page->isLoading(); }));
    EXPECT_TRUE(page->canGoBack());
    EXPECT_FALSE(page->canGoForward());
    page->goBack();
    ASSERT_TRUE(runUntil([&] { return page->url() == tall; }));
    // Polled separately from the address, so the test does not rely on both changing in the same
    // step.
    ASSERT_TRUE(runUntil([&] { return page->canGoForward(); }));
    page->goForward();
    EXPECT_TRUE(runUntil([&] { return page->url() == other; }));
}

// The same limits hold at creation and in setSize: each side is rounded to a whole number and kept
// between 1 and 16384.
TEST(WebPage, ClampsItsSize) {
    Ref<WebPage> page = WebPage::create({0, 0});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->size(), (gfx::Size{1, 1}));
    struct Case {
        gfx::Size asked, got;
    };
    // The sides are clamped independently, so 100000 x 40 keeps its 40. NaN and infinity both give
    // 1, so infinity does not become the upper limit. Rounding goes to the nearest: 64.4 gives 64
    // and 48.6 gives 49.
    for (const Case& c : {Case{{100000, 40}, {16384, 40}}, Case{{-5, 30}, {1, 30}}, Case{{NAN, INFINITY}, {1, 1}},
                          Case{{64.4, 48.6}, {64, 49}}}) {
        page->setSize(c.asked);
        EXPECT_EQ(page->size(), c.got) << c.asked.width << " x " << c.asked.height;
    }
}

TEST(WebPage, ClicksAndKeysReachThePage) {
    Ref<WebPage> page = WebPage::create({100, 100});
    ASSERT_TRUE(page);
    page->load(writePage("input.html",
                         "<html><body style='margin:0;background:#00ff00' "
                         "onmousedown=\"document.body.style.background='#0000ff';document.title='down'\">"
                         "<script>document.onkeydown=function(e){document.title='key:'+e.key;};</script>"
                         "</body></html>"));
    // Input is sent only after the page has been drawn, when its handlers have something to act
    // on. Green also sets the starting point for the change to blue.
    ASSERT_TRUE(waitForColour(*page, 50, 50, kGreen));
    page->sendMouse(WebPage::MouseKind::Down, {50, 50}, 0, 0);
    page->sendMouse(WebPage::MouseKind::Up, {50, 50}, 0, 0);
    EXPECT_TRUE(waitForColour(*page, 50, 50, kBlue));
    // The click left the title at "down", so "key:q" can only come from the key handler.
    page->sendKey(true, 'q', "q", 0);
    page->sendKey(false, 'q', "q", 0);
    EXPECT_TRUE(runUntil([&] { return page->title() == "key:q"; })) << page->title();
}

TEST(WebPage, StopsAPageThatNeverFinishes) {
    // Declared before the page, so it is destroyed after it and the connection stays unanswered
    // for as long as the page lives.
    SilentServer server;
    Ref<WebPage> page = WebPage::create({80, 60});
    ASSERT_TRUE(page);
    Ref<Recorder> recorder = Recorder::make();
    page->setDelegate(recorder);
    // Set before the load it is meant for. The 15 s wait below leaves ample room around the 1 s
    // limit, so a slow machine does not fail the test.
    page->setLoadTimeout(1);
    logging::Capture log;
    page->load(server.url());
    ASSERT_TRUE(runUntil([&] { return recorder->failed > 0; }, 15));
    EXPECT_TRUE(log.contains("page did not finish loading in 1 s, stopped: " + server.url()));
    EXPECT_FALSE(page->isLoading());
    // The page goes on.
    page->load(boxPage());
    // The point (70, 50) is outside the box, so this wait does not depend on the timer in the
    // page.
    EXPECT_TRUE(waitForColour(*page, 70, 50, kGreen));
}

// The engine folds a request made while a load is still under way into that load and reports
// no start for it; the request is timed all the same, with the time-out set for it.
TEST(WebPage, TimesARequestMadeWhileAnotherLoadIsUnderWay) {
    SilentServer first, second;
    Ref<WebPage> page = WebPage::create({80, 60});
    ASSERT_TRUE(page);
    Ref<Recorder> recorder = Recorder::make();
    page->setDelegate(recorder);
    // Far longer than the 20 s waits below, so a failure seen in time cannot come from this limit,
    // only from the 1 s set for the second request.
    page->setLoadTimeout(120);
    page->load(first.url());
    // The second request has to arrive while the first load is running, so its start is awaited
    // first.
    ASSERT_TRUE(runUntil([&] { return recorder->started > 0; }, 20));
    logging::Capture log;
    page->setLoadTimeout(1);
    page->load(second.url());
    ASSERT_TRUE(runUntil([&] { return recorder->failed > 0; }, 20));
    // The message must name the second address and the 1 s limit, which shows that the later
    // request is the one being timed.
    EXPECT_TRUE(log.contains("page did not finish loading in 1 s, stopped: " + second.url()));
    EXPECT_FALSE(page->isLoading());
}

TEST(WebPage, KeepsItsDrawingWhenTheRendererCrashesAndLoadsAgain) {
    Ref<WebPage> page = WebPage::create({80, 60});
    ASSERT_TRUE(page);
    Ref<Recorder> recorder = Recorder::make();
    page->setDelegate(recorder);
    page->load(boxPage());
    // A drawing must exist before the crash, or there would be nothing to keep.
    ASSERT_TRUE(waitForColour(*page, 70, 50, kGreen));
    logging::Capture log;
    page->crashRendererForTesting();
    ASSERT_TRUE(runUntil([&] { return recorder->rendererEnded > 0; }, 20));
    EXPECT_TRUE(log.contains("the web page's renderer ended (")) << recorder->reason;
    // Read without rendering again, so this is the image left from before the crash.
    EXPECT_EQ(pixel(page->latestImage(), 70, 50), kGreen);
    page->load(boxPage());
    // Blue needs the page's script to run, so the reload is checked by more than its background.
    EXPECT_TRUE(waitForColour(*page, 30, 30, kBlue));
}

TEST(WebPage, IsMadeOnlyOnTheMainThread) {
    logging::Capture log;
    Ref<WebPage> made;
    // Joining before the check makes the other thread's write to made visible here and keeps the
    // captured references alive while it runs.
    std::thread([&] { made = WebPage::create({10, 10}); }).join();
    EXPECT_FALSE(made);
    EXPECT_TRUE(log.contains("tried to init a WebView on non-main thread!"));
}

TEST(WebPage, ReleasedOnAnotherThreadGoesOnTheMainThread) {
    Ref<WebPage> page = WebPage::create({40, 30});
    ASSERT_TRUE(page);
    page->load(boxPage());
    // The test's only reference moves into the lambda, so the reset happens on the other thread.
    // The lambda is mutable because p is changed inside it.
    std::thread([p = std::move(page)]() mutable { p.reset(); }).join();
    // The engine objects are destroyed by the main queue without a crash.
    EXPECT_FALSE(runUntil([] { return false; }, 0.5));
    Ref<WebPage> next = WebPage::create({40, 30});
    ASSERT_TRUE(next);
    next->load(boxPage());
    // A second page that draws shows that the engine still works after the first was released. The
    // point (5, 25) is left of the box.
    EXPECT_TRUE(waitForColour(*next, 5, 25, kGreen));
}
