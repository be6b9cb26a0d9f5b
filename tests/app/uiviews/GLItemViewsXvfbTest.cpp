// The GL item views in their window on the X server: the container draws them on the shared
// draw thread, the frames' pixels show the bar and dial fills, the button's off, transition and
// on looks and the pop-up's badge and display string; synthetic clicks and drags edit the models.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/control/ground/HardwareLearn.h"
#include "app/control/inspectors/DragPayloads.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiviews/glviews/GLItemViewsWindow.h"
#include "kits/glkit/KXGLKitBufferPool.h"
#include "kits/glkit/text/KXGLDynamicTextLabel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/gl/Context.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"

using gfx::Point;

namespace {
// Channels run 0 to 255, held as signed ints so that differences can go negative and pixel() can
// return -1 when there is no frame.
struct RGB {
    int r, g, b;
};

// All three channels must lie within the tolerance, limit included. A channel is left out of a
// comparison by passing 0 for it on both sides.
bool near(RGB got, RGB want, int tolerance) {
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance;
}

// Sits in the same namespace as RGB so that argument-dependent lookup finds it when a failed
// expectation streams a colour.
std::ostream& operator<<(std::ostream& os, RGB c) { return os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

// An inspector that keeps the inspected flags, as the item inspectors do.
class FakeInspector : public Object, public SliderInspectorHook {
public:
    static Ref<FakeInspector> make() { return makeObject<FakeInspector>(); }
    void setNeedsRefresh(bool) override {}
    void setTablesNeedRefresh(bool) override {}
    // Replaces the inspected set: the old items lose their flag first, then the new object is
    // added.
    void inspectThisObject(const Ref<Object>& obj) override {
        uninspectAll();
        inspectThisObjectToo(obj);
    }
    // Adds to the set without clearing it. An object that is not a KXUIObject is ignored.
    void inspectThisObjectToo(const Ref<Object>& obj) override {
        if (auto item = std::dynamic_pointer_cast<KXUIObject>(obj)) {
            item->setInspected(true);
            inspected.push_back(item);
        }
    }
    // Removes each entry for this object after clearing its flag, and drops entries whose item has
    // already gone. Other live items stay.
    void uninspectThisObject(const Object* obj) override {
        std::erase_if(inspected, [&](const WeakRef<KXUIObject>& w) {
            Ref<KXUIObject> item = w.lock();
            if (item && item.get() != obj) return false;
            if (item) item->setInspected(false);
            return true;
        });
    }
    // The flags are cleared before the list, because the list is the only way back to the items.
    void uninspectAll() override {
        for (const WeakRef<KXUIObject>& w : inspected)
            if (Ref<KXUIObject> item = w.lock()) item->setInspected(false);
        inspected.clear();
    }
    // Null when the set is empty, and also when the first item has expired.
    Ref<Object> firstInspectedObject() const override { return inspected.empty() ? nullptr : inspected[0].lock(); }
    // Weak references, so that inspecting an item does not keep it alive once its window is torn
    // down.
    std::vector<WeakRef<KXUIObject>> inspected;

protected:
    FakeInspector() = default;
    friend struct ::ObjectFactory;
};

// SetUp leaves one presented frame behind, so a test can read pixels at once. After that pixel()
// keeps showing the old frame until drawFrame() is called, so each change to a model needs a
// drawFrame() before its look is checked.
class GLItemViewsXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, but TearDown still runs, with w and labelPool null.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
        // The slots are shared by a whole class of items, so they are filled before the window
        // exists and emptied again in TearDown.
        for (ReceiverInspectorSlot* slot : slots()) slot->set(FakeInspector::make());
        // The labels' buffers come from the text-label pool, which the canvas makes in the application.
        labelPool = KXGLKitBufferPool::initWithSharedContext(gl::Context::create(), {1024, 1024});
        ASSERT_TRUE(labelPool);
        // Must come before the window is made, whose labels take their buffers from this pool.
        setTextLabelBufferPool(labelPool);
        w = GLItemViewsWindow::make();
        // drawFrame() queues passes back to back; a high cap keeps frame pacing from holding them
        // up.
        w->container()->setMaxDrawFPS(1000);
        w->window()->orderFront();
        // Waits for the window to be exposed before asking for the first frame.
        ASSERT_TRUE(ui::Application::sharedApplication()->runUntil([&] { return w->window()->isExposed(); }, 10));
        ASSERT_TRUE(drawFrame()) << "the container draws on the shared draw thread";
    }
    void TearDown() override {
        // A test's handler captures its locals by reference, so it must not outlive the test body,
        // even when an assertion ended that early.
        ui::Menu::setTestHandler({});
        for (ReceiverInspectorSlot* slot : slots()) slot->set(nullptr);
        // The window goes before the pool its labels draw from. Both checks for null cover a SetUp
        // that stopped early.
        if (w) w->prepareToBeDeleted();
        w.reset();
        // The global pointer is cleared first, so nothing can pick up the pool while it is being
        // taken down.
        setTextLabelBufferPool(nullptr);
        if (labelPool) labelPool->prepareToBeDeleted();
    }

