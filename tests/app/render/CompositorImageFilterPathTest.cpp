// The compositor's image-filter path: GLSL modes and image-filter compositions on "Main Output",
// the same placements as the GL path, mode changes along the walk, full recipes, inputs that
// must be left out, and the effects' wet/dry mix through it.

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "RenderTestSupport.h"
#include "app/assets/AssetMgrCompModes.h"
#include "app/effects/core/VidFXObject.h"
#include "app/render/compositing/Compositee.h"
#include "app/render/compositing/Compositor.h"
#include "app/render/controllers/VidFXMixCompositor.h"
#include "kits/glkit/GLSLCompRecipe.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "tests/app/assets/AssetsTestSupport.h"

namespace {
using namespace rendertest;

// Renders small solid and patterned pictures through the compositor and the effects' mixer, then
// compares pixels read back with colours worked out by hand or with what the GL blend pair draws.
// Some tests put layers on the canvas and read "Main Output"; others build records with `record()`
// and hand them to a bare compositor through `render()`. In both ways of feeding it, the first
// element of a list is the front picture and the last one the bottom. One test changes modes from
// a second thread while frames render, so its check allows the result of each mode in its list.
constexpr RGBA kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255};

class ImageFilterPathTest : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        assettest::scannedCompModes();  // the shipped GLSL modes join the registry
    }

    // Takes the buffer of a single rendered frame, so the picture stays the same however often a
    // test composites it.
    Ref<KXBuffer> solid(gfx::Size size, RGBA color) {
        return ColorFrameSource::make(size, color.array())->allocAndRenderFrame()->img();
    }

    // A record drawing the buffer over the frame (or its rectangle) by one of the three kinds.
    static Ref<Compositee> record(const Ref<KXBuffer>& buffer, gfx::Rect rect, int64_t kind,
                                  const std::string& glslMode = "Addition.fs", double opacity = 1.0) {
        auto r = Compositee::make();
        r->safelySetBuffer(buffer);
        r->setLayerRect(rect);
        r->setOpacity(opacity);
        // Kind 0 stands for the GL blend pair, which leaves the record's own blend factors in
        // force and ignores `glslMode`. Any other kind is stored as the composition mode, and the
        // GLSL name is set with it even when an image filter is asked for.
        if (kind == 0) {
            r->setGlCompFlag(true);
        } else {
            r->setGlCompFlag(false);
            r->setCompMode(kind);
            r->setGLSLCompName(glslMode);
        }
        return r;
    }

    // A missing frame is reported with EXPECT, since ASSERT can only be used in a function
    // returning void. The read then goes on with a null buffer and the caller's pixel check runs
    // on whatever that gives. Do not use this helper where no frame is the expected result.
    Picture render(const Ref<MutLockArray<Compositee>>& inputs, gfx::Size size) {
        Ref<KXFrame> frame =
            compositor->allocAndRenderFrameForCompositeeProtocolArray(c->renderPass(), inputs, size, nullptr);
        EXPECT_TRUE(frame && frame->img());
        return readBuffer(frame ? frame->img() : nullptr);
    }

    // googletest builds a new fixture object for each test, so each test starts with a fresh
    // compositor. The count of log messages said once per compositor relies on that.
    Ref<Compositor> compositor = Compositor::make();
};

