/*
 * Runs a Vuo composition as a layer effect, from a file on disk through the effect chain to the
 * rendered frame. The tests write composition text into the home folder, have the chain manager
 * make the effect from an asset reference, and in the rendering cases put it on a layer's chain.
 * Values go from the control panel to the runner when a frame is rendered, so a changed value is
 * looked at only after another render. Whether repeated frames run the effects is a global switch
 * on Canvas, which the tests that render through the canvas set first.
 */
#include <filesystem>
#include <fstream>

#include "app/audio/KXAudioManager.h"
#include "app/effects/vuo/VuoFXObject.h"
#include "kits/vuokit/VuoCache.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "tests/app/effects/EffectsTestSupport.h"
#include "tests/support/ScopedAlertPresenter.h"

namespace {
using namespace fxtest;
namespace fs = std::filesystem;

// A filter with an image input and three controls. The centre's y range runs from 25 to 25 and so
// has no width: the default of 50 and 25 becomes 0.5 on x, while y has nothing to be scaled by.
const std::string kFilter =
    "digraph G\n{\nPublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<image>i|<amount>a|<center>c|<on>o\" "
    "_image_type=\"VuoImage\" _amount_type=\"VuoReal\" _amount=\"0.5\" _amount_suggestedMin=\"0\" "
    "_amount_suggestedMax=\"2\" _center_type=\"VuoPoint2d\" _center=\"{\\\"x\\\":50,\\\"y\\\":25}\" "
    "_center_suggestedMin=\"{\\\"x\\\":0,\\\"y\\\":25}\" _center_suggestedMax=\"{\\\"x\\\":100,\\\"y\\\":25}\" "
    "_on_type=\"VuoBoolean\" _on=\"true\"];\nPublishedOutputs [type=\"vuo.out\" "
    "label=\"PublishedOutputs|<outputImage>o\" _outputImage_type=\"VuoImage\"];\n}\n";
const std::string kTreeFilter =
    "digraph G\n{\nPublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<image>i|<values>v|<spectrum>s\" "
    "_image_type=\"VuoImage\" _values_type=\"VuoTree\" _spectrum_type=\"VuoList_VuoReal\"];\n"
    "PublishedOutputs [type=\"vuo.out\" label=\"PublishedOutputs|<outputImage>o\" "
    "_outputImage_type=\"VuoImage\"];\n}\n";
// It has a size but no image input, which is why the filter holder refuses it.
const std::string kGenerator =
    "digraph G\n{\nPublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<width>w|<height>h\" "
    "_width_type=\"VuoInteger\" _height_type=\"VuoInteger\"];\nPublishedOutputs [type=\"vuo.out\" "
    "label=\"PublishedOutputs|<outputImage>o\" _outputImage_type=\"VuoImage\"];\n}\n";

class VuoFXObjectTest : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        home = fs::path(paths::homeFolder());
        VuoCache::configGlobalCacheWithSavePath((home / "product").string());
    }
    void TearDown() override {
        VuoCache::resetGlobalCacheForTesting();
        CanvasTest::TearDown();
    }
    std::string write(const std::string& name, const std::string& text) {
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before its path is handed to a loader.
        std::ofstream(home / name, std::ios::binary) << text;
        return (home / name).string();
    }
    // Goes through the chain manager, not through the class's own initWithFile. Gives null if the
    // manager returns nothing, more or fewer than one object, or an object of another class.
    Ref<VuoFXObject> effectFor(const std::string& path) {
        VidFXAssetRef asset;
        asset.type = VidFXAssetRef::kVuo;
        asset.resourceName = path;
        auto made = VidFXChainManager::mainManager()->createObjectArrayFromAssetRef(&asset);
        return made && made->size() == 1 ? std::dynamic_pointer_cast<VuoFXObject>(made->front()) : nullptr;
    }
    fs::path home;
};

