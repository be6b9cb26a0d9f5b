// The slider control driven by mouse events as the window system delivers them: value drags,
// envelope edits with modifiers, snapping, marks, presets, the contextual menu, and its render.

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "app/control/ground/NumFXAssetProtocol.h"
#include "app/control/numfx/core/NumFXChain.h"
#include "app/control/numfx/core/NumFXObject.h"
#include "app/control/numfx/manager/NumFXChainManager.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "app/uiobjects/slider/SliderColorTheme.h"
#include "app/uiobjects/slider/SliderControlDrawing.h"
#include "app/uiobjects/slider/SliderFloatNodeReceiver.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/basics/KXWorkerGroup.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "tests/app/uiobjects/UIObjectsTestSupport.h"
#include "tests/support/ScopedInspectorHook.h"
#include "tests/support/TestEnvironment.h"

namespace {
using namespace uitest;
using SliderControlTest = SliderFixture;

// The slider inspector: marks what it is asked to show.
class Inspector : public SliderInspectorHook {
public:
    void setNeedsRefresh(bool) override {}
    void setTablesNeedRefresh(bool) override {}
    void inspectThisObject(const Ref<Object>& o) override { mark(o, true); }
    void inspectThisObjectToo(const Ref<Object>& o) override { mark(o, true); }
    // A request for an object other than the one shown is ignored, so it cannot clear the current
    // mark.
    void uninspectThisObject(const Object* o) override {
        if (shown.get() == o) mark(shown, false);
    }
    void uninspectAll() override { mark(shown, false); }
    Ref<Object> firstInspectedObject() const override { return shown; }
    void mark(const Ref<Object>& o, bool on) {
        if (auto s = std::dynamic_pointer_cast<SliderUIObject>(o)) s->setInspected(on);
        // The uninspect calls pass shown itself as o, so o has to be used before this line clears
        // the reference.
        shown = on ? o : nullptr;
    }
    Ref<Object> shown;
};

// Gives one test its own inspector for the length of a scope. Members are built in declaration
// order and destroyed in reverse, so inspector must stay above installed, which is constructed
// from it.
struct InspectorInstalled {
    std::shared_ptr<Inspector> inspector = std::make_shared<Inspector>();
    const ScopedInspectorHook<SliderInspectorSlot> installed{SliderUIObject::inspectorInstance(), inspector};
};

// Builds a single-click event by hand. Controls made by show start at (0, 0), so there the window
// location is also the point within the control.
ui::Event event(ui::EventType type, double x, double y, uint32_t flags = 0) {
    ui::Event e;
    e.type = type;
    e.locationInWindow = {x, y};
    e.modifierFlags = flags;
    e.clickCount = 1;
    return e;
}

// A control of that size showing the slider, laid out.
Ref<SliderUIObjectControl> show(const Ref<SliderUIObject>& s, double w, double h) {
    auto c = SliderUIObjectControl::make(gfx::Rect(0, 0, w, h));
    s->addView(c->viewLink());
    // Laid out at once, so that the sprite rectangles are in place before a test reads them or
    // presses on them.
    c->layOutSpritesIfNeeded();
    return c;
}

void relayout(const Ref<SliderUIObjectControl>& c) {
    // The layout call works on demand, so the flag is raised first to get a layout even when
    // nothing else has asked for one.
    c->setSpritesNeedUpdate(true);
    c->layOutSpritesIfNeeded();
}

// A left-button gesture: press at the first point, drag through the others, release at the last.
void drag(SliderUIObjectControl& c, std::vector<gfx::Point> points, uint32_t flags = 0) {
    // points must not be empty, since its first and last entries are used unconditionally. With a
    // single point the loop sends no drag and the gesture is a plain click.
    c.mouseDown(event(ui::EventType::LeftMouseDown, points[0].x, points[0].y, flags));
    for (size_t i = 1; i < points.size(); ++i)
        c.mouseDragged(event(ui::EventType::LeftMouseDragged, points[i].x, points[i].y, flags));
    c.mouseUp(event(ui::EventType::LeftMouseUp, points.back().x, points.back().y, flags));
}

TEST_F(SliderControlTest, ModeFollowsTheFrame) {
    struct Case {
        double w, h;
        bool possible, rotary;
    } cases[] = {{100, 80, true, false}, {100, 81, true, true}, {100, 81, false, false}, {200, 24, true, false}};
    for (const auto& k : cases) {
        auto s = slider();
        auto c = SliderUIObjectControl::make(gfx::Rect(0, 0, k.w, k.h));
        // Set before the first layout, which picks the mode: the same 100 x 81 frame becomes a
        // dial when that is allowed and stays a bar when it is not.
        c->setRotaryPossibleFlag(k.possible);
        s->addView(c->viewLink());
        c->layOutSpritesIfNeeded();
        EXPECT_EQ(c->rotaryFlag(), k.rotary) << k.w << " x " << k.h;
        if (k.rotary) {
            const gfx::Rect B = c->bgSprite()->rect();
            EXPECT_EQ(B.width(), B.height());
            EXPECT_EQ(B.x(), std::floor(B.x()));
        }
    }
}

TEST_F(SliderControlTest, BarEditsByModifierAndSnapsToMarks) {
    struct Case {
        const char* what;
        uint32_t flags;
        double x;
        double value, minEnv, maxEnv;
        // How often the slider's action fires during the gesture. The bar is 200 points wide, so x
        // = 50 means 0.25; x = 123 is 3 points from the mark at 120 and snaps to 0.6. An envelope
        // limit set past the current value takes the value along: a minimum of 0.7 lifts 0.5 to
        // 0.7, and a maximum of 0.3 lowers it to 0.3.
        int actions;
    } cases[] = {
        {"click jumps there", 0, 50, 0.25, 0, 1, 1},
        {"within 4 points of a mark snaps to it", 0, 123, 0.6, 0, 1, 1},
        {"Option sets the minimum without output", ui::kAlternateKeyMask, 140, 0.7, 0.7, 1, 0},
        {"Option on the head sets it with output", ui::kAlternateKeyMask, 100, 0.5, 0.5, 1, 2},
        {"Command sets the maximum without output", ui::kCommandKeyMask, 60, 0.3, 0, 0.3, 0},
    };
    for (const auto& k : cases) {
        auto s = slider();
        s->setDoubleValue(0.5, false);
        s->createMarkWithRangedValue(0.6);
        auto c = show(s, 200, 24);
        // Cleared after the setup, so that the count covers the gesture alone.
        actions.count = 0;
        drag(*c, {{k.x, 12}}, k.flags);
        EXPECT_NEAR(s->value(), k.value, 1e-9) << k.what;
        EXPECT_NEAR(s->minEnv(), k.minEnv, 1e-9) << k.what;
        EXPECT_NEAR(s->maxEnv(), k.maxEnv, 1e-9) << k.what;
        EXPECT_EQ(actions.count.load(), k.actions) << k.what;
    }
}

// Taller than wide: the bar runs along the height, from the bottom up.
TEST_F(SliderControlTest, VerticalBarRunsUp) {
    auto s = slider();
    auto c = show(s, 24, 200);
    EXPECT_TRUE(c->vertFlag());
    EXPECT_FALSE(c->rotaryFlag());
    // The sprites are laid out along the bar, so the background's width is the control's height of
    // 200, although the control itself is 24 wide.
    EXPECT_EQ(c->bgSprite()->rect().width(), 200);
    // The height of the press counts here: 150 / 200 = 0.75.
    drag(*c, {{12, 150}});
    EXPECT_NEAR(s->value(), 0.75, 1e-9);
    c->layOutSpritesIfNeeded();
    c->renderToBitmap();
    ASSERT_TRUE(c->renderedImage());
    Ref<ui::Image> image = c->renderedImage();
    EXPECT_EQ(image->width(), 24);
    EXPECT_EQ(image->height(), 200);
    const sliderdraw::Colors colors = sliderdraw::Colors::fromDict(s->getRelevantColorDict());
    // Image rows count from the top while the tests think from the bottom, so y is flipped. The
    // shift drops the lowest byte, alpha, and leaves red, green and blue to compare.
    auto at = [&](int x, int y) { return image->rgbaAt(x, image->height() - 1 - y) >> 8; };
    // The head is centred at y = 150, so y = 100 below it shows the fill and y = 160 above it the
    // bare background.
    EXPECT_EQ(at(12, 100), colors.fill->rgba8() >> 8);
    EXPECT_EQ(at(12, 150), colors.slider->rgba8() >> 8);
    EXPECT_EQ(at(12, 160), colors.bg->rgba8() >> 8);
}

TEST_F(SliderControlTest, HeadMovesByTheDragNotToThePointer) {
    auto s = slider();
    s->setDoubleValue(0.5, false);
    auto c = show(s, 200, 24);
    const gfx::Rect head = c->sliderHeadSprite()->rect();
    ASSERT_NEAR(head.midX(), 100, 1e-9);
    // Taken a point right of its centre and moved 40 points: the value moves 40 points too.
    drag(*c, {{101, 12}, {121, 12}, {141, 12}});
    // The drag covers 141 - 101 = 40 points, or 0.2 of the bar. Had the head jumped to the
    // pointer, the value would be 141 / 200 = 0.705.
    EXPECT_NEAR(s->value(), 0.7, 1e-9);
}

// Each of the first two cases lacks one condition: mode 0 has a receiver, and mode 2 has none.
// Arming needs a mode other than 0 and a receiver together.
TEST_F(SliderControlTest, ReleaseArmsSoftTakeoverOnlyWithAModeAndAReceiver) {
    struct Case {
        int mode;
        bool receiver, armed;
    } cases[] = {{0, true, false}, {2, false, false}, {2, true, true}};
    for (const auto& k : cases) {
        gSliderSoftTakeoverMode = k.mode;
        auto s = slider();
        if (k.receiver) {
            auto r = s->createNewReceiver();
            r->setSrcString(uniquePath("/OSC/takeover"));
            r->setEnabled(true);
        }
        auto c = show(s, 200, 24);
        drag(*c, {{40, 12}, {60, 12}});
        EXPECT_EQ(s->softTakeoverFlag(), k.armed) << k.mode << " " << k.receiver;
        // The value from the mouse, 60 / 200 = 0.3, is recorded in each case, whether or not
        // takeover is armed.
        EXPECT_NEAR(s->lastReceivedMouseValue(), 0.3, 1e-9);
    }
}

// Dragging a mark moves it and keeps the marks sorted; the move used to run inside the mark
// array's read lock while the re-sort takes its write lock.
TEST_F(SliderControlTest, DraggingAMarkMovesIt) {
    gSliderMarksLocked = false;
    auto s = slider();
    s->setDoubleValue(0.1, false);
    auto low = s->createMarkWithRangedValue(0.25);
    auto high = s->createMarkWithRangedValue(0.75);
    auto c = show(s, 200, 24);
    ASSERT_TRUE(c->markSpriteFor(low.get()));
    // The rectangle is read once before the gesture, so the drag points stay fixed while the
    // mark's sprite moves.
    const gfx::Rect r = c->markSpriteFor(low.get())->rect();
    // Run under a time limit, because a thread that waits for a write lock while it holds the read
    // lock itself would never come back, and the test would hang instead of failing.
    testenv::finishWithin(std::chrono::seconds(60), "a mark drag", [&] {
        drag(*c, {{r.midX(), r.midY()}, {r.midX() + 50, r.midY()}, {r.midX() + 120, r.midY()}});
    });
    // The mark starts at x = 50 and the last drag point is 120 further on, so it ends at 170 / 200
    // = 0.85 and has passed the other mark at 0.75.
    EXPECT_NEAR(low->markValue(), 0.85, 1e-9);
    auto marks = s->markArray()->lockCreateArrayCopy();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0], high);  // sorted again
    // Moving a mark leaves the slider's own value alone.
    EXPECT_NEAR(s->value(), 0.1, 1e-9);

    // Locked marks take no clicks: the press reaches the bar beneath.
    gSliderMarksLocked = true;
    // The lock is a global flag, not a change to this control, so a new layout is requested before
    // the next press.
    relayout(c);
    const gfx::Rect locked = c->markSpriteFor(high.get())->rect();
    drag(*c, {{locked.midX(), locked.midY()}, {locked.midX() + 20, locked.midY()}});
    EXPECT_NEAR(high->markValue(), 0.75, 1e-9);
    // The flag is global and would otherwise carry over into later tests.
    gSliderMarksLocked = false;
}

