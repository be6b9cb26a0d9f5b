// The base item control in an offscreen window: the model link and its pass-through, the
// offscreen render on a render list (joined and left with the window), the preset and
// background sprites' layout, the sideways turn, the grid frame in snapshots, the render pass
// running while the model rebuilds its presets, and the render pass laying the sprites out
// while presses hit-test them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "platform/ui/gfx/Context.h"
#include "platform/ui/gfx/ImageSurface.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "tests/support/TestEnvironment.h"

using gfx::Rect;

namespace {
// A control whose background is red on the left half and blue on the right half (in the
// sprites' coordinates), with a render list of its own.
class TestControl : public KXUIObjectControl {
public:
    static Ref<TestControl> make(const Rect& frame) { return makeControl<TestControl>(frame); }
    Ref<KXSpriteControlRenderList> renderList() const override { return list; }
    void drawBgSprite(const Ref<KXSprite>& s) override {
        gfx::Context* ctx = KXSpriteManager::currentContext();
        const Rect r = s->rect();
        ctx->setFillColor(ui::Color(1, 0, 0, 1));
        ctx->fillRect(Rect(r.origin, {r.size.width / 2, r.size.height}));
        ctx->setFillColor(ui::Color(0, 0, 1, 1));
        ctx->fillRect(Rect({r.origin.x + r.size.width / 2, r.origin.y}, {r.size.width / 2, r.size.height}));
        if (onDraw) onDraw();
    }
    static inline Ref<KXSpriteControlRenderList> list = KXSpriteControlRenderList::make();
    std::function<void()> onDraw;

protected:
    using KXUIObjectControl::KXUIObjectControl;
    friend struct ::ObjectFactory;
};

// A control whose layout passes through a state no press may meet: the background sprite
// first shrinks to nothing, then takes its place again. Presses that reach it are counted.
class TwoStepLayoutControl : public KXUIObjectControl {
public:
    static Ref<TwoStepLayoutControl> make(const Rect& frame) { return makeControl<TwoStepLayoutControl>(frame); }
    Ref<KXSpriteControlRenderList> renderList() const override { return TestControl::list; }
    void updateSprites() override {
        KXUIObjectControl::updateSprites();
        Ref<KXSprite> bg = bgSprite();
        if (!bg) return;
        const Rect laidOut = bg->rect();
        bg->setRect(Rect());
        // Widens the half-built moment by a short spin: yields, which a loaded machine stretches
        // to a time slice each, made the press test take minutes there.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
        while (std::chrono::steady_clock::now() < until) {}
        if (atHalfLayout) atHalfLayout();
        bg->setRect(laidOut);
        (dispatch::isMainThread() ? mainLayouts : passLayouts).fetch_add(1);
    }
    void actionBgSprite(const Ref<KXSprite>& s) override {
        if (s->lastActionType() == kKXSpriteMouseDown) presses.fetch_add(1);
    }
    std::atomic<int> presses{0}, mainLayouts{0}, passLayouts{0};
    std::function<void()> atHalfLayout;  // called halfway through each layout

protected:
    using KXUIObjectControl::KXUIObjectControl;
    friend struct ::ObjectFactory;
};

class ItemControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = ui::Application::sharedApplication();
        window = ui::Window::initWithContentRect(Rect(50, 50, 400, 300), ui::kTitledWindowMask);
        window->setContentView(ui::View::make());
    }
    void TearDown() override {
        window->close();
        dispatch::drainMainQueue();
    }
    Ref<TestControl> control(const Rect& frame, const Ref<KXUIObject>& model = nullptr) {
        auto c = TestControl::make(frame);
        if (model) c->showModel(model);
        window->contentView()->addSubview(c);
        renderPass();
        return c;
    }
    // What the main thread was asked to do, then a render pass: it lays out what the changes
    // asked for.
    static void renderPass() {
        dispatch::drainMainQueue();
        TestControl::list->renderAll();
    }
    static Ref<KXUIObject> presetModel(int presets) {
        auto m = KXUIObject::make();
        for (int i = 0; i < presets; ++i) m->createNewPreset();
        return m;
    }
    Ref<ui::Application> app;
    Ref<ui::Window> window;
};