TEST_F(ImageFilterPathTest, ModesOnMainOutput) {
    struct Case {
        const char* mode;
        double opacity;
        RGBA expected;  // green over red
    };
    // Traced for green over red: over at 0.5 gives 255 * 0.5 = 128 in both channels. Multiply has
    // a zero factor in each channel, hence black. Screen keeps whichever channel is full, hence
    // yellow. Addition at 0.5 leaves red at 255 and adds 128 of green.
    const Case cases[] = {
        {"Over.fs", 1.0, kGreen},
        {"Over.fs", 0.5, {128, 128, 0, 255}},
        {"Multiply.fs", 1.0, kBlack},
        {"Screen.fs", 1.0, {255, 255, 0, 255}},
        {"Addition.fs", 0.5, {255, 128, 0, 255}},
        {"Addition", 0.5, {255, 128, 0, 255}},  // the image-filter addition
        {"Addition", 1.0, {255, 255, 0, 255}},
        {"OpenGL- Add", 0.5, {255, 128, 0, 255}},  // the GL pair gives the same
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.mode << " at " << test.opacity);
        Ref<Layer> bottom = colorLayer("Bottom", {64, 48}, kRed);
        Ref<Layer> top = colorLayer("Top", {64, 48}, kGreen);
        c->insertLayers({top, bottom}, 0, nullptr);
        ASSERT_TRUE(top->compController()->selectCompModeNamed(test.mode));
        top->compController()->setOpacity(test.opacity);
        // Only the top layer was given a mode. The bottom one must have changed its flag along
        // with it, otherwise one frame would need both paths.
        EXPECT_EQ(bottom->compController()->compositee()->glCompFlag(),
                  top->compController()->compositee()->glCompFlag())
            << "siblings follow onto the same path";
        Picture out = renderMainOutput();
        ASSERT_EQ(out.width, 64);
        // One point near each of two opposite corners and one in the centre, so a picture that is
        // shifted or too small fails as well as a wrong colour.
        for (auto [x, y] : {std::pair{1, 1}, std::pair{32, 24}, std::pair{62, 46}})
            EXPECT_TRUE(near(out.at(x, y), test.expected)) << out.at(x, y) << " at " << x << "," << y;
        // The canvas is shared by the cases of the loop; layers left behind would blend into the
        // next case.
        c->deleteAllLayers();
    }
}

TEST_F(ImageFilterPathTest, MasterOpacityFadesTheMainOutputAsOnTheGLPath) {
    struct Case {
        const char* mode;
        double master;
        RGBA expected;
    };
    // At master 0.5 red falls to 128 and alpha becomes 0.5 * 0.5 + 0.5 = 0.75, which is 191. The
    // result is the same for both modes because the fade comes after the layers are blended.
    const Case cases[] = {
        {"Over.fs", 1.0, kRed},
        {"Over.fs", 0.5, {128, 0, 0, 191}},
        {"Addition", 0.25, {64, 0, 0, 207}},
        {"Over.fs", 0.0, kBlack},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.mode << " at " << test.master);
        Ref<Layer> layer = colorLayer("Faded", {64, 48}, kRed);
        // Black below gives the mode something to work on without changing the colour: opaque red
        // over black and red added to black are both plain red before the fade.
        Ref<Layer> below = colorLayer("Below", {64, 48}, kBlack);
        c->insertLayers({layer, below}, 0, nullptr);
        ASSERT_TRUE(layer->compController()->selectCompModeNamed(test.mode));
        c->setMasterOpacity(test.master);
        Picture out = renderMainOutput();
        ASSERT_EQ(out.width, 64);
        EXPECT_TRUE(near(out.at(32, 24), test.expected)) << out.at(32, 24);
        c->deleteAllLayers();
    }
}

TEST_F(ImageFilterPathTest, ModesSwitchedFromAnInputThreadWhileFramesRender) {
    // OSC and MIDI change modes on their own threads; every frame is one path or the other.
    Ref<Layer> bottom = colorLayer("Bottom", {64, 48}, kRed);
    Ref<Layer> top = colorLayer("Top", {64, 48}, kGreen);
    c->insertLayers({top, bottom}, 0, nullptr);
    std::atomic<bool> stop{false};
    std::thread input([&] {
        const char* modes[] = {"Over.fs", "OpenGL- Over", "Addition", "Multiply.fs"};
        for (int k = 0; !stop.load(); ++k) {
            Ref<OSCMessage> msg = OSCMessage::createWithAddress("/Layers/Top/Composition/Composition Mode");
            msg->addString(modes[k % 4]);
            OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
        }
    });
    int unexpected = 0;
    for (int frame = 0; frame < 60; ++frame) {
        const RGBA got = renderMainOutput().at(32, 24);
        // Green is the result of both over modes, yellow of the addition and black of the
        // multiply. Red, the bottom layer alone, is not in the list, so a frame that lost its top
        // layer during a switch is counted too.
        if (!near(got, kGreen) && !near(got, {255, 255, 0, 255}) && !near(got, kBlack)) ++unexpected;
    }
    // The flag must be set before the join, or the input thread would loop for ever. The loop
    // above only counts instead of asserting, because leaving the test with the thread still
    // joinable would end the whole program.
    stop = true;
    input.join();
    EXPECT_EQ(unexpected, 0);
}