// Preset columns wider than the control leave the bar without width: a click changes nothing.
TEST_F(SliderControlTest, NarrowSliderWithPresetsIgnoresClicks) {
    auto s = slider();
    s->setDoubleValue(0.4, false);
    for (int i = 0; i < 4; ++i) s->createNewPreset();
    auto c = show(s, 20, 20);
    // Guards the premise: with a bar of a point or more, the clicks below would be expected to
    // change the value.
    ASSERT_LT(c->bgSprite()->rect().width(), 1);
    for (double x : {2.0, 10.0, 19.0}) {
        drag(*c, {{x, 10}, {x + 3, 10}});
        EXPECT_TRUE(std::isfinite(s->value()));
        // Compared exactly, since the value must not be written at all, not even with a rounded
        // copy of itself.
        EXPECT_EQ(s->value(), 0.4) << x;
    }
    for (const auto& sprite : {c->sliderHeadSprite(), c->leftEnvSprite(), c->rightEnvSprite()}) {
        const gfx::Rect r = sprite->rect();
        EXPECT_TRUE(std::isfinite(r.x()) && std::isfinite(r.width()));
    }

    // One preset and half a point left for the bar: the head still takes presses at its edge.
    auto one = slider();
    one->setDoubleValue(0.4, false);
    one->createNewPreset();
    // Shown wide at first so that the preset column gets its real width, which then fixes the
    // narrow frame below.
    auto d = show(one, 200, 24);
    const double column = d->presetSprites().at(0)->rect().maxX();
    d->setFrame(gfx::Rect(0, 0, column + 1.5, 6));  // wider than high: still a horizontal bar
    d->layOutSpritesIfNeeded();
    ASSERT_LT(d->bgSprite()->rect().width(), 1);
    // A quarter of a point inside the right edge, where the head can still be hit although the bar
    // is less than a point wide. From there the gestures stay put, move right and move left; a
    // drag that divided by the bar's width would throw the value far off.
    const double x = d->frame().width() - 0.25;
    ASSERT_TRUE(d->sliderHeadSprite()->rect().containsPoint({x, 3}));
    for (double to : {x, x + 3, x - 3}) {
        drag(*d, {{x, 3}, {to, 3}});
        EXPECT_EQ(one->value(), 0.4) << to - x;
    }
}