    // Queues shared passes until the container presented a new frame.
    bool drawFrame() {
        // A pass need not present a frame, so success is judged by the counter and not by the pass
        // having run. The loop ends as soon as the count moves, which lets a test catch a look
        // that lasts a single frame.
        const uint64_t before = w->container()->framesPresented();
        for (int i = 0; i < 2000 && w->container()->framesPresented() == before; ++i) {
            // Shared with the draw thread because the wait below can time out and return while the
            // block is still queued; a reference to a local would then dangle.
            auto done = std::make_shared<std::atomic<bool>>(false);
            ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread();
            Ref<KXThreadLoop> thread = ThreadedCallbackSpriteGLView::drawThread();
            // The marker is queued behind the pass on the same thread, so once it has run the pass
            // is over.
            if (!thread || !thread->perform([done] { done->store(true); })) return false;
            // Keeps the main queue running while it waits, so that work the draw thread hands to
            // the main thread can proceed.
            if (!dispatch::runMainQueueUntil([&] { return done->load(); }, 10)) return false;
        }
        return w->container()->framesPresented() > before;
    }
    // A pixel of the last frame at a point of the container (y up, points = pixels here).
    RGB pixel(Point p) {
        // The point must lie inside the frame; the index is not checked. Fractions are cut off,
        // not rounded.
        Ref<ui::Image> frame = w->container()->lastFrame();
        if (!frame) return {-1, -1, -1};
        // Image rows run from the top, so y is flipped: in a frame 100 high, y 0 reads row 99 and
        // y 99 reads row 0.
        int x = int(p.x), y = frame->height() - 1 - int(p.y);
        // Four bytes to a pixel and no padding between rows: in a frame 30 wide, column 2 of row 1
        // starts at byte (1 * 30 + 2) * 4 = 128.
        const uint8_t* px = frame->pixels().data() + (size_t(y) * frame->width() + size_t(x)) * 4;
        return {px[0], px[1], px[2]};
    }
    // A point of a view (its own coordinates) in the window.
    Point inWindow(const Ref<KXView>& v, Point p) {
        // The point is taken along the axes of the frame, not of the bounds, so for the tall bar y
        // still runs up the screen.
        gfx::Rect f = v->frame();
        return w->container()->convertPointToView({f.x() + p.x, f.y() + p.y}, nullptr);
    }
    // Hands the event straight to the window instead of going through the X server, so the tests
    // need no real pointer.
    void send(ui::EventType type, Point at, uint32_t modifiers = 0) {
        w->window()->sendEvent(ui::Event::mouseEvent(type, at, modifiers));
    }
    void click(Point at, uint32_t modifiers = 0) {
        send(ui::EventType::LeftMouseDown, at, modifiers);
        send(ui::EventType::LeftMouseUp, at, modifiers);
    }
    // SetUp and TearDown both go through this list, so a slot added here is both filled and
    // emptied.
    static std::vector<ReceiverInspectorSlot*> slots() {
        return {&SliderUIObject::inspectorInstance(), &ButtonUIObject::inspectorInstance(),
                &PopUpButtonUIObject::inspectorInstance()};
    }
    // Rounds to the nearest step: 0.45 gives 114.75 + 0.5, cut to 115, and 0.35 gives 89.
    static RGB grey(double g) { return {int(g * 255 + 0.5), int(g * 255 + 0.5), int(g * 255 + 0.5)}; }

