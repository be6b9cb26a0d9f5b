/*
 * Runs image filters as effects, from creation by asset reference through panel, rendering and
 * snapshots to removal. Two small filters are registered under test names: one scales the colour,
 * so a rendered pixel gives the amount back, and one shows its second image, so a pixel tells
 * which source fed it. The fixture's asset picks the filter, gain() turns it into an effect, and
 * run() pushes one solid frame through it and reads a middle pixel. Filters must be registered
 * before an effect is asked for, and asset must be changed before gain() is called. Tests end
 * their effects with prepareToBeDeleted().
 */
#include <cmath>

#include "app/effects/builtin/VidFXObjectCrop.h"
#include "app/effects/core/CIQCWarningView.h"
#include "app/effects/coreimage/CIFXObject.h"
#include "app/render/taps/VidFXTapReceiver.h"
#include "platform/coreimage/CIAttributes.h"
#include "platform/coreimage/CISampler.h"
#include "platform/foundation/Log.h"
#include "tests/app/effects/EffectsTestSupport.h"

namespace {
using namespace fxtest;

// Multiplies the colour by "inputAmount"; its other inputs only show how the panel reads
// attribute descriptions.
class GainFilter : public CIFilter {
    // The constructor is private, so filters come out of make() with a compiled kernel; the
    // factory behind makeObject needs this friendship to construct one.
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kName = "FXTestGain";
    static constexpr const char* kBroken = "FXTestBroken";

    static void registerOnce() {
        // SetUp calls this for every test, but the initialiser of a function-level static runs
        // once per process, so the names are registered a single time.
        static const bool done = [] {
            // Starts from the class and type and lays the extra entries over them, so an entry in
            // extra wins over one of the same key.
            auto number = [](const char* type, Value extra) {
                Value a = Value::dictionary({{kCIAttributeClass, "NSNumber"}, {kCIAttributeType, type}});
                for (const std::string& k : extra.keys()) a.set(k, extra[k]);
                return a;
            };
            // The entries differ on purpose: inputAmount has both hard and slider limits,
            // inputColor has no default, and inputData has a class the panel test expects no
            // control for. inputData is also not declared in the constructor.
            Value attributes = Value::dictionary({
                {kCIAttributeFilterName, kName},
                {kCIAttributeFilterDisplayName, "Test Gain"},
                {"inputImage", Value::dictionary({{kCIAttributeClass, "CIImage"}})},
                {"inputMaskImage", Value::dictionary({{kCIAttributeClass, "CIImage"}})},
                {"inputAmount", number(kCIAttributeTypeScalar, Value::dictionary({{kCIAttributeMin, 0.0},
                                                                                  {kCIAttributeMax, 100.0},
                                                                                  {kCIAttributeSliderMin, 0.0},
                                                                                  {kCIAttributeSliderMax, 10.0},
                                                                                  {kCIAttributeDefault, 1.0}}))},
                {"inputFlag", Value::dictionary({{kCIAttributeClass, "NSNumber"},
                                                 {kCIAttributeType, kCIAttributeTypeBoolean},
                                                 {kCIAttributeDefault, true}})},
                {"inputColor", Value::dictionary({{kCIAttributeClass, "CIColor"}})},
                {"inputCenter", Value::dictionary({{kCIAttributeClass, "CIVector"},
                                                   {kCIAttributeType, kCIAttributeTypePosition},
                                                   {kCIAttributeDefault, Value::array({10.0, 20.0})}})},
                {"inputData", Value::dictionary({{kCIAttributeClass, "NSData"}})},
            });
            CIFilter::registerFilterName(
                kName, [](const std::string& n) -> Ref<CIFilter> { return make(n, kGood); }, attributes);
            // Registration itself does not compile the kernel; make() does that when a filter of
            // this name is asked for, so the broken name can be registered and fails only on use.
            CIFilter::registerFilterName(
                kBroken, [](const std::string& n) -> Ref<CIFilter> { return make(n, kBad); }, attributes);
            return true;
        }();
        (void)done;
    }