TEST_F(ItemControlTest, ModelLinkAndPassThrough) {
    auto c = control(Rect(10, 10, 120, 20));
    EXPECT_EQ(c->myObject(), nullptr);
    EXPECT_FALSE(c->enabled());
    EXPECT_TRUE(c->defaultState());
    EXPECT_EQ(c->key(), "");
    EXPECT_EQ(c->parameterIndex(), 0);
    c->bang();  // nothing to pass to

    auto slider = SliderUIObject::make();
    c->showModel(slider);
    EXPECT_EQ(c->myObject(), slider);
    EXPECT_EQ(c->model<SliderUIObject>(), slider);
    EXPECT_EQ(slider->viewArray()->count(), 1u);
    c->setKey("k");
    c->setParameterIndex(3);
    EXPECT_EQ(slider->key(), "k");
    EXPECT_EQ(c->parameterIndex(), 3);
    EXPECT_TRUE(c->enabled());
    c->setEnabled(false);
    EXPECT_FALSE(slider->enabled());

    // The link answers receiver threads from what the main thread recorded.
    const Ref<UIObjectViewProtocol> link = c->viewLink();
    std::atomic<bool> inWindow{false};
    std::thread([&] { inWindow = link->hasWindow(); }).join();
    EXPECT_TRUE(inWindow);
    EXPECT_EQ(link->boundsWidth(), 120);

    c->prepareToBeDeleted();
    EXPECT_EQ(slider->viewArray()->count(), 0u);
    EXPECT_EQ(c->myObject(), nullptr);
    c->setKey("other");
    EXPECT_EQ(slider->key(), "k");
}

TEST_F(ItemControlTest, RendersOffscreenAndCopiesTheImage) {
    auto c = control(Rect(10, 10, 100, 20), SliderUIObject::make());
    EXPECT_TRUE(c->needsRender());
    EXPECT_TRUE(TestControl::list->contains(c.get()));
    std::thread([] { TestControl::list->renderAll(); }).join();  // the render loop's thread
    EXPECT_FALSE(c->needsRender());
    EXPECT_FALSE(TestControl::list->contains(c.get()));
    EXPECT_TRUE(c->renderedNeedsDisplay());
    Ref<ui::Image> rendered = c->renderedImage();
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->width(), 100);
    EXPECT_EQ(rendered->height(), 20);

    Ref<ui::Image> shown = c->grab();  // drawRect copies the image
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->rgbaAt(10, 10), 0xFF0000FFu);
    EXPECT_EQ(shown->rgbaAt(90, 10), 0x0000FFFFu);
    EXPECT_FALSE(c->renderedNeedsDisplay());

    // A request made while a render runs is not lost.
    c->onDraw = [&] {
        EXPECT_FALSE(c->needsRender());  // cleared when the render started
        c->onDraw = nullptr;
        c->setNeedsRender();
    };
    c->setNeedsRender();
    TestControl::list->renderAll();
    EXPECT_TRUE(c->needsRender());
    EXPECT_TRUE(TestControl::list->contains(c.get()));
}

// The main thread's part of a pass is the display requests alone, all in one queued block.
TEST_F(ItemControlTest, APassAsksTheMainThreadOnceForAllItsDisplays) {
    std::vector<Ref<TestControl>> controls;
    for (int i = 0; i < 4; ++i) controls.push_back(control(Rect(10, 10 + 25 * i, 100, 20), SliderUIObject::make()));
    for (const auto& c : controls) {
        c->grab();  // shown: nothing waits for a display
        ASSERT_FALSE(c->needsDisplay());
        c->setNeedsRender();
    }
    dispatch::drainMainQueue();
    std::thread([] { TestControl::list->renderAll(); }).join();  // the render loop's thread
    EXPECT_EQ(dispatch::drainMainQueue(), 1u);
    for (size_t i = 0; i < controls.size(); ++i) EXPECT_TRUE(controls[i]->needsDisplay()) << i;
}