    Ref<GLItemViewsWindow> w;
    Ref<KXGLKitBufferPool> labelPool;
};

TEST_F(GLItemViewsXvfbTest, BarAndDialShowTheirFills) {
    // Unselected, unbound sliders: fill 0.45 grey from the fill origin (0) to the value (0.5),
    // background 0.35 grey beyond it.
    const RGB fill = grey(0.450004), bg = grey(0.349996);
    const gfx::Rect bar = w->bar()->frame();
    // The value is 0.5, so 0.4 of the width is fill and 0.62 is background. The two greys, 115 and
    // 89, are 26 apart, so a tolerance of 12 cannot accept one for the other; 13 could.
    EXPECT_TRUE(near(pixel({bar.x() + bar.width() * 0.4, bar.y() + 8}), fill, 12))
        << pixel({bar.x() + 80, bar.y() + 8});
    EXPECT_TRUE(near(pixel({bar.x() + bar.width() * 0.62, bar.y() + 8}), bg, 12));
    const gfx::Rect dial = w->dial()->frame();
    const Point c{dial.midX(), dial.midY()};
    // The dial fills clockwise from the bottom, and 0.5 is straight up, so the left half is filled
    // and the right half is not.
    EXPECT_TRUE(near(pixel({c.x - 15, c.y + 15}), fill, 12)) << "upper left of the ring: filled";
    EXPECT_TRUE(near(pixel({c.x + 15, c.y + 15}), bg, 12)) << "upper right of the ring: background";
    EXPECT_TRUE(near(pixel({c.x, dial.y() + 1}), RGB{26, 26, 26}, 6)) << "the gap below the dial is masked";

    // A click at a quarter of the bar sets 0.25; a drag carries the head to three quarters.
    click(inWindow(w->bar(), {bar.width() * 0.25, 15}));
    EXPECT_NEAR(w->bar()->doubleValue(), 0.25, 0.01);
    EXPECT_TRUE(w->bar()->slider()->inspected()) << "a press inspects the slider";
    ASSERT_TRUE(drawFrame());
    // This point was fill at 0.5; with the value at 0.25 it lies beyond the head.
    EXPECT_TRUE(near(pixel({bar.x() + bar.width() * 0.4, bar.y() + 8}), bg, 12)) << "the fill followed the value";
    // The drag starts where the head now stands, so the change to 0.75 comes from the movement.
    const Point head = inWindow(w->bar(), {bar.width() * 0.25, 15});
    send(ui::EventType::LeftMouseDown, head);
    send(ui::EventType::LeftMouseDragged, inWindow(w->bar(), {bar.width() * 0.5, 15}));
    send(ui::EventType::LeftMouseDragged, inWindow(w->bar(), {bar.width() * 0.75, 15}));
    send(ui::EventType::LeftMouseUp, inWindow(w->bar(), {bar.width() * 0.75, 15}));
    EXPECT_NEAR(w->bar()->doubleValue(), 0.75, 0.02);

    // Option and Command edit the envelope; Shift toggles inspection without editing.
    struct Case {
        uint32_t modifiers;
        // Where to click, as a fraction of the bar's width.
        double at;
        double minEnv, maxEnv, value;
    };
    // The cases build on each other: the minimum of 0.1 set by the first is still expected in the
    // second and third. The value stays at the 0.75 left by the drag, although no click lands
    // there.
    for (const Case& k :
         {Case{ui::kAlternateKeyMask, 0.1, 0.1, 1, 0.75}, Case{ui::kCommandKeyMask, 0.9, 0.1, 0.9, 0.75},
          Case{ui::kShiftKeyMask, 0.5, 0.1, 0.9, 0.75}}) {
        ASSERT_TRUE(drawFrame());
        click(inWindow(w->bar(), {bar.width() * k.at, 15}), k.modifiers);
        EXPECT_NEAR(w->bar()->slider()->minEnv(), k.minEnv, 0.02);
        EXPECT_NEAR(w->bar()->slider()->maxEnv(), k.maxEnv, 0.02);
        EXPECT_NEAR(w->bar()->doubleValue(), k.value, 0.02);
    }
    EXPECT_FALSE(w->bar()->slider()->inspected()) << "Shift-click on an inspected slider uninspects it";

    // On the dial a click straight up sets 0.5, in the gap left of straight down 0.
    ASSERT_TRUE(drawFrame());
    click(inWindow(w->dial(), {dial.width() / 2, dial.height() - 4}));
    EXPECT_NEAR(w->dial()->doubleValue(), 0.5, 0.02);
    // The value was 0.5 before this click. The tight tolerance asks for the end of the range
    // itself, not for an angle close to it.
    click(inWindow(w->dial(), {dial.width() / 2 - 2, 3}));
    EXPECT_NEAR(w->dial()->doubleValue(), 0, 1e-9);
}