TEST_F(SliderControlTest, PresetButtonRecallsItsPreset) {
    auto s = slider();
    s->setDoubleValue(0.8, false);
    auto preset = s->createNewPreset();
    // The snapshot is taken at 0.8 and the value then moved to 0.2, so that a recall is visible as
    // a change back.
    preset->setSnap(s->createLocalSnapshot());
    s->setDoubleValue(0.2, false);
    auto c = show(s, 200, 24);
    Ref<KXSprite> button = c->presetSpriteFor(preset.get());
    ASSERT_TRUE(button);
    const gfx::Rect r = button->rect();
    drag(*c, {{r.midX(), r.midY()}});
    // The recall may finish on the main queue after the click returns, so the queue is run until
    // the value arrives or the time limit passes.
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return std::fabs(s->value() - 0.8) < 1e-9; }, 5)) << s->value();

    // A locked UI ignores the preset and the bar.
    s->setLockUIFlag(true);
    // Setting the value from code still works under the lock; what it stops is the mouse. The
    // click at x = 150 would otherwise give 0.75.
    s->setDoubleValue(0.2, false);
    drag(*c, {{r.midX(), r.midY()}});
    drag(*c, {{150, 12}});
    // Work left on the queue by the clicks runs before the check, so a late recall could not slip
    // past it.
    dispatch::drainMainQueue();
    EXPECT_NEAR(s->value(), 0.2, 1e-9);
}