// Renders reuse the image the previous render replaced, but never one somebody still holds:
// an image once handed out keeps its pixels.
TEST_F(ItemControlTest, RendersReuseOnlyImagesNobodyHolds) {
    auto c = control(Rect(10, 10, 100, 20), SliderUIObject::make());
    bool red = true;
    c->onDraw = [&] {
        gfx::Context* ctx = KXSpriteManager::currentContext();
        ctx->setFillColor(red ? ui::Color(1, 0, 0, 1) : ui::Color(0, 1, 0, 1));
        ctx->fillRect(Rect(0, 0, 100, 20));
    };
    auto render = [&](bool asRed) {
        red = asRed;
        c->setNeedsRender();
        c->renderToBitmap();
        return c->renderedImage();
    };
    Ref<ui::Image> first = render(true);
    ASSERT_TRUE(first);
    const ui::Image* firstBuffer = first.get();
    first.reset();
    const ui::Image* secondBuffer = render(false).get();
    // The first image is free again: the next render draws into it.
    Ref<ui::Image> third = render(true);
    EXPECT_EQ(third.get(), firstBuffer);
    EXPECT_EQ(third->rgbaAt(50, 10), 0xFF0000FFu);
    // Held images are left alone, however many renders follow.
    Ref<ui::Image> fourth = render(false);
    EXPECT_EQ(fourth.get(), secondBuffer);
    for (bool asRed : {true, false, true}) EXPECT_NE(render(asRed), third);
    EXPECT_EQ(third->rgbaAt(50, 10), 0xFF0000FFu);
    EXPECT_EQ(fourth->rgbaAt(50, 10), 0x00FF00FFu);
    EXPECT_EQ(c->renderedImage()->rgbaAt(50, 10), 0xFF0000FFu);
}

// Only a paint of the whole control answers a render's request for a display: a neighbour's
// repaint that covers part of it leaves the request standing, or the rest would stay stale.
TEST_F(ItemControlTest, APartialPaintLeavesTheDisplayRequestStanding) {
    auto c = control(Rect(10, 10, 100, 20), SliderUIObject::make());
    c->renderToBitmap();
    ASSERT_TRUE(c->renderedNeedsDisplay());
    Ref<ui::Image> canvas = ui::Image::make(100, 20);
    gfx::ImageSurface surface;
    auto paint = [&](const Rect& dirty) {
        std::unique_ptr<gfx::Context> ctx = surface.begin(canvas);
        ASSERT_TRUE(ctx);
        c->drawRect(dirty, *ctx);
    };
    paint(Rect(0, 0, 36, 20));
    EXPECT_TRUE(c->renderedNeedsDisplay());
    paint(c->bounds());
    EXPECT_FALSE(c->renderedNeedsDisplay());
}

TEST_F(ItemControlTest, LeavesTheRenderListWithItsWindow) {
    auto c = control(Rect(10, 10, 100, 20), SliderUIObject::make());
    ASSERT_TRUE(TestControl::list->contains(c.get()));
    c->removeFromSuperview();
    EXPECT_FALSE(TestControl::list->contains(c.get()));
    EXPECT_FALSE(c->viewLink()->hasWindow());
    c->setNeedsRender();  // out of a window: waits for no render
    EXPECT_FALSE(TestControl::list->contains(c.get()));
    window->contentView()->addSubview(c);
    EXPECT_TRUE(TestControl::list->contains(c.get()));
    EXPECT_TRUE(c->viewLink()->hasWindow());
    c->prepareToBeDeleted();
    EXPECT_FALSE(TestControl::list->contains(c.get()));
}