// Taller than wide: the bounds turn, the bar runs up the frame and a drag up raises the value.
TEST_F(GLItemViewsXvfbTest, TallBarRunsUpAndFollowsVerticalDrags) {
    const Ref<SliderUIObjectView>& tall = w->tallBar();
    const gfx::Rect f = tall->frame();
    EXPECT_TRUE(tall->vertFlag());
    EXPECT_EQ(tall->boundsOrientation(), 1);
    // Width and height change places: a frame of 30 by 200 would have bounds of 200 by 30.
    EXPECT_EQ(tall->bounds().size, (gfx::Size{f.height(), f.width()})) << "the bounds run along the height";
    EXPECT_EQ(tall->bgSprite()->rect().width(), f.height());
    // Near the left edge, clear of the turned labels: the fill below the value, background above.
    const RGB fill = grey(0.450004), bg = grey(0.349996);
    // Reads the last frame anew on each call, so it follows a drawFrame() made in between.
    auto at = [&](double fromBottom) { return pixel({f.x() + 3, f.y() + fromBottom}); };
    EXPECT_TRUE(near(at(f.height() * 0.3), fill, 12)) << at(f.height() * 0.3);
    EXPECT_TRUE(near(at(f.height() * 0.8), bg, 12)) << at(f.height() * 0.8);

    click(inWindow(tall, {5, f.height() * 0.2}));
    EXPECT_NEAR(tall->doubleValue(), 0.2, 0.02) << "a click a fifth of the way up";
    send(ui::EventType::LeftMouseDown, inWindow(tall, {5, f.height() * 0.2}));
    send(ui::EventType::LeftMouseDragged, inWindow(tall, {5, f.height() * 0.5}));
    send(ui::EventType::LeftMouseDragged, inWindow(tall, {5, f.height() * 0.8}));
    send(ui::EventType::LeftMouseUp, inWindow(tall, {5, f.height() * 0.8}));
    EXPECT_NEAR(tall->doubleValue(), 0.8, 0.02) << "dragged up";
    ASSERT_TRUE(drawFrame());
    // This height was background while the value was 0.5 and is fill now that it is 0.8.
    EXPECT_TRUE(near(at(f.height() * 0.7), fill, 12)) << "the fill followed the value: " << at(f.height() * 0.7);
    send(ui::EventType::LeftMouseDown, inWindow(tall, {5, f.height() * 0.8}));
    send(ui::EventType::LeftMouseDragged, inWindow(tall, {5, f.height() * 0.4}));
    send(ui::EventType::LeftMouseUp, inWindow(tall, {5, f.height() * 0.4}));
    EXPECT_NEAR(tall->doubleValue(), 0.4, 0.02) << "dragged down";

    // Made wide again, the bounds turn back.
    tall->setFrame(gfx::Rect(f.x(), f.y(), f.height(), f.width()));
    ASSERT_TRUE(drawFrame());
    EXPECT_FALSE(tall->vertFlag());
    EXPECT_EQ(tall->boundsOrientation(), 0);
    // The same size as when the bar stood tall: there it was the frame's size with the sides
    // swapped, here it is the frame's own.
    EXPECT_EQ(tall->bounds().size, (gfx::Size{f.height(), f.width()}));
}

