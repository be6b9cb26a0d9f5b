// The GL item views without a window: outline and corner geometry, the pop-up's arrow badge,
// the dial mapping and the drop gate.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>

#include "app/control/inspectors/DragPayloads.h"
#include "app/control/mirror/J5OSCAddressSpace.h"
#include "app/control/mirror/OSCQueryServerLookup.h"
#include "app/control/mirror/OSCSendDrag.h"
#include "app/control/senders/LoopbackOSCOutPort.h"
#include "app/control/senders/LoopbackSenderOutputs.h"
#include "app/foundation/controls/ButtonColorTheme.h"
#include "app/foundation/ground/ColorFamily.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiviews/glviews/ButtonUIObjectView.h"
#include "app/uiviews/glviews/PopUpButtonUIObjectView.h"
#include "app/uiviews/glviews/SliderUIObjectView.h"
#include "kits/glkit/KXGLKitBufferPool.h"
#include "kits/glkit/text/FontAtlasLabel.h"
#include "kits/glkit/text/KXGLDynamicTextLabel.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"
#include "platform/ui/Pasteboard.h"
#include "platform/uitoolbox/KXSprite.h"
#include "platform/uitoolbox/KXSpriteGLView.h"

using gfx::Rect;

namespace {
// Exercises the item views (slider, button and pop-up) without a window, by calling the methods
// their container would call and reading back vertex buffers, sprite rectangles, pasteboards and
// models. Layout happens in updateSprites, so geometry is read, and gestures are sent, after it
// has run. Gestures and drops enter at the view and are judged mostly by what they leave in its
// model, which several views can share. Settings such as the button theme, the slider modes and
// the server lookup are global, so a test that changes one puts it back or resets it before it
// ends.
std::vector<std::array<float, 3>> points(const std::vector<float>& v) {
    std::vector<std::array<float, 3>> out;
    for (size_t i = 0; i + 2 < v.size(); i += 3) out.push_back({v[i], v[i + 1], v[i + 2]});
    return out;
}

// Sets the radius of every look of the button theme for one test.
struct ButtonRadius {
    // The saved radius has been read by the time this body runs, because member initializers come
    // first; the write cannot spoil it.
    explicit ButtonRadius(double r) { set(r); }
    ~ButtonRadius() { set(saved); }
    void set(double r) {
        // A button may be drawn in any of these four states, so the radius is set for all of them.
        for (const char* s : {"selected", "unselected"})
            for (const char* k : {"sync", "unsync"}) buttontheme::colorDict()->setValueAt({s, k, "radius"}, Value(r));
    }
    double saved = buttontheme::colorDict()->valueAt({"unselected", "unsync", "radius"}).toDouble();
};
}  // namespace