TEST_F(ImageFilterPathTest, PlacesInputsAsTheGLPathDoes) {
    // A test pattern added over black: the GL pair, the GLSL mode and the image filter must
    // put the same pixels in the same places (edges may interpolate a little differently).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        gfx::Rect crop, rect;
        bool flipped;
        std::optional<std::array<float, 8>> quad;
    };
    // Crops are fractions of the picture: 0.25, 0.5, 0.5, 0.5 takes columns 16 to 48 and rows 24
    // to 48 of the 64 x 48 pattern. Quads list x and y from bottom left through bottom right and
    // top right to top left, in pixels of the output.
    const Case cases[] = {
        {"whole", {0, 0, 1, 1}, {0, 0, 64, 48}, false, std::nullopt},
        {"flipped", {0, 0, 1, 1}, {0, 0, 64, 48}, true, std::nullopt},
        {"cropped and stretched", {0.25, 0.5, 0.5, 0.5}, {0, 0, 64, 48}, false, std::nullopt},
        {"cropped, flipped, placed", {0.5, 0, 0.5, 0.5}, {16, 8, 40, 30}, true, std::nullopt},
        {"perspective", {0, 0, 1, 1}, {0, 0, 64, 48}, false, std::array<float, 8>{4, 2, 60, 10, 56, 40, 8, 46}},
        {"crossed corners leave it out",
         {0, 0, 1, 1},
         {0, 0, 64, 48},
         false,
         std::array<float, 8>{0, 0, 64, 48, 64, 0, 0, 48}},
        {"corner not a number", {0, 0, 1, 1}, {0, 0, 64, 48}, false, std::array<float, 8>{0, 0, nan, 0, 64, 48, 0, 48}},
    };
    Ref<KXBuffer> black = solid({64, 48}, kBlack);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<Picture> pictures;
        // The GL pair has to come first: `pictures[0]` is the reference for the other two, and the
        // failure text takes index 1 for GLSL.
        for (int64_t kind : std::array<int64_t, 3>{0, kCompModeGLSL, kCompModeCoreImage}) {
            Ref<KXBuffer> pattern = ColorFrameSource::makeTestPattern({64, 48})->allocAndRenderFrame()->img();
            pattern->setFlipped(test.flipped);
            auto top = record(pattern, test.rect, kind);
            top->setCropRect(test.crop);
            if (test.quad) {
                top->setQuadVerticesFromArray(test.quad->data());
                top->setGlQuadFlag(true);
            }
            auto inputs = MutLockArray<Compositee>::make();
            inputs->lockAddObject(top);
            // The black bottom follows the top onto the GL path for kind 0, so the reference
            // picture is drawn by GL alone. Under an image filter it stays GLSL, which makes that
            // case cross from one form to the other.
            inputs->lockAddObject(record(black, {0, 0, 64, 48}, kind == 0 ? int64_t(0) : int64_t(kCompModeGLSL)));
            pictures.push_back(render(inputs, {64, 48}));
        }
        ASSERT_EQ(pictures[0].pixels.size(), size_t(64 * 48));
        for (size_t k = 1; k < pictures.size(); ++k) {
            // Equal sizes are required before the loop below indexes both pictures with the same
            // `i`.
            ASSERT_EQ(pictures[k].pixels.size(), pictures[0].pixels.size());
            size_t differing = 0;
            for (size_t i = 0; i < pictures[0].pixels.size(); ++i)
                if (!near(pictures[k].pixels[i], pictures[0].pixels[i], 8)) ++differing;
            // 3072 / 30 is 102 in whole numbers, so at most 101 pixels may be off by more than 8.
            // That leaves room for edges but not for a misplaced picture.
            EXPECT_LT(differing, pictures[0].pixels.size() / 30) << (k == 1 ? "GLSL" : "image filter");
        }
    }
}