    Ref<CIImage> outputImage() override {
        // Without an input image there is no sampler and the output is null, which the rendering
        // test relies on for its frame that has no image.
        Ref<CISampler> src = CISampler::samplerWithImage(imageForKey("inputImage"));
        if (!src) return nullptr;
        return apply(kernel_, {src, storedValue("inputAmount").number(1)}, src->definition());
    }

private:
    static constexpr const char* kGood =
        "kernel vec4 gain(sampler src, float amount) {\n"
        "  vec4 c = sample(src, samplerCoord(src));\n"
        "  return vec4(clamp(c.rgb * amount, 0.0, 1.0), c.a);\n"
        "}\n";
    // The body names an identifier that is declared nowhere, so the kernel does not compile and
    // make() returns null.
    static constexpr const char* kBad = "kernel vec4 gain(sampler src, float amount) { return undefinedThing; }\n";

    // The kernel is compiled before the object is made, so a source that fails leaves no
    // half-built filter behind.
    static Ref<CIFilter> make(const std::string& name, const char* source) {
        Ref<CIKernel> kernel = CIKernel::kernelWithString(source);
        if (!kernel) return nullptr;
        Ref<GainFilter> f = makeObject<GainFilter>();
        f->setName(name);
        f->kernel_ = kernel;
        return f;
    }
    GainFilter() {
        declareInput("inputImage", InputKind::Image);
        declareInput("inputMaskImage", InputKind::Image);
        // An amount of 1 multiplies the colour by one, so a new filter leaves the frame's colours
        // as they are until a test sets something else.
        declareInput("inputAmount", InputKind::Number, CIValue(1.0));
        declareInput("inputFlag", InputKind::Number);
        declareInput("inputColor", InputKind::Color);
        declareInput("inputCenter", InputKind::Vector);
    }
    Ref<CIKernel> kernel_;
};

// Shows its second image input.
class PickFilter : public CIFilter {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kName = "FXTestPick";

    static void registerOnce() {
        static const bool done = [] {
            const Value image = Value::dictionary({{kCIAttributeClass, "CIImage"}});
            CIFilter::registerFilterName(
                kName,
                [](const std::string& n) -> Ref<CIFilter> {
                    Ref<PickFilter> f = makeObject<PickFilter>();
                    f->setName(n);
                    f->kernel_ = CIKernel::kernelWithString(
                        "kernel vec4 pick(sampler src) { return sample(src, samplerCoord(src)); }\n");
                    // A failed kernel turns into a null filter here as well, so outputImage() can
                    // use kernel_ unchecked.
                    return f->kernel_ ? f : nullptr;
                },
                Value::dictionary(
                    {{kCIAttributeFilterName, kName}, {"inputImage", image}, {"inputOtherImage", image}}));
            return true;
        }();
        (void)done;
    }

    // inputImage is declared but never read. The pixel therefore shows what was fed to
    // inputOtherImage, and without that image there is no output.
    Ref<CIImage> outputImage() override {
        Ref<CISampler> other = CISampler::samplerWithImage(imageForKey("inputOtherImage"));
        return other ? apply(kernel_, {other}, other->definition()) : nullptr;
    }

private:
    PickFilter() {
        declareInput("inputImage", InputKind::Image);
        declareInput("inputOtherImage", InputKind::Image);
    }
    Ref<CIKernel> kernel_;
};

VidFXAssetRef gainAsset() {
    VidFXAssetRef asset;
    asset.type = VidFXAssetRef::kCoreImage;
    asset.resourceName = GainFilter::kName;
    return asset;
}

class CIFXObjectTest : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        GainFilter::registerOnce();
        PickFilter::registerOnce();
    }
    // Builds whatever asset names at the moment of the call. It reports with EXPECT because the
    // ASSERT macros cannot be used in a function that returns a value; callers check for null
    // themselves.
    Ref<CIFXObject> gain() {
        auto made = VidFXChainManager::mainManager()->createObjectArrayFromAssetRef(&asset);
        EXPECT_TRUE(made && made->size() == 1);
        return made && !made->empty() ? std::dynamic_pointer_cast<CIFXObject>(made->front()) : nullptr;
    }
    // The centre pixel of the frame's image after the effect.
    RGBA run(const Ref<VidFXObject>& effect, RGBA input) {
        Ref<KXFrame> frame = frameOf(solidBuffer({16, 12}, input));
        effect->processPassedPtr(frame.get());
        Picture p = readBuffer(frame->img());
        // A frame without a readable image has width 0. The default pixel then goes to the
        // comparison instead of a read outside the picture.
        return p.width ? p.at(8, 6) : RGBA{};
    }
    VidFXAssetRef asset = gainAsset();
};

