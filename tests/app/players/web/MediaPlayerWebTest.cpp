// The web source on a layer's file player: a local page with a timer in the layer's frame,
// scrolling by the sliders, history, the URL rule, snapshots, the preview's input mapping, and
// bad input (schemes, sizes, a page that never finishes, a crashed renderer).
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/players/sources/web/KXFavIconDisplay.h"
#include "app/players/sources/web/MediaPlayerWeb.h"
#include "app/players/sources/web/MediaPlayerWebGLPreview.h"
#include "app/players/sources/web/WebPageInput.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "tests/app/players/PlayersTestSupport.h"
#include "tests/platform/webview/WebPageTestSupport.h"

using namespace playertest;
using webtest::kBlue;
using webtest::kGreen;
using webtest::kRed;
using webtest::RGB;

namespace {

// An item of type 6 is what the kind name "KXWebFile" has to give. The check is an EXPECT, so a
// failed creation is reported here while the null still goes back to the caller.
Ref<KXFile> webItem(const std::string& pathOrURL) {
    Ref<KXFile> item = KXFile::createStubWithPath("KXWebFile", pathOrURL);
    EXPECT_TRUE(item && item->type() == 6);
    return item;
}

// "file:///x" → "/x".
std::string pathOf(const std::string& fileURL) { return fileURL.substr(7); }

// Tests reach the web source through web() and read its output through framePixel(), which runs
// one render pass per call. Nothing else here runs passes, so a test that waits for the page has
// to poll with a predicate that calls framePixel() or renders itself.
class WebPlayerTest : public PlayerTest {
protected:
    // Asks the file player for its web source by type, whatever source is current, so tests can
    // use it before any load. The cast gives null if the source has another class.
    Ref<MediaPlayerWeb> web() const {
        return std::dynamic_pointer_cast<MediaPlayerWeb>(player->sourcePlayer(SourceType::Web));
    }

    // Runs render passes, as the layer would, until the frame's pixel (from the top left) has
    // the colour.
    bool frameShows(int x, int y, RGB want, double seconds = 20) {
        // Each poll is a full render pass, so the wait itself drives the player. When it returns,
        // lastSize belongs to the last picture read, also after a timeout.
        return webtest::runUntil([&] { return framePixel(x, y) == want; }, seconds);
    }
    // Returns -1 in each channel when the pass hands out no frame and -2 when the point lies
    // outside the picture. Neither can equal a real colour, so a wait for a colour just goes on,
    // and a test can tell "no frame" from "some frame" by comparing with -1.
    RGB framePixel(int x, int y) {
        player->renderUpkeep();
        Ref<KXFrame> frame = player->allocAndRenderFrame();
        if (!frame || !frame->img()) return {-1, -1, -1};
        const rendertest::Picture pic = rendertest::readBuffer(frame->img());
        // Set before the range check, so the size is known even when the asked pixel lies outside
        // the picture.
        lastSize = {double(pic.width), double(pic.height)};
        // While a resize is under way the picture can be smaller than the test expects: (60, 44)
        // in a 40 x 30 picture ends here. Only the upper ends are checked, so callers pass no
        // negative coordinates.
        if (x >= pic.width || y >= pic.height) return {-2, -2, -2};
        // Callers count rows from the top. A flipped buffer is read at row y as it is, any other
        // from its far end: in a picture 90 high, y = 80 reads row 9.
        const rendertest::RGBA c = pic.at(x, frame->img()->flipped() ? y : pic.height - 1 - y);
        return {c[0], c[1], c[2]};
    }
    bool settleMain(const std::function<bool()>& pred, double seconds = 20) { return webtest::runUntil(pred, seconds); }
    // Size of the last picture framePixel() could read; a pass without a frame leaves the older
    // value in place.
    gfx::Size lastSize;
};

}  // namespace

TEST_F(WebPlayerTest, PlaysALocalPageWithItsTimerInTheLayersFrame) {
    player->setPlayerSize({120, 90});
    loadAndSettle(webItem(pathOf(webtest::boxPage())));
    ASSERT_EQ(player->currentMediaSourceType(), SourceType::Web);
    // The bare path of a disk item loads as its file URL.
    EXPECT_EQ(web()->urlText().rfind("file:///", 0), 0u) << web()->urlText();
    ASSERT_TRUE(frameShows(100, 80, kGreen)) << framePixel(100, 80);
    EXPECT_EQ(lastSize, (gfx::Size{120, 90}));
    EXPECT_TRUE(frameShows(30, 30, kBlue)) << "the page's timer runs: " << framePixel(30, 30);
    // The timer's box must not have covered the whole page: this corner keeps the background
    // colour.
    EXPECT_EQ(framePixel(5, 5), kGreen);
    // A new layer size reaches the page without another trigger.
    player->setPlayerSize({64, 48});
    // framePixel() runs first and sets lastSize, then && compares it, so colour and size come from
    // the same frame. Swapping the two operands would compare the size of the pass before.
    EXPECT_TRUE(webtest::runUntil([&] { return framePixel(60, 44) == kGreen && lastSize == gfx::Size{64, 48}; }));
}

