// The composition tab's layer rectangle: fit, multiplier, position modes, crop and clean
// aperture; editor drags; snapshots; and bad input that must keep the rectangle finite.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "RenderTestSupport.h"
#include "app/assets/AssetMgrCompModes.h"
#include "app/assets/AssetRefCompMode.h"
#include "app/render/compositing/Compositee.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderFloatNodeReceiver.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "tests/app/assets/AssetsTestSupport.h"

namespace {
using namespace rendertest;

// Constants of namespace scope need no capture, which lets the bad-input cases use them from
// lambdas that convert to plain function pointers.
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
    // The tolerance absorbs rounding from the fit and the position formula, while an error of a
    // pixel, or a NaN, still fails.
    EXPECT_NEAR(got.x(), want.x(), 1e-9);
    EXPECT_NEAR(got.y(), want.y(), 1e-9);
    EXPECT_NEAR(got.width(), want.width(), 1e-9);
    EXPECT_NEAR(got.height(), want.height(), 1e-9);
}

// The source is cropped and inset, fitted to the parent, scaled by the multiplier and then placed.
// With parent width W and result width w, position p gives x = p * (W + w) - w in mode 0, p * W -
// w / 2 in mode 1 and p * (W - w) in mode 2, and y likewise. For W = 1280 and w = 640, p = 0.25 in
// mode 1 gives 320 - 320 = 0, and p = 0 in mode 0 gives -640.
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
    // Three rows need a sum. The left-half crop leaves 640 x 720, which fits at scale 1 and is
    // centred at x = (1280 - 640) / 2 = 320. The aperture's x is taken off both sides, 1920 - 2 *
    // 8 = 1904, and its width and height are divisors, here 1. Size mode 3 keeps the source at its
    // own size, so 320 x 240 lands at (480, 240).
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
    // The ends are the origins at positions 0 and 1. In mode 0 they are -w and W, so a layer as
    // wide as the canvas runs from -1280 to 1280.
    EXPECT_EQ(cc->xPosRange(), std::make_pair(-1280.0, 1280.0));
    EXPECT_EQ(cc->yPosRange(), std::make_pair(-720.0, 720.0));
    cc->setSizeMultiplier({0.5, 0.5});
    cc->setPosMode(1);
    // At half size w is 640, so mode 1 runs from -w / 2 = -320 to W - w / 2 = 960. Mode 2, checked
    // next for y, runs from 0 to 720 - 360 = 360.
    EXPECT_EQ(cc->xPosRange(), std::make_pair(-320.0, 960.0));
    cc->setPosMode(2);
    EXPECT_EQ(cc->yPosRange(), std::make_pair(0.0, 360.0));
    cc->setPosMode(9);  // untouched outside 0...2
    EXPECT_EQ(cc->yPosRange(), std::make_pair(0.0, 360.0));
}

TEST(CompositeeControllerGeometry, ADraggedRectangleBecomesMultiplierAndPosition) {
    // The rectangle dragged is the one that results, whatever the crop and clean aperture
    // make of the source before it is fitted.
    struct Case {
        const char* name;
        gfx::Rect crop, aperture;
        gfx::Size multiplier;
    };
    // The multiplier is the dragged size over the fitted size. For the last row the inset leaves
    // 1280 - 2 * 160 = 960, the divisor 2 makes it 480, and 480 x 720 fits unscaled, so a 640 x
    // 360 drag gives 640 / 480 and 360 / 720 = 0.5.
    const Case cases[] = {
        {"whole source", {0, 0, 1, 1}, {0, 0, 1, 1}, {0.5, 0.5}},
        {"left half cropped", {0, 0, 0.5, 1}, {0, 0, 1, 1}, {1, 0.5}},                    // fits at 640 x 720
        {"aperture inset and halved", {0, 0, 1, 1}, {160, 0, 2, 1}, {640.0 / 480, 0.5}},  // 480 x 720
    };
    for (const auto& test : cases)
        for (int64_t posMode : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << test.name << ", position mode " << posMode);
            Ref<CompositeeController> cc = controller({1280, 720}, {1280, 720});
            cc->setCropRect(test.crop);
            cc->setCleanApertureSettings(test.aperture);
            cc->setPosMode(posMode);
            // The position is solved from the dragged origin by inverting the mode's formula. For
            // x = 100 and w = 640 that is 740 / 1920 in mode 0, 420 / 1280 in mode 1 and 100 / 640
            // in mode 2. The mode is set first, because the same position means another origin in
            // another mode.
            cc->setLayerRectFromQuad({100, 50, 640, 360});
            EXPECT_NEAR(cc->sizeMultiplier().width, test.multiplier.width, 1e-9);
            EXPECT_NEAR(cc->sizeMultiplier().height, test.multiplier.height, 1e-9);
            expectRect(cc->compositee()->layerRect(), {100, 50, 640, 360});
        }
}