// Buffers are allocated by hand to show what the routine needs. With n points per corner the
// closed outline takes 4n + 1 vertices and the corner fans 4(n + 1): for 6 points that is 25 and
// 28. With radius 0 and one point per corner, 5 outline vertices and no fans are enough. If either
// buffer is too small the routine returns false and leaves the outline at zero.
TEST(GLItemViews, OutlineRoutineWritesWhatTheBuffersHold) {
    auto view = SliderUIObjectView::initWithFrame(Rect(0, 0, 100, 40));
    view->updateSprites();
    struct Case {
        double radius;
        int perCorner, stroke, corner;
        bool written;
    };
    for (const Case& c : {Case{0, 1, 5, 0, true}, Case{4, 6, 25, 28, true}, Case{4, 6, 25, 14, false},
                          Case{4, 6, 25, 0, false}, Case{4, 6, 5, 28, false}, Case{0, 1, 4, 0, false}}) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << " buffers " << c.stroke << "/" << c.corner);
        view->allocStrokeAndCornerVerts(c.stroke, c.corner);
        EXPECT_EQ(view->populateStrokeAndCornerVerticesWithRadius(c.radius, c.perCorner), c.written);
        auto stroke = points(view->copyStrokeVerts());
        auto corner = points(view->copyCornerVerts());
        if (!c.written) {  // nothing written into a buffer too small
            for (const auto& p : stroke) EXPECT_EQ(p, (std::array<float, 3>{0, 0, 0}));
            continue;
        }
        // The first vertex is repeated at the end, which closes the outline and accounts for the
        // extra 1 in the count.
        EXPECT_EQ(stroke.front(), stroke.back());
        for (const auto& p : stroke) {
            EXPECT_GE(p[0], 0);
            EXPECT_LE(p[0], 100);
            EXPECT_GE(p[1], 0);
            EXPECT_LE(p[1], 40);
        }
        if (c.radius == 0) {
            // Square corners are inset by half a pixel, so the outline of a 100 by 40 view runs
            // from 0.5 to 99.5 and from 0.5 to 39.5.
            EXPECT_EQ(stroke[0], (std::array<float, 3>{0.5f, 0.5f, 0}));
            EXPECT_EQ(stroke[2], (std::array<float, 3>{99.5f, 39.5f, 0}));
        } else {
            // Seven vertices for each corner: the corner point itself, then its six arc points.
            // The fourth group therefore starts at index 21.
            ASSERT_EQ(corner.size(), 28u);
            EXPECT_EQ(corner[0], (std::array<float, 3>{0, 40, 0}));  // top-left corner point
            EXPECT_EQ(corner[21], (std::array<float, 3>{0, 0, 0}));  // bottom-left corner point
            // The arc's centre is (4, 36) and its radius 3.5, the 4 less the half-pixel inset, so
            // at the angle pi it lies at x = 0.5, y = 36.
            EXPECT_NEAR(corner[1][0], 0.5, 1e-4);                    // its arc starts at pi
            EXPECT_NEAR(corner[1][1], 36, 1e-4);
        }
    }
}

// The view must size its own buffers to match what it writes. With radius 4, draw types 0, 1 and 3
// need the rounded sizes 25 and 28; type 2 has square corners whatever the theme's radius, so it
// has 5 outline vertices and no corner fans.
TEST(GLItemViews, ButtonCornerBuffersHoldEveryVertexOfEachDrawType) {
    ButtonRadius radius(4);
    struct Case {
        int64_t drawType;
        int stroke, corner;
    };
    for (const Case& c : {Case{0, 25, 28}, Case{1, 25, 28}, Case{2, 5, 0}, Case{3, 25, 28}}) {
        SCOPED_TRACE(c.drawType);
        auto view = ButtonUIObjectView::initWithFrame(Rect(0, 0, 80, 24));
        // The type is set before the layout, which sizes and fills the buffers.
        view->setButtonDrawType(c.drawType);
        view->updateSprites();
        EXPECT_EQ(view->strokeVertsCount(), c.stroke);
        EXPECT_EQ(view->cornerVertsCount(), c.corner);
        for (float f : view->copyCornerVerts()) EXPECT_TRUE(std::isfinite(f));
        auto stroke = points(view->copyStrokeVerts());
        EXPECT_EQ(stroke.front(), stroke.back()) << "the outline was written";
    }
}

// The labels show the titles of the model the view shows now, however they were set.
TEST(GLItemViews, ButtonLabelsFollowTheTitlesOfTheModelShown) {
    // The first two checks come with no layout in between: setting a title on the model reaches
    // the label at once.
    auto view = ButtonUIObjectView::initWithFrame(Rect(0, 0, 80, 24));
    view->button()->setTitle("Stop");
    view->button()->setTitle2("Go");
    EXPECT_EQ(view->titleGL()->string(), "Stop");
    EXPECT_EQ(view->title2GL()->string(), "Go");
    auto shared = ButtonUIObject::make();
    shared->setTitle("Mute");
    shared->setTitle2("Muted");
    // Adding the view's link to another model makes that model the one the view shows, and the
    // labels must switch to its titles although these were set beforehand.
    shared->addView(view->viewLink());
    ASSERT_EQ(view->button(), shared);
    EXPECT_EQ(view->titleGL()->string(), "Mute");
    EXPECT_EQ(view->title2GL()->string(), "Muted");
}