// Checks each attribute description against the control it leads to, then the ranges and starting
// values of those controls.
TEST_F(CIFXObjectTest, ThePanelFollowsTheFiltersAttributes) {
    logging::Capture log;
    Ref<CIFXObject> effect = gain();
    ASSERT_TRUE(effect && effect->filterHolder());
    EXPECT_EQ(effect->name(), "Test Gain");
    EXPECT_EQ(effect->resourcePath(), std::optional<std::string>(GainFilter::kName));
    const Ref<UIBuilder>& panel = effect->filterHolder()->uiBuilder();
    using K = UIBuilder::Kind;
    // nullopt stands for a key that gets no control. inputImage is in that group because the frame
    // itself feeds it, while the second image input becomes a tap chooser.
    const std::pair<const char*, std::optional<K>> expected[] = {
        {"inputAmount", K::Slider},   {"inputFlag", K::Toggle},        {"inputColor", K::Color},
        {"inputCenter", K::Position}, {"inputMaskImage", K::TapInput}, {"inputImage", std::nullopt},
        {"inputData", std::nullopt},
    };
    for (const auto& [key, kind] : expected) EXPECT_EQ(panel->kindForKey(key), kind) << key;
    Ref<SliderUIObject> amount = panel->sliderForKey("inputAmount");
    EXPECT_DOUBLE_EQ(amount->minRange(), 0.0);
    EXPECT_DOUBLE_EQ(amount->maxRange(), 10.0) << "the slider range wins over the hard one";
    EXPECT_DOUBLE_EQ(amount->rangedValue(), 1.0);
    EXPECT_EQ(panel->valueForKey("inputColor"), CIValue(CIColor::colorWithRed(1, 0, 0, 1))) << "no default: red";
    EXPECT_EQ(panel->valueForKey("inputCenter"), CIValue(CIVector::vectorWithXY(10, 20)));
    EXPECT_TRUE(log.contains("unrecognized CI attribute type"));
    effect->prepareToBeDeleted();
}

TEST_F(CIFXObjectTest, AFilterChangedOffTheMainThreadGetsItsPanelBuiltThere) {
    Ref<CIFXObject> effect = gain();
    ASSERT_TRUE(effect);
    const Ref<CIFilterHolder>& holder = effect->filterHolder();
    // The holder is given a filter with other inputs, so the arrival of inputOtherImage in the
    // panel shows that the rebuild followed the new filter.
    expectPanelRebuiltOnMainThread(holder->uiBuilder(),
                                   [&] { holder->setFilter(CIFilter::filterWithName(PickFilter::kName)); },
                                   {"inputOtherImage"});
    effect->prepareToBeDeleted();
}

TEST_F(CIFXObjectTest, ATapInputReadsItsTapsLatestFrameAndTheFrameWhenThereIsNone) {
    VidFXTapReceiver::installAsEffectTapInputs();
    // Has to precede gain(), which reads the name when it creates the effect.
    asset.resourceName = PickFilter::kName;
    Ref<CIFXObject> effect = gain();
    ASSERT_TRUE(effect);
    const Ref<UIBuilder>& panel = effect->filterHolder()->uiBuilder();
    Ref<VidFXTapInput> input = panel->tapInputForKey("inputOtherImage");
    ASSERT_TRUE(input);
    const RGBA red{200, 0, 0, 255}, green{0, 180, 0, 255};
    EXPECT_TRUE(near(run(effect, red), red)) << "no tap chosen";
    input->setTapName(std::string("FX Feed"));
    EXPECT_TRUE(near(run(effect, red), red)) << "no tap of that name";
    // The name was chosen while no such tap existed. The effect must find the tap by that name
    // later on, without the choice being made again.
    Ref<KXTapSend> tap = KXTapSend::initWithName("FX Feed", KXTapTypeEffectOutput);
    ASSERT_TRUE(tap);
    EXPECT_TRUE(near(run(effect, red), red)) << "the tap has no frame yet";
    tap->setBuffer(solidBuffer({16, 12}, green));
    EXPECT_TRUE(near(run(effect, red), green));

    // The choice travels in the effect's snapshot.
    Ref<VidFXObject> copy = effect->copyEffect();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(near(run(copy, red), green));
    // The effect still holds the name of a tap that is going away, and must fall back to the frame
    // as it did before the tap was made.
    tap->prepareToBeDeleted();
    EXPECT_TRUE(near(run(effect, red), red)) << "the tap went";
    copy->prepareToBeDeleted();
    effect->prepareToBeDeleted();
}