TEST(CompositeeControllerGeometry, TheQuadsMoveTheLayer) {
    Ref<CompositeeController> cc = controller({1280, 720}, {1280, 720});
    ASSERT_TRUE(cc->compQuadQuad() && cc->compQuadRect());
    EXPECT_TRUE(cc->compQuadRect()->rectMode());
    // Eight floats hold four x, y pairs in the order bottom left, bottom right, top right, top
    // left. Indices 4 and 5 below are therefore the top right corner, and the last pair is the top
    // left.
    float corners[8];
    cc->compQuadRect()->copyVerticesToArray(corners);
    EXPECT_EQ(std::vector<float>(corners, corners + 8), (std::vector<float>{0, 0, 1280, 0, 1280, 720, 0, 720}))
        << "the rectangle quad mirrors the layer rectangle";

    // Dragging the rectangle quad's bottom-left corner resizes the layer from there.
    cc->compQuadRect()->botLeft()->setPoint({640, 360});
    // The opposite corner (1280, 720) stays put, so moving the bottom left to (640, 360) leaves
    // 640 x 360, half of the fitted size both ways.
    expectRect(cc->compositee()->layerRect(), {640, 360, 640, 360});
    EXPECT_EQ(cc->sizeMultiplier(), (gfx::Size{0.5, 0.5}));

    // The free quad's corners are the Compositee's.
    cc->compQuadQuad()->topRight()->setPoint({900, 700});
    cc->compositee()->copyQuadVerticesToArray(corners);
    EXPECT_EQ(corners[4], 900);
    EXPECT_EQ(corners[5], 700);
    cc->setQuadVertices({1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(cc->compQuadQuad()->topLeft()->point(), (gfx::Point{7, 8}));

    cc->prepareToBeDeleted();
    EXPECT_FALSE(cc->compQuadQuad());
    EXPECT_FALSE(cc->compQuadRect());
}

TEST(CompositeeControllerModes, TheMenuSelectsEveryKindAndRoundTrips) {
    assettest::scannedCompModes();  // the pop-ups list every mode once the folders are read
    Ref<CompositeeController> cc = controller({64, 48}, {64, 48});
    const Ref<PopUpButtonUIObject>& popUp = cc->compModePopUpButton();
    const std::vector<std::string> top = popUp->allItemNames();
    ASSERT_GE(top.size(), 2u);
    EXPECT_EQ(top[0], "OpenGL- Add");
    EXPECT_EQ(top[1], "OpenGL- Over");
    // The asset an item of a category submenu carries.
    auto asset = [&](const std::string& title) {
        // The lookup reaches into the category submenus. An unknown title and an item carrying
        // another kind of object both give null, so the ASSERT_TRUE calls stop the test before the
        // asset is used.
        Ref<KXMenuItemRep> item = popUp->itemWithTitle(title);
        return item ? std::dynamic_pointer_cast<AssetRefCompMode>(item->representedObject()) : nullptr;
    };
    ASSERT_TRUE(asset("Addition"));
    EXPECT_EQ(asset("Addition")->type(), AssetRefCompMode::kCoreImageType);
    EXPECT_EQ(asset("Addition")->resourceName(), "CIAdditionCompositing");
    ASSERT_TRUE(asset("Multiply.fs")) << "the shipped GLSL modes are listed";
    EXPECT_EQ(asset("Multiply.fs")->type(), AssetRefCompMode::kGLSLType);

    struct Case {
        const char* title;
        bool glCompFlag;
        int64_t compMode;
    };
    // The rows share one controller and their order counts: the last one expects the compMode that
    // "Addition" left behind.
    const Case cases[] = {
        {"Multiply.fs", false, kCompModeGLSL},
        {"Addition", false, kCompModeCoreImage},
        {"OpenGL- Over", true, kCompModeCoreImage},  // the blend pair takes over, compMode stays
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.title);
        ASSERT_TRUE(cc->selectCompModeNamed(test.title));
        EXPECT_EQ(cc->compositee()->glCompFlag(), test.glCompFlag);
        EXPECT_EQ(cc->compositee()->compMode(), test.compMode);
        EXPECT_EQ(cc->compModeTitle(), test.title);
        Ref<CompositeeController> restored = controller({64, 48}, {64, 48});
        restored->loadSnapshot(cc->createSnapshot());
        EXPECT_EQ(restored->compModeTitle(), test.title);
    }
    EXPECT_FALSE(cc->selectCompModeNamed("No Such Mode.fs"));
    EXPECT_EQ(cc->compModeTitle(), "OpenGL- Over");
}

// A project read before the composition-mode folders are: the pop-up does not list the stored
// mode yet, which the layer keeps (a save writes it back) and chooses once the list comes.
TEST(CompositeeControllerModes, AStoredModeReadBeforeTheModesAreListedIsKeptUntilTheyAre) {
    const std::string mine = paths::userFolder() + "/glslCompModes/Mine.fs";
    std::filesystem::create_directories(paths::userFolder() + "/glslCompModes");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a scan can read it.
    std::ofstream(mine) << "vec4 CompositeBottomAndTop(vec4 bottom, vec4 top) { return top; }\n"
                           "vec4 CompositeBottom(vec4 bottom) { return bottom; }\n"
                           "vec4 CompositeTop(vec4 top) { return top; }\n";
    // Dropping the main instance makes the next scan start afresh and pick up Mine.fs. It is
    // dropped again before the controllers are opened, so that they begin with a list that lacks
    // both modes.
    AssetMgrCompModes::tearDownMainInstance();
    assettest::scannedCompModes();
    std::vector<std::pair<std::string, Value>> saved;
    for (const char* title : {"Mine.fs", "Addition"}) {
        Ref<CompositeeController> cc = controller({64, 48}, {64, 48});
        ASSERT_TRUE(cc->selectCompModeNamed(title)) << title;
        saved.emplace_back(title, cc->createSnapshot());
    }

    AssetMgrCompModes::tearDownMainInstance();
    // The scan is stopped when it comes to read this file and goes on at letGo(). That fixes the
    // moment at which the snapshots load: during the scan, before the modes are listed.
    assettest::HeldRead held(AssetMgrCompModes::scanWillRead, mine);
    std::vector<Ref<CompositeeController>> opened;
    for (const auto& [title, snap] : saved) {
        SCOPED_TRACE(title);
        Ref<CompositeeController> cc = controller({64, 48}, {64, 48});
        ASSERT_TRUE(held.reached()) << "the scan never read the file";
        cc->loadSnapshot(snap);
        EXPECT_NE(cc->compModeTitle(), title) << "not listed yet";
        // The title shown and the title saved part ways here: the first is the mode in use, the
        // second the stored one still waiting.
        EXPECT_EQ(cc->createSnapshot()["compModeTitle"], Value(title)) << "a save keeps the stored mode";
        // The controllers must outlive the loop, because their waiting modes are chosen after
        // letGo().
        opened.push_back(cc);
    }
    held.letGo();
    for (size_t i = 0; i < opened.size(); ++i) {
        SCOPED_TRACE(saved[i].first);
        // The choice arrives through the main queue, so the queue is run here until the title
        // matches. The 60 is a limit for a slow scan; a normal run ends as soon as the condition
        // holds.
        EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return opened[i]->compModeTitle() == saved[i].first; }, 60))
            << "the stored mode was not chosen once listed";
        EXPECT_EQ(opened[i]->createSnapshot()["compModeTitle"], Value(saved[i].first));
    }
    // The file and the instance that listed it are both removed, so later tests do not find
    // Mine.fs in their menus.
    std::filesystem::remove(mine);
    AssetMgrCompModes::tearDownMainInstance();
}

