// The GL compositing path through the canvas into "Main Output": blend pairs, opacity, crops,
// sizing modes, corner pins, groups, and inputs that must leave no trace.

#include <atomic>
#include <cmath>
#include <limits>
#include <sstream>
#include <thread>

#include "RenderTestSupport.h"
#include "app/render/compositing/Compositee.h"
#include "app/render/compositing/Compositor.h"
#include "platform/bufferpool/KXBufferPool.h"

namespace {
using namespace rendertest;

// Checks the GL path at two levels: whole canvases read back from "Main Output", and a bare
// compositor fed with hand-made records. Layer tests set up a layer, render, compare a few chosen
// pixels and empty the canvas before the next case. Record tests look at the returned frame
// itself: whether there is one, its size and target, its depth buffer, and whether it was drawn
// anew. Two tests edit a record from another thread and rely on `TwoStates` to tell a clean frame
// from a mixed one. In layer and record lists alike, the front picture comes first.
constexpr RGBA kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255};

// Adds nothing to the canvas fixture; it exists because TEST_F takes the suite's name from the
// class.
class CompositorTest : public CanvasTest {};

TEST_F(CompositorTest, BlendPairsAndOpacity) {
    struct Case {
        const char* name;
        const char* mode;
        double topOpacity;
        RGBA expected;  // green over red
    };
    // Over: rgb = top * a + below * (1 - a); Add: rgb = top * a + below. Alpha adds the top's
    // coverage: a + below * (1 - a) for over, a + below for add.
    const Case cases[] = {
        {"over opaque", "OpenGL- Over", 1.0, {0, 255, 0, 255}},
        {"over half", "OpenGL- Over", 0.5, {128, 128, 0, 255}},
        {"add opaque", "OpenGL- Add", 1.0, {255, 255, 0, 255}},
        {"add half", "OpenGL- Add", 0.5, {255, 128, 0, 255}},
        {"invisible top", "OpenGL- Over", 0.0, {255, 0, 0, 255}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Ref<Layer> bottom = colorLayer("Bottom", {64, 48}, kRed);
        Ref<Layer> top = colorLayer("Top", {64, 48}, kGreen);
        c->insertLayers({top, bottom}, 0, nullptr);
        top->compController()->selectGLBlendModeNamed(test.mode);
        top->compController()->setOpacity(test.topOpacity);
        Picture out = renderMainOutput();
        ASSERT_EQ(out.width, 64);
        // Over at half gives 255 * 0.5 = 128 of green and leaves 255 * (1 - 0.5) = 128 of red,
        // while alpha stays at 0.5 + 1 * 0.5 = 1. Add at half keeps the red at 255.
        EXPECT_TRUE(near(out.at(32, 24), test.expected)) << out.at(32, 24);
        c->deleteAllLayers();
    }
}

TEST_F(CompositorTest, SizingModesPlaceTheLayerInItsParent) {
    struct Case {
        int64_t mode;
        RGBA left, centre;
    };
    // A 32 x 48 layer on the 64 x 48 canvas.
    const Case cases[] = {
        {0, kBlack, kBlue},  // fit: centred, bars of background at the sides
        {1, kBlue, kBlue},   // fill: covers
        {2, kBlue, kBlue},   // stretch
        {3, kBlack, kBlue},  // copy: its own size, centred
    };
    // Fit and copy both leave the layer at 32 x 48, since its height already matches, so it covers
    // columns 16 to 48. Column 4 then lies in the side bar and column 32 inside the layer. Fill
    // doubles it to 64 x 96 and stretch widens it to 64 x 48, and both reach column 4.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.mode);
        Ref<Layer> layer = colorLayer("Sized", {32, 48}, kBlue);
        layer->compController()->setSizeMode(test.mode);
        c->insertLayers({layer}, 0, nullptr);
        Picture out = renderMainOutput();
        EXPECT_TRUE(near(out.at(4, 24), test.left)) << out.at(4, 24);
        EXPECT_TRUE(near(out.at(32, 24), test.centre)) << out.at(32, 24);
        c->deleteAllLayers();
    }
}

