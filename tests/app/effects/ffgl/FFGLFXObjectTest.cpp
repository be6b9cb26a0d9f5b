/*
 * Loads small FFGL plug-ins through the effect factory and judges them by the colour at the middle
 * of a solid frame, so each expected value is plain arithmetic on the input colour and the
 * parameters. Effects are either put in a layer's chain and read from the main output, or handed a
 * frame directly. Parameters are set through the panel, through OSC or through snapshots, and the
 * next render shows what the plug-in received. The search path has to be in the environment before
 * the first effect is made. State builds up within a test: later expectations depend on earlier
 * presses, values and frame sizes.
 */
#include <cstdlib>
#include <string>

#include "app/effects/ffgl/FFGLFXObject.h"
#include "app/elements/text/StringElement.h"
#include "platform/foundation/Log.h"
#include "tests/app/effects/EffectsTestSupport.h"
#include "tests/support/TreePaths.h"

namespace {
using namespace fxtest;

// Inverts when told to, then scales by amount. With amount 0.5 and invert on, 200 becomes (255 -
// 200) * 0.5 = 27.5, read as 28.
const std::string kTestEffect = std::string(FFGL_KIT_PLUGIN_DIR) + "/TestEffect.so";
const std::string kNotAPlugin = std::string(FFGL_KIT_PLUGIN_DIR) + "/NotAPlugin.so";
// Shows what it was sent as colours: red is level while gate is on and 0 while it is off, green
// rises by 64 for each pulse, blue by 16 for each character of label, and alpha is full when both
// inputs are bound.
const std::string kProbe = std::string(FFGL_FX_PLUGIN_DIR) + "/ParamProbe.so";
const std::string kFailing = std::string(FFGL_FX_PLUGIN_DIR) + "/FailingEffect.so";

// The plug-in folders are scanned once per process, on first use.
const bool kSearchPathSet = [] {
    // Runs during static initialisation, before any test body can make an effect. The two folders
    // are joined by a colon, and the last argument replaces a value inherited from the shell.
    setenv("JEXO_FFGL_PATH", (std::string(FFGL_KIT_PLUGIN_DIR) + ":" + FFGL_FX_PLUGIN_DIR).c_str(), 1);
    return true;
}();

class FFGLFXObjectTest : public CanvasTest {
protected:
    // Goes through the manager's factory rather than a constructor. Null means the factory gave
    // nothing, gave more or fewer than one object, or gave another kind of effect, so callers
    // assert on the result before using it.
    Ref<FFGLFXObject> effectFor(const std::string& path) {
        VidFXAssetRef asset;
        asset.type = VidFXAssetRef::kFFGL;
        asset.resourceName = path;
        auto made = VidFXChainManager::mainManager()->createObjectArrayFromAssetRef(&asset);
        return made && made->size() == 1 ? std::dynamic_pointer_cast<FFGLFXObject>(made->front()) : nullptr;
    }
    // Bypasses layers and canvas: the effect works on the frame in place and the middle pixel is
    // read back. Keep the default size between calls unless a restart of the plug-in is wanted,
    // since a restart clears what it has counted. An unreadable buffer gives a default RGBA.
    static RGBA run(const Ref<VidFXObject>& effect, RGBA input, gfx::Size size = {16, 12}) {
        Ref<KXFrame> frame = frameOf(solidBuffer(size, input));
        effect->processPassedPtr(frame.get());
        Picture p = readBuffer(frame->img());
        return p.width ? p.at(p.width / 2, p.height / 2) : RGBA{};
    }
    RGBA centre() {
        Picture p = renderMainOutput();
        return p.width ? p.at(p.width / 2, p.height / 2) : RGBA{};
    }
};

TEST_F(FFGLFXObjectTest, AnEffectOnALayerChangesTheMainOutputAndItsParametersAreOSCNodes) {
    ASSERT_TRUE(kSearchPathSet);
    // The layer keeps one solid colour for the whole test, so successive renders differ through
    // the effect's settings alone.
    Canvas::setApplyFXToDuplicateFrames(true);
    Ref<Layer> layer = colorLayer("FFGL Layer", {64, 48}, {200, 100, 0, 255});
    c->insertLayers({layer}, 0, nullptr);
    Ref<FFGLFXObject> effect = effectFor(kTestEffect);
    ASSERT_TRUE(effect && effect->holder());
    EXPECT_EQ(effect->name(), "JX Test Effect");
    EXPECT_EQ(effect->description(), "<FFGLFXObject " + kTestEffect + ">");
    EXPECT_TRUE(effect->wants2DTex());
    EXPECT_FALSE(effect->wantsIOSurface());
    const Ref<UIBuilder>& panel = effect->holder()->uiBuilder();
    EXPECT_EQ(effect->holder()->fxInputImagePortName(), std::optional<std::string>("inputImage"));
    EXPECT_EQ(panel->kindForKey("inputImage"), std::nullopt) << "the frame goes to the input image";
    EXPECT_EQ(panel->kindForKey("amount"), UIBuilder::Kind::Slider);
    EXPECT_EQ(panel->kindForKey("invert"), UIBuilder::Kind::Toggle);
    layer->fxController()->chain()->addObject(effect);

    EXPECT_TRUE(near(centre(), {200, 100, 0, 255})) << centre();
    static int runs = 0;  // a fresh node per run: a node hands its last value to a new receiver
    const std::string path = "/OSC/fxtest/ffglamount" + std::to_string(++runs);
    bindOSC(panel->sliderForKey("amount"), path);
    sendOSC(path, 0.5);
    EXPECT_TRUE(near(centre(), {100, 50, 0, 255})) << centre();
    ASSERT_TRUE(panel->setValueForKey(CIValue(true), "invert"));
    EXPECT_TRUE(near(centre(), {28, 78, 128, 255})) << centre();
    EXPECT_TRUE(near(centre(), {28, 78, 128, 255})) << "the plug-in keeps what it was sent last";

    // The snapshot travels with the layer and the factory makes the effect again.
    Ref<Layer> copy = colorLayer("FFGL Copy", {64, 48}, {200, 100, 0, 255});
    // Amount is 0.5 and invert is on at this point, so the restored effect must give the same 28,
    // 78, 128 without any parameter being set on it.
    copy->loadSnapshot(layer->createSnapshot());
    auto restored = std::dynamic_pointer_cast<FFGLFXObject>(copy->fxController()->chain()->firstObjectInChain());
    ASSERT_TRUE(restored);
    EXPECT_NEAR(restored->holder()->uiBuilder()->valueForKey("amount").number(), 0.5, 1e-6);
    EXPECT_TRUE(restored->holder()->uiBuilder()->valueForKey("invert").boolValue());
    EXPECT_TRUE(near(run(restored, {200, 100, 0, 255}), {28, 78, 128, 255})) << run(restored, {200, 100, 0, 255});
    // Same file name and same parameters in another folder: no longer an exact match, but still
    // close enough to count as very similar.
    Value moved = effect->createSnapshot();
    moved.set("resourcePath", "/elsewhere/TestEffect.so");
    EXPECT_TRUE(restored->matchesSnap(effect->createSnapshot()));
    EXPECT_FALSE(restored->matchesSnap(moved));
    EXPECT_TRUE(restored->verySimilarToSnap(moved));
    copy->prepareToBeDeleted();

    // Wet/dry: 0 passes the frame and leaves the plug-in alone; a half mixes over the input.
    setWetDry(effect, 0.5);
    // Halfway between input and effect: (200 + 28) / 2 = 114, (100 + 78) / 2 = 89, (0 + 128) / 2 =
    // 64. The wider tolerance of 4 absorbs rounding in the mix.
    EXPECT_TRUE(near(centre(), {114, 89, 64, 255}, 4)) << "half of each, opaque" << centre();
    setWetDry(effect, 0);
    EXPECT_TRUE(near(centre(), {200, 100, 0, 255})) << centre();
}

TEST_F(FFGLFXObjectTest, APluginChangedOffTheMainThreadGetsItsPanelBuiltThere) {
    Ref<FFGLFXObject> effect = effectFor(kTestEffect);
    ASSERT_TRUE(effect);
    const Ref<FFGLHolder>& holder = effect->holder();
    // The effect starts with the other plug-in's panel, so finding these keys in this order proves
    // the old controls were replaced, not added to.
    expectPanelRebuiltOnMainThread(holder->uiBuilder(), [&] { holder->useFile(kProbe); },
                                   {"level", "pulse", "label", "gate", "inputImage2"});
    effect->prepareToBeDeleted();
}

TEST_F(FFGLFXObjectTest, ParametersOfEveryKindReachThePluginOnlyWhenTheyChange) {
    Ref<FFGLFXObject> effect = effectFor(kProbe);
    ASSERT_TRUE(effect);
    const Ref<FFGLHolder>& holder = effect->holder();
    const Ref<UIBuilder>& panel = holder->uiBuilder();
    EXPECT_EQ(panel->keys(), (std::vector<std::string>{"level", "pulse", "label", "gate", "inputImage2"}));
    EXPECT_EQ(panel->kindForKey("inputImage2"), UIBuilder::Kind::TapInput);
    EXPECT_EQ(panel->kindForKey("pulse"), UIBuilder::Kind::Momentary);
    EXPECT_EQ(panel->kindForKey("label"), UIBuilder::Kind::String);
    // An empty text is still a value; it differs from nullopt.
    EXPECT_EQ(holder->stringForKey("label"), std::optional<std::string>(""));
    EXPECT_TRUE(panel->valueForKey("gate").boolValue()) << "the default, set without output";
    EXPECT_EQ(panel->triggeredCount(), 0u);

    // The second input has no tap: it reads the frame, so both inputs are bound (alpha 1).
    EXPECT_TRUE(near(run(effect, {9, 9, 9, 255}), {64, 0, 0, 255})) << run(effect, {9, 9, 9, 255});
    const Ref<ButtonUIObject> pulse = panel->buttonForKey("pulse");
    ASSERT_TRUE(pulse);
    // Green counts the presses that arrive: 64 after this one, still 64 on a second render, 128
    // after the next press although the button was never set back to false.
    pulse->setBoolValueAndOutput(true, true);
    EXPECT_TRUE(near(run(effect, {9, 9, 9, 255}), {64, 64, 0, 255}));
    EXPECT_TRUE(near(run(effect, {9, 9, 9, 255}), {64, 64, 0, 255})) << "an event is sent once per press";
    pulse->setBoolValueAndOutput(true, true);
    EXPECT_TRUE(near(run(effect, {9, 9, 9, 255}), {64, 128, 0, 255})) << "each press sends YES";
    ASSERT_TRUE(holder->setStringForKey("abcd", "label"));
    EXPECT_EQ(panel->stringElementForKey("label")->currentString(), std::optional<std::string>("abcd"));
    EXPECT_FALSE(holder->setStringForKey("x", "level")) << "not a text parameter";
    // Level changes while the gate is closing, so red drops to 0. Opening the gate then shows 255,
    // which proves the new level was delivered. Blue 64 is the four characters of "abcd".
    ASSERT_TRUE(panel->setValueForKey(CIValue(1.0), "level"));
    ASSERT_TRUE(panel->setValueForKey(CIValue(false), "gate"));
    EXPECT_TRUE(near(run(effect, {9, 9, 9, 255}), {0, 128, 64, 255})) << run(effect, {9, 9, 9, 255});
    ASSERT_TRUE(panel->setValueForKey(CIValue(true), "gate"));
    EXPECT_TRUE(near(run(effect, {9, 9, 9, 255}), {255, 128, 64, 255}));

    // A new size restarts the plug-in: every value but the events goes in again.
    EXPECT_TRUE(near(run(effect, {9, 9, 9, 255}, {32, 24}), {255, 0, 64, 255}))
        << run(effect, {9, 9, 9, 255}, {32, 24});
    // Green fell from 128 to 0 in the render above because the restarted plug-in lost its count
    // and the presses were not repeated, while level, gate and label were sent again.
    EXPECT_EQ(holder->size(), (gfx::Size{32, 24}));
    holder->setSize({32, 24});
    EXPECT_EQ(panel->triggeredCount(), 0u) << "the same size again sends nothing";

    // Texts travel in the panel's snapshot; events do not (a restore would press them), so a
    // copy renders the same.
    EXPECT_FALSE(effect->createSnapshot()["uiBuilder"]["items"].has("pulse"));
    EXPECT_EQ(effect->createSnapshot()["uiBuilder"]["items"]["label"]["value"], Value("abcd"));
    // A hand-made save whose panel holds nothing but a pressed pulse. Loading it must leave green
    // at 0, and since the other keys are absent, level, gate and label keep their current values.
    Value pressed = effect->createSnapshot();
    pressed.set("uiBuilder",
                Value::dictionary({{"items", Value::dictionary({{"pulse", Value::dictionary({{"value", true}})}})}}));
    Ref<VidFXObject> copy = effect->copyEffect();
    ASSERT_TRUE(copy);
    auto copied = std::dynamic_pointer_cast<FFGLFXObject>(copy);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->holder()->stringForKey("label"), std::optional<std::string>("abcd"));
    EXPECT_TRUE(near(run(copy, {9, 9, 9, 255}), {255, 0, 64, 255})) << run(copy, {9, 9, 9, 255});
    copy->loadSnapshot(pressed);
    EXPECT_TRUE(near(run(copy, {9, 9, 9, 255}), {255, 0, 64, 255})) << "an old snapshot's event is not pressed";