TEST_F(SliderControlTest, ShiftClickTogglesInspectionOnly) {
    InspectorInstalled installed;
    auto s = slider();
    s->setDoubleValue(0.5, false);
    auto c = show(s, 200, 24);
    // x = 20 is well away from the head at 100, so a press treated as an edit would jump the value
    // to 0.1. Two presses in a row are enough, as the toggle happens on the press and not on the
    // release.
    c->mouseDown(event(ui::EventType::LeftMouseDown, 20, 12, ui::kShiftKeyMask));
    EXPECT_TRUE(s->inspected());
    c->mouseDown(event(ui::EventType::LeftMouseDown, 20, 12, ui::kShiftKeyMask));
    EXPECT_FALSE(s->inspected());
    EXPECT_EQ(s->value(), 0.5);
}

TEST_F(SliderControlTest, RightClickOpensTheMenuThatPicksADataSource) {
    InspectorInstalled installed;
    const std::string path = uniquePath("/ctxmenu");
    // The node is created up front, so that the data source menu has an entry for this path.
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress(path, true);
    auto s = slider();
    auto c = show(s, 200, 24);
    std::vector<std::string> titles;
    // Takes the place of a user at the open menu: the item it returns is the one chosen, and null
    // chooses nothing.
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        for (long i = 0; menu.itemAtIndex(i); ++i) titles.push_back(menu.itemAtIndex(i)->title());
        // Walk "Use Data Source" down to the node.
        Ref<ui::MenuItem> item = menu.itemWithTitle("Use Data Source");
        std::string rest = path.substr(1);
        // Uses up one path segment for each submenu level: for a rest of "a/b", head is "a" and
        // rest becomes "b". The walk ends at an item without a submenu, or at null if a title is
        // not found.
        while (item && item->submenu()) {
            const std::string head = rest.substr(0, rest.find('/'));
            rest = rest.find('/') == std::string::npos ? "" : rest.substr(rest.find('/') + 1);
            item = item->submenu()->itemWithTitle(head);
        }
        return item;
    });
    c->rightMouseDown(event(ui::EventType::RightMouseDown, 50, 12));
    EXPECT_TRUE(s->inspected());  // the right press inspects
    c->rightMouseUp(event(ui::EventType::RightMouseUp, 50, 12));
    // The handler holds references to this test's locals, so it must be removed before they go out
    // of scope.
    ui::Menu::setTestHandler(nullptr);
    EXPECT_EQ(titles, (std::vector<std::string>{"Use Data Source", "Use Num FX Asset"}));
    // The slider began without a receiver; choosing a data source has made one, enabled and bound
    // to the node's path.
    auto r = s->receiverArray()->lockFirstObject();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->srcString(), path);
    EXPECT_TRUE(r->enabled());
    // The right press at x = 50 must not act as a click on the bar, which would give 0.25.
    EXPECT_EQ(s->value(), 0.5);

    // "Use Num FX Asset" > "FX" adds the effect to the receiver's chain.
    std::string chosen;
    // Takes the first entry of the "FX" submenu. A missing level yields null, which leaves chosen
    // empty and fails the check below rather than crashing.
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        Ref<ui::MenuItem> use = menu.itemWithTitle("Use Num FX Asset");
        Ref<ui::MenuItem> fx = use && use->submenu() ? use->submenu()->itemWithTitle("FX") : nullptr;
        Ref<ui::MenuItem> first = fx && fx->submenu() ? fx->submenu()->itemAtIndex(0) : nullptr;
        if (first) chosen = first->title();
        return first;
    });
    c->rightMouseDown(event(ui::EventType::RightMouseDown, 50, 12));
    c->rightMouseUp(event(ui::EventType::RightMouseUp, 50, 12));
    ui::Menu::setTestHandler(nullptr);
    EXPECT_FALSE(chosen.empty());
    // Depends on the receiver made by the first menu choice, since the effect goes into that
    // receiver's chain.
    EXPECT_TRUE(s->hasAtLeastOneEnabledNumFX()) << chosen;
}

