// The render size and rate of groups and the canvas: typed fields, snapshots, and values that
// are zero, negative, huge or non-finite.

#include <cmath>
#include <limits>
#include <optional>

#include "RenderTestSupport.h"
#include "app/uiobjects/button/ButtonUIObject.h"

namespace {
using namespace rendertest;

// A quiet NaN, used below both as an interval and as a side. It compares false with everything, so
// a plain range check written as "too small or too large" would let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A controller whose setters record what reaches the owner.
struct Recorder {
    // Both fields stay empty until a setter runs, so a test can tell "never called" from "called
    // with the value it already had".
    std::optional<gfx::Size> size;
    std::optional<double> interval;
    // The setters capture this Recorder by address, so it has to outlive the controller it makes.
    // Without a rate setter the controller is of the kind a group has, with a size only.
    Ref<LayerGroupController> make(bool withRate) {
        auto setSize = [this](gfx::Size s) { size = s; };
        if (!withRate) return LayerGroupController::initWithSizeSetter(setSize);
        return LayerGroupController::initWithSizeSetter(setSize, [this](double i) { interval = i; });
    }
};

TEST(LayerGroupControllerFields, TypedSizesAreExpressionsKeptInRange) {
    // A side is rounded and then kept within 1 to 16384: 959.5 gives 960 and 16385 gives 16384.
    // Text that yields no usable number gives 1, and so does 1e400, which overflows a double: it
    // does not count as a very large size. Trailing text is dropped, so "12 px" is 12.
    const std::pair<const char*, double> cases[] = {
        {"1920/2", 960}, {"0", 1},   {"-5", 1},     {"959.5", 960}, {"-0.5", 1},      {"99999*99999", 16384},
        {"1e400", 1},    {"abc", 1}, {"12 px", 12}, {"", 1},        {"16384", 16384}, {"16385", 16384},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(LayerGroupController::sizeFromText(text), expected);
    }
    Recorder rec;
    Ref<LayerGroupController> gc = rec.make(false);
    // The two texts are judged apart: the bad height turns into 1 and does not hold back the good
    // width.
    gc->sizeFieldsUsed("1920/2", "nonsense");
    EXPECT_EQ(rec.size, (gfx::Size{960, 1}));
}

TEST(LayerGroupControllerFields, TypedRatesOutsideTheRangeKeepTheInterval) {
    // The interval is one divided by the rate, so 12.5 gives 0.08. Text without a number counts as
    // a rate of 30, while a number out of range is refused: 1000 is still taken, 1e9 is not. The
    // words "inf" and "nan" are refused and do not fall back to 30 as "abc" does.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"12.5", 0.08},       {"abc", 1.0 / 30},     {"60/2", 1.0 / 30},    {"1000", 0.001},       {"0", std::nullopt},
        {"-5", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"1e9", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        // A new recorder for each text, so an interval taken from an earlier case cannot pass for
        // this one's.
        Recorder rec;
        Ref<LayerGroupController> gc = rec.make(true);
        EXPECT_EQ(gc->rateFieldUsed(text), expected.has_value());
        // This has to be an ASSERT, because the next step dereferences the optional.
        ASSERT_EQ(rec.interval.has_value(), expected.has_value());
        if (expected) {
            EXPECT_NEAR(*rec.interval, *expected, 1e-12);
        }
    }
    Recorder group;
    EXPECT_FALSE(group.make(false)->rateFieldUsed("25"));  // a group has no rate of its own
}

TEST(LayerGroupControllerSnapshot, RoundTripsAndRefusesBadValues) {
    Recorder rec;
    Ref<LayerGroupController> gc = rec.make(true);
    gc->_setRenderSize({640, 360});
    gc->_setRenderInterval(0.04);
    const Value snap = gc->createSnapshot();
    EXPECT_EQ(snap["wide"].toInt(), 640);
    EXPECT_EQ(snap["high"].toInt(), 360);
    EXPECT_DOUBLE_EQ(snap["RndInt"].toDouble(), 0.04);

    // The second controller starts from another size, so 640 by 360 can only come from the
    // snapshot.
    Recorder into;
    Ref<LayerGroupController> restored = into.make(true);
    restored->_setRenderSize({320, 240});
    restored->loadSnapshot(snap);
    EXPECT_EQ(into.size, (gfx::Size{640, 360}));
    EXPECT_EQ(into.interval, 0.04);

    struct Case {
        const char* name;
        Value snap;
        // An empty optional here means that the setter must not be called at all, not that it is
        // called with some default.
        std::optional<gfx::Size> size;
        std::optional<double> interval;
    };
    // Size and interval are judged apart, so a refused interval still lets a good size through. A
    // bad or absent side keeps the current one: width 0 with height 100 gives 320 by 100. Sides in
    // a snapshot are not clamped as typed ones are: 99999999 is refused, and with both sides
    // refused the size setter is not called.
    const Case bad[] = {
        {"zero rate interval",
         Value::dictionary({{"RndInt", 0.0}, {"wide", 640}, {"high", 360}}),
         gfx::Size{640, 360},
         {}},
        {"negative interval", Value::dictionary({{"RndInt", -1.0}}), {}, {}},
        {"tiny interval", Value::dictionary({{"RndInt", 1e-30}}), {}, {}},
        {"non-finite interval", Value::dictionary({{"RndInt", kNaN}}), {}, {}},
        {"text interval", Value::dictionary({{"RndInt", "fast"}}), {}, {}},
        {"absent interval is 0.1", Value::dictionary({{"wide", 100}}), gfx::Size{100, 240}, 0.1},
        {"zero width keeps the width", Value::dictionary({{"RndInt", 0.5}, {"wide", 0}, {"high", 100}}),
         gfx::Size{320, 100}, 0.5},
        {"huge and negative sides", Value::dictionary({{"RndInt", 0.5}, {"wide", 99999999}, {"high", -4}}), {}, 0.5},
        {"non-finite side", Value::dictionary({{"RndInt", 0.5}, {"wide", kNaN}, {"high", 64}}), gfx::Size{320, 64},
         0.5},
    };
    for (const auto& test : bad) {
        SCOPED_TRACE(test.name);
        Recorder r;
        Ref<LayerGroupController> g = r.make(true);
        // Sets the current size without going through the setter, which is why r.size can still be
        // empty after a load that brings no usable side.
        g->_setRenderSize({320, 240});
        g->loadSnapshot(test.snap);
        EXPECT_EQ(r.size, test.size);
        EXPECT_EQ(r.interval, test.interval);
    }

    Recorder group;
    Ref<LayerGroupController> groupController = group.make(false);
    // Even with an interval set, a controller without a rate setter leaves the key out of its
    // snapshot.
    groupController->_setRenderInterval(0.04);
    EXPECT_FALSE(groupController->createSnapshot().has("RndInt"));
}

class LayerGroupControllerCanvasTest : public CanvasTest {};

TEST_F(LayerGroupControllerCanvasTest, TheCanvasRateAndSizeFollowItsControllerWithinRange) {
    Ref<LayerGroupController> gc = c->groupController();
    // Kept for two uses: to show that refused rates change nothing, and to put the rate back
    // before rendering.
    const double before = c->canvasRenderThread()->interval();
    for (const char* refused : {"0", "-30", "inf", "1e12"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(gc->rateFieldUsed(refused));
        EXPECT_EQ(c->canvasRenderThread()->interval(), before);
    }
    ASSERT_TRUE(gc->rateFieldUsed("25"));
    EXPECT_DOUBLE_EQ(c->canvasRenderThread()->interval(), 0.04);
    EXPECT_DOUBLE_EQ(gc->renderInterval(), 0.04);

    gc->loadSnapshot(Value::dictionary({{"RndInt", 0.05}, {"wide", 32}, {"high", 24}}));
    EXPECT_EQ(Canvas::canvasSize(), (gfx::Size{32, 24}));
    EXPECT_DOUBLE_EQ(c->canvasRenderThread()->interval(), 0.05);
    // All three values are unusable, so size and interval both stay as the load before left them.
    gc->loadSnapshot(Value::dictionary({{"RndInt", 0.0}, {"wide", 0}, {"high", 1e9}}));
    EXPECT_EQ(Canvas::canvasSize(), (gfx::Size{32, 24}));
    EXPECT_DOUBLE_EQ(c->canvasRenderThread()->interval(), 0.05);
    // Goes back to about the starting rate; std::to_string writes six decimals, so the interval
    // may differ slightly from the one kept.
    gc->rateFieldUsed(std::to_string(1.0 / before));
    Ref<Layer> layer = colorLayer("Red", {32, 24}, {255, 0, 0, 255});
    c->insertLayers({layer}, 0, nullptr);
    // Shows that the size loaded from the snapshot is the one rendered, not just the one reported.
    Picture out = renderMainOutput();
    EXPECT_EQ(out.width, 32);
    EXPECT_EQ(out.height, 24);
}

TEST_F(LayerGroupControllerCanvasTest, GroupFieldsResizeTheGroupAndItsSubLayersFollow) {
    Ref<Layer> grp = group("Sized", {64, 48});
    Ref<Layer> sub = colorLayer("Sub", {64, 48}, {0, 0, 255, 255});
    c->insertLayers({grp}, 0, nullptr);
    c->insertLayers({sub}, 0, grp);
    // The group's size goes through the same rules as the canvas's: 64/2 is 32 and -3 becomes 1.
    grp->groupController()->sizeFieldsUsed("64/2", "-3");
    EXPECT_EQ(grp->layerSize(), (gfx::Size{32, 1}));
    EXPECT_EQ(grp->groupController()->renderSize(), (gfx::Size{32, 1}));
    // 32 by 24 has the shape of the 64 by 48 sub-layer, so the rect expected for it is the whole
    // group.
    grp->groupController()->sizeFieldsUsed("32", "12*2");
    EXPECT_EQ(grp->layerSize(), (gfx::Size{32, 24}));
    // The sub-layer is placed in its parent's new size.
    EXPECT_EQ(sub->compController()->compositee()->layerRect(), (gfx::Rect{0, 0, 32, 24}));
}

}  // namespace

// The handles switch: turned on, the editor is made and laid out once; turned on again while
// on, it asks for no new layout; off and on again, a new editor is laid out.
TEST(LayerGroupControllerHandles, SwitchingOnTwiceLaysTheEditorOutOnce) {
    int made = 0, layouts = 0;
    // The maker is shared by all controllers and its closures refer to this test's counters, so it
    // is reset at the end, before they go out of scope.
    LayerGroupController::groupEditorMaker.install([&](LayerGroupController&) {
        ++made;
        return LayerGroupController::GroupEditor{
            std::static_pointer_cast<Object>(ButtonUIObject::make()) /* stands in for the editor */,
            [&] { ++layouts; }};
    });
    Recorder rec;
    Ref<LayerGroupController> gc = rec.make(true);
    ASSERT_TRUE(gc->setShowHandles(true));
    ASSERT_TRUE(gc->setShowHandles(true));
    // The third switching on comes through the toggle and must be recognised as no change too.
    gc->showHandlesToggle()->setBoolValueAndOutput(true, true);
    EXPECT_TRUE(gc->showHandles());
    EXPECT_EQ(made, 1);
    EXPECT_EQ(layouts, 1) << "switching on handles that show asked for a new layout";
    // Switching off gives up the editor, so the next switching on calls the maker a second time
    // instead of showing the first editor again.
    gc->setShowHandles(false);
    ASSERT_TRUE(gc->setShowHandles(true));
    EXPECT_EQ(made, 2);
    EXPECT_EQ(layouts, 2);
    gc->prepareToBeDeleted();
    LayerGroupController::groupEditorMaker.reset();
}