TEST_F(CompositorTest, CropsPickThePartOfThePicture) {
    // Test pattern bars: white first, black last, above a grey ramp in the bottom quarter.
    struct Case {
        gfx::Rect crop;
        RGBA expected;
    };
    // The pattern has eight bars, each 8 pixels wide here, so a crop 0.125 wide holds exactly one
    // of them. A crop starting at 0.25 begins at column 16 and shows the third bar, cyan. The
    // lower edge at 0.5 keeps the grey ramp out.
    const Case cases[] = {
        {{0, 0.5, 0.125, 0.5}, {255, 255, 255, 255}},
        {{0.875, 0.5, 0.125, 0.5}, kBlack},
        {{0.25, 0.5, 0.125, 0.5}, {0, 255, 255, 255}},
        {{0, 0, 0, 0}, {255, 0, 255, 255}},  // zero rectangle: the whole picture (bar 4 at x 32)
    };
    for (const auto& test : cases) {
        Ref<Layer> layer = Layer::create();
        layer->srcController()->setFilePlayer(ColorFrameSource::makeTestPattern({64, 48}));
        layer->setLayerSize({64, 48});
        ASSERT_TRUE(layer->setLayerName("Pattern"));
        // Stretching spreads the cropped part over the whole canvas, so the one sample point shows
        // the chosen bar whichever crop is set.
        layer->compController()->setSizeMode(2);
        layer->compController()->setCropRect(test.crop);
        c->insertLayers({layer}, 0, nullptr);
        Picture out = renderMainOutput();
        // Row 30 is above the ramp, which fills rows 0 to 11. Without a crop, column 36 falls in
        // bar 36 / 8 = 4, magenta.
        EXPECT_TRUE(near(out.at(36, 30), test.expected)) << out.at(36, 30) << " crop x " << test.crop.origin.x;
        c->deleteAllLayers();
    }
}

TEST_F(CompositorTest, CornerPinsAndDegenerateQuads) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        // Corners as x and y pairs in canvas pixels, going round from the picture's bottom left to
        // its top left. Starting at x 64 and going to x 32 therefore mirrors the picture; with a
        // plain colour only its place can be seen.
        std::array<float, 8> quad;
        RGBA left, right;
    };
    // The perspective quad narrows to the right, yet at column 56 it still spans rows 10.5 to
    // 37.5, so row 24 is green on both sides. The last five quads have no usable mapping from a
    // rectangle, and the layer must then leave the background untouched instead of smearing over
    // it.
    const Case cases[] = {
        {"left half", {0, 0, 32, 0, 32, 48, 0, 48}, kGreen, kBlack},
        {"mirrored right half", {64, 0, 32, 0, 32, 48, 64, 48}, kBlack, kGreen},
        {"perspective", {0, 0, 64, 12, 64, 36, 0, 48}, kGreen, kGreen},
        {"all corners coincide", {20, 20, 20, 20, 20, 20, 20, 20}, kBlack, kBlack},
        {"collinear", {0, 0, 32, 24, 64, 48, 10, 10}, kBlack, kBlack},
        {"on a diagonal", {0, 0, 64, 48, 64, 48, 0, 0}, kBlack, kBlack},
        {"crossed", {0, 0, 64, 48, 64, 0, 0, 48}, kBlack, kBlack},
        {"not a number", {0, 0, nan, 0, 64, 48, 0, 48}, kBlack, kBlack},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Ref<Layer> layer = colorLayer("Pinned", {64, 48}, kGreen);
        layer->compController()->setQuadVertices(test.quad);
        // The corners take effect only with this switch; without it the layer would be placed by
        // its sizing mode.
        layer->compController()->setUseQuad(true);
        c->insertLayers({layer}, 0, nullptr);
        Picture out = renderMainOutput();
        EXPECT_TRUE(near(out.at(8, 24), test.left)) << out.at(8, 24);
        EXPECT_TRUE(near(out.at(56, 24), test.right)) << out.at(56, 24);
        c->deleteAllLayers();
    }
}