// The badge has no vertices until the first layout, so code that draws it must cope with a count
// of 0.
TEST(GLItemViews, PopUpBadgeExistsOnlyAfterTheFirstLayout) {
    auto view = PopUpButtonUIObjectView::initWithFrame(Rect(0, 0, 200, 40));
    EXPECT_EQ(view->arrowBGVertCount(), 0);
    view->updateSprites();
    ASSERT_EQ(view->arrowBGVertCount(), 25);
    auto arrow = view->arrowVerts();
    // In a 200 by 40 view the badge is centred at (180, 20), half the height in from the right
    // edge. The triangle spans 10 pixels to each side of that centre and a third of the height,
    // from 40/3 to 80/3.
    const float want[9] = {180, 40.f / 3, 0, 190, 80.f / 3, 0, 170, 80.f / 3, 0};
    for (size_t i = 0; i < 9; ++i) EXPECT_NEAR(arrow[i], want[i], 1e-3) << i;
    auto badge = points(view->copyArrowBGVerts());
    EXPECT_NEAR(badge[0][0], 180, 1e-3);  // centre
    EXPECT_NEAR(badge[0][1], 20, 1e-3);
    // After the centre come 24 rim points, each 12 pixels from it.
    for (size_t i = 1; i < badge.size(); ++i)
        EXPECT_NEAR(std::hypot(badge[i][0] - 180, badge[i][1] - 20), 12, 1e-2) << i;
}

namespace {
// Draws its background sprite on demand, as the container's pass does.
class DrawingPopUp : public PopUpButtonUIObjectView {
public:
    static Ref<DrawingPopUp> make(const Rect& frame) { return makeView<DrawingPopUp>(frame); }
    // Makes the drawing step callable from a test, without the layout that normally comes before
    // it.
    void drawBackground() { drawBgSprite(bgSprite()); }

protected:
    using PopUpButtonUIObjectView::PopUpButtonUIObjectView;
    friend struct ::ObjectFactory;
};
}  // namespace

// A container supplies the GL context and its lock. updateSprites is deliberately not called, so
// the background is drawn while the badge is still empty, and this must raise no GL error.
TEST(GLItemViews, PopUpBackgroundDrawsBeforeTheFirstLayout) {
    auto container = KXSpriteGLView::initWithFrame(Rect(0, 0, 200, 40));
    ASSERT_TRUE(container->openGLContext()) << "no engine GL context";
    auto view = DrawingPopUp::make(Rect(0, 0, 200, 40));
    container->addKXSubview(view);
    ASSERT_TRUE(container->_lock());
    view->drawBackground();  // no badge yet: nothing drawn from it
    // glGetError reports on the current context, so it is read before the lock is given up.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    container->_unlock();
    EXPECT_EQ(view->arrowBGVertCount(), 0);
    container->prepareToBeDeleted();
}

// A view becomes a dial when its width is less than 1.25 times its height: 100 by 80 is exactly
// 1.25 and stays a bar, while 100 by 81 is just below and turns into a dial. Tall views are dials
// too.
TEST(GLItemViews, BarOrDialByAspectAndTheDialMapping) {
    struct Case {
        Rect frame;
        bool dial;
    };
    for (const Case& c : {Case{Rect(0, 0, 100, 80), false}, Case{Rect(0, 0, 100, 81), true},
                          Case{Rect(0, 0, 80, 100), true}, Case{Rect(0, 0, 200, 30), false}}) {
        auto view = SliderUIObjectView::initWithFrame(c.frame);
        view->updateSprites();
        EXPECT_EQ(view->rotaryFlag(), c.dial) << c.frame.width() << "x" << c.frame.height();
    }
    auto dial = SliderUIObjectView::initWithFrame(Rect(0, 0, 120, 100));
    dial->updateSprites();
    // The dial uses the largest centred square: 120 by 100 leaves 10 pixels free on each side.
    EXPECT_EQ(dial->bgSprite()->rect(), Rect(10, 0, 100, 100));
    EXPECT_EQ(dial->strokeVertsCount(), 65);
    EXPECT_EQ(dial->cornerVertsCount(), 36);
    EXPECT_EQ(dial->rotaryCenterVertsCount(), 32);
    EXPECT_EQ(dial->rotaryBottomVertsCount(), 6);
    // The circle has its centre at (60, 50) and a radius of 50, and the middle value 0.5 is
    // straight up, at (60, 100).
    gfx::Point top = dial->rotaryPointForNormVal(0.5, false);
    EXPECT_NEAR(top.x, 60, 1e-9);
    EXPECT_NEAR(top.y, 100, 1e-9);
    // The angle alone counts, not the distance: this point is 40 pixels from the centre instead of
    // 50 and still gives 0.5.
    EXPECT_NEAR(dial->rotaryValForPoint({60, 90}), 0.5, 1e-6);
    // Points in the gap at the bottom give values outside 0 to 1 and are not clamped here. From
    // about -0.1 just left of straight down to 1.1 just right of it, a full turn covers 1.2, so
    // the range 0 to 1 takes up about 300 degrees.
    EXPECT_NEAR(dial->rotaryValForPoint({59, 0}), -0.1, 0.01);  // the gap, left of straight down
    EXPECT_NEAR(dial->rotaryValForPoint({61, 0}), 1.1, 0.01);
}