TEST(WebPlayerRules, URLFieldTextBecomesTheURLItLoads) {
    struct Case {
        std::string text;
        // Empty for text that must be refused; the loop then also wants an error message.
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {"example.org/a", "https://example.org/a"},
        {"127.0.0.1:8080/x", "https://127.0.0.1:8080/x"},
        {"localhost:3000", "https://localhost:3000"},
        {"http://127.0.0.1/", "http://127.0.0.1/"},
        {"https://a.b/c?d", "https://a.b/c?d"},
        {"file:///tmp/p.html", "file:///tmp/p.html"},
        {"HTTP://a.b/", "https://HTTP://a.b/"},  // a scheme in capitals is not one of the three
        {"/tmp/my page#1.html", "file:///tmp/my%20page%231.html"},
        {"javascript:alert(1)", std::nullopt},
        {"ftp://a.b/", std::nullopt},
        {"data:text/html,hi", std::nullopt},
        {"chrome://crash", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(MediaPlayerWeb::webURLForText(c.text, &error), c.url) << c.text;
        // Only refused texts are checked for a message; nothing is asked of the error string when
        // a URL comes back.
        if (!c.url) {
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
}

// The horizontal slider runs from 0 at the left to 1 at the right, the vertical one from 1 at the
// top down to 0 at the bottom. The origin is h * (document width - layer width) and (1 - v) *
// (document height - layer height).
TEST(WebPlayerRules, SlidersChooseTheVisiblePartOfTheDocument) {
    struct Case {
        gfx::Size document;
        double h, v;
        gfx::Point origin;
    };
    const gfx::Size layer{640, 480};
    // With a 640 x 480 layer, h = 0.5 gives 0.5 * (2000 - 640) = 680 and v = 0 gives 1 * (3000 -
    // 480) = 2520. The last case has a document smaller than the layer: 320 - 640 = -320 and 240 -
    // 480 = -240, so the origin may be negative and is not clamped to 0.
    for (const Case& c : {Case{{2000, 3000}, 0.5, 1, {680, 0}}, Case{{2000, 3000}, 0.5, 0, {680, 2520}},
                          Case{{2000, 3000}, 0.5, 0.5, {680, 1260}}, Case{{2000, 3000}, 0, 1, {0, 0}},
                          Case{{320, 240}, 1, 0, {-320, -240}}}) {
        const gfx::Rect r = MediaPlayerWeb::desiredVisibleRect(layer, c.document, c.h, c.v);
        EXPECT_EQ(r.origin, c.origin) << c.h << " " << c.v;
        // The sliders move the rectangle but never resize it, not even for the document smaller
        // than the layer.
        EXPECT_EQ(r.size, layer);
    }
}

TEST_F(WebPlayerTest, ScrollSlidersFromTheItemMoveThePageInTheFrame) {
    const std::string tall = webtest::writePage(
        "tall.html",
        "<html><body style='margin:0;width:2000px;height:3000px;background:#00ff00'>"
        "<div style='position:absolute;left:1000px;top:2000px;width:60px;height:60px;background:#ff0000'></div>"
        "</body></html>");
    Ref<KXFile> item = webItem(pathOf(tall));
    // The document's point (990, 1990) at the frame's top left.
    item->setAttribute(Value(990.0 / 1800.0), "hPos");
    // The travel is the document less the layer: 2000 - 200 = 1800 across and 3000 - 100 = 2900
    // down. vPos counts from the bottom, hence the 1 minus. The layer size set below must stay 200
    // x 100 for these fractions to hold.
    item->setAttribute(Value(1 - 1990.0 / 2900.0), "vPos");
    player->setPlayerSize({200, 100});
    loadAndSettle(item);
    EXPECT_NEAR(web()->hScrollSlider()->value(), 0.55, 1e-9);
    // With (990, 1990) at the frame's corner, the box at (1000, 2000) covers 10 to 70 both ways.
    // So (30, 30) is red and (5, 5) still shows the background.
    ASSERT_TRUE(frameShows(30, 30, kRed)) << framePixel(30, 30);
    EXPECT_EQ(framePixel(5, 5), kGreen);
    // Back to the start of the document; the attribute reads back.
    player->setValueForAttributeKey(Value(1.0), "vPos");
    player->setValueForAttributeKey(Value(0.0), "hPos");
    EXPECT_EQ(player->valueForAttributeKey("vPos"), Value(1.0));
    // framePixel() is called for its render pass alone and its colour is dropped; the page scrolls
    // only as passes and the main thread go on.
    ASSERT_TRUE(settleMain([&] {
        framePixel(0, 0);
        return web()->webWindow()->scrollPosition() == gfx::Point{0, 0};
    }));
    EXPECT_TRUE(frameShows(30, 30, kGreen));
    // A resize queued by the render thread is not queued twice.
    dispatch::drainMainQueue();
    // The queue was emptied just before, so the count below holds only what the thread adds.
    // Moving the slider to its end gives verifySizing() a difference to act on.
    web()->hScrollSlider()->setDoubleValue(1);
    // A thread of its own plays the render thread. The lambda holds its own reference to the
    // player, and the join makes sure both calls are over before the queue is counted.
    std::thread([w = web()] {
        w->verifySizing();
        EXPECT_TRUE(w->pendingResizeCall());
        // The flag from the first call is still up, so this one must find the request pending and
        // queue nothing.
        w->verifySizing();
    }).join();
    EXPECT_EQ(dispatch::drainMainQueue(), 1u);
    // Slider value 1 is the full travel: 1 * (2000 - 200) = 1800.
    EXPECT_TRUE(settleMain([&] {
        framePixel(0, 0);
        return web()->webWindow()->scrollPosition().x == 1800;
    }));
    // Once the queued call has run the flag is down again, which leaves room for the next change
    // to be queued.
    EXPECT_FALSE(web()->pendingResizeCall());
}

TEST_F(WebPlayerTest, BackAndForwardWalkThePagesTheFieldRequested) {
    const std::string a = webtest::writePage("a.html", "<html><body style='background:#ff0000'></body></html>");
    const std::string b = webtest::writePage("b.html", "<html><body style='background:#0000ff'></body></html>");
    player->setPlayerSize({40, 30});
    loadAndSettle(webItem(a));
    ASSERT_TRUE(frameShows(20, 15, kRed));
    // Setting the text only fills the field; urlTextFieldUsed() is the step that loads it.
    web()->setURLText(b);
    web()->urlTextFieldUsed();
    ASSERT_TRUE(frameShows(20, 15, kBlue));
    // The buttons' models navigate, as a click or a receiver sets them.
    web()->backButton()->setBoolValue(true);
    ASSERT_TRUE(frameShows(20, 15, kRed));
    // The engine may draw the page before it reports the new address.
    EXPECT_TRUE(settleMain([&] { return web()->urlText() == a; }))
        << "the field follows the page: " << web()->urlText();
    // This value stands for neither direction and must leave the history alone. The page is at a
    // here, and the forward step that follows still has to reach b.
    web()->navButtonUsed(MediaPlayerWeb::NavButton::Other);
    web()->fwdButton()->setBoolValue(true);
    EXPECT_TRUE(frameShows(20, 15, kBlue));
    EXPECT_TRUE(settleMain([&] { return web()->urlText() == b; })) << web()->urlText();
    EXPECT_EQ(web()->favIconURL(), b);
    // The site icon drags the page's URL, inside the application only.
    Ref<KXFavIconDisplay> icon = web()->favIconView();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->url(), b);
    Ref<ui::Pasteboard> pb = icon->pasteboardForURLDrag();
    ASSERT_TRUE(pb);
    EXPECT_EQ(pb->stringForType(ui::kPasteboardTypeURL), b);
    EXPECT_TRUE(icon->dragImage());
    EXPECT_EQ(KXFavIconDisplay::draggingSourceOperationMaskForContext(true), unsigned(ui::kDragOperationMove));
    EXPECT_EQ(KXFavIconDisplay::draggingSourceOperationMaskForContext(false), unsigned(ui::kDragOperationNone));
}

TEST_F(WebPlayerTest, SiteIconWithoutAPageStartsNoDrag) {
    // Made directly with a frame and given no URL, so both the pasteboard and the drag have
    // nothing to carry.
    Ref<KXFavIconDisplay> icon = KXFavIconDisplay::initWithFrame({0, 0, 16, 16});
    EXPECT_FALSE(icon->pasteboardForURLDrag());
    EXPECT_FALSE(icon->startURLDrag(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, {8, 8}), {8, 8}));
    Ref<ui::Image> red = ui::Image::make(2, 2);
    red->setColorAt(0, 0, ui::Color(1, 0, 0, 1));
    icon->setImage(red);
    // The source image turns blue after the view got it. A view that shared the image would now
    // read 0x0000FFFF instead of the opaque red 0xFF0000FF, as the channels are packed red, green,
    // blue, alpha.
    red->setColorAt(0, 0, ui::Color(0, 0, 1, 1));
    EXPECT_EQ(icon->image()->rgbaAt(0, 0), 0xFF0000FFu) << "the view keeps a copy";
    Ref<ui::Image> shown = icon->grab();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->rgbaAt(12, 12), 0xFFFFFFFFu) << std::hex << shown->rgbaAt(12, 12);
}

