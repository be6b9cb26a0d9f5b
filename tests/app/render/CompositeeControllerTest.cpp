// The composition tab's layer rectangle: fit, multiplier, position modes, crop and clean
// aperture; editor drags; snapshots; and bad input that must keep the rectangle finite.

#include <cmath>
#include <limits>

#include "RenderTestSupport.h"
#include "app/render/compositing/Compositee.h"

namespace {
using namespace rendertest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool finiteRect(const gfx::Rect& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// A controller without a layer on a parent of the given size.
Ref<CompositeeController> controller(gfx::Size parent, gfx::Size source) {
    Ref<CompositeeController> cc = CompositeeController::initWithLayer(nullptr);
    cc->setLastCanvasSize(parent);
    cc->setLayerSize(source);
    return cc;
}

void expectRect(const gfx::Rect& got, const gfx::Rect& want) {
    EXPECT_NEAR(got.x(), want.x(), 1e-9);
    EXPECT_NEAR(got.y(), want.y(), 1e-9);
    EXPECT_NEAR(got.width(), want.width(), 1e-9);
    EXPECT_NEAR(got.height(), want.height(), 1e-9);
}

TEST(CompositeeControllerGeometry, PlacesTheLayerByFitMultiplierPositionCropAndAperture) {
    struct Case {
        const char* name;
        gfx::Size parent, source;
        int64_t sizeMode, posMode;
        gfx::Point position;
        gfx::Size multiplier;
        gfx::Rect crop, aperture;
        gfx::Rect expected;
    };
    const gfx::Rect full{0, 0, 1, 1};
    const Case cases[] = {
        {"defaults", {1280, 720}, {1280, 720}, 0, 0, {0.5, 0.5}, {1, 1}, full, full, {0, 0, 1280, 720}},
        {"onscreen lower left", {1280, 720}, {1280, 720}, 0, 2, {0, 0}, {0.5, 0.5}, full, full, {0, 0, 640, 360}},
        {"onscreen upper right", {1280, 720}, {1280, 720}, 0, 2, {1, 1}, {0.5, 0.5}, full, full, {640, 360, 640, 360}},
        {"offscreen left", {1280, 720}, {1280, 720}, 0, 0, {0, 0.5}, {0.5, 0.5}, full, full, {-640, 180, 640, 360}},
        {"offscreen right", {1280, 720}, {1280, 720}, 0, 0, {1, 0.5}, {0.5, 0.5}, full, full, {1280, 180, 640, 360}},
        {"centre", {1280, 720}, {1280, 720}, 0, 1, {0.25, 0.5}, {0.5, 0.5}, full, full, {0, 180, 640, 360}},
        {"copy ignores the multiplier",
         {1280, 720},
         {320, 240},
         3,
         0,
         {0.5, 0.5},
         {2, 2},
         full,
         full,
         {480, 240, 320, 240}},
        {"crop halves the width before fitting",
         {1280, 720},
         {1280, 720},
         0,
         0,
         {0.5, 0.5},
         {1, 1},
         {0, 0, 0.5, 1},
         full,
         {320, 0, 640, 720}},
        {"aperture insets each side",
         {1904, 1080},
         {1920, 1080},
         0,
         0,
         {0.5, 0.5},
         {1, 1},
         full,
         {8, 0, 1, 1},
         {0, 0, 1904, 1080}},
        {"other position mode keeps the fit's origin",
         {1280, 720},
         {640, 720},
         0,
         7,
         {0, 0},
         {1, 1},
         full,
         full,
         {320, 0, 640, 720}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Ref<CompositeeController> cc = controller(test.parent, test.source);
        cc->setSizeMode(test.sizeMode);
        cc->setPosMode(test.posMode);
        cc->setPosition(test.position);
        cc->setSizeMultiplier(test.multiplier);
        cc->setCropRect(test.crop);
        cc->setCleanApertureSettings(test.aperture);
        expectRect(cc->compositee()->layerRect(), test.expected);
    }
}

TEST(CompositeeControllerGeometry, SliderRangesSpanTheOriginsOfEachPositionMode) {
    Ref<CompositeeController> cc = controller({1280, 720}, {1280, 720});
    EXPECT_EQ(cc->xPosRange(), std::make_pair(-1280.0, 1280.0));
    EXPECT_EQ(cc->yPosRange(), std::make_pair(-720.0, 720.0));
    cc->setSizeMultiplier({0.5, 0.5});
    cc->setPosMode(1);
    EXPECT_EQ(cc->xPosRange(), std::make_pair(-320.0, 960.0));
    cc->setPosMode(2);
    EXPECT_EQ(cc->yPosRange(), std::make_pair(0.0, 360.0));
    cc->setPosMode(9);  // untouched outside 0...2
    EXPECT_EQ(cc->yPosRange(), std::make_pair(0.0, 360.0));
}

TEST(CompositeeControllerGeometry, ADraggedRectangleBecomesMultiplierAndPosition) {
    for (int64_t posMode : {0, 1, 2}) {
        SCOPED_TRACE(posMode);
        Ref<CompositeeController> cc = controller({1280, 720}, {1280, 720});
        cc->setPosMode(posMode);
        cc->setLayerRectFromQuad({100, 50, 640, 360});
        EXPECT_EQ(cc->sizeMultiplier(), (gfx::Size{0.5, 0.5}));
        expectRect(cc->compositee()->layerRect(), {100, 50, 640, 360});
    }
}

TEST(CompositeeControllerBadInput, DegenerateSizesNeverReachADivision) {
    struct Case {
        const char* name;
        void (*apply)(CompositeeController&);
        gfx::Rect expected;
    };
    const gfx::Rect whole{0, 0, 1280, 720};
    const Case cases[] = {
        {"empty aperture divides by one",
         [](CompositeeController& cc) {
             cc.setCleanApertureSettings({0, 0, 0, 0});
         },
         whole},
        {"negative aperture divides by one",
         [](CompositeeController& cc) {
             cc.setCleanApertureSettings({0, 0, -2, -3});
         },
         whole},
        {"non-finite aperture",
         [](CompositeeController& cc) {
             cc.setCleanApertureSettings({kNaN, kInf, kNaN, kInf});
         },
         whole},
        {"crop without width keeps the crop",
         [](CompositeeController& cc) {
             cc.setCropRect({0, 0, 0, 1});
         },
         whole},
        {"crop without height keeps the crop",
         [](CompositeeController& cc) {
             cc.setCropRect({0, 0, 1, -1});
         },
         whole},
        {"empty canvas keeps the rectangle",
         [](CompositeeController& cc) {
             cc.setLastCanvasSize({0, 0});
         },
         whole},
        {"non-finite canvas",
         [](CompositeeController& cc) {
             cc.setLastCanvasSize({kNaN, kInf});
         },
         whole},
        {"no source",
         [](CompositeeController& cc) {
             cc.setLayerSize({0, 0});
         },
         whole},
        {"non-finite multiplier",
         [](CompositeeController& cc) {
             cc.setSizeMultiplier({kNaN, 1});
         },
         whole},
        {"negative multiplier",
         [](CompositeeController& cc) {
             cc.setSizeMultiplier({-1, 1});
         },
         whole},
        {"non-finite position",
         [](CompositeeController& cc) {
             cc.setPosition({kInf, kNaN});
         },
         whole},
        {"huge position is clamped",
         [](CompositeeController& cc) {
             cc.setPosition({1e300, 0.5});
         },
         {1280, 0, 1280, 720}},
        {"non-finite drag",
         [](CompositeeController& cc) {
             cc.setLayerRectFromQuad({kNaN, 0, 10, 10});
         },
         whole},
        {"drag without a source",
         [](CompositeeController& cc) {
             cc.setLayerSize({0, 0});
             cc.setLayerRectFromQuad({0, 0, 10, 10});
         },
         whole},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Ref<CompositeeController> cc = controller({1280, 720}, {1280, 720});
        test.apply(*cc);
        const gfx::Rect rect = cc->compositee()->layerRect();
        EXPECT_TRUE(finiteRect(rect));
        expectRect(rect, test.expected);
        EXPECT_EQ(cc->compositee()->cropRect(), (gfx::Rect{0, 0, 1, 1}));
    }
}

TEST(CompositeeControllerSnapshot, RoundTripsAndRefusesBadValues) {
    Ref<CompositeeController> cc = controller({1280, 720}, {1280, 720});
    cc->setPosMode(2);
    cc->setPosition({0.25, 0.75});
    cc->setSizeMultiplier({0.5, 2});
    cc->setCropRect({0.1, 0.2, 0.5, 0.6});
    cc->setOpacity(0.4);
    const Value snap = cc->createSnapshot();

    Ref<CompositeeController> restored = controller({1280, 720}, {1280, 720});
    restored->loadSnapshot(snap);
    EXPECT_EQ(restored->posMode(), 2);
    EXPECT_EQ(restored->position(), (gfx::Point{0.25, 0.75}));
    EXPECT_EQ(restored->sizeMultiplier(), (gfx::Size{0.5, 2}));
    EXPECT_EQ(restored->compositee()->cropRect(), (gfx::Rect{0.1, 0.2, 0.5, 0.6}));
    expectRect(restored->compositee()->layerRect(), cc->compositee()->layerRect());

    const Value bad[] = {
        Value::dictionary({{"xPos", kNaN}, {"yPos", kInf}}),
        Value::dictionary({{"width", -1.0}, {"height", kNaN}}),
        Value::dictionary({{"width", "big"}, {"xPos", "left"}}),
        Value::dictionary({{"crop", Value::array({0.0, 0.0, 0.0, 1.0})}}),
        Value::dictionary({{"crop", Value::array({0.0, 0.0, kNaN, 1.0})}}),
    };
    for (const Value& snapBad : bad) {
        restored->loadSnapshot(snapBad);
        EXPECT_EQ(restored->position(), (gfx::Point{0.25, 0.75}));
        EXPECT_EQ(restored->sizeMultiplier(), (gfx::Size{0.5, 2}));
        EXPECT_EQ(restored->compositee()->cropRect(), (gfx::Rect{0.1, 0.2, 0.5, 0.6}));
        EXPECT_TRUE(finiteRect(restored->compositee()->layerRect()));
    }
}

constexpr RGBA kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255};

class CompositeeControllerOutputTest : public CanvasTest {};

TEST_F(CompositeeControllerOutputTest, PositionAndSizeMoveTheLayerOnMainOutput) {
    struct Case {
        const char* name;
        int64_t posMode;
        gfx::Point position;
        gfx::Size multiplier;
        RGBA lowerLeft, upperRight, centre;
    };
    // A 64 x 48 blue layer on the 64 x 48 canvas; probes at (8, 6), (56, 42) and (32, 24).
    const Case cases[] = {
        {"defaults cover", 0, {0.5, 0.5}, {1, 1}, kBlue, kBlue, kBlue},
        {"quarter onscreen lower left", 2, {0, 0}, {0.5, 0.5}, kBlue, kBlack, kBlack},
        {"quarter onscreen upper right", 2, {1, 1}, {0.5, 0.5}, kBlack, kBlue, kBlue},
        {"quarter centred", 1, {0.5, 0.5}, {0.5, 0.5}, kBlack, kBlack, kBlue},
        {"offscreen left is gone", 0, {0, 0.5}, {1, 1}, kBlack, kBlack, kBlack},
        {"zero size draws nothing", 0, {0.5, 0.5}, {0, 0}, kBlack, kBlack, kBlack},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Ref<Layer> layer = colorLayer("Placed", {64, 48}, kBlue);
        c->insertLayers({layer}, 0, nullptr);
        Ref<CompositeeController> cc = layer->compController();
        cc->setPosMode(test.posMode);
        cc->setPosition(test.position);
        cc->setSizeMultiplier(test.multiplier);
        Picture out = renderMainOutput();
        ASSERT_EQ(out.width, 64);
        EXPECT_TRUE(near(out.at(8, 6), test.lowerLeft)) << out.at(8, 6);
        EXPECT_TRUE(near(out.at(56, 42), test.upperRight)) << out.at(56, 42);
        EXPECT_TRUE(near(out.at(32, 24), test.centre)) << out.at(32, 24);
        c->deleteAllLayers();
    }
}

TEST_F(CompositeeControllerOutputTest, AnEmptyApertureStillDrawsTheWholeLayer) {
    Ref<Layer> layer = colorLayer("Aperture", {64, 48}, kRed);
    c->insertLayers({layer}, 0, nullptr);
    layer->setCleanApertureSettings({0, 0, 0, 0});
    layer->compController()->setCropRect({0, 0, 0, 1});
    Picture out = renderMainOutput();
    EXPECT_TRUE(near(out.at(2, 2), kRed)) << out.at(2, 2);
    EXPECT_TRUE(near(out.at(61, 45), kRed)) << out.at(61, 45);
}

TEST_F(CompositeeControllerOutputTest, GroupOpacityFadesItsSubLayers) {
    Ref<Layer> grp = group("Group", {64, 48});
    Ref<Layer> sub = colorLayer("Inside", {64, 48}, kRed);
    c->insertLayers({grp}, 0, nullptr);
    c->insertLayers({sub}, 0, grp);
    grp->compController()->selectGLBlendModeNamed("OpenGL- Over");
    grp->compController()->setOpacity(0.5);
    Picture out = renderMainOutput();
    // Over at half opacity on the opaque black canvas; alpha follows the same pair.
    EXPECT_TRUE(near(out.at(32, 24), {128, 0, 0, 191}, 4)) << out.at(32, 24);
    grp->compController()->setOpacity(1.0);
    EXPECT_TRUE(near(renderMainOutput().at(32, 24), kRed)) << renderMainOutput().at(32, 24);
}

}  // namespace
