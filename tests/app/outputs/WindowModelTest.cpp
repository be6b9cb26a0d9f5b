// Output window models: snapshot round-trips and defaults, the checks on values from outside,
// copies, and the destination rectangle a view draws into.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/foundation/windows/WindowGeometry.h"
#include "app/render/services/CanvasDisplayPtr.h"
#include "app/render/services/CanvasWindowPtr.h"

namespace {

TEST(WindowModelTest, ANewModelSnapshotsItsDefaults) {
    Value snap = CanvasWindowPtr::create()->createSnapshot();
    EXPECT_EQ(windowgeom::rectFromString(snap["dispFrame"].asString()), gfx::Rect(320, 240, 320, 240));
    EXPECT_FALSE(snap["resizable"].toBool(true));
    EXPECT_EQ(windowgeom::rectFromString(snap["canvSrc"].asString()), gfx::Rect());
    EXPECT_EQ(snap["canvSizeMode"].toInt(-9), 0);
    EXPECT_FALSE(snap.has("source"));
}

TEST(WindowModelTest, SnapshotsRoundTripAndMissingKeysKeepFieldsButSource) {
    auto w = CanvasWindowPtr::create();
    w->setDisplayFrame({1920, 0, 1280, 720});
    w->setUserResizable(true);
    w->setSource("Layer 2");
    w->setSourceRect({10, 20, 640, 360});
    w->setCanvasSizingMode(-1);
    auto back = CanvasWindowPtr::create();
    back->loadSnapshot(w->createSnapshot());
    EXPECT_EQ(back->createSnapshot(), w->createSnapshot());
    EXPECT_EQ(back->canvasSizingMode(), -1);

    back->loadSnapshot(Value::dictionary({{"resizable", false}}));
    EXPECT_EQ(back->source(), std::nullopt) << "a snapshot without a source clears it";
    EXPECT_EQ(back->canvasSizingMode(), -1) << "a missing mode keeps the current one";
    EXPECT_EQ(back->displayFrame(), gfx::Rect(1920, 0, 1280, 720));
}

TEST(WindowModelTest, SnapshotValuesTheChecksRefuseLeaveTheFieldAsItIs) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        gfx::Rect frame;
        bool usableFrame;
        bool usableSource;
    } cases[] = {
        {"ordinary", {0, 0, 640, 480}, true, true},
        {"zero rectangle", {}, false, true},
        {"zero width", {10, 10, 0, 100}, false, false},
        {"negative height", {10, 10, 100, -5}, false, false},
        {"huge", {0, 0, 1e308, 100}, false, false},
        {"infinite origin", {inf, 0, 100, 100}, false, false},
        {"not a number", {0, 0, NAN, 100}, false, false},
        {"below one", {0, 0, 0.5, 100}, false, false},
        {"at the limit", {-1e6, 1e6, 16384, 16384}, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CanvasWindowPtr::isUsableWindowFrame(c.frame), c.usableFrame) << c.name;
        EXPECT_EQ(CanvasWindowPtr::isUsableSourceRect(c.frame), c.usableSource) << c.name;
        auto w = CanvasWindowPtr::create();
        w->setSourceRect({1, 2, 3, 4});
        char text[160];
        std::snprintf(text, sizeof text, "{{%g, %g}, {%g, %g}}", c.frame.x(), c.frame.y(), c.frame.width(),
                      c.frame.height());
        w->loadSnapshot(Value::dictionary({{"dispFrame", text}, {"canvSrc", text}, {"canvSizeMode", int64_t(99)}}));
        EXPECT_EQ(w->displayFrame(), c.usableFrame ? c.frame : gfx::Rect(320, 240, 320, 240)) << c.name;
        EXPECT_EQ(w->sourceRect(), c.usableSource ? c.frame : gfx::Rect(1, 2, 3, 4)) << c.name;
        EXPECT_EQ(w->canvasSizingMode(), 0) << "an unknown mode is refused";
    }
}

TEST(WindowModelTest, ACopyCarriesTheModelButNoDisplayOrWindow) {
    auto display = CanvasDisplayPtr::create();
    auto w = CanvasWindowPtr::create();
    w->setParentDisplay(display);
    w->setSource("Tap");
    w->setSourceRect({0, 0, 100, 50});
    w->setWindowDstRect({10, 10, 100, 50});
    w->setCanvasSizingMode(-1);
    w->setDisplayToCanvasTransform(gfx::AffineTransform::scaling(2, 2));
    Ref<CanvasWindowPtr> copy = w->copyWindow();
    EXPECT_EQ(copy->source(), "Tap");
    EXPECT_EQ(copy->windowDstRect(), gfx::Rect(10, 10, 100, 50));
    EXPECT_EQ(copy->displayToCanvasTransform(), gfx::AffineTransform::scaling(2, 2));
    EXPECT_EQ(copy->parentDisplay(), nullptr);
    EXPECT_EQ(copy->window(), nullptr);
    EXPECT_EQ(copy->description(), "<Wind (320.000000, 240.000000) 320.000000 x 240.000000>");
}

TEST(WindowModelTest, TheDestinationRectangleFollowsTheSizingMode) {
    struct Case {
        int64_t mode;
        gfx::Rect expected;
    } cases[] = {
        {0, {0, 25, 200, 100}},      // fit: 2:1 into 200 x 150
        {1, {-50, 0, 300, 150}},     // fill
        {2, {0, 0, 200, 150}},       // stretch
        {3, {-100, -25, 400, 200}},  // copy: the source's own size, centred
        {-1, {10, 10, 100, 50}},     // the explicit destination
    };
    for (const auto& c : cases) {
        auto w = CanvasWindowPtr::create();
        w->setSourceRect({0, 0, 400, 200});
        w->setWindowDstRect({10, 10, 100, 50});
        w->setCanvasSizingMode(c.mode);
        EXPECT_EQ(w->destinationRectInBounds({0, 0, 200, 150}), c.expected) << "mode " << c.mode;
    }
}

TEST(WindowModelTest, WithoutAWindowNothingIsDrawn) {
    auto w = CanvasWindowPtr::create();
    EXPECT_FALSE(w->displayLinkCallback()) << "not opened";
    w->closeWindow();
    w->prepareToBeDeleted();
    EXPECT_FALSE(w->displayLinkCallback());
}

}  // namespace