TEST_F(CompositorTest, GroupsCompositeTheirSubLayersAtTheirOwnSize) {
    Ref<Layer> grp = group("Group", {64, 48});
    Ref<Layer> left = colorLayer("Left", {32, 48}, kRed);
    Ref<Layer> right = colorLayer("Right", {64, 48}, kBlue);
    // Copy mode centres the 32-wide layer in the 64-wide group, columns 16 to 48, while the other
    // layer is pinned to columns 32 to 64. They overlap from 32 to 48, and column 32 is sampled
    // for that reason.
    left->compController()->setSizeMode(3);
    // Over lets the red hide the blue in the overlap. An adding blend would give 255, 0, 255
    // there.
    left->compController()->selectGLBlendModeNamed("OpenGL- Over");
    right->compController()->setQuadVertices({32, 0, 64, 0, 64, 48, 32, 48});
    right->compController()->setUseQuad(true);
    c->insertLayers({grp}, 0, nullptr);
    // The third argument names the parent, so the group has to exist before its sub-layers go in;
    // null above means the canvas itself.
    c->insertLayers({left, right}, 0, grp);
    EXPECT_EQ(grp->layerArray()->lockCount(), 2u);
    Picture out = renderMainOutput();
    EXPECT_TRUE(near(out.at(32, 24), kRed)) << out.at(32, 24);
    EXPECT_TRUE(near(out.at(60, 24), kBlue)) << out.at(60, 24);
    EXPECT_TRUE(near(out.at(4, 24), kBlack)) << out.at(4, 24);
    // The tap holds the sub-layer at its own width of 32, not at the 64 of the group it is drawn
    // into.
    EXPECT_TRUE(readBuffer(left->sTap()->allocAndSafelyGetBuffer()).width == 32) << "sub-layers publish their taps";

    // A group without sub-layers has no frame and clears both taps.
    Ref<Layer> empty = group("Empty", {64, 48});
    c->insertLayers({empty}, 0, nullptr);
    c->renderCallback();
    EXPECT_FALSE(empty->sTap()->allocAndSafelyGetBuffer());
    EXPECT_FALSE(empty->preFXTap()->allocAndSafelyGetBuffer());
}

// The compositor on its own, with plain records as inputs.
TEST_F(CompositorTest, RecordsFlippedBuffersTargetsAndMasterOpacity) {
    auto inputs = MutLockArray<Compositee>::make();
    auto compositor = Compositor::make();
    // No inputs at all means no frame, so callers must check the result before using it.
    EXPECT_FALSE(compositor->allocAndRenderFrameForCompositeeProtocolArray(c->renderPass(), inputs, {16, 16}, nullptr))
        << "empty array";

    Ref<ColorFrameSource> pattern = ColorFrameSource::makeTestPattern({16, 16});
    Ref<KXBuffer> buffer = pattern->allocAndRenderFrame()->img();
    buffer->setFlipped(true);
    auto record = Compositee::make();
    record->safelySetBuffer(buffer);
    record->setLayerRect({0, 0, 16, 16});
    record->setGlBlendModeDst(kGLBlendOneMinusSrcAlpha);
    inputs->lockAddObject(record);
    Ref<KXFrame> frame =
        compositor->allocAndRenderFrameForCompositeeProtocolArray(c->renderPass(), inputs, {16, 16}, nullptr);
    ASSERT_TRUE(frame);
    Picture out = readBuffer(frame->img());
    // The grey ramp (bottom rows of the picture) lands at the top when the buffer is flipped.
    EXPECT_EQ(out.at(15, 15)[0], out.at(15, 15)[2]);
    // Unflipped, the ramp would fill the bottom rows and the bars the top. Here its black end is
    // in the top left corner, and equal red and blue at the top right show grey.
    EXPECT_TRUE(near(out.at(0, 15), {0, 0, 0, 255})) << out.at(0, 15);
    EXPECT_TRUE(near(out.at(0, 0), {255, 255, 255, 255})) << "the white bar at the bottom" << out.at(0, 0);

    compositor->setTexTarget(GL_TEXTURE_2D);
    frame = compositor->allocAndRenderFrameForCompositeeProtocolArray(c->renderPass(), inputs, {20, 10}, nullptr);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->img()->target(), GLenum(GL_TEXTURE_2D));
    // With this target the sides are rounded up to powers of two: 20 becomes 32 and 10 becomes 16.
    // Code that uses the frame must not take the requested size for the real one.
    EXPECT_EQ(frame->img()->size(), (gfx::Size{32, 16}));

    compositor->setTopLevelCompositor(true);
    // Two levels, because one would not show that a top-level compositor reads the canvas's master
    // opacity again at each frame rather than keeping the first value.
    for (double level : {0.25, 0.75}) {
        c->setMasterOpacity(level);
        compositor->allocAndRenderFrameForCompositeeProtocolArray(c->renderPass(), inputs, {16, 16}, nullptr);
        EXPECT_DOUBLE_EQ(compositor->masterOpacityLevel(), level);
    }
    compositor->prepareToBeDeleted();
    // The same inputs gave a frame before, so the missing frame comes from the deletion and not
    // from the records.
    EXPECT_FALSE(compositor->allocAndRenderFrameForCompositeeProtocolArray(c->renderPass(), inputs, {16, 16}, nullptr));
}