// The gate answers Copy or None when a drag enters and must give the same answer while it moves. A
// refused drop must add no receiver even if the drop is concluded, and after the conclusion the
// view no longer counts as a drop target.
TEST(GLItemViews, DropsPassTheGateOnlyForAnotherEnabledItem) {
    Value dict = Value::dictionary({{"FloatNodeReceiver", Value::dictionary({{"src", "/glviews/drop"}})}});
    auto data = keyedarchive::archive(dict);
    ASSERT_TRUE(data);
    Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
    pb->declareTypes({dragpayloads::kDataSourceDragType});
    pb->setData(*data, dragpayloads::kDataSourceDragType);
    ui::DraggingInfo info{pb, {5, 5}, ui::kDragOperationEvery, true, nullptr};

    struct Case {
        const char* what;
        bool ownItem, disabled, preventClickInspect;
        unsigned answer;
    };
    for (const Case& c : {Case{"another item", false, false, false, ui::kDragOperationCopy},
                          Case{"its own item", true, false, false, ui::kDragOperationNone},
                          Case{"a disabled item", false, true, false, ui::kDragOperationNone},
                          Case{"no click inspection", false, false, true, ui::kDragOperationNone}}) {
        SCOPED_TRACE(c.what);
        auto view = SliderUIObjectView::initWithFrame(Rect(0, 0, 100, 20));
        Ref<SliderUIObject> model = view->slider();
        // Every case has this snapshot on the model, so the refusal in the second case comes from
        // the mark for a running drag and not from merely being a possible source.
        model->setDSDragSourceSnapshot(dict["FloatNodeReceiver"], "FloatNodeReceiver");
        if (c.ownItem) model->setActingAsDSDragSource(true);  // the drag began on this view
        if (c.disabled) model->setEnabled(false);
        view->setPreventClickInspect(c.preventClickInspect);
        {
            // The capture ends with this block, so it counts the message from entering and not
            // from the later update call.
            logging::Capture log;
            EXPECT_EQ(view->draggingEntered(info), c.answer);
            EXPECT_EQ(log.count("on the item it comes from"), c.ownItem ? 1u : 0u);
        }
        EXPECT_EQ(view->draggingUpdated(info), c.answer);
        view->concludeDragOperation(info);
        // An accepted drop adds one receiver to the model; a refused one adds none.
        EXPECT_EQ(model->receiverArray()->count(), c.answer == ui::kDragOperationCopy ? 1u : 0u);
        EXPECT_FALSE(view->targetOfDataSourceDrop());
    }
}

// Writing and reading are tested as a pair: the class name and snapshot set on the model must
// survive being put on the pasteboard and decoded again.
TEST(GLItemViews, DataSourceDragCarriesTheModelsDictionary) {
    auto view = ButtonUIObjectView::initWithFrame(Rect(0, 0, 80, 24));
    Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
    EXPECT_FALSE(view->writeDataSourceDrag(*pb));  // no dictionary: no drag source
    Value snap = Value::dictionary({{"src", "/glviews/button"}});
    view->button()->setDSDragSourceSnapshot(snap, "BoolNodeReceiver");
    ASSERT_TRUE(view->writeDataSourceDrag(*pb));
    auto data = pb->dataForType(dragpayloads::kDataSourceDragType);
    ASSERT_TRUE(data);
    auto decoded = dragpayloads::decodeDataSource(*data);  // what every drop target reads
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->className, "BoolNodeReceiver");
    EXPECT_EQ(decoded->snapshot["src"].asString(), "/glviews/button");
}