// A number-effect asset as the asset library hands it out: one built-in effect by class name.
class SingleEffectAsset : public Object, public NumFXAssetProtocol {
    // Lets the factory reach the protected constructor.
    friend struct ::ObjectFactory;

public:
    static Ref<SingleEffectAsset> make(const std::string& className) {
        auto a = makeObject<SingleEffectAsset>();
        a->className_ = className;
        return a;
    }
    // No stored settings: the asset is described by its type and by the class name that
    // resourceName returns.
    Value assetSnapDict() const override { return Value(); }
    int32_t type() const override { return kNumFXAssetSingleEffect; }
    std::string resourceName() const override { return className_; }

protected:
    SingleEffectAsset() = default;

private:
    std::string className_;
};

TEST_F(SliderControlTest, UseNumFXAssetListsTheInstalledAssetMenuAndTheChosenAssetReplacesTheChain) {
    // Takes a registered effect class from the registry instead of naming one, so the test does
    // not depend on a particular effect.
    const std::vector<std::string> kinds = ClassRegistry::shared().kindsOf("NumFXObject");
    ASSERT_FALSE(kinds.empty());
    Ref<SingleEffectAsset> asset = SingleEffectAsset::make(kinds.front());
    // The provider is kept beyond this statement, so it captures the asset by value and its
    // reference keeps the asset alive.
    SliderUIObjectControl::numFXAssetMenu.install([asset] {
        Ref<KXMenuRep> root = KXMenuRep::initWithTitle(std::string("ASDF"));
        for (const char* title : {"FX", "Chains"}) {
            Ref<KXMenuRep> sub = KXMenuRep::initWithTitle(std::string());
            if (std::string(title) == "FX") {
                // The title differs from the effect's class name, so the effect can be found
                // through the represented object but not through the text of the item.
                Ref<KXMenuItemRep> item = KXMenuItemRep::createWithTitle(std::string("Shown Name"));
                item->setRepresentedObject(asset);
                sub->addItem(item);
            }
            Ref<KXMenuItemRep> top = KXMenuItemRep::createWithTitle(std::string(title));
            top->setSubmenu(sub);
            root->addItem(top);
        }
        return root;
    });
    auto s = slider();
    auto c = show(s, 200, 24);
    std::vector<std::string> tops;
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        Ref<ui::MenuItem> use = menu.itemWithTitle("Use Num FX Asset");
        if (!use || !use->submenu()) return nullptr;
        // The handler runs again for the second pick, so the titles are collected afresh.
        tops.clear();
        for (long i = 0; use->submenu()->itemAtIndex(i); ++i) tops.push_back(use->submenu()->itemAtIndex(i)->title());
        Ref<ui::MenuItem> fx = use->submenu()->itemWithTitle("FX");
        return fx && fx->submenu() ? fx->submenu()->itemWithTitle("Shown Name") : nullptr;
    });
    auto pick = [&] {
        c->rightMouseDown(event(ui::EventType::RightMouseDown, 50, 12));
        c->rightMouseUp(event(ui::EventType::RightMouseUp, 50, 12));
    };
    pick();
    // The installed menu's entries appear directly under "Use Num FX Asset"; the root's own title
    // is not among them.
    EXPECT_EQ(tops, (std::vector<std::string>{"FX", "Chains"}));
    EXPECT_EQ(s->receiverArray()->lockCount(), 0u) << "a slider without receivers is left alone";

    // With a receiver whose chain holds two effects and is switched off, the asset's one
    // effect replaces them and the chain is used.
    auto r = std::dynamic_pointer_cast<SliderFloatNodeReceiver>(s->createNewReceiver());
    ASSERT_TRUE(r);
    Ref<NumFXChain> chain = NumFXChainManager::mainManager()->createNumFXChain();
    for (int i = 0; i < 2; ++i) chain->addObject(ClassRegistry::shared().createAs<NumFXObject>(kinds.front()));
    r->setNumFXChain(chain);
    // Switched off beforehand, so that the check on useNumFX shows that picking the asset turns it
    // on.
    r->setUseNumFX(false);
    pick();
    ui::Menu::setTestHandler(nullptr);
    SliderUIObjectControl::numFXAssetMenu.reset();
    // The chain object stays the same and its contents change: two effects go and the asset's one
    // comes in.
    EXPECT_EQ(r->numFXChain(), chain);
    EXPECT_EQ(chain->count(), 1);
    EXPECT_TRUE(r->useNumFX());
    EXPECT_TRUE(s->hasAtLeastOneEnabledNumFX()) << "the asset's effect is in the chain";
}