TEST(CompositeeControllerBadInput, DegenerateSizesNeverReachADivision) {
    struct Case {
        const char* name;
        void (*apply)(CompositeeController&);
        gfx::Rect expected;
    };
    // A 1280 x 720 source on a canvas of the same size fills it at the defaults. Every row but the
    // clamped position expects that rectangle back, whether the bad value is replaced (an aperture
    // divisor of 0 or less counts as 1) or refused.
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
             // The position is clamped to 1, which in mode 0 puts the origin at -1280 + 1 * (1280
             // + 1280) = 1280, just past the right edge.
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
             // With an empty source there is no fitted size to divide the dragged size by, so the
             // drag is dropped.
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
        // The crop must be whole in every row, which for the two crop rows shows that the bad crop
        // was refused and not stored for later.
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
    // The crop comes back from the crop element's edges, to the last bit or so.
    expectRect(restored->compositee()->cropRect(), {0.1, 0.2, 0.5, 0.6});
    expectRect(restored->compositee()->layerRect(), cc->compositee()->layerRect());
    // The restored crop may differ from the original in the last bits, so the loop below compares
    // against this copy. There an exact match is right, since a refused snapshot may not touch the
    // crop at all.
    const gfx::Rect crop = restored->compositee()->cropRect();

    // These cover non-finite numbers, a negative size, text in place of numbers, and crops with a
    // zero or NaN width. The snapshots are partial too, and a missing key must leave its value as
    // it was.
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
        EXPECT_EQ(restored->compositee()->cropRect(), crop);
        EXPECT_TRUE(finiteRect(restored->compositee()->layerRect()));
    }
}

TEST(CompositeeControllerSnapshot, PlainValuesOfOlderFilesStillLoad) {
    // Older snapshots hold plain numbers where the sliders' snapshots are now.
    Ref<CompositeeController> cc = controller({1280, 720}, {1280, 720});
    cc->loadSnapshot(Value::dictionary(
        {{"xPos", 0.25}, {"yPos", 0.75}, {"width", 0.5}, {"height", 1.5}, {"opacity", 0.4}, {"posMode", int64_t(2)}}));
    EXPECT_EQ(cc->position(), (gfx::Point{0.25, 0.75}));
    EXPECT_EQ(cc->sizeMultiplier(), (gfx::Size{0.5, 1.5}));
    EXPECT_DOUBLE_EQ(cc->compositee()->opacity(), 0.4);
    // The sliders show them, and their snapshots carry them on.
    EXPECT_DOUBLE_EQ(cc->xPosSlider()->doubleValue(), 0.25);
    // The ranged value is the multiplier itself. The slider's own value is normalised: in the
    // receiver test further down, a width slider at 0.25 gives a multiplier of 0.5.
    EXPECT_DOUBLE_EQ(cc->heightSlider()->rangedValue(), 1.5);
    EXPECT_DOUBLE_EQ(cc->alphaSlider()->doubleValue(), 0.4);
    const Value snap = cc->createSnapshot();
    EXPECT_TRUE(snap["xPos"].isDictionary());
    Ref<CompositeeController> restored = controller({1280, 720}, {1280, 720});
    restored->loadSnapshot(snap);
    EXPECT_EQ(restored->position(), (gfx::Point{0.25, 0.75}));
    EXPECT_EQ(restored->sizeMultiplier(), (gfx::Size{0.5, 1.5}));
    EXPECT_DOUBLE_EQ(restored->compositee()->opacity(), 0.4);
}