    // A text typed into the panel reaches the plug-in and the save; an older save's bare text loads.
    const Ref<UIBuilder>& copiedPanel = copied->holder()->uiBuilder();
    // Set on the text element itself, not through the holder, so this covers the route from panel
    // to plug-in. Eight characters give blue 8 * 16 = 128.
    copiedPanel->stringElementForKey("label")->setCurrentString("abcdefgh");
    EXPECT_TRUE(near(run(copy, {9, 9, 9, 255}), {255, 0, 128, 255})) << run(copy, {9, 9, 9, 255});
    EXPECT_EQ(copy->createSnapshot()["uiBuilder"]["items"]["label"]["value"], Value("abcdefgh"));
    {
        logging::Capture log;
        Value older = copy->createSnapshot();
        older.set("uiBuilder",
                  Value::dictionary({{"items", Value::dictionary({{"label", Value::dictionary({{"value", "xy"}})}})}}));
        copy->loadSnapshot(older);
        EXPECT_EQ(copiedPanel->stringElementForKey("label")->currentString(), std::optional<std::string>("xy"));
        EXPECT_EQ(log.count("bad value"), 0u);
    }
    copy->prepareToBeDeleted();
    effect->prepareToBeDeleted();
    // Capturing starts after both effects are torn down, so the single bail message counted below
    // belongs to the filter call. The buffer is compared by identity: the frame must keep the very
    // same one, not an equal copy.
    logging::Capture log;
    Ref<KXFrame> frame = frameOf(solidBuffer({4, 4}, {1, 2, 3, 255}));
    const Ref<KXBuffer> before = frame->img();
    holder->applyFilterToFrame(frame.get());
    EXPECT_EQ(frame->img(), before) << "a deleted holder leaves the frame";
    EXPECT_EQ(log.count("err: bailing"), 1u);
}