TEST_F(ItemControlTest, TallControlsAreDrawnTurned) {
    struct Case {
        Rect frame;
        bool vertical;
    };
    for (const Case& k :
         {Case{Rect(0, 0, 40, 40), false}, Case{Rect(0, 0, 80, 20), false}, Case{Rect(0, 0, 20, 80), true}}) {
        auto c = control(k.frame, SliderUIObject::make());
        EXPECT_EQ(c->vertFlag(), k.vertical) << k.frame.size.width;
        const Rect bg = c->bgSprite()->rect();
        EXPECT_EQ(bg.size.width, k.vertical ? k.frame.size.height : k.frame.size.width);
        c->removeFromSuperview();
    }
    // The horizontal drawing turned by 90 degrees: its left half at the bottom.
    auto c = control(Rect(0, 0, 20, 80), SliderUIObject::make());
    c->renderToBitmap();
    Ref<ui::Image> img = c->grab();
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width(), 20);
    EXPECT_EQ(img->rgbaAt(10, 70), 0xFF0000FFu);  // rows from the top
    EXPECT_EQ(img->rgbaAt(10, 10), 0x0000FFFFu);
    // Presses are hit-tested in the same turned space.
    EXPECT_EQ(c->logicalPointFromView({5, 70}).x, 70);
    EXPECT_EQ(c->viewPointFromLogical(c->logicalPointFromView({5, 70})).x, 5);
}

TEST_F(ItemControlTest, PresetButtonsLayOutInColumns) {
    // 20 points high: one preset per column, full height, one point apart.
    auto m = presetModel(3);
    auto c = control(Rect(0, 0, 200, 20), m);
    std::vector<Ref<KXSprite>> presets = c->presetSprites();
    ASSERT_EQ(presets.size(), 3u);
    double x = 0;
    for (const auto& s : presets) {
        EXPECT_EQ(s->rect().origin.x, x);
        EXPECT_EQ(s->rect().origin.y, 0);
        EXPECT_EQ(s->rect().size.height, 20);
        EXPECT_FALSE(s->locked());
        x += s->rect().size.width + 1;
    }
    const Rect last = presets.back()->rect();
    EXPECT_EQ(c->bgSprite()->rect().origin.x, last.origin.x + last.size.width + 1);

    // 30 points high: two per column; the first column holds 14-point buttons at y 16 and 1.
    auto tall = control(Rect(0, 40, 200, 30), presetModel(3));
    presets = tall->presetSprites();
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[0]->rect().origin.y, 16);
    EXPECT_EQ(presets[1]->rect().origin.y, 1);
    EXPECT_EQ(presets[0]->rect().size.height, 14);
    EXPECT_EQ(presets[1]->rect().origin.x, 0);
    EXPECT_EQ(presets[2]->rect().size.height, 30);
    EXPECT_EQ(presets[2]->rect().origin.x, presets[0]->rect().size.width + 1);

    // Hidden buttons: the background covers the bounds, the buttons take no clicks.
    m->setShowPresetButtons(false);
    renderPass();
    EXPECT_EQ(c->bgSprite()->rect(), Rect(0, 0, 200, 20));
    for (const auto& s : c->presetSprites()) EXPECT_TRUE(s->locked());

    // A deleted preset loses its button.
    m->deletePresetAtIndex(0);
    renderPass();
    EXPECT_EQ(c->presetSprites().size(), 2u);
}

TEST_F(ItemControlTest, PresetButtonTriggersItsPreset) {
    auto slider = SliderUIObject::make();
    slider->setDoubleValue(0.25);
    auto preset = slider->createNewPreset();
    preset->setSnap(slider->createLocalSnapshot());
    slider->setDoubleValue(0.75);
    auto c = control(Rect(0, 0, 200, 20), slider);
    ASSERT_EQ(c->presetSprites().size(), 1u);
    c->actionPresetSprite(c->presetSprites()[0]);
    EXPECT_DOUBLE_EQ(slider->value(), 0.25);
    slider->setEnabled(false);
    slider->setDoubleValue(0.75);
    c->actionPresetSprite(c->presetSprites()[0]);
    EXPECT_DOUBLE_EQ(slider->value(), 0.75);
}