TEST_F(SliderControlTest, RendersBodyFillAndHeadInThemeColours) {
    auto s = slider();
    // Without a name there is no label text to cover the sampled pixels.
    s->setSliderName(std::string());
    s->setDoubleValue(0.5, false);
    auto c = show(s, 200, 24);
    c->setNeedsRender(true);
    c->renderToBitmap();
    Ref<ui::Image> image = c->renderedImage();
    ASSERT_TRUE(image);
    const sliderdraw::Colors colors = sliderdraw::Colors::fromDict(s->getRelevantColorDict());
    auto at = [&](int x, int y) { return image->rgbaAt(x, image->height() - 1 - y) >> 8; };
    // At 0.5 the head stands at x = 100, so x = 50 lies in the filled part and x = 150 in the bare
    // background.
    EXPECT_EQ(at(50, 12), colors.fill->rgba8() >> 8);
    EXPECT_EQ(at(100, 12), colors.slider->rgba8() >> 8);
    EXPECT_EQ(at(150, 12), colors.bg->rgba8() >> 8);
    // Rendering clears the request for a render and leaves one to display the finished image.
    EXPECT_FALSE(c->needsRender());
    EXPECT_TRUE(c->renderedNeedsDisplay());

    // Disabled, the clear colour veils it.
    c->setClearColor(ui::Color::blackColor());
    s->setEnabled(false);
    c->renderToBitmap();
    image = c->renderedImage();
    // After the shift in at, red sits in bits 16 to 23, while rgba8 has it in bits 24 to 31. With
    // black as the clear colour, the veil must cut the background's red to less than half.
    EXPECT_LT(int((at(150, 12) >> 16) & 0xff), int((colors.bg->rgba8() >> 24) & 0xff) / 2);
}