TEST_F(GLItemViewsXvfbTest, ButtonShowsOffTransitionAndOnLooks) {
    const gfx::Rect b = w->button()->frame();
    const Point edge{b.x() + 5, b.midY()};
    const RGB off = grey(0.447578), transition = grey(0.850828), on{196, 32, 31};
    EXPECT_TRUE(near(pixel(edge), off, 12)) << pixel(edge);

    // A momentary press reaching the model from anywhere (a receiver, a preset) flashes.
    Ref<ButtonUIObject> model = w->button()->button();
    // Kept and put back below, because the later clicks expect the button to hold its value after
    // the release, which a momentary one would not.
    const int64_t type = model->buttonType();
    model->setButtonType(ButtonUIObject::kMomentary);
    model->setBoolValueAndOutput(true, false);
    ASSERT_TRUE(drawFrame());
    EXPECT_TRUE(near(pixel(edge), transition, 12)) << pixel(edge);
    ASSERT_TRUE(drawFrame());
    EXPECT_TRUE(near(pixel(edge), off, 12)) << "the flash lasts one frame: " << pixel(edge);
    model->setButtonType(type);

    click(inWindow(w->button(), {5, b.height() / 2}));
    EXPECT_TRUE(w->button()->boolValue());
    ASSERT_TRUE(drawFrame());
    EXPECT_TRUE(near(pixel(edge), on, 12)) << pixel(edge);

    // A right press inspects without pressing and the release opens the context menu;
    // Control-click counts as one.
    std::vector<std::string> menus;
    // Records the first title of each menu opened and returns null, so no item is chosen.
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        menus.push_back(menu.numberOfItems() > 0 ? menu.itemAtIndex(0)->title() : "");
        return nullptr;
    });
    // The click above left the button inspected. Clearing that means the flag checked below can
    // only come from the right press.
    ButtonUIObject::uninspectThisObject(w->button()->button().get());
    send(ui::EventType::RightMouseDown, inWindow(w->button(), {5, 5}));
    send(ui::EventType::RightMouseUp, inWindow(w->button(), {5, 5}));
    EXPECT_TRUE(w->button()->button()->inspected());
    EXPECT_TRUE(w->button()->boolValue());
    ButtonUIObject::uninspectThisObject(w->button()->button().get());
    click(inWindow(w->button(), {5, 5}), ui::kControlKeyMask);
    ui::Menu::setTestHandler({});
    EXPECT_TRUE(w->button()->button()->inspected());
    EXPECT_TRUE(w->button()->boolValue()) << "a Control-click does not press";
    // One entry from the right release and one from the Control-click, so each opened exactly one
    // menu.
    EXPECT_EQ(menus, (std::vector<std::string>{"Use Data Source", "Use Data Source"}));
    // A plain click still toggles: the value was on and goes off.
    click(inWindow(w->button(), {5, 5}));
    EXPECT_FALSE(w->button()->boolValue());
}

TEST_F(GLItemViewsXvfbTest, ButtonImageTilesShowTheLookOfTheState) {
    // A strip of three 10 x 10 tiles: off red, transition green, on blue.
    Ref<ui::Image> strip = ui::Image::make(30, 10);
    // Indexed by x / 10: columns 0 to 9 take red, 10 to 19 green and 20 to 29 blue.
    const ui::Color tiles[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < 10; ++y) strip->setColorAt(x, y, tiles[x / 10]);
    w->button()->button()->useThisImageTile(strip, {10, 10});
    const gfx::Rect b = w->button()->frame();
    const Point centre{b.midX(), b.midY()};
    ASSERT_TRUE(drawFrame());
    EXPECT_TRUE(near(pixel(centre), {255, 0, 0}, 12)) << pixel(centre);
    // Brings up the transition tile for the next frame without changing the value, which is still
    // off.
    w->button()->setNeedsExtraRedraw();
    ASSERT_TRUE(drawFrame());
    EXPECT_TRUE(near(pixel(centre), {0, 255, 0}, 12)) << pixel(centre);
    w->button()->setBoolValue(true);
    ASSERT_TRUE(drawFrame());
    EXPECT_TRUE(near(pixel(centre), {0, 0, 255}, 12)) << pixel(centre);
}