TEST_F(CIFXObjectTest, TheFilterRendersAndMixesWetOverDry) {
    Ref<CIFXObject> effect = gain();
    ASSERT_TRUE(effect);
    const Ref<UIBuilder>& panel = effect->filterHolder()->uiBuilder();
    ASSERT_TRUE(panel->setValueForKey(CIValue(0.5), "inputAmount"));
    // 200 times 0.5 gives 100; alpha is passed through by the kernel and stays 255.
    EXPECT_TRUE(near(run(effect, {200, 0, 0, 255}), {100, 0, 0, 255}));
    setWetDry(effect, 0.5);
    // The filter turns 100 into 50. Half of 50 plus half of 100 is 75, and the tolerance of 4
    // allows for rounding along the way.
    EXPECT_TRUE(near(run(effect, {100, 0, 0, 255}), {75, 0, 0, 255}, 4)) << "over: half of each, opaque";
    ASSERT_TRUE(effect->selectCompMode(kCompModeGLAdd));
    // The same wet/dry value of 0.5 now leaves both parts whole: 100 dry plus 50 wet gives 150.
    EXPECT_TRUE(near(run(effect, {100, 0, 0, 255}), {150, 0, 0, 255}, 4)) << "add: both at full strength";

    // Bad values leave the last good one.
    logging::Capture log;
    // 11 lies inside the hard limit of 100 but above the slider's 10, so it shows that the slider
    // range is the one enforced. The vector is refused for its kind.
    for (const CIValue& bad : {CIValue(NAN), CIValue(11.0), CIValue(-1.0), CIValue(CIVector::vectorWithXY(1, 2))})
        EXPECT_FALSE(panel->setValueForKey(bad, "inputAmount")) << bad.description();
    EXPECT_FALSE(panel->setValueForKey(CIValue(1.0), "inputNothing"));
    // Four refusals in the loop and one for the unknown key, with one error line each.
    EXPECT_EQ(log.count("err:"), 5u);
    EXPECT_DOUBLE_EQ(panel->valueForKey("inputAmount").number(), 0.5);

    // Without an image there is no output: logged, the frame is left as it was.
    Ref<KXFrame> generator = KXFrame::make();
    // The frame gets a depth buffer but no image, so the filter has nothing to sample.
    generator->setDepth(KXBufferPool::globalKXBufferPool()->allocDepthSized({32, 24}));
    setWetDry(effect, 1.0);
    effect->processPassedPtr(generator.get());
    EXPECT_EQ(generator->img(), nullptr);
    EXPECT_TRUE(log.contains("out img nil"));
    effect->prepareToBeDeleted();
}

TEST_F(CIFXObjectTest, OSCMovesAFilterInputOnMainOutputAndItTravelsInTheLayerSnapshot) {
    // The layer's colour stays the same between renders, so the change of amount has to show
    // although the picture under the effect has not changed.
    Canvas::setApplyFXToDuplicateFrames(true);
    Ref<Layer> layer = colorLayer("CI Layer", {64, 48}, {100, 0, 0, 255});
    c->insertLayers({layer}, 0, nullptr);
    Ref<CIFXObject> effect = gain();
    ASSERT_TRUE(effect);
    layer->fxController()->chain()->addObject(effect);
    Ref<SliderUIObject> amount = effect->filterHolder()->uiBuilder()->sliderForKey("inputAmount");
    const std::string path = "/OSC/fxtest/gain";
    bindOSC(amount, path);
    auto send = [&](double v) { sendOSC(path, v); };
    auto centre = [&] {
        Picture p = renderMainOutput();
        return p.width ? p.at(p.width / 2, p.height / 2) : RGBA{};
    };
    EXPECT_TRUE(near(centre(), {100, 0, 0, 255}));
    send(0.2);  // normalised: 2 of 0...10
    // The sent 0.2 becomes an amount of 2, and 100 times 2 gives 200.
    EXPECT_TRUE(near(centre(), {200, 0, 0, 255})) << centre();
    send(NAN);
    EXPECT_TRUE(near(centre(), {200, 0, 0, 255})) << "no control value";

    Ref<Layer> copy = colorLayer("CI Copy", {64, 48}, {100, 0, 0, 255});
    // No effect is added to the second layer by hand; the snapshot alone has to recreate the
    // chain, the filter and the moved amount.
    copy->loadSnapshot(layer->createSnapshot());
    auto restored = std::dynamic_pointer_cast<CIFXObject>(copy->fxController()->chain()->firstObjectInChain());
    ASSERT_TRUE(restored);
    EXPECT_NEAR(restored->filterHolder()->uiBuilder()->valueForKey("inputAmount").number(), 2.0, 1e-6);
    EXPECT_TRUE(restored->matchesSnap(effect->createSnapshot()));
    Value other = effect->createSnapshot();
    // Only the filter name is changed, so a mismatch here proves that matchesSnap() looks at the
    // filter and not just at the values.
    other.set("resourcePath", "CIColorMatrix");
    EXPECT_FALSE(restored->matchesSnap(other));
    copy->prepareToBeDeleted();
}