TEST_F(CompositorTest, MasterOpacityFadesTheMainOutputToBlack) {
    struct Case {
        double master;
        RGBA expected;  // red * m; alpha (1 - m)^2 + m: black at alpha 1 - m blended over
    };
    const Case cases[] = {
        {1.0, {255, 0, 0, 255}},
        {0.5, {128, 0, 0, 191}},
        {0.25, {64, 0, 0, 207}},
        {0.0, {0, 0, 0, 255}},
    };
    Ref<Layer> layer = colorLayer("Faded", {64, 48}, kRed);
    c->insertLayers({layer}, 0, nullptr);
    // The layer stays on the canvas for all cases, so the master opacity is the only thing that
    // changes between pictures. At 0.25 red is 255 * 0.25 = 64 and alpha is 0.75 * 0.75 + 0.25 =
    // 0.8125, which is 207.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.master);
        c->setMasterOpacity(test.master);
        Picture out = renderMainOutput();
        ASSERT_EQ(out.width, 64);
        for (auto [x, y] : {std::pair{1, 1}, std::pair{32, 24}, std::pair{62, 46}})
            EXPECT_TRUE(near(out.at(x, y), test.expected)) << out.at(x, y) << " at " << x << "," << y;
        // The fade belongs to the final output. A layer's own tap must keep its full red even at
        // master 0, or anything fed from the tap would go dark with it.
        EXPECT_TRUE(near(readBuffer(layer->sTap()->allocAndSafelyGetBuffer()).at(32, 24), kRed))
            << "layers are not faded";
    }
}

// Two states of one input, always edited together: the left half opaque, or the right half at
// half opacity. A frame shows one of them, never the quad of one with the opacity of the other.
struct TwoStates {
    // The quads split a 32 x 16 picture at column 16 without overlapping, so the lit half tells
    // which quad was used and its brightness which opacity.
    static constexpr std::array<float, 8> kLeft{0, 0, 16, 0, 16, 16, 0, 16}, kRight{16, 0, 32, 0, 32, 16, 16, 16};
    static void set(Compositee& record, bool left) {
        // Both setters run inside one `edit()`, which makes them a single change to a renderer.
        // Called separately, a frame could fall between them and show the right half at full
        // opacity.
        record.edit([&] {
            record.setQuadVerticesFromArray(left ? kLeft.data() : kRight.data());
            record.setOpacity(left ? 1.0 : 0.5);
        });
    }
    // Which state the picture shows; nullopt for a mixed one.
    static std::optional<bool> shown(const Picture& out) {
        // Columns 8 and 24 are the middles of the two halves, far from the shared edge where
        // filtering could blur the answer.
        const RGBA l = out.at(8, 8), r = out.at(24, 8);
        if (near(l, {0, 255, 0, 255}) && near(r, kBlack)) return true;
        // Half opacity over the black background gives 255 * 0.5 = 128 of green. Full green on
        // this side would be the new quad with the old opacity, and falls through to nullopt.
        if (near(l, kBlack) && near(r, {0, 128, 0, 255})) return false;
        return std::nullopt;
    }
};

TEST_F(CompositorTest, AnEditAfterTheSnapshotWaitsForTheNextFrame) {
    Ref<Layer> layer = colorLayer("Edited", {32, 16}, kGreen);
    layer->compController()->setUseQuad(true);
    Ref<Compositee> record = layer->compController()->compositee();
    TwoStates::set(*record, true);
    // Matches the layer and the quads, which are in canvas pixels; on a larger canvas the sample
    // points would no longer be the middles of the halves.
    c->setCanvasSize({32, 16});
    c->insertLayers({layer}, 0, nullptr);
    bool edited = false;
    // Runs after the records have been copied and before anything is drawn. The flag limits the
    // edit to the first frame, so the second one simply shows what was left behind.
    c->compositor()->setSnapshotsTakenHook([&] {
        if (edited) return;
        edited = true;
        // The edit comes from another thread and is joined at once. If the compositor still held
        // the record's lock at this point, the join would never return and the test would hang.
        std::thread editor([&] { TwoStates::set(*record, false); });  // must not wait for the draw
        editor.join();
    });
    Picture first = renderMainOutput();
    // If the hook had not run, the first picture would show the left state anyway and prove
    // nothing.
    ASSERT_TRUE(edited);
    EXPECT_EQ(TwoStates::shown(first), std::optional<bool>(true)) << first.at(8, 8) << first.at(24, 8);
    Picture second = renderMainOutput();
    EXPECT_EQ(TwoStates::shown(second), std::optional<bool>(false)) << second.at(8, 8) << second.at(24, 8);
    // The hook captures locals of this test by reference, so it is taken off before they go out of
    // scope.
    c->compositor()->setSnapshotsTakenHook(nullptr);
}