// A zero grid frame is left out of the snapshot, so its absence has a meaning: loading a snapshot
// without the key sets the frame back to zero and does not keep the earlier one.
TEST(GLItemViews, SnapshotsCarryTheGridFrameUnlessZero) {
    auto view = SliderUIObjectView::initWithFrame(Rect(0, 0, 100, 20));
    EXPECT_TRUE(view->createSnapshot()["grdFrm"].isNull());
    view->setGridFrame(Rect(1, 2, 8, 2));
    Value snap = view->createSnapshot();
    EXPECT_TRUE(snap["grdFrm"].isString());
    auto other = SliderUIObjectView::initWithFrame(Rect(0, 0, 100, 20));
    other->loadSnapshot(snap);
    EXPECT_EQ(other->gridFrame(), Rect(1, 2, 8, 2));
    snap.remove("grdFrm");
    other->loadSnapshot(snap);
    EXPECT_EQ(other->gridFrame(), Rect());
}

namespace {
// Records the drags it would start instead of running the platform's drag.
class RecordingSlider : public SliderUIObjectView {
public:
    static Ref<RecordingSlider> make(const Rect& frame) { return makeView<RecordingSlider>(frame); }
    int drags = 0;
    bool sourceDuringDrag = false;

protected:
    using SliderUIObjectView::SliderUIObjectView;
    friend struct ::ObjectFactory;
    // Notes what holds while the drag runs, namely the model's mark and the data on the
    // pasteboard, and then ends the drag as the platform would. Without that call the mark would
    // stay set.
    void runDragSession(const Ref<ui::Pasteboard>& pb) override {
        ++drags;
        sourceDuringDrag = slider()->actingAsDSDragSource() && pb->dataForType(dragpayloads::kDataSourceDragType);
        endDataSourceDrag();
    }
};

// A gesture on a hosted view, as its container hands it on (type: the sprite action types).
void gesture(KXView& v, std::initializer_list<std::pair<int, gfx::Point>> steps, uint32_t modifiers = 0) {
    ui::Event e = ui::Event::mouseEvent(ui::EventType::LeftMouseDown, {0, 0}, modifiers);
    for (auto [type, p] : steps) {
        if (type == kKXSpriteMouseDown || type == kKXSpriteRightMouseDown)
            v.hostMouseDown(e, type, p, modifiers);
        else
            v.hostMouseEvent(e, type, p, modifiers);
    }
}
}  // namespace

TEST(GLItemViews, RightDragStartsADataSourceDragOnlyFromASourceAndKeepsTheValue) {
    for (bool source : {true, false}) {
        SCOPED_TRACE(source ? "a data source" : "no data source");
        auto view = RecordingSlider::make(Rect(0, 0, 100, 20));
        view->updateSprites();
        if (source)
            view->slider()->setDSDragSourceSnapshot(Value::dictionary({{"src", "/glviews/s"}}), "FloatNodeReceiver");
        // The bar must ignore the right drag: taken as a value drag, a release at x = 60 in a view
        // 100 wide would leave 0.6 and not the starting 0.5.
        gesture(*view, {{kKXSpriteRightMouseDown, {20, 10}},
                        {kKXSpriteMouseDragged, {60, 10}},
                        {kKXSpriteRightMouseUp, {60, 10}}});
        EXPECT_EQ(view->drags, source ? 1 : 0);
        EXPECT_EQ(view->sourceDuringDrag, source);
        EXPECT_FALSE(view->slider()->actingAsDSDragSource()) << "the drag's end clears the mark";
        EXPECT_DOUBLE_EQ(view->doubleValue(), 0.5);
        // A Control-click is a right press too: it neither sets the value nor drags without a source.
        gesture(*view, {{kKXSpriteMouseDown, {80, 10}}, {kKXSpriteMouseUp, {80, 10}}}, ui::kControlKeyMask);
        EXPECT_DOUBLE_EQ(view->doubleValue(), 0.5);
        // The same click without Control sets 80 / 100 = 0.8, which shows that the modifier alone
        // held it back above.
        gesture(*view, {{kKXSpriteMouseDown, {80, 10}}, {kKXSpriteMouseUp, {80, 10}}});
        EXPECT_DOUBLE_EQ(view->doubleValue(), 0.8);
    }
}