// The layer hears the opacity it shows: the slider's while the toggle is on, 0 while hidden.
TEST(CompositeeControllerSnapshot, TheVisibilityToggleHidesTheLayerAndIsStoredWhenOff) {
    struct Heard : CompositeeControllerDelegate {
        void opacityChanged(double opacity) override { values.push_back(opacity); }
        void compModeChanged() override {}
        std::vector<double> values;
    };
    Ref<CompositeeController> cc = controller({1280, 720}, {1280, 720});
    auto heard = std::make_shared<Heard>();
    cc->setDelegate(heard);
    ASSERT_TRUE(cc->hideButton());
    EXPECT_TRUE(cc->hideButton()->boolValue());
    EXPECT_FALSE(cc->createSnapshot().has("hideButt")) << "default: not stored";
    cc->setOpacity(0.5);
    cc->hideButton()->setBoolValue(false);  // a view or a receiver
    EXPECT_FALSE(cc->compositee()->visible());
    cc->alphaSlider()->setDoubleValueAndOutput(0.7, true, true);
    // Three calls, three values: 0.5 from setOpacity, 0 from switching the toggle off, and 0 again
    // when the slider moves to 0.7 while the layer is hidden. The delegate hears about the move
    // but not the slider's value.
    EXPECT_EQ(heard->values, (std::vector<double>{0.5, 0.0, 0.0}));
    const Value snap = cc->createSnapshot();
    ASSERT_TRUE(snap["hideButt"].isDictionary()) << snap.debugString();

    Ref<CompositeeController> restored = controller({1280, 720}, {1280, 720});
    restored->loadSnapshot(snap);
    EXPECT_FALSE(restored->compositee()->visible());
    EXPECT_FALSE(restored->hideButton()->boolValue());
    restored->setVisible(true);  // the programmatic setter moves the toggle
    EXPECT_TRUE(restored->hideButton()->boolValue());
    // Older files stored a plain flag.
    restored->loadSnapshot(Value::dictionary({{"visible", false}}));
    EXPECT_FALSE(restored->hideButton()->boolValue());
    EXPECT_FALSE(restored->compositee()->visible());
    cc->updateUIItemDescriptionsWithLayerName("Verse");
    // rfind with a start of 0 tests for a prefix, which leaves the rest of the description open.
    EXPECT_EQ(cc->hideButton()->uiItemDescription().rfind("Layer 'Verse' Comp. Controls", 0), 0u)
        << cc->hideButton()->uiItemDescription();
}

// Records what the slider inspector is asked to let go of.
struct UninspectRecorder : SliderInspectorHook {
    void setTablesNeedRefresh(bool) override {}
    void setNeedsRefresh(bool) override {}
    void inspectThisObject(const Ref<Object>&) override {}
    void inspectThisObjectToo(const Ref<Object>&) override {}
    // The pointers are kept for comparison and are not dereferenced, so holding them raw takes no
    // ownership of the sliders.
    void uninspectThisObject(const Object* obj) override { released.push_back(obj); }
    void uninspectAll() override {}
    Ref<Object> firstInspectedObject() const override { return nullptr; }
    std::vector<const Object*> released;
};