TEST_F(CompositorTest, FramesNeverMixTwoStatesEditedTogether) {
    Ref<ColorFrameSource> green = ColorFrameSource::make({32, 16}, kGreen.array());
    auto record = Compositee::make();
    record->safelySetBuffer(green->allocAndRenderFrame()->img());
    record->setGlQuadFlag(true);
    TwoStates::set(*record, true);
    auto inputs = MutLockArray<Compositee>::make();
    inputs->lockAddObject(record);
    auto compositor = Compositor::make();

    std::atomic<bool> stop{false};
    std::thread editor([&] {
        // Starts with the right half because the record already holds the left one, so the first
        // edit is a real change. It then alternates without a pause, to give the snapshots as many
        // chances as possible to meet an edit.
        for (bool left = false; !stop.load(); left = !left) TwoStates::set(*record, left);
    });
    std::string mixed;
    // Stops at the first mixed frame and keeps its text. The expectation waits until the editor
    // has been joined, and comparing with an empty string prints that frame's colours on failure.
    for (int frame = 0; frame < 150 && mixed.empty(); ++frame) {
        Ref<KXFrame> out =
            compositor->allocAndRenderFrameForCompositeeProtocolArray(c->renderPass(), inputs, {32, 16}, nullptr);
        const Picture picture = readBuffer(out ? out->img() : nullptr);
        // A missing frame counts as a failure too, reported with the frame number only as it has
        // no pixels to show.
        if (!out || !TwoStates::shown(picture)) {
            std::ostringstream text;
            text << "frame " << frame;
            if (out) text << ": " << picture.at(8, 8) << picture.at(24, 8);
            mixed = text.str();
        }
    }
    stop = true;
    editor.join();
    EXPECT_EQ(mixed, "");
    compositor->prepareToBeDeleted();
}

// No draw of the compositor tests depth: its frames get a depth renderbuffer only when its
// scene asks for one, and look the same either way.
TEST_F(CompositorTest, FramesCarryDepthOnlyWhenTheSceneAsks) {
    auto inputs = MutLockArray<Compositee>::make();
    auto record = Compositee::make();
    record->safelySetBuffer(ColorFrameSource::makeTestPattern({16, 16})->allocAndRenderFrame()->img());
    record->setLayerRect({0, 0, 16, 16});
    inputs->lockAddObject(record);
    auto compositor = Compositor::make();
    // The compositor makes its scene on the pass's context at its first frame.
    Ref<KXFrame> colourOnly =
        compositor->allocAndRenderFrameForCompositeeProtocolArray(c->renderPass(), inputs, {16, 16}, nullptr);
    ASSERT_TRUE(colourOnly && colourOnly->img() && colourOnly->fbo());
    // Before the first frame there is no scene to ask, so the depth setting can be checked or
    // changed only from here on.
    ASSERT_TRUE(compositor->glScene());
    EXPECT_FALSE(compositor->glScene()->depthAttachment());
    EXPECT_FALSE(colourOnly->depth());
    // Changes an existing scene between frames; the very next frame must already carry depth, with
    // the same compositor and inputs.
    compositor->glScene()->setDepthAttachment(true);
    Ref<KXFrame> withDepth =
        compositor->allocAndRenderFrameForCompositeeProtocolArray(c->renderPass(), inputs, {16, 16}, nullptr);
    ASSERT_TRUE(withDepth && withDepth->depth());
    EXPECT_EQ(withDepth->depth()->size(), (gfx::Size{16, 16}));
    // Every pixel must be equal, with no tolerance. Holding `colourOnly` keeps the first frame
    // alive, so the second is drawn into a different one.
    EXPECT_EQ(readBuffer(withDepth->img()).pixels, readBuffer(colourOnly->img()).pixels);
}