// A view can give up the model it was made with and then show another's. Between the two steps it
// has no model, and reading its value must give 0 instead of failing.
TEST(GLItemViews, AViewShowsAnotherViewsModelAfterDroppingItsOwn) {
    auto first = SliderUIObjectView::initWithFrame(Rect(0, 0, 100, 20));
    auto second = SliderUIObjectView::initWithFrame(Rect(0, 0, 200, 20));
    second->deleteLocalSliderUIObject();
    EXPECT_FALSE(second->sliderUIObject());
    EXPECT_DOUBLE_EQ(second->doubleValue(), 0) << "no model, no value";
    first->slider()->addView(second->viewLink());
    ASSERT_EQ(second->slider(), first->slider());
    second->updateSprites();
    // The position is scaled by the width of the view that was clicked: 50 of 200 gives 0.25, and
    // the first view reads that value from the shared model.
    gesture(*second, {{kKXSpriteMouseDown, {50, 10}}, {kKXSpriteMouseUp, {50, 10}}});
    EXPECT_DOUBLE_EQ(first->doubleValue(), 0.25);
    second->prepareToBeDeleted();
    EXPECT_EQ(first->slider()->viewArray()->count(), 1u) << "a deleted view leaves the model";
}

TEST(GLItemViews, PresetButtonsFillColumnsLeftOfTheBackgroundAndRecallTheirPresets) {
    // The labels' widths come from the text-label pool, which the canvas makes in the application.
    Ref<KXGLKitBufferPool> pool = KXGLKitBufferPool::initWithSharedContext(gl::Context::create(), {512, 512});
    ASSERT_TRUE(pool);
    setTextLabelBufferPool(pool);
    auto view = SliderUIObjectView::initWithFrame(Rect(0, 0, 100, 40));
    Ref<SliderUIObject> model = view->slider();
    std::vector<Ref<KXUIObjectPreset>> presets;
    for (int i = 0; i < 5; ++i) presets.push_back(model->createNewPreset());
    model->setDoubleValue(0.9);
    // The third preset stores 0.9, and the value then moves to 0.1, so a recall is visible as a
    // change.
    presets[2]->setSnap(model->createLocalSnapshot());
    model->setDoubleValue(0.1);
    view->updateSprites();

    // 40 pixels give two rows a column (floor(40 / 15)): columns of 2, 2 and 1 buttons.
    std::vector<Ref<KXSprite>> sprites = view->presetSprites();
    ASSERT_EQ(sprites.size(), 5u);
    // Buttons fill a column from the top: y = 21, then y = 1, each 19 high. The fifth has a column
    // to itself and takes the full height of 40.
    const double heights[5] = {19, 19, 19, 19, 40}, ys[5] = {21, 1, 21, 1, 0};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(sprites[i]->rect().height(), heights[i]) << i;
        EXPECT_EQ(sprites[i]->rect().y(), ys[i]) << i;
        EXPECT_GT(sprites[i]->rect().width(), 0) << i;
        EXPECT_FALSE(sprites[i]->locked());
    }
    // One pixel separates neighbouring columns, and the same gap lies between the last column and
    // the bar.
    EXPECT_EQ(sprites[2]->rect().x(), sprites[0]->rect().maxX() + 1);
    EXPECT_EQ(view->bgSprite()->rect().x(), sprites[4]->rect().maxX() + 1);

    const Rect third = sprites[2]->rect();
    gesture(*view,
            {{kKXSpriteMouseDown, {third.midX(), third.midY()}}, {kKXSpriteMouseUp, {third.midX(), third.midY()}}});
    EXPECT_NEAR(model->value(), 0.9, 1e-9) << "the third preset was recalled";

    // Hiding the buttons gives the whole frame back to the bar. The button sprites still exist but
    // are locked, so a click at the old place of the third button reaches the bar and sets the
    // value from its x position.
    model->setShowPresetButtons(false);
    view->updateSprites();
    EXPECT_EQ(view->bgSprite()->rect(), Rect(0, 0, 100, 40));
    for (const Ref<KXSprite>& s : view->presetSprites()) EXPECT_TRUE(s->locked());
    model->setDoubleValue(0.1);
    gesture(*view,
            {{kKXSpriteMouseDown, {third.midX(), third.midY()}}, {kKXSpriteMouseUp, {third.midX(), third.midY()}}});
    EXPECT_NEAR(model->value(), third.midX() / 100, 0.01) << "hidden presets take no clicks: the bar does";
    view->prepareToBeDeleted();
    // The shared pointer is cleared before the pool is torn down, so no label can pick up a pool
    // that is going away.
    setTextLabelBufferPool(nullptr);
    pool->prepareToBeDeleted();
}