TEST_F(ImageFilterPathTest, FormChangesAlongTheWalkAndFullRecipes) {
    const gfx::Rect whole{0, 0, 16, 16};
    // Bottom GLSL, an image-filter addition, then a GLSL mode at half: recipe, image, recipe.
    auto inputs = MutLockArray<Compositee>::make();
    inputs->lockAddObject(record(solid({16, 16}, kBlue), whole, kCompModeGLSL, "Over.fs", 0.5));
    inputs->lockAddObject(record(solid({16, 16}, kGreen), whole, kCompModeCoreImage));
    inputs->lockAddObject(record(solid({16, 16}, kRed), whole, kCompModeGLSL));
    Picture out = render(inputs, {16, 16});
    // From the bottom up: red, then green added gives 255, 255, 0, then blue over that at 0.5
    // gives 128 in all three channels. Losing or reordering a step changes at least one of them.
    EXPECT_TRUE(near(out.at(8, 8), {128, 128, 128, 255})) << out.at(8, 8);

    // More GLSL inputs than one program can sample: the recipe goes on from a texture.
    const int count = glslMaxTexImgUnits() + 3;
    auto many = MutLockArray<Compositee>::make();
    // Such a dark red lets the sum count the inputs. With 16 texture units there are 19 inputs and
    // the expected red is 76; one input dropped would give 72, outside the tolerance of 1.
    Ref<KXBuffer> dim = solid({16, 16}, {4, 0, 0, 255});
    for (int k = 0; k < count; ++k) many->lockAddObject(record(dim, whole, kCompModeGLSL));
    out = render(many, {16, 16});
    EXPECT_TRUE(near(out.at(8, 8), {uint8_t(std::min(255, 4 * count)), 0, 0, 255}, 1)) << out.at(8, 8);
}

TEST_F(ImageFilterPathTest, InputsLeftOutAndCompositionScenes) {
    const gfx::Rect whole{0, 0, 16, 16};
    auto hidden = record(solid({16, 16}, kGreen), whole, kCompModeGLSL);
    hidden->setVisible(false);
    auto inputs = MutLockArray<Compositee>::make();
    inputs->lockAddObject(hidden);
    // An array whose inputs are all hidden still has to give a frame, since `render()` expects
    // one.
    EXPECT_TRUE(near(render(inputs, {16, 16}).at(8, 8), kBlack)) << "nothing drawable: a black frame";

    // A composition scene has no runtime here: it takes the default blend (addition) over what
    // lies below, and each compositor says so once.
    logging::Capture log;
    auto scenes = MutLockArray<Compositee>::make();
    scenes->lockAddObject(record(solid({16, 16}, kGreen), whole, kCompModeQuartzComposer));
    scenes->lockAddObject(record(solid({16, 16}, kRed), whole, kCompModeGLSL));
    for (int frame = 0; frame < 2; ++frame)
        EXPECT_TRUE(near(render(scenes, {16, 16}).at(8, 8), {255, 255, 0, 255}, 2))
            << render(scenes, {16, 16}).at(8, 8);
    EXPECT_EQ(log.count("composition scenes cannot render here, the input takes the default blend"), 1u);

    // Inputs that do not show are never taken, whatever their mode.
    auto faded = MutLockArray<Compositee>::make();
    faded->lockAddObject(record(solid({16, 16}, kGreen), whole, kCompModeCoreImage, "", 0.0));
    faded->lockAddObject(record(solid({16, 16}, kRed), whole, kCompModeGLSL));
    EXPECT_TRUE(near(render(faded, {16, 16}).at(8, 8), kRed));
}