// No page is loaded here: the controls, their snapshot and the attributes work on a source player
// that has never played.
TEST_F(WebPlayerTest, SnapshotHoldsOnlyMovedSlidersAndAttributesListTheControls) {
    Ref<MediaPlayerWeb> w = web();
    // Controls at their defaults leave no key, so an untouched player gives an empty dictionary.
    EXPECT_EQ(w->createSnapshot(), Value::dictionary());
    w->vScrollSlider()->setDoubleValue(0.25);
    const Value snap = w->createSnapshot();
    EXPECT_EQ(snap.keys(), (std::vector<std::string>{"vScrollSlider"}));
    w->resetToDefault();
    EXPECT_EQ(w->vScrollSlider()->value(), 1);
    // Moved after the snapshot was taken, so the snapshot has no key for it. Loading must put it
    // back to its default 0 and not leave 0.75.
    w->hScrollSlider()->setDoubleValue(0.75);
    w->loadSnapshot(snap);
    EXPECT_EQ(w->vScrollSlider()->value(), 0.25);
    EXPECT_EQ(w->hScrollSlider()->value(), 0) << "a missing key resets its slider";
    w->loadSnapshot(Value::dictionary());
    EXPECT_EQ(w->vScrollSlider()->value(), 1);
    // A button with a receiver is stored and comes back with it; a missing key resets it.
    auto receiver = std::dynamic_pointer_cast<BoolNodeReceiver>(w->backButton()->createNewReceiver());
    ASSERT_TRUE(receiver);
    receiver->loadSnapshot(BoolNodeReceiver::createGenericValFromInputSnapshot());
    receiver->setSrcString("/OSC/web/back");
    // The button gets its key for the receiver, not for its value. Both sliders are back at their
    // defaults after the empty snapshot, so they add no key.
    const Value withButton = w->createSnapshot();
    EXPECT_EQ(withButton.keys(), (std::vector<std::string>{"backButton"}));
    w->loadSnapshot(Value::dictionary());
    EXPECT_TRUE(w->backButton()->defaultState());
    w->loadSnapshot(withButton);
    // Comparing the whole snapshot shows that the receiver's settings came back too, not just that
    // the button has a receiver.
    EXPECT_EQ(w->createSnapshot(), withButton);
    w->loadSnapshot(Value::dictionary());
    w->setUIItemDescription("Layer 2");
    // rfind() with position 0 can only match at the start, so this is a prefix test; what follows
    // "Forward" is left open.
    EXPECT_EQ(w->fwdButton()->uiItemDescription().rfind("Layer 2, Forward", 0), 0u)
        << w->fwdButton()->uiItemDescription();

    std::vector<std::string> keys;
    // Flattens the tree one level deep, each group directly before its contents, so the list below
    // checks order and nesting together.
    for (const auto& d : w->fileAttributes()) {
        keys.push_back(d->attributeKey());
        for (const auto& inner : d->contents()) keys.push_back(inner->attributeKey());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"url", "HPosGroup", "hPos", "hPosControl", "VPosGroup", "vPos",
                                              "vPosControl"}));
    // Wrong types and out-of-range positions do not move a slider past its ends.
    logging::Capture log;
    w->setValueForAttributeKey(Value("far"), "hPos");
    EXPECT_TRUE(log.contains("attribute hPos has a value of the wrong type, skipped"));
    // A number past the end is taken but clamped: 7 becomes 1. This differs from the wrong type
    // above, which is skipped with a message.
    w->setValueForAttributeKey(Value(7.0), "hPos");
    EXPECT_EQ(w->hScrollSlider()->value(), 1);
    // The control's attribute takes a dictionary with the position under "val", where hPos and
    // vPos take a bare number.
    w->setValueForAttributeKey(Value::dictionary({{"val", Value(0.5)}}), "vPosControl");
    EXPECT_EQ(w->vScrollSlider()->value(), 0.5);
}