TEST_F(SliderControlTest, EveryRenderGivesTheLookOfItsStateWhateverWasKept) {
    // One control renders each step after the ones before (its kept outline and background
    // meet most steps again); a new control of the same model renders the step alone. Same
    // bytes each time.
    auto s = slider();
    s->setSliderName("Level");
    auto c = show(s, 200, 24);
    struct Step {
        const char* what;
        // Changes the model, the control or the shared theme. The edits add up, so the order of
        // the steps matters: "enabled" undoes "disabled", while the theme colour and radius stay
        // in force for the later steps.
        std::function<void()> edit;
    };
    const Step steps[] = {
        {"first", [] {}},
        {"low", [&] { s->setDoubleValue(0.1, false); }},
        {"high", [&] { s->setDoubleValue(0.95, false); }},
        {"envelope", [&] { s->setMinEnv(0.2, false); }},
        {"both envelopes", [&] { s->setMaxEnv(0.8, false); }},
        {"full", [&] { s->setDoubleValue(1, false); }},
        {"empty", [&] { s->setDoubleValue(0, false); }},
        {"inspected", [&] { s->setInspected(true); }},
        {"not inspected", [&] { s->setInspected(false); }},
        {"clear colour", [&] { c->setClearColor(ui::Color::blueColor()); }},
        {"background colour",
         [] {
             // The theme is shared by the sliders, so both controls see this edit, and it is
             // undone at the end of the test.
             slidercolors::edit([](Value& t) {
                 t["unselected"]["unsync"].set("SliderColorBG", keyedarchive::colorValue(ui::Color::redColor()));
             });
         }},
        {"corner radius", [] { slidercolors::edit([](Value& t) { t["unselected"]["unsync"].set("radius", 7); }); }},
        {"disabled", [&] { s->setEnabled(false); }},
        {"enabled", [&] { s->setEnabled(true); }},
        {"locked", [&] { s->setLockUIFlag(true); }},
        {"narrower", [&] { c->setFrame(gfx::Rect(0, 0, 120, 24)); }},
        {"narrower, other value", [&] { s->setDoubleValue(0.4, false); }},
        {"rotary", [&] { c->setFrame(gfx::Rect(0, 0, 60, 60)); }},
        {"rotary, other value", [&] { s->setDoubleValue(0.7, false); }},
        {"rotary, inspected", [&] { s->setInspected(true); }},
        {"bar again", [&] { c->setFrame(gfx::Rect(0, 0, 200, 24)); }},
    };
    for (const Step& step : steps) {
        step.edit();
        relayout(c);
        c->setNeedsRender(true);
        c->renderToBitmap();
        // Made after the edit with the same frame size, so it has nothing kept from earlier steps
        // and serves as the reference.
        auto fresh = show(s, c->frame().width(), c->frame().height());
        // The clear colour belongs to the control and not to the model, so it has to be copied
        // across by hand.
        fresh->setClearColor(c->clearColor());
        relayout(fresh);
        fresh->setNeedsRender(true);
        fresh->renderToBitmap();
        Ref<ui::Image> kept = c->renderedImage(), alone = fresh->renderedImage();
        ASSERT_TRUE(kept && alone) << step.what;
        EXPECT_EQ(kept->pixels(), alone->pixels()) << step.what;
        // Retired within its own step, so that reference controls do not pile up as views of the
        // same model.
        fresh->prepareToBeDeleted();
    }
    s->setInspected(false);
    // Puts the default colours and radius back for the tests that follow.
    slidercolors::publish(slidercolors::generateDefaultColorDict());
}

}  // namespace