TEST_F(VuoFXObjectTest, AFilterOnALayerGetsItsControlsAndTravelsInTheSnapshot) {
    // The layer's source is a still colour, so later frames are repeats. Without this switch they
    // would skip the effects, and the values set below would not reach the runner.
    Canvas::setApplyFXToDuplicateFrames(true);
    Ref<Layer> layer = colorLayer("Vuo Layer", {64, 48}, {200, 100, 0, 255});
    c->insertLayers({layer}, 0, nullptr);
    const std::string path = write("Tint.vuo", kFilter);
    Ref<VuoFXObject> effect = effectFor(path);
    ASSERT_TRUE(effect && effect->holder());
    EXPECT_EQ(effect->name(), "Tint");
    EXPECT_EQ(effect->description(), "<VuoFXObject " + path + ">");
    const Ref<UIBuilder>& panel = effect->holder()->uiBuilder();
    EXPECT_EQ(panel->keys(), (std::vector<std::string>{"amount", "center", "on"}));
    EXPECT_EQ(panel->valueForKey("center"), CIValue(CIVector::vectorWithXY(0.5, 0))) << "0 on an axis without a range";
    layer->fxController()->chain()->addObject(effect);

    Picture p = renderMainOutput();
    ASSERT_TRUE(p.width);
    EXPECT_TRUE(near(p.at(32, 24), {200, 100, 0, 255})) << "the stand-in passes the image through";
    Ref<VuoGLScene> scene = effect->holder()->scene();
    auto sent = scene->runnerInputValues();
    EXPECT_EQ(sent.at("amount"), KXVuoValue(0.5)) << "a slider's default is sent";
    EXPECT_EQ(sent.count("on"), 0u) << "a toggle's is not";
    // The panel holds positions within the range, and the runner gets the range's units: x is 0 +
    // 0.25 * 100 = 25, and y is 25 + 0.5 * 0 = 25.
    ASSERT_TRUE(panel->setValueForKey(CIValue(CIVector::vectorWithXY(0.25, 0.5)), "center"));
    ASSERT_TRUE(panel->setValueForKey(CIValue(1.5), "amount"));
    renderMainOutput();
    sent = scene->runnerInputValues();
    EXPECT_EQ(sent.at("center"), KXVuoValue(gfx::Point{25, 25})) << "in the range's units";
    EXPECT_EQ(sent.at("amount"), KXVuoValue(1.5));

    Ref<Layer> copy = colorLayer("Vuo Copy", {64, 48}, {200, 100, 0, 255});
    // The copy's effect comes from the snapshot alone. It is a separate object whose panel must
    // show the 1.5 set above and not the file's 0.5.
    copy->loadSnapshot(layer->createSnapshot());
    auto restored = std::dynamic_pointer_cast<VuoFXObject>(copy->fxController()->chain()->firstObjectInChain());
    ASSERT_TRUE(restored);
    EXPECT_NEAR(restored->holder()->uiBuilder()->valueForKey("amount").number(), 1.5, 1e-6);
    copy->prepareToBeDeleted();
}

TEST_F(VuoFXObjectTest, TheEffectBeforeAFilterRendersIntoAPlainRectangle) {
    Canvas::setApplyFXToDuplicateFrames(true);
    Ref<Layer> layer = colorLayer("Vuo Next", {64, 48}, {200, 100, 0, 255});
    c->insertLayers({layer}, 0, nullptr);
    Ref<VuoFXObject> effect = effectFor(write("Next.vuo", kFilter));
    ASSERT_TRUE(effect);
    Ref<TintEffect> before = TintEffect::make({0, 0, 255, 255});
    // Starts as the opposite of what is expected below, so the checks pass only if the render has
    // written a new choice.
    before->lastChoice = {kVidFXTex2D, true};
    layer->fxController()->chain()->addObject(before);
    layer->fxController()->chain()->addObject(effect);
    renderMainOutput();
    ASSERT_GT(before->renders.load(), 0);
    EXPECT_EQ(before->lastChoice.texTarget, kVidFXTexRect) << "only a plug-in effect's wish counts";
    EXPECT_FALSE(before->lastChoice.ioSurface);
}

TEST_F(VuoFXObjectTest, ACompositionThatIsNoFilterIsRefusedAndLeavesTheFrame) {
    std::vector<std::string> alerts;
    testenv::ScopedAlertPresenter alertPresenter([&alerts](const KXAlertRequest& r) {
        alerts.push_back(r.message);
        return KXAlertAnswer{};
    });
    const std::string path = write("Gen.vuo", kGenerator);
    Ref<VuoFXObject> effect = effectFor(path);
    ASSERT_TRUE(effect) << "creation does not check the protocol";
    logging::Capture log;
    Ref<KXFrame> frame = frameOf(solidBuffer({8, 6}, {1, 2, 3, 255}));
    // The reference keeps the old buffer alive, so equal pointers afterwards mean that the frame
    // still has the same buffer, not a new one with the same pixels.
    const Ref<KXBuffer> before = frame->img();
    effect->holder()->applyFilterToFrame(frame.get());
    EXPECT_EQ(frame->img(), before);
    EXPECT_EQ(log.count("comp isn't an image filter"), 1u);
    EXPECT_FALSE(effect->holder()->useFile(path));
    EXPECT_TRUE(effect->holder()->uiBuilder()->keys().empty());
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !alerts.empty(); }, 5));
    EXPECT_EQ(alerts[0],
              "The Vuo composition you are trying to load (" + path + ") doesn't support the Image Filter protocol!");
    alertPresenter.end();
    EXPECT_FALSE(VuoFXObject::initWithFile("", {4, 4}));
    EXPECT_FALSE(VuoFXObject::initWithFile(path, {0, 4}));
}