TEST_F(GLItemViewsXvfbTest, LockedSliderShowsItsLockAndTakesNoEdits) {
    const gfx::Rect bar = w->bar()->frame();
    // Reds of a block 24 pixels wide around the middle, gathered in a fixed order, so the same
    // index in two results means the same pixel.
    auto region = [&] {
        std::vector<int> reds;
        for (int x = int(bar.midX()) - 12; x < int(bar.midX()) + 12; ++x)
            for (int y = 3; y < int(bar.height()) - 3; ++y) reds.push_back(pixel({double(x), bar.y() + y}).r);
        return reds;
    };
    const std::vector<int> before = region();
    w->bar()->slider()->setLockUIFlag(true);
    ASSERT_TRUE(drawFrame());
    const std::vector<int> after = region();
    size_t changed = 0;
    // Fill and background differ by only 26, so a shift of the fill's edge would not pass the
    // threshold of 30; the icon has to.
    for (size_t i = 0; i < before.size(); ++i) changed += std::abs(before[i] - after[i]) > 30;
    EXPECT_GT(changed, 20u) << "the lock icon is drawn over the middle of the bar";
    click(inWindow(w->bar(), {bar.width() * 0.1, 15}));
    // The starting value, compared exactly because nothing may have written to it.
    EXPECT_DOUBLE_EQ(w->bar()->doubleValue(), 0.5) << "a locked slider takes no edits";
    EXPECT_TRUE(w->bar()->slider()->inspected()) << "but it is still inspected";
}