// The lock decides what a press near a mark means: while locked it sets the slider's value to the
// mark, and while unlocked it takes hold of the mark itself. The setting is global, so the old
// state is kept and put back at the end.
TEST(GLItemViews, MarksSnapTheBarWhileLockedAndMoveWhileUnlocked) {
    const bool wasLocked = gSliderMarksLocked.load();
    auto view = SliderUIObjectView::initWithFrame(Rect(0, 0, 100, 20));
    Ref<SliderUIObject> model = view->slider();
    Ref<SliderUIObjectMark> mark = model->createMarkWithRangedValue(0.5);
    ASSERT_TRUE(mark);
    view->updateSprites();
    Ref<KXSprite> sprite = view->spriteForMark(mark.get());
    ASSERT_TRUE(sprite);
    // The 6-pixel square is centred on x = 50, the place of 0.5 in a width of 100, and touches the
    // top edge: 20 - 6 = 14.
    EXPECT_EQ(sprite->rect(), Rect(47, 14, 6, 6));

    // Changed after the last ASSERT, so a test that stops early leaves the global as it was.
    gSliderMarksLocked = true;
    mark->lock();
    view->updateSprites();
    // Without snapping, a click at 51.5 would set 0.515.
    gesture(*view, {{kKXSpriteMouseDown, {51.5, 17}}, {kKXSpriteMouseUp, {51.5, 17}}});
    EXPECT_DOUBLE_EQ(model->value(), 0.5) << "a click within 4 pixels snaps to the mark";
    EXPECT_DOUBLE_EQ(mark->markValue(), 0.5);

    gSliderMarksLocked = false;
    mark->unlock();
    view->updateSprites();
    // The drag starts on the mark's sprite and ends at x = 80, so the mark moves to 0.8 while the
    // slider stays at 0.5.
    gesture(*view, {{kKXSpriteMouseDown, {50, 17}}, {kKXSpriteMouseDragged, {80, 17}}, {kKXSpriteMouseUp, {80, 17}}});
    EXPECT_NEAR(mark->markValue(), 0.8, 1e-9);
    EXPECT_DOUBLE_EQ(model->value(), 0.5) << "dragging a mark leaves the value";
    model->deleteAllMarks();
    view->updateSprites();
    EXPECT_FALSE(view->spriteForMark(mark.get()));
    gSliderMarksLocked = wasLocked;
}

namespace {
// Stands in for a remote server under the name used in the drag data. Tests fill its address space
// directly, and its port is a loopback one.
class FakeServer : public J5OSCQueryServerProtocol {
public:
    std::string fullName() const override { return "remote"; }
    Ref<J5OSCAddressSpace> addressSpace() const override { return space; }
    Ref<OSCOutPort> outPort() const override { return port; }
    Ref<J5OSCAddressSpace> space = J5OSCAddressSpace::make();
    Ref<OSCOutPort> port = LoopbackOSCOutPort::make("Remote", "127.0.0.1", 9100);
};

// Builds the pasteboard of a dragged OSC value: the address, the index of the value within the
// message, and the name of the server to look it up on.
Ref<ui::Pasteboard> oscSendDrag(const std::string& address, int index) {
    Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
    pb->declareTypes({kOSCSendDragValueType});
    Value snap = Value::dictionary({{"a", address}, {"i", index}});
    pb->setData(oscsenddrag::dataForDragDict(oscsenddrag::valueDragDict(snap, "remote")), kOSCSendDragValueType);
    return pb;
}
}  // namespace