TEST_F(WebPlayerTest, EjectBlanksThePageAndKeepsTheFieldAndSliders) {
    player->setPlayerSize({40, 30});
    const std::string a = webtest::writePage("eject.html", "<html><body style='background:#ff0000'></body></html>");
    loadAndSettle(webItem(a));
    ASSERT_TRUE(frameShows(20, 15, kRed));
    web()->hScrollSlider()->setDoubleValue(0.5);
    Ref<MediaPlayerWeb> w = web();
    w->eject();
    // Eject goes to the web source alone, not through the file player, so the poll renders that
    // source directly and does not use framePixel().
    EXPECT_TRUE(webtest::runUntil([&] {
        w->renderUpkeep();
        Ref<KXFrame> f = w->allocAndRenderFrame();
        if (!f || !f->img()) return false;
        const rendertest::Picture pic = rendertest::readBuffer(f->img());
        // The old page is pure red with green 0. Asking for green 255 as well rules it out, and
        // the blank white page passes. The page has one colour all over, so the row order does not
        // matter.
        return pic.at(20, 15)[0] == 255 && pic.at(20, 15)[1] == 255;
    }));
    EXPECT_EQ(w->urlText(), a);
    EXPECT_EQ(w->hScrollSlider()->value(), 0.5);
}

TEST_F(WebPlayerTest, BadInputGivesAnErrorOrAClampAndTheLayerGoesOn) {
    player->setPlayerSize({40, 30});
    loadAndSettle(webItem(pathOf(webtest::boxPage())));
    ASSERT_TRUE(frameShows(5, 25, kGreen));
    Ref<MediaPlayerWeb> w = web();
    {
        logging::Capture log;
        w->setValueForAttributeKey(Value("javascript:document.body.style.background='red'"), "url");
        // The refusal must quote the URL. The next check shows that the page that was loaded
        // before is still the one in the frame.
        EXPECT_TRUE(log.contains("refused URL \"javascript:"));
        EXPECT_TRUE(frameShows(5, 25, kGreen));
    }
    // Sizes: the file player clamps to 1 ... the largest texture, the page to its own largest.
    for (const gfx::Size& asked : {gfx::Size{0, 0}, gfx::Size{100000, 16}}) {
        player->setPlayerSize(asked);
        // The width is limited by the smaller of the largest texture side and 16384, the height by
        // 16384 here. {0, 0} becomes 1 x 1, and {100000, 16} becomes that limit by 16.
        const gfx::Size want{std::clamp(asked.width, 1.0, double(std::min(MediaPlayer::maxTextureSide(), 16384))),
                             std::clamp(asked.height, 1.0, 16384.0)};
        EXPECT_TRUE(settleMain([&] {
            framePixel(0, 0);
            return w->webWindow()->size() == want;
        })) << asked.width;
    }
    player->setPlayerSize({40, 30});
    ASSERT_TRUE(frameShows(5, 25, kGreen));
    {
        // A page that never finishes is stopped; the layer keeps its frame.
        webtest::SilentServer server;
        logging::Capture log;
        // Shortened so that the stop comes after one second; the message below repeats this
        // number.
        w->webWindow()->setLoadTimeout(1);
        w->setValueForAttributeKey(Value(server.url()), "url");
        EXPECT_TRUE(settleMain([&] { return log.contains("page did not finish loading in 1 s"); }));
        // Asks only that some frame is handed out, whatever its colour, as -1 means none at all.
        EXPECT_NE(framePixel(5, 25).r, -1);
    }
    {
        logging::Capture log;
        w->webWindow()->crashRendererForTesting();
        EXPECT_TRUE(settleMain([&] { return log.contains("the web page's renderer ended"); }));
        EXPECT_NE(framePixel(5, 25).r, -1) << "the last frame is re-served";
    }
    // After a stopped load and a crashed renderer an ordinary load must work again. The blue box
    // needs the page's timer, so scripts are running once more, too.
    loadAndSettle(webItem(pathOf(webtest::boxPage())));
    EXPECT_TRUE(frameShows(30, 5, kGreen));
    EXPECT_TRUE(frameShows(20, 20, kBlue));
}