TEST_F(GLItemViewsXvfbTest, PopUpShowsBadgeAndDisplayStringAndTakesTheChoice) {
    const gfx::Rect p = w->popUp()->frame();
    // Badge centre (148, 12), radius 8, in the text colour (black); the arrow in the fill colour.
    EXPECT_TRUE(near(pixel({p.x() + 148, p.y() + 5}), RGB{0, 0, 0}, 20)) << pixel({p.x() + 148, p.y() + 5});
    // Two pixels above the badge's centre, where the arrow covers the disc. The check before it is
    // seven below the centre, just inside the radius of 8.
    EXPECT_TRUE(near(pixel({p.x() + 148, p.y() + 14}), grey(0.447578), 12)) << pixel({p.x() + 148, p.y() + 14});
    // Counts text pixels in the left part of the button. It stops at 100, well short of the badge,
    // whose edge begins at 148 - 8 = 140.
    auto darkPixels = [&] {
        int n = 0;
        for (int x = 2; x < 100; ++x)
            for (int y = 2; y < 22; ++y)
                if (pixel({p.x() + x, p.y() + y}).r < 60) ++n;
        return n;
    };
    EXPECT_EQ(w->popUp()->displayString(), "First");
    const int first = darkPixels();
    EXPECT_GT(first, 10) << "the display string is drawn";

    Ref<PopUpButtonUIObject> model = w->popUp()->popUp();
    bool trackedWhileOpen = false;
    // Stands in for the open menu, so code in here runs while the model is tracking. Index 2 is
    // selected from outside and index 1 is returned as the user's choice; the checks below expect
    // 1 to win.
    ui::Menu::setTestHandler([&](ui::Menu& menu) {
        trackedWhileOpen = model->trackingMenu();
        model->selectItemAtIndex(2);  // as a receiver would while the menu is open: dropped
        return menu.itemAtIndex(1);
    });
    click(inWindow(w->popUp(), {40, 12}));
    EXPECT_TRUE(trackedWhileOpen);
    EXPECT_FALSE(model->trackingMenu());
    EXPECT_EQ(w->popUp()->indexOfSelectedItem(), 1) << "the menu's choice, made once it closed";
    EXPECT_EQ(w->popUp()->displayString(), "Second");
    ASSERT_TRUE(drawFrame());
    // Compares amounts of ink, which tell the two strings apart without reading them.
    EXPECT_NE(darkPixels(), first) << "the new display string is drawn";
}
TEST_F(GLItemViewsXvfbTest, ContainerHandsDropsToTheViewUnderThePointerAndShowsVeils) {
    // The payload maps a receiver class name to that receiver's settings.
    Value dict = Value::dictionary({{"FloatNodeReceiver", Value::dictionary({{"src", "/glviews/xvfb"}})}});
    Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
    pb->declareTypes({dragpayloads::kDataSourceDragType});
    pb->setData(*keyedarchive::archive(dict), dragpayloads::kDataSourceDragType);
    const gfx::Rect bar = w->bar()->frame();
    const Point over = inWindow(w->bar(), {bar.width() * 0.75, 15});
    // One drag description serves the whole test; what changes between the steps is the state of
    // the model.
    const ui::DraggingInfo info{pb, over, ui::kDragOperationEvery, true, nullptr};
    const RGB bg = grey(0.349996);

    // Dragged out of the bar itself: refused on entry, on every update and at the drop.
    Ref<SliderUIObject> model = w->bar()->slider();
    model->setActingAsDSDragSource(true);
    EXPECT_EQ(w->container()->draggingEntered(info), ui::kDragOperationNone);
    EXPECT_EQ(w->container()->draggingUpdated(info), ui::kDragOperationNone);
    w->container()->concludeDragOperation(info);
    // Concluding a refused drag must not add a receiver.
    EXPECT_EQ(model->receiverArray()->count(), 0u);
    // Must be cleared, or the drag that follows would be refused as well.
    model->setActingAsDSDragSource(false);

    // From elsewhere: the bar turns red while the drag is over it and takes the receiver.
    EXPECT_EQ(w->container()->draggingEntered(info), ui::kDragOperationCopy);
    EXPECT_EQ(w->container()->draggingUpdated(info), ui::kDragOperationCopy);
    ASSERT_TRUE(drawFrame());
    // At 0.62 of the width this is background, as the value is still 0.5. The highlight lifts red
    // alone, so green and blue are compared with the plain background and red is checked by
    // itself.
    RGB red = pixel({bar.x() + bar.width() * 0.62, bar.y() + 8});
    EXPECT_TRUE(red.r > 240 && near({0, red.g, red.b}, {0, bg.g, bg.b}, 12)) << red;
    EXPECT_TRUE(w->container()->performDragOperation(info));
    w->container()->concludeDragOperation(info);
    // Performing and concluding the drop together add one receiver, not two.
    EXPECT_EQ(model->receiverArray()->count(), 1u);
    ASSERT_TRUE(drawFrame());
    EXPECT_TRUE(near(pixel({bar.x() + bar.width() * 0.62, bar.y() + 8}), bg, 12)) << "the highlight is gone";

    // In hardware-learn mode the learn colour is added at 65 percent.
    const ui::Color savedLearnColor = appservices::hlmColor();
    appservices::setHlmColor({0, 0, 1, 1});
    hardwarelearn::setHardwareLearnFlag(true);
    // The mode and the colour are application-wide, so both are put back as soon as the pixel has
    // been read.
    ASSERT_TRUE(drawFrame());
    const RGB learning = pixel({bar.x() + bar.width() * 0.62, bar.y() + 8});
    hardwarelearn::setHardwareLearnFlag(false);
    appservices::setHlmColor(savedLearnColor);
    // Blue becomes 89 + 0.65 * 255, about 255, while red and green stay at 89.
    EXPECT_TRUE(learning.b > 240 && near({learning.r, learning.g, 0}, {bg.r, bg.g, 0}, 12)) << learning;

    // A disabled slider is veiled with the clear colour at 65 percent.
    model->setEnabled(false);
    ASSERT_TRUE(drawFrame());
    // 0.65 * 26 + 0.35 * 89 = 48.05, so 48, far enough below the bare background of 89 for the
    // tolerance of 8.
    const int veiled = int(0.65 * 26 + 0.35 * bg.r + 0.5);
    EXPECT_TRUE(near(pixel({bar.x() + bar.width() * 0.62, bar.y() + 8}), {veiled, veiled, veiled}, 8))
        << pixel({bar.x() + bar.width() * 0.62, bar.y() + 8});
    EXPECT_EQ(w->container()->draggingEntered(info), ui::kDragOperationNone) << "a disabled item takes no drop";
    // Ends the drag that was just entered, so the container is not left in the middle of one.
    w->container()->draggingExited();
}
}  // namespace