// The drag carries an address, not a type, so the view has to look the type up on the named
// server. A slider takes a float and a pop-up takes a float or a string; the types N and T,
// messages of two values, an index other than 0 and unknown addresses are refused by both.
TEST(GLItemViews, OSCSendDropsTakeSingleFirstValuesOfTypesTheItemSends) {
    SenderOutputs::setShared(std::make_shared<LoopbackSenderOutputs>());
    auto server = std::make_shared<FakeServer>();
    for (auto [path, type] : {std::pair{"/f", "f"}, {"/s", "s"}, {"/n", "N"}, {"/t", "T"}, {"/ff", "ff"}})
        server->space->populateWithOSCQueryJSON(Value::dictionary({{"FULL_PATH", path}, {"TYPE", type}}));
    // The lookup is replaced for this test and holds its own reference to the server until it is
    // reset below.
    oscqueryservers::finder.install([server](const std::string& name) -> Ref<J5OSCQueryServerProtocol> {
        return name == "remote" ? server : nullptr;
    });
    struct Case {
        const char* address;
        int index;
        bool slider, popUp;
    };
    for (const Case& c : {Case{"/f", 0, true, true}, Case{"/s", 0, false, true}, Case{"/n", 0, false, false},
                          Case{"/t", 0, false, false}, Case{"/ff", 0, false, false}, Case{"/f", 1, false, false},
                          Case{"/gone", 0, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.address << " value " << c.index);
        Ref<ui::Pasteboard> pb = oscSendDrag(c.address, c.index);
        const ui::DraggingInfo info{pb, {5, 5}, ui::kDragOperationEvery, true, nullptr};
        auto slider = SliderUIObjectView::initWithFrame(Rect(0, 0, 100, 20));
        auto popUp = PopUpButtonUIObjectView::initWithFrame(Rect(0, 0, 100, 20));
        EXPECT_EQ(slider->draggingEntered(info), c.slider ? ui::kDragOperationCopy : ui::kDragOperationNone);
        EXPECT_EQ(slider->targetOfOSCSendDrop(), c.slider);
        EXPECT_EQ(popUp->draggingEntered(info), c.popUp ? ui::kDragOperationCopy : ui::kDragOperationNone);
        // Concluding is called for refused drags as well, to show that they add no sender.
        slider->concludeDragOperation(info);
        EXPECT_EQ(slider->slider()->senderArray()->count(), c.slider ? 1u : 0u);
    }
    oscqueryservers::finder.reset();
    SenderOutputs::setShared(nullptr);
}

// The three steps use different positions so that the release can be told apart from the drag. In
// mode 0 the release at x = 80 is ignored and the value stays at the 0.6 of the drag; in mode 2
// the release sets 0.8 and arms soft takeover.
TEST(GLItemViews, ReleasingTheBarSetsAndArmsSoftTakeoverOnlyWhenAModeIsOn) {
    const int32_t saved = gSliderSoftTakeoverMode.load(), savedDS = gSliderSoftTakeoverDSMode.load();
    struct Case {
        int32_t mode;
        double valueAfterRelease;
        bool armed;
    };
    for (const Case& c : {Case{0, 0.6, false}, Case{2, 0.8, true}}) {
        SCOPED_TRACE(c.mode);
        gSliderSoftTakeoverMode = c.mode;
        gSliderSoftTakeoverDSMode = 0;
        auto view = SliderUIObjectView::initWithFrame(Rect(0, 0, 100, 20));
        Ref<SliderUIObject> model = view->slider();
        // Each case gives the model an enabled receiver, with its own address for each mode so
        // that the two cases do not share a source.
        auto r = model->createNewReceiver();
        r->setSrcString("/OSC/glviews/takeover" + std::to_string(c.mode));
        r->setEnabled(true);
        view->updateSprites();
        gesture(*view, {{kKXSpriteMouseDown, {20, 5}}, {kKXSpriteMouseDragged, {60, 5}}, {kKXSpriteMouseUp, {80, 5}}});
        EXPECT_NEAR(model->value(), c.valueAfterRelease, 1e-9);
        EXPECT_EQ(model->softTakeoverFlag(), c.armed);
    }
    gSliderSoftTakeoverMode = saved;
    gSliderSoftTakeoverDSMode = savedDS;
}