namespace {
using SliderRenderLoopTest = uitest::SliderFixture;

// A control in a window waits in the slider render list; the UI-item render pass renders it
// off the main thread and leaves the list; a control that leaves its window leaves it too.
TEST_F(SliderRenderLoopTest, RenderPassRendersControlsInWindows) {
    auto s = slider();
    auto window = ui::Window::initWithContentRect(gfx::Rect(0, 0, 300, 100), ui::kBorderlessWindowMask);
    window->setContentView(ui::View::make());
    auto c = SliderUIObjectControl::make(gfx::Rect(10, 10, 200, 24));
    s->addView(c->viewLink());
    window->contentView()->addSubview(c);
    c->layOutSpritesIfNeeded();
    c->setNeedsRender(true);
    // Membership comes from the render request on a control that sits in a window.
    EXPECT_TRUE(SliderUIObjectControl::sliderRenderList()->contains(c.get()));
    // The pass runs on a thread of its own, and the join makes sure that it has finished before
    // the image and the list are read.
    std::thread loop([] { SliderUIObject::_renderAllSliders(); });
    loop.join();
    EXPECT_TRUE(c->renderedImage());
    EXPECT_FALSE(SliderUIObjectControl::sliderRenderList()->contains(c.get()));

    s->setDoubleValue(0.9);  // the model asks its views again: laid out on the main thread, then rendered
    // The value change reaches the list through work on the main queue, so the queue has to be run
    // before the control can be expected there.
    EXPECT_TRUE(
        dispatch::runMainQueueUntil([&] { return SliderUIObjectControl::sliderRenderList()->contains(c.get()); }, 5));
    // The control is still waiting for its render here, so leaving the window has to take it off
    // the list without a pass.
    c->removeFromSuperview();
    EXPECT_FALSE(SliderUIObjectControl::sliderRenderList()->contains(c.get()));
}

// A pass renders the controls that need it on the render workers: each image is the one the
// control renders alone on one thread.
TEST_F(SliderRenderLoopTest, APassOnTheWorkersRendersWhatOneThreadRenders) {
    auto window = ui::Window::initWithContentRect(gfx::Rect(0, 0, 640, 400), ui::kBorderlessWindowMask);
    window->setContentView(ui::View::make());
    std::vector<Ref<SliderUIObject>> models;
    std::vector<Ref<SliderUIObjectControl>> controls;
    // 48 sliders in 8 columns and 6 rows, where k / 8 is a whole-number row. The values run
    // through 0, 0.1 and so on up to 1, and the remainders 5, 7 and 4 mix envelopes, locks and
    // dials in different combinations.
    for (int k = 0; k < 48; ++k) {
        auto s = slider();
        s->setSliderName("S" + std::to_string(k));
        s->setDoubleValue(double(k % 11) / 10, false);
        if (k % 5 == 0) s->setMinEnv(0.25, false);
        if (k % 7 == 0) s->setLockUIFlag(true);
        // Each fourth control is 48 x 48 and becomes a dial; the others are 60 to 79 wide and 24
        // high, well outside the dial's ratio.
        const bool dial = k % 4 == 3;
        auto c = SliderUIObjectControl::make(
            gfx::Rect(double(k % 8) * 80, double(k / 8) * 64, dial ? 48 : 60 + k % 20, dial ? 48 : 24));
        s->addView(c->viewLink());
        window->contentView()->addSubview(c);
        models.push_back(s);
        controls.push_back(c);
    }
    // Updates queued during the setup run first, so they cannot disturb the layouts and render
    // requests made next.
    dispatch::drainMainQueue();
    for (const auto& c : controls) {
        c->layOutSpritesIfNeeded();
        c->setNeedsRender(true);
    }
    std::thread pass([] { SliderUIObject::_renderAllSliders(); });
    pass.join();
    // With one or two usable CPUs the number of workers is not checked, but the images still are.
    if (KXWorkerGroup::usableCpuCount() > 2) {  // the workers are sized from the CPUs the process may use
        ASSERT_TRUE(SliderUIObject::renderWorkers());
        EXPECT_GT(SliderUIObject::renderWorkers()->workerCount(), 1u);
    }
    for (size_t k = 0; k < controls.size(); ++k) {
        Ref<ui::Image> parallel = controls[k]->renderedImage();
        ASSERT_TRUE(parallel) << k;
        // A second control with the same frame and model, rendered directly on this thread, gives
        // the expected image. The comparison is byte for byte, so state shared between workers
        // would show as a difference.
        auto alone = SliderUIObjectControl::make(controls[k]->frame());
        models[k]->addView(alone->viewLink());
        alone->layOutSpritesIfNeeded();
        alone->setNeedsRender(true);
        alone->renderToBitmap();
        ASSERT_TRUE(alone->renderedImage()) << k;
        EXPECT_EQ(parallel->pixels(), alone->renderedImage()->pixels()) << "control " << k;
        alone->prepareToBeDeleted();
    }
    // Takes the controls out of the window, and with that off the shared render list, before the
    // test ends.
    for (const auto& c : controls) c->removeFromSuperview();
}
}  // namespace