// A superview that supplies a background colour.
class SupplierView : public ui::View, public FormatSupplier {
public:
    static Ref<SupplierView> make(const Rect& frame) { return makeObject<SupplierView>(frame); }
    std::optional<TextAttribs> textLabelAttribs() override { return std::nullopt; }
    std::optional<ui::Color> bgColor() override { return colour; }
    std::optional<ui::Color> bgColorAtPoint(gfx::Point) override { return colour; }
    std::optional<TableAttribs> tableAttribs() override { return std::nullopt; }
    ui::Color colour{0, 1, 0, 1};

protected:
    using ui::View::View;
    friend struct ::ObjectFactory;
};

TEST_F(ItemControlTest, ClearColourComesFromTheFormatSupplier) {
    auto supplier = SupplierView::make(Rect(0, 0, 300, 100));
    window->contentView()->addSubview(supplier);
    auto c = TestControl::make(Rect(10, 10, 100, 20));
    supplier->addSubview(c);
    EXPECT_EQ(c->clearColor(), ui::Color(0, 1, 0, 1));
    c->renderToBitmap();
    EXPECT_FALSE(c->needsRender());
    c->setClearColor(ui::Color(0, 1, 0, 1));  // unchanged: no render
    EXPECT_FALSE(c->needsRender());
    supplier->colour = ui::Color(0, 0, 1, 1);
    c->formatSupplierMayHaveChanged();
    EXPECT_EQ(c->clearColor(), ui::Color(0, 0, 1, 1));
    EXPECT_TRUE(c->needsRender());
}

TEST_F(ItemControlTest, GridFrameInSnapshots) {
    auto c = control(Rect(0, 0, 100, 20), SliderUIObject::make());
    EXPECT_FALSE(c->createSnapshot().has("grdFrm"));
    c->setGridFrame(Rect(1, 2, 8, 2));
    Value snap = c->createSnapshot();
    EXPECT_EQ(snap["grdFrm"].toString(), "{{1, 2}, {8, 2}}");
    c->setGridFrame(Rect());
    c->loadSnapshot(snap);
    EXPECT_EQ(c->gridFrame(), Rect(1, 2, 8, 2));
    c->setGridFrame(Rect(1, 2, 8, 2));
    c->loadLocalSnapshot(Value::dictionary());
    EXPECT_EQ(c->gridFrame(), Rect());
    EXPECT_EQ(KXUIObjectControl::minGridSize(), (gfx::Size{4, 1}));
    EXPECT_EQ(KXUIObjectControl::initialGridSize(), (gfx::Size{8, 2}));
}