// A still source repeats its frame and repeated frames skip the effects; a filter that reads the
// values below a node or an audio input's spectrum at every render must still get each new value.
TEST_F(VuoFXObjectTest, NodeAndSpectrumInputsReachTheFilterOverAStillSource) {
    // With the switch off, a repeated frame runs the effects only if one of them reads live
    // inputs, which is what this case is about.
    Canvas::setApplyFXToDuplicateFrames(false);
    Ref<NullAudioBackend> backend = NullAudioBackend::make();
    const uint32_t mic = addStereoInput(*backend, "Still Mic");
    // The sample counter lives in the lambda and carries on from call to call, so the sine has no
    // jump between buffers. Both channels get the same sample.
    backend->setInputGenerator(mic, [at = uint64_t(0)](float* s, uint32_t n, double) mutable {
        for (uint32_t f = 0; f < n; ++f, ++at) s[2 * f] = s[2 * f + 1] = float(0.1 * std::sin(at * 0.13));
    });
    KXBuiltInAudioDevicesController::defaultController()->useBackend(backend);
    const LevelTree tree("stillTree");
    tree.send(0.25f);

    Ref<Layer> layer = colorLayer("Still", {64, 48}, {200, 100, 0, 255});
    c->insertLayers({layer}, 0, nullptr);
    Ref<VuoFXObject> effect = effectFor(write("Tree.vuo", kTreeFilter));
    ASSERT_TRUE(effect && effect->holder());
    const Ref<UIBuilder>& panel = effect->holder()->uiBuilder();
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !panel->rebuildPending(); }, 30));
    layer->fxController()->chain()->addObject(effect);
    const Ref<LayerFXController>& fx = layer->fxController();
    // What the composition was sent by the next two frames, both repeats of the first.
    const auto inputs = [&] {
        renderMainOutput();
        renderMainOutput();
        return effect->holder()->scene()->runnerInputValues();
    };
    // A missing key gives an empty optional, so a value that was not sent fails the comparison
    // instead of throwing from at().
    const auto valueOf = [](const std::map<std::string, KXVuoValue>& sent, const char* key) {
        const auto it = sent.find(key);
        return it == sent.end() ? std::optional<KXVuoValue>() : std::optional<KXVuoValue>(it->second);
    };
    // The source's first frame is new. This render uses it up, so the two inside the lambda are
    // repeats.
    renderMainOutput();
    EXPECT_FALSE(inputs().count("values"));
    EXPECT_FALSE(fx->effectsReadLiveInputs()) << "nothing chosen: repeats skip the effects";

    panel->oscNodeElementForKey("values")->oscNodeChosen(std::string("/stillTree"));
    EXPECT_TRUE(fx->effectsReadLiveInputs());
    EXPECT_EQ(valueOf(inputs(), "values"), KXVuoValue(Value::dictionary({{"level", 0.25f}})));
    tree.send(0.75f);
    EXPECT_EQ(valueOf(inputs(), "values"), KXVuoValue(Value::dictionary({{"level", 0.75f}})));
    effect->setEnableState(false);
    EXPECT_FALSE(fx->effectsReadLiveInputs()) << "a bypassed effect reads nothing";
    effect->setEnableState(true);
    // The node is dropped again so that from here on the spectrum alone can make the effects run
    // on repeated frames.
    panel->oscNodeElementForKey("values")->oscNodeChosen(std::nullopt);
    inputs();

    Ref<KXAudioSpectrumReceiver> spectrum = panel->audioSpectrumReceiverForKey("spectrum");
    spectrum->popUpButton()->selectItemWithTitle(std::string("Still Mic"));
    spectrum->bang();
    ASSERT_TRUE(spectrum->inputDevice());
    EXPECT_TRUE(fx->effectsReadLiveInputs());
    EXPECT_FALSE(inputs().count("spectrum")) << "no buffer yet";
    // One cycle gives the receiver its first samples; until then the key is left out and not sent
    // as an empty list.
    backend->runCycles(mic, 1);
    const std::optional<KXVuoValue> levels = valueOf(inputs(), "spectrum");
    ASSERT_TRUE(levels) << "the spectrum of a repeated frame";
    EXPECT_EQ(std::get<std::vector<double>>(*levels).size(), 16u);

    // The layer goes first, while the audio backend its spectrum reads from is still installed.
    // The shared controller then lets go of this test's backend.
    layer->prepareToBeDeleted();
    KXBuiltInAudioDevicesController::defaultController()->useBackend(nullptr);
}
}  // namespace