TEST_F(WebPlayerTest, AMainThreadEjectDuringALoadDoesNotDeadlock) {
    player->setPlayerSize({40, 30});
    // Each round ejects without waiting for the load, and five rounds give the two threads more
    // chances to overlap. A deadlock would show as a hang in eject(), not as a failed check.
    for (int i = 0; i < 5; ++i) {
        player->loadFile(webItem(pathOf(webtest::boxPage())));
        player->eject();  // the main thread takes the render lock while the loader may hold it
    }
    // The loads cut short have to drain before the player is used again; the load after it shows
    // that the player still works.
    EXPECT_TRUE(settle(player, 20));
    loadAndSettle(webItem(pathOf(webtest::boxPage())));
    EXPECT_TRUE(frameShows(5, 25, kGreen)) << framePixel(5, 25);
}

TEST_F(WebPlayerTest, PreviewDrawsEveryTenthNewFrameAndMapsClicksOntoThePage) {
    player->setPlayerSize({100, 50});
    const std::string page = webtest::writePage(
        "click.html",
        "<html><body style='margin:0;background:#00ff00' onmousedown=\"document.title="
        "'at '+event.clientX+','+event.clientY\"><div style='height:25px;background:#ff0000'></div></body></html>");
    loadAndSettle(webItem(pathOf(page)));
    // The page is red in its top 25 rows and green below, so a picture upside down could not pass
    // these two checks or the ones on the preview further down.
    ASSERT_TRUE(frameShows(50, 40, kGreen));
    ASSERT_TRUE(frameShows(50, 10, kRed));
    ASSERT_TRUE(settleMain([&] { return web()->previewView() != nullptr; })) << "made by the first load";

    // A preview of the test's own, so that no other caller adds to its count of drawBuffer()
    // calls.
    Ref<MediaPlayerWebGLPreview> preview = MediaPlayerWebGLPreview::initWithFrame({0, 0, 200, 200});
    preview->setMediaPlayer(web());
    Ref<KXBuffer> buffer = player->allocAndRenderFrame()->img();
    for (int i = 0; i < 9; ++i) preview->drawBuffer(buffer);
    EXPECT_FALSE(preview->picture()) << "the first nine are only counted";
    EXPECT_FALSE(preview->pagePointForViewPoint({100, 100})) << "input waits for a drawn picture";
    preview->drawBuffer(buffer);
    EXPECT_EQ(preview->picture(), buffer);
    EXPECT_EQ(preview->lastBufferSize(), (gfx::Size{100, 50}));
    // The first drawing asks the main thread for GL; once set up, the render thread draws.
    ASSERT_TRUE(settleMain([&] {
        // Only every tenth call is acted on, so each poll makes ten of them to be sure of one
        // drawing attempt.
        for (int i = 0; i < 10; ++i) preview->drawBuffer(buffer);
        return preview->framesPresented() > 0;
    }));
    // The render thread draws without the main thread: the picture shown already is not drawn
    // again, new content on the same storage is.
    const uint64_t presented = preview->framesPresented();
    Ref<KXBuffer> next = buffer->copy();
    // The new timestamp marks the copy as new content; without it the preview could take the copy
    // for the picture it already shows.
    KXBufferPool::timestampThisBuffer(next);
    std::thread([&] {
        for (int i = 0; i < 10; ++i) preview->drawBuffer(buffer);
        for (int i = 0; i < 10; ++i) preview->drawBuffer(next);
    }).join();
    // Ten calls with the picture already shown add nothing, ten with the new one add a single
    // drawing.
    EXPECT_EQ(preview->framesPresented(), presented + 1);
    // A redraw the window system asks for shows the picture again.
    preview->drawRect(preview->bounds());
    EXPECT_EQ(preview->framesPresented(), presented + 2);
    Ref<ui::Image> shown = preview->lastFrame();
    ASSERT_TRUE(shown);
    // The 100 x 50 page fits 200 x 100 in the middle of the view, upright.
    EXPECT_EQ(shown->rgbaAt(100, 70), 0xFF0000FFu) << std::hex << shown->rgbaAt(100, 70);
    // The scale is 200 / 100 = 2, so the page takes rows 50 to 150 of the view. Row 70 is page row
    // (70 - 50) / 2 = 10, in the red part, and row 130 is page row 40, in the green.
    EXPECT_EQ(shown->rgbaAt(100, 130), 0x00FF00FFu) << std::hex << shown->rgbaAt(100, 130);
    // The mask drops alpha, so the margin only has to be black. Row 20 lies above the picture,
    // which starts at row 50.
    EXPECT_EQ(shown->rgbaAt(100, 20) & 0xFFFFFF00u, 0u) << "letterbox";

    EXPECT_FALSE(preview->pagePointForViewPoint({100, 20})) << "a click on the letterbox margin";
    EXPECT_EQ(preview->pagePointForViewPoint({0, 50}), (gfx::Point{0, 0})) << "top-left corner";
    // The backing scale has to cancel out: the centre of the view is the centre of the 100 x 50
    // page, as it would be at scale 1.
    EXPECT_EQ(MediaPlayerWebGLPreview::pagePoint({100, 100}, {200, 200}, 2, {100, 50}, {100, 50}), (gfx::Point{50, 25}))
        << "centre at backing scale 2";
    // (150, 70) in the view is (75, 10) on the page.
    const gfx::Point inWindow = preview->convertPointToView({150, preview->isFlipped() ? 70.0 : 130.0}, nullptr);
    preview->scrollWheel(ui::Event::mouseEvent(ui::EventType::ScrollWheel, inWindow));
    preview->mouseDown(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, inWindow));
    preview->mouseUp(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, inWindow));
    // The page's own mouse handler writes this title, so it proves the whole way from window point
    // to page: 150 / 2 = 75 and (70 - 50) / 2 = 10.
    EXPECT_TRUE(settleMain([&] { return web()->webWindow()->title() == "at 75,10"; })) << web()->webWindow()->title();
    EXPECT_EQ(web()->webWindow()->scrollPosition(), (gfx::Point{0, 0}));
}

