/*
 * Runs ISF shader effects end to end: each test writes small shader files to a folder of its own,
 * builds an effect or a bare holder from them, renders solid-colour frames and compares pixels
 * read back. Control values pass from the panel to the shader's inputs when popUIItemsToFilter
 * runs, so tests that read currentValue call it first. The GL4 back end is static state of
 * ISFSceneRefWrapper, shared by the tests in the process, so tests that depend on its state reset
 * or initialise it themselves. Effects and holders are ended with prepareToBeDeleted, after which
 * a holder no longer touches frames.
 */
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "app/effects/isf/ISFFXObject.h"
#include "app/effects/isf/ISFSceneRefWrapper.h"
#include "app/elements/position/PositionElement.h"
#include "app/elements/taps/TapElement.h"
#include "app/render/taps/VidFXTapReceiver.h"
#include "platform/foundation/Log.h"
#include "platform/gl/ContextLock.h"
#include "platform/gl/CoreProfileContext.h"
#include "platform/gl/Texture.h"
#include "tests/app/effects/EffectsTestSupport.h"

namespace {
using namespace fxtest;
namespace fs = std::filesystem;

// Inverts the colour and scales it by gain, keeping alpha. At the default gain of 1, (200, 100, 0)
// becomes (55, 155, 255). The mask input is declared but not sampled, so it affects the panel and
// not the pixels.
constexpr const char* kInvert =
    "/*{\"INPUTS\": [{\"NAME\": \"inputImage\", \"TYPE\": \"image\"},\n"
    "  {\"NAME\": \"gain\", \"TYPE\": \"float\", \"MIN\": 0, \"MAX\": 2, \"DEFAULT\": 1},\n"
    "  {\"NAME\": \"mask\", \"TYPE\": \"image\"}]}*/\n"
    "void main() { vec4 c = IMG_THIS_PIXEL(inputImage);\n"
    "  gl_FragColor = vec4(clamp((1.0 - c.rgb) * gain, 0.0, 1.0), c.a); }\n";

// Ignores inputImage when drawing, so a rendered pixel tells what was bound to "other". With level
// at its default of 1 that colour comes out unscaled.
constexpr const char* kShowOther =
    "/*{\"INPUTS\": [{\"NAME\": \"inputImage\", \"TYPE\": \"image\"},\n"
    "  {\"NAME\": \"other\", \"TYPE\": \"image\"},\n"
    "  {\"NAME\": \"level\", \"TYPE\": \"float\", \"MIN\": 0, \"MAX\": 1, \"DEFAULT\": 1}]}*/\n"
    "void main() { gl_FragColor = IMG_THIS_PIXEL(other) * level; }\n";

// Compiles only on a core-profile context (GLSL 4.10: fma): out = (r * gain + 0.25, g, b).
constexpr const char* kGain410 =
    "/*{\"INPUTS\": [{\"NAME\": \"inputImage\", \"TYPE\": \"image\"},\n"
    "  {\"NAME\": \"gain\", \"TYPE\": \"float\", \"DEFAULT\": 0.5}]}*/\n"
    "#version 410\n"
    "void main() { vec4 c = IMG_THIS_PIXEL(inputImage);\n"
    "  gl_FragColor = vec4(fma(c.r, gain, 0.25), c.g, c.b, 1.0); }\n";

// The argument is GLSL text for three float components, such as "1.0, 0.0, 0.0", pasted into the
// vec4. The header is an empty JSON object, so the shader has no inputs and its colour does not
// depend on the frame.
std::string solid(const char* rgb) {
    return std::string("/*{}*/\nvoid main() { gl_FragColor = vec4(") + rgb + ", 1.0); }\n";
}

// Gives each test a canvas, a private folder for its shader files, and helpers that lead from
// shader text to a path, to an effect and then to one rendered pixel.
class ISFFXObjectTest : public CanvasTest {
protected:
    // The base class goes first because the tests use the canvas's shared context. The folder name
    // joins the process id and the test's name, so test processes running at the same time do not
    // overwrite each other's files.
    void SetUp() override {
        CanvasTest::SetUp();
        dir = fs::temp_directory_path() / ("isf-fx-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    // Undoes SetUp in reverse order: the shader files go first, then the canvas.
    void TearDown() override {
        fs::remove_all(dir);
        CanvasTest::TearDown();
    }
    // The stream is a temporary, destroyed at the end of its statement, so the file is flushed and
    // closed before the path is returned. Writing to a name already used in the test replaces that
    // file. Binary mode keeps the newlines as given.
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    // Takes the asset route through the chain manager instead of constructing the effect directly.
    // The result is null if the manager returns no array, an array whose size is not one, or an
    // object of another class. A shader that fails to compile still gives an effect, as the
    // bad-file test shows.
    Ref<ISFFXObject> effectFor(const std::string& path) {
        VidFXAssetRef asset;
        asset.type = VidFXAssetRef::kISF;
        asset.resourceName = path;
        auto made = VidFXChainManager::mainManager()->createObjectArrayFromAssetRef(&asset);
        return made && made->size() == 1 ? std::dynamic_pointer_cast<ISFFXObject>(made->front()) : nullptr;
    }
    // Renders a fresh 16 by 12 frame of one colour and returns the pixel at (8, 6), away from the
    // edges. The effect changes the frame in place, so the result is read from the same frame that
    // went in. An empty read-back gives a default RGBA instead of an out-of-range access.
    RGBA run(const Ref<VidFXObject>& effect, RGBA input) {
        Ref<KXFrame> frame = frameOf(solidBuffer({16, 12}, input));
        effect->processPassedPtr(frame.get());
        Picture p = readBuffer(frame->img());
        return p.width ? p.at(8, 6) : RGBA{};
    }
    fs::path dir;
};

TEST_F(ISFFXObjectTest, AFilterRendersOverTheFrameAndMixesWetOverDry) {
    Ref<ISFFXObject> effect = effectFor(write("Invert.fs", kInvert));
    ASSERT_TRUE(effect && effect->holder());
    EXPECT_EQ(effect->name(), "Invert");
    EXPECT_EQ(effect->description(), "<ISFFXObject " + (dir / "Invert.fs").string() + ">");
    // The image input named inputImage is taken as the frame's port. That is why it gets no
    // control below, while mask, also an image, gets a tap input.
    EXPECT_EQ(effect->holder()->fxInputImagePortName(), std::optional<std::string>("inputImage"));
    const Ref<UIBuilder>& panel = effect->holder()->uiBuilder();
    EXPECT_EQ(panel->kindForKey("inputImage"), std::nullopt) << "the frame goes to the primary input";
    EXPECT_EQ(panel->kindForKey("mask"), UIBuilder::Kind::TapInput);
    EXPECT_EQ(panel->kindForKey("gain"), UIBuilder::Kind::Slider);

    // At gain 1 each channel is 255 minus the input: 255 - 200 = 55, 255 - 100 = 155, 255 - 0 =
    // 255. The run after << is evaluated only when the check fails, so it adds no render to a
    // passing test.
    EXPECT_TRUE(near(run(effect, {200, 100, 0, 255}), {55, 155, 255, 255})) << run(effect, {200, 100, 0, 255});
    setWetDry(effect, 0.5);
    // Half of the input plus half of its inverse is 127.5 whatever the channel held: (200 + 55) /
    // 2, (100 + 155) / 2 and (0 + 255) / 2. The tolerance of 4 leaves room for rounding in the
    // mix.
    EXPECT_TRUE(near(run(effect, {200, 100, 0, 255}), {128, 128, 128, 255}, 4)) << "over: half of each, opaque";

    Ref<VidFXObject> copy = effect->copyEffect();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->matchesSnap(effect->createSnapshot()));
    Value moved = effect->createSnapshot();
    // Only the folder differs and the file name stays Invert.fs. matchesSnap compares the path and
    // so refuses it, while verySimilarToSnap accepts it.
    moved.set("resourcePath", "/elsewhere/Invert.fs");
    EXPECT_FALSE(copy->matchesSnap(moved));
    EXPECT_TRUE(copy->verySimilarToSnap(moved));
    copy->prepareToBeDeleted();
    effect->prepareToBeDeleted();
}

// A saved effect whose shader file moved is made from the file the library finds by its name;
// a path that still names a file is used as it is.
TEST_F(ISFFXObjectTest, ASnapshotWhoseFileMovedIsMadeFromTheFileTheLibraryFinds) {
    const std::string found = write("Invert.fs", kInvert);
    std::vector<std::pair<int64_t, std::string>> asked;
    // The locator is shared state and this lambda holds references to locals of the test, so it
    // must not stay installed after the test returns.
    VidFXChainManager::resourceLocator.install([&](int64_t type, const std::string& missing) {
        asked.emplace_back(type, missing);
        return std::optional<std::string>(found);
    });
    Ref<VidFXObject> moved = VidFXChainManager::mainManager()->allocEffectFromSnap(
        Value::dictionary({{"className", "ISFFXObject"}, {"resourcePath", "/gone/Invert.fs"}}));
    Ref<VidFXObject> kept = VidFXChainManager::mainManager()->allocEffectFromSnap(
        Value::dictionary({{"className", "ISFFXObject"}, {"resourcePath", found}}));
    // Reset before the assertion below, because a failing ASSERT returns at once and would leave
    // the lambda installed with dangling references.
    VidFXChainManager::resourceLocator.reset();
    ASSERT_TRUE(moved && kept);
    EXPECT_EQ(moved->resourcePath(), std::optional<std::string>(found));
    // One entry proves two things: the missing path was passed on unchanged with the ISF type, and
    // the snapshot whose file exists did not ask the locator.
    EXPECT_EQ(asked, (std::vector<std::pair<int64_t, std::string>>{{VidFXAssetRef::kISF, "/gone/Invert.fs"}}));
    moved->prepareToBeDeleted();
    kept->prepareToBeDeleted();
}

TEST_F(ISFFXObjectTest, AnInputIsAnOSCNodeOfTheEffectOnTheMainOutputAndTravelsInTheSnapshot) {
    // The layer is a constant colour, so between the renders below only the gain changes, not the
    // source picture.
    Canvas::setApplyFXToDuplicateFrames(true);
    Ref<Layer> layer = colorLayer("ISF Layer", {64, 48}, {100, 0, 0, 255});
    c->insertLayers({layer}, 0, nullptr);
    Ref<ISFFXObject> effect = effectFor(write("Invert.fs", kInvert));
    ASSERT_TRUE(effect);
    layer->fxController()->chain()->addObject(effect);
    // Inside this test the name hides the fixture's run(), so pixels are read through the centre
    // lambda and the main output instead.
    static int run = 0;  // a fresh node per run: a node hands its last value to a new receiver
    const std::string path = "/OSC/fxtest/isfgain" + std::to_string(++run);
    bindOSC(effect->holder()->uiBuilder()->sliderForKey("gain"), path);
    auto centre = [&] {
        Picture p = renderMainOutput();
        return p.width ? p.at(p.width / 2, p.height / 2) : RGBA{};
    };
    // The layer is (100, 0, 0) and gain is 1, so the inverse is (155, 255, 255).
    EXPECT_TRUE(near(centre(), {155, 255, 255, 255})) << centre();
    sendOSC(path, 0.25);  // normalised: gain 0.5
    // The slider's range is 0 to 2, so the OSC value 0.25 means a gain of 0.5. The inverse (155,
    // 255, 255) is halved to (77.5, 127.5, 127.5), which rounds to (78, 128, 128).
    EXPECT_TRUE(near(centre(), {78, 128, 128, 255})) << centre();

    Ref<Layer> copy = colorLayer("ISF Copy", {64, 48}, {100, 0, 0, 255});
    // The copy starts without the effect and receives it through the layer's snapshot alone, so
    // finding an ISFFXObject first in its chain proves that the snapshot carries it.
    copy->loadSnapshot(layer->createSnapshot());
    auto restored = std::dynamic_pointer_cast<ISFFXObject>(copy->fxController()->chain()->firstObjectInChain());
    ASSERT_TRUE(restored);
    // The restored value is in the input's own units, 0.5, and not the normalised 0.25 that was
    // sent over OSC.
    EXPECT_NEAR(restored->holder()->uiBuilder()->valueForKey("gain").number(), 0.5, 1e-6);
    copy->prepareToBeDeleted();
}

TEST_F(ISFFXObjectTest, LongInputsCapTheirMenusAndCountWithoutOverflow) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
    using Item = ISFHolder::PopUpItem;
    // One long input and the menu it should give. An empty expected list means that the input gets
    // a slider instead of a pop-up.
    struct Case {
        const char* what;
        std::vector<std::string> labels;
        std::vector<int64_t> values;
        int64_t min, max;
        std::vector<Item> expected;
    };
    // Labels are used only when there are as many of them as values: two labels against three
    // values fall back to the range 1 to 2, whose items are labelled with their numbers. A
    // reversed range is put in order, so 5 to 2 lists 2, 3, 4, 5. The rows at the ends of 64 bits
    // catch a loop that steps past the last value, and the full range catches a count computed as
    // max - min + 1, which does not fit in int64_t.
    const Case cases[] = {
        {"labelled values", {"a", "b"}, {3, 7}, 0, 0, {{"a", 3}, {"b", 7}}},
        {"labels and values disagree: the range", {"a", "b"}, {3, 7, 9}, 1, 2, {{"1", 1}, {"2", 2}}},
        {"reversed range", {}, {}, 5, 2, {{"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}}},
        {"range at the top of 64 bits",
         {},
         {},
         kMax - 1,
         kMax,
         {{"9223372036854775806", kMax - 1}, {"9223372036854775807", kMax}}},
        {"range at the bottom of 64 bits", {}, {}, kMin, kMin, {{"-9223372036854775808", kMin}}},
        {"a trillion numbers: a slider", {}, {}, 0, 1000000000000, {}},
        {"the whole 64-bit range: a slider", {}, {}, kMin, kMax, {}},
    };
    for (const Case& c : cases) {
        isf::Input in;
        in.type = isf::InputType::Long;
        in.labels = c.labels;
        in.values = c.values;
        in.min.l = c.min;
        in.max.l = c.max;
        EXPECT_EQ(ISFHolder::popUpItemsForInput(in), c.expected) << c.what;
    }
    isf::Input many;
    many.type = isf::InputType::Long;
    // The range starts at 0 and includes both ends, so a maximum of kMaxPopUpItems - 1 gives
    // exactly kMaxPopUpItems items, the largest menu allowed.
    many.max.l = int64_t(ISFHolder::kMaxPopUpItems) - 1;
    EXPECT_EQ(ISFHolder::popUpItemsForInput(many).size(), ISFHolder::kMaxPopUpItems);
    // One number more does not shorten the menu to the cap. The list becomes empty, which selects
    // the slider.
    many.max.l += 1;
    EXPECT_TRUE(ISFHolder::popUpItemsForInput(many).empty());

    // On a holder: the menu's pop-up pushes the chosen item's tag; a huge range's slider pushes
    // the number.
    Ref<ISFFXObject> effect = effectFor(
        write("Longs.fs",
              "/*{\"INPUTS\": [{\"NAME\": \"mode\", \"TYPE\": \"long\", \"VALUES\": [3, 7], \"LABELS\": [\"a\", "
              "\"b\"], \"DEFAULT\": 7},\n"
              "  {\"NAME\": \"huge\", \"TYPE\": \"long\", \"MIN\": 0, \"MAX\": 1000000000000, \"DEFAULT\": 5}]}*/\n"
              "void main() { gl_FragColor = vec4(float(mode) / 255.0, 0.0, 0.0, 1.0); }\n"));
    ASSERT_TRUE(effect);
    const Ref<ISFHolder>& holder = effect->holder();
    EXPECT_EQ(holder->popUpItems("mode"), (std::vector<Item>{{"a", 3}, {"b", 7}}));
    EXPECT_TRUE(holder->popUpItems("huge").empty());
    Ref<PopUpElement> mode = holder->uiBuilder()->popUpElementForKey("mode");
    Ref<SliderUIObject> huge = holder->uiBuilder()->sliderForKey("huge");
    ASSERT_TRUE(mode && huge);
    EXPECT_EQ(holder->uiBuilder()->kindForKey("mode"), UIBuilder::Kind::PopUp);
    EXPECT_EQ(mode->popUpButton()->allItemNames(), (std::vector<std::string>{"a", "b"}));
    // The default is the value 7, not an index. It is the second of the values 3 and 7, so the
    // selected index is 1.
    EXPECT_EQ(mode->indexNumber(), 1) << "the default's item is selected";
    mode->popUpButton()->selectItemAtIndex(0);
    // 4e11 lies inside the range of 0 to 1e12 and is a whole number a double holds exactly, so the
    // 64-bit comparison below can be exact.
    huge->setValueWithRangedValue(4e11, true, true);
    // Copies the controls' values to the shader inputs. currentValue is read after this step, and
    // item 0 must arrive as its tag 3, not as its index.
    holder->popUIItemsToFilter();
    EXPECT_EQ(holder->currentValue("mode")->l, 3);
    EXPECT_EQ(holder->currentValue("huge")->l, 400000000000);
    effect->prepareToBeDeleted();
}

TEST_F(ISFFXObjectTest, PointInputsNormaliseEachAxisWithItsOwnRange) {
    struct Case {
        const char* what;
        std::array<double, 2> min, max, def;
        gfx::Point expected;
    };
    // Each axis is (default - min) / (max - min): 50 / 100 and 25 / 50 give 0.5, and 1 / 4 gives
    // 0.25. An axis whose min equals its max would divide by zero, so it gives 0. When neither
    // axis has a range the point is returned as it is, (30, 40), and is not normalised.
    const Case cases[] = {
        {"both axes", {0, 0}, {100, 50}, {50, 25}, {0.5, 0.5}},
        {"no range on x: 0 there", {5, 0}, {5, 10}, {5, 5}, {0, 0.5}},
        {"no range on y: 0 there", {0, 3}, {4, 3}, {1, 3}, {0.25, 0}},
        {"no range at all: the point itself", {0, 0}, {0, 0}, {30, 40}, {30, 40}},
    };
    for (const Case& c : cases) {
        isf::Input in;
        in.type = isf::InputType::Point2D;
        // The value holds four components. A point uses the first two, and the others are filled
        // with zero.
        in.min.v = {c.min[0], c.min[1], 0, 0};
        in.max.v = {c.max[0], c.max[1], 0, 0};
        in.def.v = {c.def[0], c.def[1], 0, 0};
        const gfx::Point p = ISFHolder::normalisedPoint(in);
        // Checked apart from the value so that a division by an empty range is reported as such.
        // The exact comparison that follows is sound because the expected fractions, 0.5 and 0.25,
        // are exact in binary.
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << c.what;
        EXPECT_EQ(p, c.expected) << c.what;
    }
    Ref<ISFFXObject> effect = effectFor(write(
        "Point.fs",
        "/*{\"INPUTS\": [{\"NAME\": \"at\", \"TYPE\": \"point2D\", \"MIN\": [0, 0], \"MAX\": [100, 50], \"DEFAULT\": "
        "[50, 25]},\n"
        "  {\"NAME\": \"flat\", \"TYPE\": \"point2D\", \"MIN\": [7, 0], \"MAX\": [7, 10], \"DEFAULT\": [7, 5]},\n"
        "  {\"NAME\": \"px\", \"TYPE\": \"point2D\", \"DEFAULT\": [30, 40]}]}*/\n"
        "void main() { gl_FragColor = vec4(at.x / 255.0, at.y / 255.0, (flat.x + flat.y) / 255.0, 1.0); }\n"));
    ASSERT_TRUE(effect);
    const Ref<ISFHolder>& holder = effect->holder();
    const Ref<UIBuilder>& panel = holder->uiBuilder();
    // The panel holds the normalised point: the default (50, 25) in a range of 100 by 50 reads as
    // (0.5, 0.5).
    EXPECT_EQ(panel->valueForKey("at"), CIValue(CIVector::vectorWithXY(0.5, 0.5)));
    ASSERT_TRUE(panel->setValueForKey(CIValue(CIVector::vectorWithXY(0.5, 0.5)), "at"));
    // The x axis of this input runs from 7 to 7, so the 0.3 has nothing to scale and x stays 7.
    // The y axis runs from 0 to 10, so 0.2 becomes 2.
    ASSERT_TRUE(panel->setValueForKey(CIValue(CIVector::vectorWithXY(0.3, 0.2)), "flat"));
    holder->popUIItemsToFilter();
    EXPECT_EQ(holder->currentValue("at")->v[0], 50);
    EXPECT_EQ(holder->currentValue("at")->v[1], 25);
    EXPECT_EQ(holder->currentValue("flat")->v[0], 7) << "the axis without a range keeps its value";
    EXPECT_EQ(holder->currentValue("flat")->v[1], 2);

    // Without a range the point is in pixels of the render, and keeps its place when it resizes.
    const Ref<PositionElement> px = panel->positionElementForKey("px");
    ASSERT_TRUE(px);
    // An input without a range gets a position element as large as the holder's render, which lets
    // its default (30, 40) be read as pixels.
    EXPECT_EQ(px->size(), holder->size());
    EXPECT_EQ(px->pointInPixels(), (gfx::Point{30, 40}));
    px->positionUIUpdated({0.5, 0.25});  // dragged on the pad
    holder->popUIItemsToFilter();
    // The pad reports fractions of the size, so (0.5, 0.25) becomes half the width and a quarter
    // of the height.
    EXPECT_EQ(holder->currentValue("px")->v[0], holder->size().width / 2);
    EXPECT_EQ(holder->currentValue("px")->v[1], holder->size().height / 4);
    // The fractions are kept and the pixels follow the new size: 0.5 * 200 = 100 and 0.25 * 100 =
    // 25. The values must be pushed again to reach the shader input.
    holder->setSize({200, 100});
    holder->popUIItemsToFilter();
    EXPECT_EQ(holder->currentValue("px")->v[0], 100);
    EXPECT_EQ(holder->currentValue("px")->v[1], 25);
    effect->prepareToBeDeleted();
}

TEST_F(ISFFXObjectTest, BadFilesGiveOneClearErrorAndPassFramesOn) {
    // Each file fails at a later stage than the one before: parsing the JSON, reading an input's
    // type, and compiling a shader whose header is valid.
    const std::pair<std::string, std::string> cases[] = {
        {"/*{\"INPUTS\": [ }*/ void main() {}", "the header is not valid JSON"},
        {"/*{\"INPUTS\": [{\"NAME\": \"m\", \"TYPE\": \"matrix\"}]}*/ void main() {}", "unknown type \"matrix\""},
        {"/*{}*/ void main() { gl_FragColor = undefinedThing; }", "the fragment stage does not compile"},
    };
    for (const auto& [text, expected] : cases) {
        // Made anew for each case, so the count of one below covers this file alone.
        logging::Capture log;
        Ref<ISFFXObject> effect = effectFor(write("Bad.fs", text));
        // A bad file does not prevent the effect from being made. The reason is kept in the
        // holder's lastError, and the effect then passes frames on unchanged.
        ASSERT_TRUE(effect) << expected;
        EXPECT_NE(effect->holder()->lastError().find(expected), std::string::npos) << effect->holder()->lastError();
        EXPECT_EQ(log.count("err: ISF:"), 1u) << expected;
        EXPECT_TRUE(near(run(effect, {10, 20, 30, 255}), {10, 20, 30, 255})) << expected;
        effect->prepareToBeDeleted();
    }
    // Unlike a bad shader, an empty path or a size with a side below one pixel gives no effect at
    // all.
    EXPECT_FALSE(ISFFXObject::initWithFile("", Canvas::sharedContext(), {4, 4}));
    EXPECT_FALSE(ISFFXObject::initWithFile(write("x.fs", kInvert), Canvas::sharedContext(), {0.5, 4}));
}

TEST_F(ISFFXObjectTest, WithoutAGL4BackendTheWrapperIsInertAndTheFirstSceneStillRenders) {
    // An earlier test or the canvas may already have made a back end, and the first answer stands
    // until a reset, so without this the failing factory below would not be tried.
    ISFSceneRefWrapper::resetGL4BackendForTesting();
    {
        logging::Capture log;
        // A factory that returns null counts as a failed attempt, and that failure is remembered.
        // The next call has a factory that could succeed, yet it returns false and logs nothing
        // more.
        EXPECT_FALSE(ISFSceneRefWrapper::initializeGL4Backend([] { return Ref<gl::Context>(); }));
        EXPECT_FALSE(ISFSceneRefWrapper::initializeGL4Backend([] { return gl::Context::create(); }))
            << "made once: the first answer stands";
        EXPECT_EQ(log.count("no GL4 backend"), 1u);
    }
    EXPECT_TRUE(ISFSceneRefWrapper::gl4BackendFailed());
    Ref<ISFSceneRefWrapper> wrapper = ISFSceneRefWrapper::initSized({8, 8});
    ASSERT_TRUE(wrapper);
    EXPECT_TRUE(wrapper->inert());
    // An inert wrapper reports 4 by 3 and not the 8 by 8 it was asked for, so callers cannot take
    // its size as the requested one.
    EXPECT_EQ(wrapper->size(), (gfx::Size{4, 3}));
    // The argument still writes Red.fs, although the inert wrapper refuses it. The effect below is
    // built from that same file.
    EXPECT_FALSE(wrapper->useFile(write("Red.fs", solid("1.0, 0.0, 0.0"))));
    EXPECT_FALSE(wrapper->programReady());
    EXPECT_TRUE(wrapper->inputs().empty());

    Ref<ISFFXObject> effect = effectFor((dir / "Red.fs").string());
    ASSERT_TRUE(effect);
    EXPECT_FALSE(effect->holder()->usesGL4());
    // The blue input turns red, so the shader ran on the first scene and the frame was not merely
    // passed through.
    EXPECT_TRUE(near(run(effect, {0, 0, 255, 255}), {255, 0, 0, 255}));
    effect->prepareToBeDeleted();
    // Forgets the failed attempt, so that later tests in this process can get a working back end.
    ISFSceneRefWrapper::resetGL4BackendForTesting();
}

// The canvas leaves the back end to the first ISF host, which makes it on a core-profile
// context: a file that compiles only there renders through it with no other set-up.
TEST_F(ISFFXObjectTest, TheFirstHostMakesTheBackendTheCanvasAskedForOnACoreProfileContext) {
    ISFSceneRefWrapper::resetGL4BackendForTesting();  // as at launch: no back end yet
    logging::Capture log;
    Ref<ISFFXObject> effect = effectFor(write("Core.fs", kGain410));
    ASSERT_TRUE(effect && effect->holder());
    // No call here initialises the back end, so making the effect must have done it. The shader
    // needs GLSL 4.10, which the first scene refuses.
    EXPECT_TRUE(effect->holder()->usesGL4()) << effect->holder()->lastError();
    EXPECT_FALSE(ISFSceneRefWrapper::gl4BackendFailed());
    EXPECT_EQ(log.count("err:"), 0u);
    // Red is 200 * 0.5 + 0.25 * 255 = 163.75, which rounds to 164. Green and blue pass through.
    EXPECT_TRUE(near(run(effect, {200, 100, 50, 255}), {164, 100, 50, 255})) << run(effect, {200, 100, 50, 255});
    effect->prepareToBeDeleted();
}

// A file that compiles only on the core-profile back end renders through the wrapper over the
// frame, with its inputs.
TEST_F(ISFFXObjectTest, TheCanvasBackendIsCoreProfileAndAVersion410FileRendersThroughIt) {
    EXPECT_FALSE(ISFSceneRefWrapper::gl4BackendFailed()) << "the canvas made a GL4 back end";
    // Made already by the canvas; made here only when an earlier test of this run forgot it.
    ASSERT_TRUE(ISFSceneRefWrapper::initializeGL4Backend([] { return gl::createCoreProfileContext(); }));
    const std::string path = write("Core.fs", kGain410);
    logging::Capture log;
    Ref<ISFFXObject> effect = effectFor(path);
    ASSERT_TRUE(effect && effect->holder());
    EXPECT_TRUE(effect->holder()->usesGL4()) << effect->holder()->lastError();
    EXPECT_TRUE(effect->holder()->programReady());
    EXPECT_EQ(log.count("err:"), 0u);
    EXPECT_TRUE(near(run(effect, {200, 100, 50, 255}), {164, 100, 50, 255})) << run(effect, {200, 100, 50, 255});
    isf::Val one;
    // A float input travels in the first component of the value.
    one.v[0] = 1.0;
    ASSERT_TRUE(effect->holder()->setInputValue("gain", one));
    // With gain 1 the red is 100 + 63.75 = 163.75, again 164. Had the gain stayed at 0.5 the
    // result would be about 114, so the match shows that the new value reached the GL4 scene.
    EXPECT_TRUE(near(run(effect, {100, 100, 50, 255}), {164, 100, 50, 255})) << run(effect, {100, 100, 50, 255});
    effect->prepareToBeDeleted();
}

// A host whose file compiles on its first scene makes no GL4 scene, and so no context for it;
// the GL4 scene is made for the first file the first scene refuses, with the sampler textures
// set before it existed.
TEST_F(ISFFXObjectTest, TheGL4SceneIsMadeForTheFirstFileTheFirstSceneRefuses) {
    ASSERT_TRUE(ISFSceneRefWrapper::initializeGL4Backend([] { return gl::createCoreProfileContext(); }));
    // The wrapper is live because a back end exists, but it makes no scene until a file needs one.
    // Its size is therefore the 8 by 8 requested, unlike that of an inert wrapper.
    Ref<ISFSceneRefWrapper> wrapper = ISFSceneRefWrapper::initSized({8, 8});
    ASSERT_TRUE(wrapper);
    EXPECT_FALSE(wrapper->inert());
    EXPECT_FALSE(wrapper->scene()) << "no file yet: no scene";
    EXPECT_EQ(wrapper->size(), (gfx::Size{8, 8}));
    EXPECT_FALSE(wrapper->useFile(std::nullopt));
    EXPECT_FALSE(wrapper->scene()) << "no file: nothing to clear";
    wrapper->prepareToBeDeleted();

    const RGBA green{0, 180, 0, 255};
    // Declared outside the locked block because the holder is later given only the GL name. This
    // reference keeps the texture alive until the render is done.
    Ref<gl::Texture> texture;
    {
        gl::ContextLock lock(Canvas::sharedContext());
        ASSERT_TRUE(lock.bound());
        const uint8_t texel[4] = {green.r, green.g, green.b, green.a};
        texture = gl::Texture::upload(GL_TEXTURE_2D, 1, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        ASSERT_TRUE(texture);
        // Completes the upload before another context samples the texture. Without it the GL4
        // scene could read the texture before its contents arrived.
        glFinish();
    }
    Ref<ISFHolder> holder =
        ISFHolder::initWithFile(write("Red.fs", solid("1.0, 0.0, 0.0")), Canvas::sharedContext(), {16, 12});
    ASSERT_TRUE(holder);
    EXPECT_FALSE(holder->usesGL4());
    // Set while the holder still renders on its first scene. The GL4 scene made for the next file
    // has to be given this texture when it is created.
    holder->setSamplerTexture("extra", GL_TEXTURE_2D, texture->name());
    holder->useFile(write("Extra.fs",
                          "/*{}*/\n#version 410\nuniform sampler2D extra;\n"
                          "void main() { vec4 c = texture(extra, vec2(0.5));\n"
                          "  gl_FragColor = vec4(c.r, fma(c.g, 1.0, 0.0), c.b, 1.0); }\n"),
                    true);
    ASSERT_TRUE(holder->usesGL4()) << holder->lastError();
    Ref<KXFrame> frame = frameOf(solidBuffer({16, 12}, {200, 0, 0, 255}));
    holder->applyFilterToFrame(frame.get());
    Picture p = readBuffer(frame->img());
    ASSERT_TRUE(p.width);
    // fma(c.g, 1.0, 0.0) equals c.g, so the shader returns the texel itself. The frame and the
    // previous shader are both red, so green can come only from the sampler texture.
    EXPECT_TRUE(near(p.at(8, 6), green)) << p.at(8, 6);
    holder->prepareToBeDeleted();
}

TEST_F(ISFFXObjectTest, TheBackendsHousekeepingDeletesWhatWaitsInItsContext) {
    ISFSceneRefWrapper::resetGL4BackendForTesting();
    ISFSceneRefWrapper::performGL4BackendHousekeeping();  // no backend: nothing to do
    Ref<gl::Context> backend;
    // The lambda keeps a reference to the context it hands over, so the test can queue deletions
    // on it and count them.
    ASSERT_TRUE(ISFSceneRefWrapper::initializeGL4Backend([&] { return backend = gl::Context::create(); }));
    GLuint texture = 0;
    {
        gl::ContextLock lock(backend);
        ASSERT_TRUE(lock.bound());
        glGenTextures(1, &texture);
    }
    // The new thread has no GL context current, so the name can only be queued there. Joining
    // first makes the count below stable.
    std::thread([&] { backend->deleteTextureLater(texture); }).join();
    ASSERT_EQ(backend->trashCount(), 1u);
    // Takes no context argument and runs while the test holds no lock, so the housekeeping has to
    // bind the back end's context itself to empty the queue.
    ISFSceneRefWrapper::performGL4BackendHousekeeping();
    EXPECT_EQ(backend->trashCount(), 0u);
    {
        gl::ContextLock lock(backend);
        EXPECT_FALSE(glIsTexture(texture)) << "deleted in the backend's context";
    }
    ISFSceneRefWrapper::resetGL4BackendForTesting();
}

TEST_F(ISFFXObjectTest, AFileChangedOffTheMainThreadGetsItsPanelThereAndVideoInputsReadTheirTaps) {
    // Installed before the holder is created, so that the tap inputs its panel builds have
    // receivers.
    VidFXTapReceiver::installAsEffectTapInputs();
    Ref<ISFHolder> holder = ISFHolder::initWithFile(write("Invert.fs", kInvert), Canvas::sharedContext(), {8, 8});
    ASSERT_TRUE(holder);
    const std::string other = write("Other.fs", kShowOther);
    // The helper receives the file change as a function, and the keys the rebuilt panel should
    // have. inputImage is not among them because it takes the frame.
    expectPanelRebuiltOnMainThread(holder->uiBuilder(), [&] { holder->useFile(other, true); }, {"other", "level"});

    const RGBA red{200, 0, 0, 255}, green{0, 180, 0, 255};
    const auto centre = [&](const Ref<KXFrame>& frame) {
        Picture p = readBuffer(frame->img());
        return p.width ? p.at(p.width / 2, p.height / 2) : RGBA{};
    };
    Ref<KXFrame> frame = frameOf(solidBuffer({16, 12}, red));
    holder->applyFilterToFrame(frame.get());
    // An image input with no tap chosen reads the incoming frame, so "other" shows the frame's own
    // red.
    EXPECT_TRUE(near(centre(frame), red)) << "no tap: the frame";
    Ref<KXTapSend> tap = KXTapSend::initWithName("ISF Feed", KXTapTypeEffectOutput);
    ASSERT_TRUE(tap);
    tap->setBuffer(solidBuffer({16, 12}, green));
    // The input is connected to the tap by name, so this must be the name the tap was created
    // with.
    holder->uiBuilder()->tapInputForKey("other")->setTapName(std::string("ISF Feed"));
    // The filter writes its result into the frame it is given, so each render needs a new red
    // frame to start from.
    frame = frameOf(solidBuffer({16, 12}, red));
    holder->applyFilterToFrame(frame.get());
    EXPECT_TRUE(near(centre(frame), green)) << centre(frame);
    // A source render has no incoming frame to fall back on, so this green comes from the tap.
    Ref<KXFrame> source = holder->allocAndRenderFrameSized({16, 12});
    ASSERT_TRUE(source);
    EXPECT_TRUE(near(centre(source), green)) << "a source reads its taps too";
    tap->prepareToBeDeleted();
    holder->prepareToBeDeleted();
}

TEST_F(ISFFXObjectTest, FileChangesDuringRendersSwapWholeScenesAndTheSourcePathRenders) {
    const std::string red = write("Red.fs", solid("1.0, 0.0, 0.0")), green = write("Green.fs", solid("0.0, 1.0, 0.0"));
    Ref<ISFHolder> holder = ISFHolder::initWithFile(red, Canvas::sharedContext(), {8, 8});
    ASSERT_TRUE(holder);
    Ref<KXFrame> source = holder->allocAndRenderFrameSized({6, 4});
    // A frame made by the source path carries a depth image as well as a colour image.
    ASSERT_TRUE(source && source->img() && source->depth());
    EXPECT_TRUE(near(readBuffer(source->img()).at(3, 2), {255, 0, 0, 255}));

    std::atomic<bool> stop{false};
    std::thread changer([&] {
        // Even steps load green and odd steps load red, so each call really changes the file, and
        // the last one, step 19, leaves red.
        for (int i = 0; i < 20; ++i) holder->useFile(i % 2 ? red : green);
        stop = true;
    });
    int frames = 0;
    // The second condition makes sure that at least one frame is rendered even if the thread
    // finishes its changes first.
    while (!stop || frames == 0) {
        Ref<KXFrame> frame = frameOf(solidBuffer({4, 4}, {0, 0, 255, 255}));
        holder->applyFilterToFrame(frame.get());
        const RGBA p = readBuffer(frame->img()).at(1, 1);
        // The input is blue, so a frame passed through or rendered by a half-replaced scene would
        // match neither colour. It is EXPECT and not ASSERT because returning here would destroy a
        // joinable thread, which ends the program.
        EXPECT_TRUE(near(p, {255, 0, 0, 255}) || near(p, {0, 255, 0, 255})) << p;
        ++frames;
    }
    // Joined before the holder is torn down, so that no useFile call can overlap the deletion.
    changer.join();
    holder->prepareToBeDeleted();
    Ref<KXFrame> after = frameOf(solidBuffer({4, 4}, {0, 0, 255, 255}));
    holder->applyFilterToFrame(after.get());
    EXPECT_TRUE(near(readBuffer(after->img()).at(1, 1), {0, 0, 255, 255})) << "a deleted holder leaves frames alone";
    EXPECT_FALSE(holder->allocAndRenderFrameSized({6, 4}));
}

TEST_F(ISFFXObjectTest, TheOutputTargetFollowsTheNextEffectAndProhibitedInputsGetNoControl) {
    Ref<ISFHolder> holder = ISFHolder::initWithFile(write("Invert.fs", kInvert), Canvas::sharedContext(), {8, 8});
    ASSERT_TRUE(holder);
    // The same holder is switched from one target to the other, so the second pass also checks
    // that output made for the first is not reused.
    for (uint32_t target : {kVidFXTex2D, kVidFXTexRect}) {
        holder->setTexTarget(target);
        Ref<KXFrame> frame = frameOf(solidBuffer({4, 4}, {0, 255, 0, 255}));
        holder->applyFilterToFrame(frame.get());
        ASSERT_TRUE(frame->img());
        EXPECT_EQ(frame->img()->target(), target);
        // The inverse of (0, 255, 0) is (255, 0, 255), so the colour shows that the shader ran and
        // did more than change the texture's target.
        EXPECT_TRUE(near(readBuffer(frame->img()).at(1, 1), {255, 0, 255, 255})) << target;
        Ref<KXFrame> source = holder->allocAndRenderFrameSized({4, 4});
        ASSERT_TRUE(source && source->img());
        EXPECT_EQ(source->img()->target(), target) << "the source path too";
    }
    EXPECT_TRUE(holder->uiBuilder()->kindForKey("gain"));
    holder->setProhibitedItemNames({"gain"});
    // Setting the prohibited names is followed by a rebuild of the panel, and the gain control is
    // gone after it. The mask control remains because its name is not in the list.
    holder->populateUIBuilder();
    EXPECT_FALSE(holder->uiBuilder()->kindForKey("gain"));
    EXPECT_TRUE(holder->uiBuilder()->kindForKey("mask"));
    holder->prepareToBeDeleted();
}

}  // namespace

// The fixture lives in the unnamed namespace closed above, but it stays visible to the rest of
// this source file, so the test can still use it.
TEST_F(ISFFXObjectTest, ImageAndAudioInputsGetTheirElementsAndAPickedAudioTapFeedsItsInput) {
    VidFXTapReceiver::installAsEffectTapInputs();
    Ref<ISFHolder> holder = ISFHolder::initWithFile(
        write("Audio.fs",
              "/*{\"INPUTS\": [{\"NAME\": \"inputImage\", \"TYPE\": \"image\"},\n"
              "  {\"NAME\": \"mask\", \"TYPE\": \"image\"}, {\"NAME\": \"wave\", \"TYPE\": \"audio\"},\n"
              "  {\"NAME\": \"fft\", \"TYPE\": \"audioFFT\"}]}*/\n"
              "void main() { gl_FragColor = IMG_NORM_PIXEL(fft, vec2(0.5, 0.5)); }\n"),
        Canvas::sharedContext(), {8, 8});
    ASSERT_TRUE(holder && holder->programReady()) << (holder ? holder->lastError() : "");
    const Ref<UIBuilder>& panel = holder->uiBuilder();
    // The panel may still have a rebuild waiting on the main queue. Reading elements before it has
    // run could find the old panel or none.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !panel->rebuildPending(); }, 30));
    using K = UIBuilder::Kind;
    const std::pair<const char*, K> kinds[] = {
        {"mask", K::TapInput}, {"wave", K::AudioInput}, {"fft", K::AudioFFTInput}};
    for (const auto& [key, kind] : kinds) {
        EXPECT_EQ(panel->kindForKey(key), kind) << key;
        ASSERT_TRUE(panel->tapElementForKey(key)) << key;
        EXPECT_EQ(panel->tapElementForKey(key)->key(), key);
    }
    // The two audio kinds use different pop-up modes, so the elements differ in more than their
    // kind.
    EXPECT_EQ(panel->tapElementForKey("wave")->receiver()->popUpButtonMode(), 4096);
    EXPECT_EQ(panel->tapElementForKey("fft")->receiver()->popUpButtonMode(), 8192);
    EXPECT_EQ(panel->tapInputKeys(), std::vector<std::string>{"mask"}) << "only video inputs read the frame";

    const auto centre = [&] {
        Ref<KXFrame> frame = frameOf(solidBuffer({16, 12}, {0, 0, 255, 255}));
        holder->applyFilterToFrame(frame.get());
        Picture p = readBuffer(frame->img());
        return p.width ? p.at(p.width / 2, p.height / 2) : RGBA{};
    };
    Ref<KXTapSend> tap = KXTapSend::initWithName("Analysis-FFT", KXTapTypeAudioFFT);
    ASSERT_TRUE(tap);
    tap->setBuffer(solidBuffer({16, 2}, {0, 200, 0, 255}));
    // The tap exists but has not been picked, so its green must not appear yet. Without this check
    // the later match could be a tap that connected itself.
    EXPECT_FALSE(near(centre(), {0, 200, 0, 255})) << "no tap picked: the device's sound";
    Ref<TapElement> fft = panel->tapElementForKey("fft");
    // The pop-up learns of the new tap through work on the main queue. Selecting by title has to
    // wait until the title is in the list.
    ASSERT_TRUE(dispatch::runMainQueueUntil(
        [&] {
            const auto names = fft->popUpButton()->allItemNames();
            return std::find(names.begin(), names.end(), "Analysis-FFT") != names.end();
        },
        10));
    fft->popUpButton()->selectItemWithTitle(std::string("Analysis-FFT"));
    // The shader samples the middle of the fft image, and the tap's buffer is one colour
    // throughout, so the pixel equals the buffer's colour once the tap is connected.
    EXPECT_TRUE(near(centre(), {0, 200, 0, 255})) << centre();
    // The snapshot stores the choice as the tap's name under the input's key.
    EXPECT_EQ(panel->createSnapshot()["fft"]["name"].toString(), "Analysis-FFT");
    tap->prepareToBeDeleted();
    holder->prepareToBeDeleted();
}

TEST_F(ISFFXObjectTest, ControlsShowTheInputsLabelsAndAnEventIsAMomentaryButton) {
    Ref<ISFFXObject> effect =
        effectFor(write("Labels.fs",
                        "/*{\"INPUTS\": [{\"NAME\": \"inputImage\", \"TYPE\": \"image\"},\n"
                        "  {\"NAME\": \"flash\", \"TYPE\": \"event\", \"LABEL\": \"Flash Now\"},\n"
                        "  {\"NAME\": \"gain\", \"TYPE\": \"float\", \"LABEL\": \"Gain Amount\"},\n"
                        "  {\"NAME\": \"mask\", \"TYPE\": \"image\", \"LABEL\": \"Mask Feed\"},\n"
                        "  {\"NAME\": \"plain\", \"TYPE\": \"bool\"}]}*/\n"
                        "void main() { gl_FragColor = IMG_THIS_PIXEL(inputImage) * (flash ? 0.5 : 1.0) * gain; }\n"));
    ASSERT_TRUE(effect);
    const Ref<ISFHolder>& holder = effect->holder();
    const Ref<UIBuilder>& panel = holder->uiBuilder();
    EXPECT_EQ(panel->kindForKey("flash"), UIBuilder::Kind::Momentary);
    ASSERT_TRUE(panel->buttonForKey("flash") && panel->sliderForKey("gain") && panel->elementForKey("mask"));
    EXPECT_EQ(panel->buttonForKey("flash")->title(), "Flash Now");
    EXPECT_EQ(panel->sliderForKey("gain")->sliderName(), "Gain Amount");
    EXPECT_EQ(panel->elementForKey("mask")->title(), "Mask Feed");
    EXPECT_EQ(panel->buttonForKey("plain")->title(), "plain") << "without a label: the name";

    // Sets the button as a press would. The event is not seen by the shader input until the values
    // are pushed on the next line.
    panel->buttonForKey("flash")->setBoolValueAndOutput(true, true);
    holder->popUIItemsToFilter();
    EXPECT_TRUE(holder->currentValue("flash")->b) << "a press is the event";
    effect->prepareToBeDeleted();
}