TEST(CompositeeControllerStyle, TheQuadAndRectangleTabsSwitchThePathAndRoundTrip) {
    Ref<CompositeeController> cc = controller({1280, 720}, {1280, 720});
    auto recorder = std::make_shared<UninspectRecorder>();
    // The hook is reached through a static accessor and shared, so the one in place is kept and
    // put back once the cases are done.
    const Ref<ReceiverInspectorHook> before = SliderUIObject::inspectorInstance().get();
    SliderUIObject::inspectorInstance().set(recorder);

    // The corner selection is shared: leaving a style drops it when that style's quad holds it.
    struct Case {
        const char* name;
        int64_t index;
        bool quad;
        bool selectRectCorner;  // else the free quad's
        bool selectionStays;
    };
    // The rows run in order on one controller that starts in the rectangle style. The index 2 row
    // keeps the quad chosen by the rows before it, and the -1 row keeps the rectangle.
    const Case cases[] = {
        {"quad, rectangle corner selected", 1, true, true, false},
        {"quad, free corner selected", 1, true, false, true},
        {"no such tab", 2, true, false, true},
        {"rectangle, free corner selected", 0, false, false, false},
        {"rectangle, rectangle corner selected", 0, false, true, true},
        {"negative", -1, false, true, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const Ref<CompositeeQuadVertex> corner =
            (test.selectRectCorner ? cc->compQuadRect() : cc->compQuadQuad())->topLeft();
        CompositeeQuadVertex::inspectThisObject(corner);
        // Selecting the corner comes first; the record is then emptied so that what it holds
        // afterwards comes from the tab change alone.
        recorder->released.clear();
        cc->tabViewElementChanged(test.index);
        EXPECT_EQ(cc->compositee()->glQuadFlag(), test.quad);
        EXPECT_EQ(cc->sizeAndPosStyle(), Value(int64_t(test.quad ? 1 : 0)));
        EXPECT_EQ(corner->inspected(), test.selectionStays);
        // The rectangle's sliders go out of the inspector when the quad is chosen.
        const std::vector<const Object*> sliders{cc->xPosSlider().get(), cc->yPosSlider().get(),
                                                 cc->widthSlider().get(), cc->heightSlider().get()};
        // The release happens when tab 1 is chosen even if the quad is already showing, as in the
        // second row, while an index that is refused releases nothing. The order compared is x, y,
        // width, height.
        const bool toQuad = test.index == 1;
        EXPECT_EQ(recorder->released, toQuad ? sliders : std::vector<const Object*>{});
    }
    SliderUIObject::inspectorInstance().set(before);
    CompositeeQuadVertex::uninspectAll();

    // The style and the page travel in the snapshot; older snapshots hold a use-quad flag.
    cc->tabViewElementChanged(1);
    cc->setCompCropSizePosTab(1);
    cc->setCompCropSizePosTab(3);  // no such page
    EXPECT_EQ(cc->compCropSizePosTab(), 1);
    Ref<CompositeeController> restored = controller({1280, 720}, {1280, 720});
    restored->loadSnapshot(cc->createSnapshot());
    EXPECT_TRUE(restored->compositee()->glQuadFlag());
    EXPECT_EQ(restored->sizeQuadTab(), 1);
    EXPECT_EQ(restored->compCropSizePosTab(), 1);
    Ref<CompositeeController> older = controller({1280, 720}, {1280, 720});
    older->loadSnapshot(Value::dictionary({{"useQuad", true}}));
    EXPECT_EQ(older->sizeQuadTab(), 1);
    EXPECT_TRUE(older->compositee()->glQuadFlag());
}

TEST(CompositeeControllerStyle, TheStyleAttributeIsSelectedOnTheMainThread) {
    Ref<CompositeeController> cc = controller({1280, 720}, {1280, 720});
    // Atomic because the observer may run on the loader thread, while the main thread reads the
    // count at the end.
    std::atomic<int> offMain{0};
    NotificationToken token = NotificationCenter::defaultCenter().addObserver(kCompositeeControllerChangedNotification,
                                                                              cc, [&](const Notification&) {
                                                                                  if (!dispatch::isMainThread())
                                                                                      ++offMain;
                                                                              });
    std::thread loader([&] { cc->setValueForAttributeKey(Value(int64_t(1)), "sizeAndPosStyle"); });
    // Joining ends the loader's call but not the change it asked for, which waits in the main
    // queue until the next line runs that queue.
    loader.join();
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return cc->compositee()->glQuadFlag(); }, 10));
    EXPECT_EQ(offMain.load(), 0);
    EXPECT_EQ(cc->valueForAttributeKey("sizeAndPosStyle"), Value(int64_t(1)));
    // A whole number of 0 or 1 is needed: text, a fraction, an index past the last tab and an
    // empty value are all dropped.
    for (const Value& bad : {Value("1"), Value(0.5), Value(int64_t(2)), Value()})
        cc->setValueForAttributeKey(bad, "sizeAndPosStyle");
    // The condition is false on purpose: the main queue just runs for the short limit, so that a
    // bad value wrongly queued would show before the check.
    dispatch::runMainQueueUntil([] { return false; }, 0.05);
    EXPECT_EQ(cc->sizeQuadTab(), 1);
    // The number may be stored as a double as long as it is whole. No queue is run afterwards,
    // because a call on the main thread takes effect before it returns.
    cc->setValueForAttributeKey(Value(0.0), "sizeAndPosStyle");
    EXPECT_FALSE(cc->compositee()->glQuadFlag()) << "on the main thread at once";
}

constexpr RGBA kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255};

class CompositeeControllerOutputTest : public CanvasTest {};

TEST_F(CompositeeControllerOutputTest, PositionAndSizeMoveTheLayerOnMainOutput) {
    struct Case {
        const char* name;
        int64_t posMode;
        gfx::Point position;
        gfx::Size multiplier;
        // The pixels are read with y counted up from the bottom, as in the layer rectangle. The
        // half-size layer at the lower left covers 0 to 31 by 0 to 23, so (32, 24) lies just
        // outside it; at the upper right the layer starts at (32, 24), so the same probe is
        // inside.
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
        // An emptied canvas keeps this row's layer from showing through where the next row expects
        // black.
        c->deleteAllLayers();
    }
}

TEST_F(CompositeeControllerOutputTest, AnEmptyApertureStillDrawsTheWholeLayer) {
    Ref<Layer> layer = colorLayer("Aperture", {64, 48}, kRed);
    c->insertLayers({layer}, 0, nullptr);
    layer->setCleanApertureSettings({0, 0, 0, 0});
    // The crop has no width and is refused, while the aperture's zero divisors count as 1. The
    // probes sit near opposite corners, where a lost edge would show.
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
    // The blend mode is chosen explicitly so that the expected colour does not hang on the default
    // mode. Over at 0.5 gives 0.5 * 255 + 0.5 * 0 = 127.5 in red, and the tolerance of 4 leaves
    // room for rounding.
    grp->compController()->selectGLBlendModeNamed("OpenGL- Over");
    grp->compController()->setOpacity(0.5);
    Picture out = renderMainOutput();
    // Over at half opacity on the opaque black canvas, which stays opaque.
    EXPECT_TRUE(near(out.at(32, 24), {128, 0, 0, 255}, 4)) << out.at(32, 24);
    grp->compController()->setOpacity(1.0);
    EXPECT_TRUE(near(renderMainOutput().at(32, 24), kRed)) << renderMainOutput().at(32, 24);
}