TEST_F(FFGLFXObjectTest, APluginThatFailsOrDoesNotLoadFailsOnlyItself) {
    Canvas::setApplyFXToDuplicateFrames(true);
    Ref<Layer> layer = colorLayer("FFGL Broken", {64, 48}, {200, 100, 0, 255});
    c->insertLayers({layer}, 0, nullptr);
    // A file that cannot be loaded still yields an effect object, with an empty panel, so it can
    // sit in a chain like the others.
    Ref<FFGLFXObject> failing = effectFor(kFailing), unloadable = effectFor(kNotAPlugin),
                      working = effectFor(kTestEffect);
    ASSERT_TRUE(failing && unloadable && working);
    EXPECT_EQ(unloadable->name(), "NotAPlugin") << "no description: the file's name";
    EXPECT_TRUE(unloadable->holder()->uiBuilder()->keys().empty());
    ASSERT_TRUE(working->holder()->uiBuilder()->setValueForKey(CIValue(true), "invert"));
    Ref<TintEffect> before = TintEffect::make({0, 0, 255, 255});
    before->setEnableState(false);
    // Order matters: the two broken effects come first, so the working one gets the layer's colour
    // only if both pass the frame on untouched. Inverted, 200, 100, 0 gives 55, 155, 255.
    for (const Ref<VidFXObject>& e : std::vector<Ref<VidFXObject>>{failing, unloadable, before, working})
        layer->fxController()->chain()->addObject(e);
    {
        logging::Capture log;
        EXPECT_TRUE(near(centre(), {55, 155, 255, 255})) << centre();
        // At least one message from each broken effect; a lower bound, because further renders may
        // log more.
        EXPECT_GE(log.count("renderedBuffer nil"), 2u);
    }
    // An effect before an in-process plug-in hands on a 2-D texture.
    before->setEnableState(true);
    // The tint now turns the frame to 0, 0, 255 and the inversion makes that 255, 255, 0, so the
    // plug-in really read the tint's output.
    EXPECT_TRUE(near(centre(), {255, 255, 0, 255})) << centre();
    EXPECT_EQ(before->lastChoice.texTarget, kVidFXTex2D);

    logging::Capture log;
    // Each call breaks one precondition: a path, a context, and a size of at least one pixel each
    // way. Each returns null and logs one bail, hence exactly three.
    EXPECT_FALSE(FFGLFXObject::initWithFile("", Canvas::sharedContext(), {4, 4}));
    EXPECT_FALSE(FFGLFXObject::initWithFile(kTestEffect, nullptr, {4, 4}));
    EXPECT_FALSE(FFGLFXObject::initWithFile(kTestEffect, Canvas::sharedContext(), {0.5, 4}));
    EXPECT_EQ(log.count("FFGLFXObject initWithFile:context:sized:] - BAIL"), 3u);
}
}  // namespace