// Snapshot loads rebuild the presets while the render pass lays out and draws the control,
// reading the model's presets and receivers under their locks; the model also asks its views
// for a render while it holds its preset lock. The render holds no control lock across its
// model calls, so both sides run to the end: first with the interleaving that meets them made
// certain (the render waits inside its drawing for the load to hold the preset lock), then
// with free-running loops (the thread checker's lock-order check stays clean).
TEST_F(ItemControlTest, RenderPassRunsWhileLoadsRebuildPresets) {
    auto slider = SliderUIObject::make();
    for (int i = 0; i < 3; ++i) slider->createNewPreset();
    Value snap = slider->createSnapshot();
    auto c = control(Rect(0, 0, 200, 20), slider);
    const Ref<UIObjectViewProtocol> link = c->viewLink();
    auto within = [](const std::atomic<bool>& flag) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!flag.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    };
    std::atomic<bool> armed{false}, drawing{false}, held{false};
    c->onDraw = [&] {
        if (armed.exchange(false)) {
            drawing = true;
            within(held);
        }
        (void)slider->presetArray()->lockCreateArrayCopy();
        (void)slider->usingAReceiver();
    };
    testenv::finishWithin(std::chrono::seconds(60), "a load asking for a render inside a render", [&] {
        armed = true;
        c->setNeedsRender();
        std::thread render([&] { TestControl::list->renderAll(); });
        within(drawing);
        EXPECT_TRUE(drawing.load()) << "the render reached its drawing";
        slider->presetArray()->writeLocked([&] {
            held = true;
            link->setSpritesNeedUpdate();
            link->setNeedsRender();
        });
        render.join();
    });

    std::atomic<bool> done{false};
    testenv::finishWithin(std::chrono::seconds(60), "loads against renders", [&] {
        std::thread loads([&] {
            for (int i = 0; i < 300; ++i) {
                slider->loadSnapshotAndOutput(snap, false);
                slider->presetArray()->writeLocked([&] {
                    link->setSpritesNeedUpdate();
                    link->setNeedsRender();
                });
            }
            done = true;
        });
        std::thread renders([&] {
            while (!done) {
                c->setNeedsRender();
                TestControl::list->renderAll();
            }
        });
        while (!done) dispatch::runMainQueueUntil([&] { return done.load(); }, 0.05);  // display requests
        loads.join();
        renders.join();
    });
    renderPass();
    EXPECT_EQ(c->presetSprites().size(), 3u);
    c->onDraw = nullptr;
}

// The main thread resizes the control, moves the pointer over it and presses its sprites
// while the render thread renders it: layout, hit-testing and the render share no state
// outside their locks (the thread checker's run of this test stays clean).
TEST_F(ItemControlTest, ResizeAndHoverWhileRendering) {
    auto slider = SliderUIObject::make();
    slider->createNewPreset();
    auto c = control(Rect(10, 10, 200, 20), slider);
    c->setTrackingOptions(ui::kTrackingMouseEnteredAndExited | ui::kTrackingMouseMoved);
    std::atomic<bool> done{false};
    std::thread renders([&] {
        while (!done) {
            c->setNeedsRender();
            TestControl::list->renderAll();
        }
    });
    for (int i = 0; i < 200; ++i) {
        c->setFrame(Rect(10, 10, 120 + (i % 5) * 20, i % 7 == 0 ? 120 : 20));
        const gfx::Point at{20 + double(i % 50), 15};
        for (ui::EventType t : {ui::EventType::MouseMoved, ui::EventType::LeftMouseDown,
                                ui::EventType::LeftMouseDragged, ui::EventType::LeftMouseUp})
            window->sendEvent(ui::Event::mouseEvent(t, at));
        (void)c->grab();
        dispatch::drainMainQueue();
    }
    done = true;
    renders.join();
    c->setNeedsRender();
    c->renderToBitmap();
    Ref<ui::Image> img = c->renderedImage();
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width(), int(c->frame().size.width));
}