// The controls' nodes: each moves the frame as its control does; bad values are refused.
TEST_F(CompositeeControllerOutputTest, ControlNodesMoveTheLayerOnMainOutput) {
    struct Message {
        const char* control;
        // One number for a plain control; the crop takes four (x, y, width, height), and a message
        // with a single one is refused.
        std::vector<double> values;
    };
    struct Case {
        const char* name;
        std::vector<Message> messages;
        RGBA left, centre;
    };
    // Without a position mode message the layer stays in mode 0 at 0.5, so a half-width or
    // half-cropped layer covers columns 16 to 47: column 4 is black and column 40 is blue. In the
    // onscreen row it covers 32 to 63. There the mode matters, since at x = 1 mode 0 would put the
    // layer wholly off the canvas.
    const Case cases[] = {
        {"opacity", {{"Opacity", {0.5}}}, {0, 0, 128, 255}, {0, 0, 128, 255}},
        {"hidden", {{"Visible", {0}}}, kBlack, kBlack},
        {"half width", {{"Width", {0.5}}}, kBlack, kBlue},
        {"cropped to the left half", {{"Crop", {0, 0, 0.5, 1}}}, kBlack, kBlue},
        {"onscreen, right", {{"Position Mode", {2}}, {"Width", {0.5}}, {"X Position", {1}}}, kBlack, kBlue},
        {"bad values change nothing",
         {{"Opacity", {std::nan("")}}, {"Width", {-1}}, {"Crop", {0, 0, 0, 1}}, {"Crop", {0.5}}},
         kBlue,
         kBlue},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Ref<Layer> layer = colorLayer("Noded", {64, 48}, kBlue);
        c->insertLayers({layer}, 0, nullptr);
        for (const auto& message : test.messages) {
            Ref<OSCMessage> msg =
                OSCMessage::createWithAddress(std::string("/Layers/Noded/Composition/") + message.control);
            ASSERT_TRUE(msg);
            for (double v : message.values) msg->addDouble(v);
            OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
        }
        Picture out = renderMainOutput();
        EXPECT_TRUE(near(out.at(4, 24), test.left)) << out.at(4, 24);
        EXPECT_TRUE(near(out.at(40, 24), test.centre)) << out.at(40, 24);
        c->deleteAllLayers();
    }

    // The nodes follow the layer's name and go with it; text reaches the mode menu.
    Ref<Layer> layer = colorLayer("Before", {64, 48}, kBlue);
    c->insertLayers({layer}, 0, nullptr);
    ASSERT_TRUE(layer->setLayerName("After"));
    const Ref<OSCAddressSpace>& space = OSCAddressSpace::mainAddressSpace();
    // The old address must be gone after the rename, or messages to it could still move the layer.
    EXPECT_FALSE(space->findNodeForAddress("/Layers/Before/Composition/Opacity"));
    Ref<OSCMessage> mode = OSCMessage::createWithAddress("/Layers/After/Composition/Composition Mode");
    mode->addString("OpenGL- Over");
    space->dispatchMessage(mode);
    EXPECT_EQ(layer->compController()->compModeTitle(), "OpenGL- Over");

    Ref<Layer> grp = group("Grouped", {64, 48});
    c->insertLayers({grp}, 0, nullptr);
    // The one valid width goes first, so the values after it have something to spoil: 0, a huge
    // number and a NaN must all leave 32. The height is not sent and keeps the 48 given at
    // creation.
    for (double width : {32.0, 0.0, 1e9, std::nan("")}) {
        Ref<OSCMessage> msg = OSCMessage::createWithAddress("/Layers/Grouped/Group/Width");
        msg->addDouble(width);
        space->dispatchMessage(msg);
    }
    EXPECT_EQ(grp->layerSize(), (gfx::Size{32, 48})) << "only the valid width is taken";
    c->deleteAllLayers();
    EXPECT_FALSE(space->findNodeForAddress("/Layers/After/Composition/Opacity"));
    EXPECT_FALSE(space->findNodeForAddress("/Layers/Grouped/Group/Width"));
}