TEST_F(CIFXObjectTest, FiltersThatCannotBeMadeAreLeftOutOfTheChain) {
    Ref<VidFXChain> chain = VidFXChainManager::mainManager()->createVidFXChain();
    Ref<CIFXObject> good = gain();
    const Value goodSnap = good->createSnapshot();
    // The two variants differ from the working snapshot in the filter name alone, so the name is
    // the one reason they can fail for.
    Value broken = goodSnap;
    broken.set("resourcePath", GainFilter::kBroken);
    Value missing = goodSnap;
    missing.set("resourcePath", "NoSuchFilter");
    logging::Capture log;
    chain->loadSnapshot(Value::dictionary(
        {{"itemArray", Value::array({broken, goodSnap, missing, Value::dictionary({{"className", "VRAMDelay"}})})}}));
    // Four items go in. The broken and the missing filter are dropped, which leaves the gain and
    // the delay.
    EXPECT_EQ(chain->count(), 2);
    EXPECT_TRUE(log.contains("no image filter named \"FXTestBroken\""));
    EXPECT_TRUE(log.contains("no image filter named \"NoSuchFilter\""));
    Ref<KXFrame> frame = frameOf(solidBuffer({16, 12}, {10, 20, 30, 255}));
    chain->passPtrThruChain(frame.get());
    // The gain was saved at its default of 1, so the colour must come through unchanged.
    EXPECT_TRUE(near(readBuffer(frame->img()).at(8, 6), {10, 20, 30, 255})) << "the rest of the chain runs";
    good->prepareToBeDeleted();
    chain->prepareToBeDeleted();
}

TEST_F(CIFXObjectTest, DisabledEffectsPassFramesOnAndKeepTheirSnapshot) {
    const uint64_t before = CIQCWarningView::warningType();
    // The setting is global. It is put back as soon as the effect is made, which keeps it from
    // other tests and shows that an effect keeps the state it was created with.
    CIQCWarningView::setWarningType(kCIQCWarningDisabled);
    Ref<CIFXObject> effect = gain();
    CIQCWarningView::setWarningType(before);
    ASSERT_TRUE(effect);
    EXPECT_TRUE(effect->disabled());
    EXPECT_EQ(effect->createSnapshot(), Value()) << "nothing loaded yet";
    // The key custom means nothing to the effect. It must still come back, because a disabled
    // effect returns what it was loaded with and does not write a snapshot of its own.
    const Value saved = Value::dictionary({{"className", "CIFXObject"},
                                           {"resourcePath", GainFilter::kName},
                                           {"uiBuilder", Value::dictionary({{"items", Value::dictionary()}})},
                                           {"custom", 7}});
    effect->loadSnapshot(saved);
    EXPECT_EQ(effect->createSnapshot(), saved);
    Ref<KXBuffer> input = solidBuffer({16, 12}, {1, 2, 3, 255});
    Ref<KXFrame> frame = frameOf(input);
    effect->processPassedPtr(frame.get());
    // Compares the buffer itself, not its pixels: a disabled effect hands on the same image and
    // makes no copy.
    EXPECT_EQ(frame->img(), input);
    EXPECT_EQ(effect->copyEffect(), nullptr);
    // Effects made after the change back work again.
    Ref<CIFXObject> later = gain();
    EXPECT_FALSE(later->disabled());
    effect->prepareToBeDeleted();
    later->prepareToBeDeleted();
}
}  // namespace