// Reuse is asked for; a buffer that carries no content time may have been drawn into again.
TEST_F(CompositorTest, OnlyStampedInputsOfAReusingCompositorAreReused) {
    auto inputs = MutLockArray<Compositee>::make();
    auto record = Compositee::make();
    Ref<KXBuffer> buffer = ColorFrameSource::make({16, 16}, kGreen.array())->allocAndRenderFrame()->img();
    record->safelySetBuffer(buffer);
    record->setLayerRect({0, 0, 16, 16});
    inputs->lockAddObject(record);
    auto compositor = Compositor::make();
    // Renders the same inputs several times and returns by how much the compositor's draw counter
    // moved, which tells real draws from frames handed out again.
    auto drawsOver = [&](int frames) {
        const uint64_t before = compositor->framesDrawn();
        Ref<KXFrame> first, last;
        for (int i = 0; i < frames; ++i) {
            last =
                compositor->allocAndRenderFrameForCompositeeProtocolArray(c->renderPass(), inputs, {16, 16}, nullptr);
            // A failed render returns 1000, a number that none of the expectations below accept. A
            // lambda that returns a value cannot use ASSERT.
            if (!last) return uint64_t(1000);
            if (!first) first = last;
        }
        // The first and last frames count as the same content exactly when one draw served them
        // all. Three draws of identical pixels must still count as different content, so the
        // comparison goes by the buffers' stamps and not by their colours.
        EXPECT_EQ(first->img()->isContentMatchToBuffer(last->img()), compositor->framesDrawn() - before == 1);
        EXPECT_TRUE(near(readBuffer(last->img()).at(8, 8), kGreen));
        return compositor->framesDrawn() - before;
    };
    EXPECT_EQ(drawsOver(3), 3u) << "no reuse unless asked";
    compositor->setReusesUnchangedFrames(true);
    // The first of the three frames is drawn and the other two reuse it.
    EXPECT_EQ(drawsOver(3), 1u);
    // Takes the stamp away while reuse stays switched on. Nothing can then tell whether the buffer
    // has changed, so each of the three frames has to be drawn.
    buffer->setContentTimestamp({0});
    EXPECT_EQ(drawsOver(3), 3u) << "an unstamped input";
    compositor->prepareToBeDeleted();
}

TEST_F(CompositorTest, CompositeeRecordDefaultsAndDeletion) {
    auto record = Compositee::make();
    EXPECT_TRUE(record->visible());
    EXPECT_EQ(record->opacity(), 1.0);
    EXPECT_TRUE(record->glCompFlag());
    // Both defaults add: 770 is GL's source alpha factor and 1 its plain one, giving top * a +
    // below, and the GLSL name is the matching addition.
    EXPECT_EQ(record->glBlendModeSrc(), 770);
    EXPECT_EQ(record->glBlendModeDst(), 1);
    EXPECT_EQ(record->glslCompName(), "Addition.fs");
    record->setGlQuadFlag(true);
    EXPECT_EQ(record->calculateBoundingRect(), (gfx::Rect{0, 0, 641, 481}));
    const float quad[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Eight different numbers show which pair goes where: the first, 1 and 2, is the bottom left
    // corner and the last, 7 and 8, the top left. The filter has to follow the corners without
    // being told.
    record->setQuadVerticesFromArray(quad);
    EXPECT_EQ(record->allocSafelyGetCIQuadFilter()->valueForKey("inputBottomLeft"), Value::array({1.0, 2.0}));
    EXPECT_EQ(record->allocSafelyGetCIQuadFilter()->valueForKey("inputTopLeft"), Value::array({7.0, 8.0}));
    // Null is allowed in both directions and must do nothing; the test is that these calls return.
    record->setQuadVerticesFromArray(nullptr);
    record->copyQuadVerticesToArray(nullptr);

    // A negative size reaches back from the origin: 100 - 40 = 60 and 50 - 20 = 30. The corners
    // come out in the usual order, from the lower left at 60, 30, as if the rectangle had been
    // given the right way round.
    record->setLayerRect({100, 50, -40, -20});
    float corners[8];
    record->copyRectVerticesToArray(corners);
    EXPECT_EQ(std::vector<float>(corners, corners + 8), (std::vector<float>{60, 30, 100, 30, 100, 50, 60, 50}));

    record->prepareToBeDeleted();
    EXPECT_EQ(record->calculateBoundingRect(), (gfx::Rect{0, 0, 1, 1}));
    EXPECT_FALSE(record->glslCompName());
    // A late caller may still hold the record after its deletion, so setting corners must do no
    // harm. The rectangle survives, while the GLSL name is gone and reads as null.
    record->setQuadVerticesFromArray(quad);
    record->copyRectVerticesToArray(corners);
    EXPECT_EQ(corners[0], 60) << "the rectangle is still reported";
}

}  // namespace