// Receivers stored on the slider models drive the layer, on the thread that dispatched them.
TEST_F(CompositeeControllerOutputTest, SliderReceiversMoveTheLayerOnMainOutput) {
    struct Case {
        const char* name;
        // Slider values, normalised over the slider's range: the width slider's multiplier is
        // twice its value, so 0.25 means half width, 32 of 64 pixels, and 0.5 means full width. At
        // full width the onscreen travel is 64 - 64 = 0, so x = 0.3 moves nothing.
        double width, x;
        RGBA left, right;
    };
    // Onscreen; probes at (8, 24) and (56, 24).
    const Case cases[] = {
        {"half width, left", 0.25, 0, kBlue, kBlack},
        {"half width, right", 0.25, 1, kBlack, kBlue},
        {"full width", 0.5, 0.3, kBlue, kBlue},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Ref<Layer> layer = colorLayer("Received", {64, 48}, kBlue);
        c->insertLayers({layer}, 0, nullptr);
        Ref<CompositeeController> cc = layer->compController();
        cc->setPosMode(2);
        auto bind = [](const Ref<SliderUIObject>& slider, const std::string& path) {
            auto receiver = std::dynamic_pointer_cast<SliderFloatNodeReceiver>(slider->createNewReceiver());
            EXPECT_TRUE(receiver);
            // EXPECT reports the failed cast but does not end the lambda, so this return keeps the
            // null pointer from being used.
            if (!receiver) return;
            receiver->setSrcString(path);
            receiver->setEnabled(true);
        };
        bind(cc->widthSlider(), "/OSC/comp test/width");
        bind(cc->xPosSlider(), "/OSC/comp test/x");
        std::thread sender([&] {
            for (auto [path, v] : {std::pair{"/OSC/comp test/width", test.width}, {"/OSC/comp test/x", test.x}}) {
                Ref<OSCMessage> msg = OSCMessage::createWithAddress(path);
                msg->addDouble(v);
                OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
            }
        });
        // The join orders the sender's writes before the reads below. The main queue is not run in
        // between, so the values must already have been applied on the sending thread.
        sender.join();
        EXPECT_DOUBLE_EQ(cc->position().x, test.x);
        EXPECT_DOUBLE_EQ(cc->sizeMultiplier().width, 2 * test.width);
        const Picture out = renderMainOutput();
        for (const auto& [x, colour] : {std::pair{8, test.left}, std::pair{56, test.right}})
            EXPECT_TRUE(near(out.at(x, 24), colour)) << x << ": " << out.at(x, 24);
        c->deleteAllLayers();
    }

    // The opacity slider may not listen to the layer's own opacity output; other paths are fine.
    Ref<Layer> layer = colorLayer("Guarded", {64, 48}, kBlue);
    c->insertLayers({layer}, 0, nullptr);
    const Ref<CompositeeController>& cc = layer->compController();
    ASSERT_EQ(layer->opacityNode()->fullName(), "/Layers/Guarded/Opacity");
    Ref<KXNodeReceiver> own = cc->alphaSlider()->createNewReceiver();
    // Listening to this address would close a loop: the slider sets the layer's opacity, the
    // opacity node sends it out, and the receiver would feed it back to the slider. The path is
    // therefore not taken.
    own->setSrcString("/Layers/Guarded/Opacity");
    EXPECT_NE(own->srcString(), "/Layers/Guarded/Opacity");
    own->setSrcString("/OSC/comp test/opacity");
    EXPECT_EQ(own->srcString(), "/OSC/comp test/opacity");
    Ref<KXNodeReceiver> x = cc->xPosSlider()->createNewReceiver();
    x->setSrcString("/Layers/Guarded/Opacity");
    EXPECT_EQ(x->srcString(), "/Layers/Guarded/Opacity") << "only the opacity slider is guarded";
}

TEST_F(CompositeeControllerOutputTest, PositionMarksFollowTheCanvasSize) {
    Ref<Layer> layer = colorLayer("Marked", {1280, 720}, kBlue);
    c->insertLayers({layer}, 0, nullptr);
    const Ref<CompositeeController>& cc = layer->compController();
    const Ref<SliderUIObject>& x = cc->xPosSlider();
    // The ranged value of x's only mark, and that it sits at the slider's middle.
    auto centre = [&](const Ref<SliderUIObject>& slider) {
        EXPECT_EQ(slider->markArray()->count(), 1);
        EXPECT_TRUE(slider->findMarkObjectClosestToVal(0.5, 1e-9)) << "the mark sits in the middle";
        // NAN compares unequal to any number, so a missing mark fails the caller's check instead
        // of reading from an empty vector.
        return slider->markValues().empty() ? NAN : slider->markValues().front();
    };
    c->setCanvasSize({1280, 720});
    EXPECT_EQ(x->minRange(), -1280);
    EXPECT_EQ(x->maxRange(), 1280);
    EXPECT_DOUBLE_EQ(centre(x), 0);
    EXPECT_EQ(cc->yPosSlider()->minRange(), -720);

    struct Step {
        const char* name;
        gfx::Size canvas;
        int64_t posMode;
        std::pair<double, double> xRange;
        double xCentre;
    };
    // With the multiplier at 0.5, w is half the canvas width. Onscreen on 1920 the range is 0 to
    // 1920 - 960 = 960; centred it is -480 to 1920 - 480 = 1440; offscreen on 640 it is -320 to
    // 640. The expected centre is the middle of the range, such as (-320 + 640) / 2 = 160.
    const Step steps[] = {
        {"onscreen, half size", {1280, 720}, 2, {0, 640}, 320},
        {"the canvas grows", {1920, 1080}, 2, {0, 960}, 480},
        {"centred", {1920, 1080}, 1, {-480, 1440}, 480},
        {"another mode leaves the range", {640, 360}, 7, {-480, 1440}, 480},
        {"back to offscreen", {640, 360}, 0, {-320, 640}, 160},
    };
    cc->setSizeMultiplier({0.5, 0.5});
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // The mode is set before the canvas size, and the row with mode 7 depends on it: were the
        // canvas to shrink to 640 while mode 1 still held, the range would become -160 to 480
        // instead of staying.
        cc->setPosMode(step.posMode);
        c->setCanvasSize(step.canvas);
        EXPECT_EQ(std::make_pair(x->minRange(), x->maxRange()), step.xRange);
        EXPECT_DOUBLE_EQ(centre(x), step.xCentre);
        EXPECT_EQ(cc->widthSlider()->markValues(), (std::vector<double>{0.5, 1.0})) << "size marks stay";
    }
}