// The key code comes from the characters without modifiers and the text from the characters as
// typed. The Command row shows both: 'A' from "a", while the text stays "\x01". Backspace, Escape
// and the arrow have a key but type nothing, and F1 gives neither.
TEST(WebPlayerRules, KeysBecomeThePagesNamedKeysAndTypeOnlyWhatTheyType) {
    using P = webview::WebPage;
    const std::string left = ui::utf8FromCodePoint(ui::functionkey::LeftArrow);
    struct Case {
        std::string characters, ignoringModifiers;
        uint32_t modifiers;
        int key;
        // Empty for keys that must not insert anything into a field.
        std::string text;
    } cases[] = {
        {"a", "a", 0, 'A', "a"},
        {"\xc3\xa9", "\xc3\xa9", 0, 0xE9, "\xc3\xa9"},
        {"\x7f", "\x7f", 0, P::kKeyBackspace, ""},
        {"\r", "\r", 0, P::kKeyReturn, "\r"},
        {"\t", "\t", 0, P::kKeyTab, "\t"},
        {"\x1b", "\x1b", 0, P::kKeyEscape, ""},
        {left, left, 0, P::kKeyLeft, ""},
        {ui::utf8FromCodePoint(ui::functionkey::F1), "", 0, 0, ""},
        {"\x01", "a", ui::kCommandKeyMask, 'A', "\x01"},
        {"", "", 0, 0, ""},
    };
    for (const Case& c : cases) {
        ui::Event e = ui::Event::keyEvent(ui::EventType::KeyDown, 0, c.characters, c.modifiers);
        // keyEvent() is given only the typed characters, so the other string is set by hand for
        // each case.
        e.charactersIgnoringModifiers = c.ignoringModifiers;
        const webinput::PageKey got = webinput::pageKey(e);
        EXPECT_EQ(got.key, c.key) << c.characters;
        EXPECT_EQ(got.text, c.text) << c.characters;
    }
    ui::Event held = ui::Event::keyEvent(ui::EventType::KeyDown, 0, "a",
                                         ui::kShiftKeyMask | ui::kCommandKeyMask | ui::kAlternateKeyMask);
    // Three modifiers held give the three lowest bits, 1 + 2 + 4.
    EXPECT_EQ(webinput::pageModifiers(held), 7u);
}