// Value changes on a receiver thread ask for layouts that the render thread runs, while the
// main thread resizes the control, hovers over it and presses it: every press is hit-tested
// against a whole layout and reaches the background (the thread checker's run stays clean).
TEST_F(ItemControlTest, PressesMeetWholeLayoutsWhileTheRenderPassLaysOut) {
    auto slider = SliderUIObject::make();
    slider->createNewPreset();
    auto c = TwoStepLayoutControl::make(Rect(10, 10, 200, 20));
    c->showModel(slider);
    window->contentView()->addSubview(c);
    c->setTrackingOptions(ui::kTrackingMouseEnteredAndExited | ui::kTrackingMouseMoved);
    dispatch::drainMainQueue();
    std::atomic<bool> done{false};
    std::thread renders([&] {
        while (!done) TestControl::list->renderAll();
    });
    std::thread values([&] {
        for (int i = 0; !done; ++i) slider->setDoubleValue(double(i % 100) / 100.0, false);
    });
    constexpr int kPresses = 300;
    int sent = 0;
    testenv::finishWithin(std::chrono::seconds(120), "presses against layouts", [&] {
        // At least kPresses, and on until the render pass has laid out beside them.
        for (int i = 0; i < kPresses || c->passLayouts.load() == 0; ++i, ++sent) {
            c->setFrame(Rect(10, 10, 120 + (i % 5) * 20, 20 + i % 3));
            const gfx::Point at{70 + double(i % 40), 18};  // right of the preset button
            for (ui::EventType t :
                 {ui::EventType::MouseMoved, ui::EventType::LeftMouseDown, ui::EventType::LeftMouseUp})
                window->sendEvent(ui::Event::mouseEvent(t, at));
            dispatch::drainMainQueue();
        }
    });
    done = true;
    renders.join();
    values.join();
    EXPECT_EQ(c->presses.load(), sent);
    EXPECT_GT(c->passLayouts.load(), 0);
    c->prepareToBeDeleted();
}

// A value change costs the main thread nothing but the copy: the render pass lays the sprites
// out, just before it draws them.
// A press that arrives while the render pass is halfway through a layout waits for the layout
// and meets the whole of it. The pass stops halfway until the press got through or a second
// passed; holding the layout lock, it lets no press through meanwhile.
TEST_F(ItemControlTest, APressWaitsForTheLayoutTheRenderPassIsIn) {
    auto slider = SliderUIObject::make();
    auto c = TwoStepLayoutControl::make(Rect(10, 10, 200, 20));
    c->showModel(slider);
    window->contentView()->addSubview(c);
    dispatch::drainMainQueue();
    c->layOutSpritesIfNeeded();
    auto waitFor = [](const std::atomic<bool>& flag, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!flag.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    };
    std::atomic<bool> halfway{false}, pressed{false};
    c->atHalfLayout = [&] {
        if (dispatch::isMainThread()) return;
        halfway = true;
        waitFor(pressed, std::chrono::seconds(1));
    };
    testenv::finishWithin(std::chrono::seconds(60), "a press against the pass's layout", [&] {
        c->setSpritesNeedUpdate(true);
        std::thread pass([] { TestControl::list->renderAll(); });
        waitFor(halfway, std::chrono::seconds(30));
        EXPECT_TRUE(halfway.load()) << "the render pass laid the control out";
        const gfx::Point at{70, 18};
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at));
        pressed = true;
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at));
        pass.join();
    });
    EXPECT_EQ(c->presses.load(), 1) << "the press met the whole layout";
    c->atHalfLayout = nullptr;
    c->prepareToBeDeleted();
}

TEST_F(ItemControlTest, TheRenderPassLaysOutValueChanges) {
    auto slider = SliderUIObject::make();
    auto c = TwoStepLayoutControl::make(Rect(10, 10, 200, 20));
    c->showModel(slider);
    window->contentView()->addSubview(c);
    auto renderPass = [] { std::thread([] { TestControl::list->renderAll(); }).join(); };
    renderPass();
    const int onMain = c->mainLayouts.load(), inPass = c->passLayouts.load();
    EXPECT_GT(inPass, 0);
    slider->setDoubleValue(0.9, false);
    EXPECT_TRUE(c->spritesNeedUpdate());
    EXPECT_TRUE(TestControl::list->contains(c.get()));
    dispatch::drainMainQueue();
    (void)c->grab();  // the copy to the screen
    EXPECT_EQ(c->mainLayouts.load(), onMain);
    renderPass();
    EXPECT_FALSE(c->spritesNeedUpdate());
    EXPECT_EQ(c->passLayouts.load(), inPass + 1);
    EXPECT_EQ(c->mainLayouts.load(), onMain);
    c->prepareToBeDeleted();
}
}  // namespace