TEST_F(CompositeeControllerOutputTest, LocalPresetsSaveRecallRenameAndDelete) {
    Ref<Layer> layer = colorLayer("Preset", {64, 48}, kBlue);
    c->insertLayers({layer}, 0, nullptr);
    const Ref<CompositeeController>& cc = layer->compController();
    ASSERT_TRUE(cc->saveLocalPreset("Full"));
    // "Half" holds a 32-pixel layer, columns 16 to 47, at half opacity. So column 4 tells the two
    // presets apart by black or blue, and column 32 shows 0.5 * 255, about 128.
    cc->setSizeMultiplier({0.5, 1});
    cc->setOpacity(0.5);
    ASSERT_TRUE(cc->saveLocalPreset("Half"));
    EXPECT_FALSE(cc->saveLocalPreset(""));

    ASSERT_TRUE(cc->recallLocalPreset("Full"));
    EXPECT_TRUE(near(renderMainOutput().at(4, 24), kBlue)) << "recall changes the frame";
    ASSERT_TRUE(cc->recallLocalPreset("Half"));
    Picture half = renderMainOutput();
    EXPECT_TRUE(near(half.at(4, 24), kBlack)) << half.at(4, 24);
    EXPECT_TRUE(near(half.at(32, 24), {0, 0, 128, 255})) << half.at(32, 24);
    EXPECT_FALSE(cc->recallLocalPreset("Missing"));

    // The refused renames leave the list alone, and the accepted one keeps the preset's place:
    // "Narrow" stands second, where "Half" stood.
    EXPECT_FALSE(cc->renameLocalPreset("Half", "Full")) << "the name is taken";
    EXPECT_FALSE(cc->renameLocalPreset("Missing", "Other"));
    EXPECT_FALSE(cc->renameLocalPreset("Half", ""));
    EXPECT_TRUE(cc->renameLocalPreset("Half", "Narrow"));
    EXPECT_EQ(cc->localPresetNames(), (std::vector<std::string>{"Full", "Narrow"}));

    // The presets travel in the snapshot, each holding the tab's settings under its target key.
    Value snap = cc->createSnapshot();
    const Value& stored = snap["localPresetItem"];
    EXPECT_EQ(stored["pts"], Value("CC"));
    ASSERT_EQ(stored["prsts"].size(), 2u);
    EXPECT_EQ(stored["prsts"].at(1)["nam"], Value("Narrow"));
    // The opacity is the opacity slider's snapshot: its value is normalised over 0..1.
    EXPECT_DOUBLE_EQ(stored["prsts"].at(1)["snap"]["compController"]["opacity"]["val"].toDouble(), 0.5);
    {
        Ref<CompositeeController> restored = controller({64, 48}, {64, 48});
        restored->loadSnapshot(snap);
        EXPECT_EQ(restored->localPresetNames(), (std::vector<std::string>{"Full", "Narrow"}));
        ASSERT_TRUE(restored->recallLocalPreset("Narrow"));
        EXPECT_EQ(restored->sizeMultiplier(), (gfx::Size{0.5, 1}));
        EXPECT_DOUBLE_EQ(restored->compositee()->opacity(), 0.5);
    }

    // A stored list of the older form still loads; its malformed entries are skipped.
    Ref<CompositeeController> restored = controller({64, 48}, {64, 48});
    Value presets = Value::array();
    // Rewrites the stored presets into the older form: the list key is presets and not prsts, the
    // name key is name and not nam, and the settings lie directly under snap without the
    // compController level.
    for (const Value& preset : stored["prsts"].asArray())
        presets.push_back(Value::dictionary({{"name", preset["nam"]}, {"snap", preset["snap"]["compController"]}}));
    // Three entries that must be skipped: a name that is not text, a second "Full", whose opacity
    // of 0.1 must not replace the first, and an entry that is no dictionary.
    presets.push_back(Value::dictionary({{"name", 7}, {"snap", Value::dictionary()}}));
    presets.push_back(Value::dictionary({{"name", "Full"}, {"snap", Value::dictionary({{"opacity", 0.1}})}}));
    presets.push_back("not a preset");
    snap.set("localPresetItem", Value::dictionary({{"presets", presets}}));
    restored->loadSnapshot(snap);
    EXPECT_EQ(restored->localPresetNames(), (std::vector<std::string>{"Full", "Narrow"}));
    ASSERT_TRUE(restored->recallLocalPreset("Narrow"));
    EXPECT_EQ(restored->sizeMultiplier(), (gfx::Size{0.5, 1}));
    EXPECT_DOUBLE_EQ(restored->compositee()->opacity(), 0.5);

    // The first call removes the preset, so the second finds nothing and says so.
    EXPECT_TRUE(cc->deleteLocalPreset("Full"));
    EXPECT_FALSE(cc->deleteLocalPreset("Full"));
    EXPECT_EQ(cc->localPresetNames(), (std::vector<std::string>{"Narrow"}));
}

}  // namespace