TEST_F(WebPlayerTest, KeysOnThePreviewEditTheFieldOfThePage) {
    player->setPlayerSize({100, 50});
    const std::string page = webtest::writePage(
        "keys.html",
        "<html><body style='margin:0'><input id='f' style='width:100px;height:50px;border:0;padding:0'>"
        "<script>document.title='ready';var keys='';document.onkeyup=function(e){keys+=e.key+',';"
        "document.title=keys+document.getElementById('f').value;};</script></body></html>");
    loadAndSettle(webItem(pathOf(page)));
    // "ready" is set by the page's script, so waiting for it makes sure the key handler exists
    // before the first key is sent.
    ASSERT_TRUE(settleMain([&] { return web()->webWindow() && web()->webWindow()->title() == "ready"; }));
    Ref<MediaPlayerWebGLPreview> preview = MediaPlayerWebGLPreview::initWithFrame({0, 0, 200, 100});
    preview->setMediaPlayer(web());
    Ref<KXFrame> frame;
    // The frame is kept from inside the predicate, because the preview below needs the very buffer
    // that ended the wait.
    ASSERT_TRUE(settleMain([&] {
        player->renderUpkeep();
        return (frame = player->allocAndRenderFrame()) != nullptr;
    }));
    // Ten calls bring the first drawn picture; before that the preview maps no click onto the
    // page.
    for (int i = 0; i < 10; ++i) preview->drawBuffer(frame->img());
    // A click on the field gives it the keys.
    const gfx::Point inWindow = preview->convertPointToView({100, 50}, nullptr);
    // (100, 50) in the 200 x 100 view is (50, 25) on the page, inside the field that covers it.
    preview->mouseDown(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, inWindow));
    preview->mouseUp(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, inWindow));
    const std::string left = ui::utf8FromCodePoint(ui::functionkey::LeftArrow);
    // a, b, Backspace, c, Left, x: "axc".
    for (const std::string& typed :
         {std::string("a"), std::string("b"), std::string("\x7f"), std::string("c"), left, std::string("x")}) {
        preview->keyDown(ui::Event::keyEvent(ui::EventType::KeyDown, 0, typed));
        // The page reports on key-up only. Key-down edits the field, and without this event the
        // title would never change.
        preview->keyUp(ui::Event::keyEvent(ui::EventType::KeyUp, 0, typed));
    }
    // The title lists each key with a comma, then the field's value: "ab" loses its b, becomes
    // "ac", and Left puts the caret before c, where x goes in.
    EXPECT_TRUE(settleMain([&] { return web()->webWindow()->title() == "a,b,Backspace,c,ArrowLeft,x,axc"; }))
        << web()->webWindow()->title();
}