TEST_F(ImageFilterPathTest, TheEffectsMixUsesEveryMode) {
    struct Case {
        const char* name;
        VidFXBlend blend;
        double top, bottom;
        RGBA expected;  // wet green over dry red
    };
    // Mode 5 reads the GLSL name, so the two are set together. The modes 2 and 3 used below for
    // the filter and the scene need no name.
    auto glsl = [](const char* mode) {
        VidFXBlend b;
        b.glCompFlag = false;
        b.compMode = 5;
        b.glslCompName = mode;
        return b;
    };
    VidFXBlend filter;
    filter.glCompFlag = false;
    filter.compMode = 2;
    VidFXBlend scene = filter;
    scene.compMode = 3;
    VidFXBlend over;
    over.blendDst = 771;
    const Case cases[] = {
        {"GLSL over", glsl("Over.fs"), 0.5, 1.0, {128, 128, 0, 255}},
        {"GLSL addition", glsl("Addition.fs"), 0.5, 1.0, {255, 128, 0, 255}},
        {"image-filter addition", filter, 0.5, 1.0, {255, 128, 0, 255}},
        {"composition scene takes the default blend (addition)", scene, 0.5, 1.0, {255, 128, 0, 255}},
        {"GL over", over, 0.5, 1.0, {128, 128, 0, 255}},
    };
    // One mixer serves all the cases, so it has to change from mode to mode between mixes instead
    // of staying with the first.
    Ref<VidFXMixCompositor> mixer = VidFXMixCompositor::make();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Wet is the top picture and dry the one below. For over at 0.5 the wet green gives 128
        // and leaves 255 * (1 - 0.5) = 128 of the dry red.
        VidFXMix mix;
        mix.dry = solid({16, 16}, kRed);
        mix.wet = solid({16, 16}, kGreen);
        mix.topOpacity = test.top;
        mix.bottomOpacity = test.bottom;
        mix.blend = test.blend;
        mix.size = {16, 16};
        Ref<KXFrame> frame = mixer->allocAndRenderMix(mix);
        ASSERT_TRUE(frame && frame->img());
        const RGBA got = readBuffer(frame->img()).at(8, 8);
        EXPECT_TRUE(near(got, test.expected)) << got;
    }
    mixer->prepareToBeDeleted();
}

// The "OpenGL- Over" crossfade of opaque pictures stays opaque: a picture half over its inverse
// is mid grey, and a picture crossfaded with itself is the picture, at any amount.
TEST_F(ImageFilterPathTest, AnOverCrossfadeOfOpaquePicturesIsOpaque) {
    // Each channel of the pair adds up to 255 (200 + 55, 100 + 155, 40 + 215), so equal halves
    // give 127.5 everywhere, read as 128.
    constexpr RGBA kPicture{200, 100, 40, 255}, kInverse{55, 155, 215, 255};
    VidFXBlend over;
    over.blendDst = 771;
    struct Case {
        double amount;
        RGBA wet, expected;
    };
    const Case cases[] = {
        {0.5, kInverse, {128, 128, 128, 255}},
        {0.25, kPicture, kPicture},
        {0.5, kPicture, kPicture},
        {0.75, kPicture, kPicture},
    };
    Ref<VidFXMixCompositor> mixer = VidFXMixCompositor::make();
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.amount << " of " << test.wet);
        VidFXMix mix;
        mix.dry = solid({16, 16}, kPicture);
        mix.wet = solid({16, 16}, test.wet);
        // The opacities depend on the blend as well as the amount, because over already dims what
        // lies below. At 0.25 the red must be 200 * 0.25 + 200 * 0.75 = 200. Were the dry picture
        // dimmed to 0.75 a second time, its share would fall from 150 to about 112.
        std::tie(mix.topOpacity, mix.bottomOpacity) = VidFXObject::mixOpacities(test.amount, over);
        mix.blend = over;
        mix.size = {16, 16};
        Ref<KXFrame> frame = mixer->allocAndRenderMix(mix);
        ASSERT_TRUE(frame && frame->img());
        const RGBA got = readBuffer(frame->img()).at(8, 8);
        EXPECT_TRUE(near(got, test.expected, 2)) << got;
    }
    mixer->prepareToBeDeleted();
}

}  // namespace