TEST_F(WebPlayerTest, AWebArchiveLoadsItsMainResourceWithoutTouchingTheField) {
    const std::string folder = testenv::makeTempFolder("archives");
    const std::string html = "<html><body style='margin:0;background:#0000ff'></body></html>";
    // The resource's URL points to no page on disk, so the blue can only come from the bytes
    // stored in the archive.
    const Value archive = Value::dictionary(
        {{"WebMainResource", Value::dictionary({{"WebResourceData", Value(Value::Data(html.begin(), html.end()))},
                                                {"WebResourceURL", Value("file:///nowhere/page.html")},
                                                {"WebResourceMIMEType", Value("text/html")}})}});
    const std::string path = folder + "/page.webarchive";
    ASSERT_TRUE(plist::writeFile(path, archive, plist::Format::Binary));
    player->setPlayerSize({40, 30});
    web()->setURLText("typed before");
    loadAndSettle(webItem(path));
    EXPECT_TRUE(frameShows(20, 15, kBlue)) << framePixel(20, 15);
    EXPECT_EQ(web()->urlText(), "typed before");

    // A file that is no archive is reported; the layer keeps its frame.
    const std::string bad = folder + "/bad.WebArchive";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is loaded. The extension's capitals must not keep it from being treated as an archive.
    std::ofstream(bad) << "<html>not a property list</html>";
    logging::Capture log;
    loadAndSettle(webItem(bad));
    EXPECT_TRUE(log.contains("web archive " + bad + " not read"));
    // Right after a load a pass that finds the player busy hands out nothing; the next frame
    // handed out is still the page's.
    webtest::RGB kept{-1, -1, -1};
    // The assignment in the predicate keeps the colour of the first frame handed out, so the next
    // line judges that frame and not a later one.
    EXPECT_TRUE(webtest::runUntil([&] { return (kept = framePixel(20, 15)) != webtest::RGB{-1, -1, -1}; }));
    EXPECT_EQ(kept, kBlue);
    // The main resource is a string where a dictionary belongs, so no archive may come of it.
    EXPECT_FALSE(MediaPlayerWeb::webArchiveFromPlist(Value::dictionary({{"WebMainResource", Value("x")}})));
}
