// The two-channel mixer on two layers: the crossfade through the curves onto the layers'
// opacities and the published nodes, the side buttons, cut, timed fades on the fake control
// clock within the crossfader's envelope, auto-fade on layer triggers, its own-node guard,
// renaming, and the saved setup with its options.

#include "app/control/curves/KXWaveform.h"
#include "app/control/ground/ControlNotifications.h"
#include "app/plugins/utility/TCMOptions.h"
#include "app/plugins/utility/TwoChannelMixer.h"
#include "app/render/layers/Layer.h"
#include "app/render/taps/KXTapReceive.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiviews/curves/KXWaveformGLView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/TextField.h"
#include "tests/app/plugins/PluginsTestSupport.h"

using namespace pluginstest;

namespace {
class TwoChannelMixerTest : public PluginsFixture {
protected:
    void SetUp() override {
        PluginsFixture::SetUp();
        for (auto [layer, name] : {std::pair{&left, "Mix Left"}, {&right, "Mix Right"}}) {
            *layer = Layer::create();
            ASSERT_TRUE((*layer)->setLayerName(name));
        }
        mixer = TwoChannelMixer::make();
        list_->pluginArray()->lockAddObject(mixer);
        mixer->leftTap()->setName(left->sTap()->name());
        mixer->rightTap()->setName(right->sTap()->name());
        root = "/" + mixer->pluginName();
    }
    void TearDown() override {
        mixer->prepareToBeDeleted();
        for (const auto& layer : {left, right}) layer->prepareToBeDeleted();
        PluginsFixture::TearDown();
    }
    static double opacity(const Ref<Layer>& layer) { return layer->compController()->alphaSlider()->value(); }
    void moveTo(double x) { mixer->crossfadeSlider()->setDoubleValueAndOutput(x, true, true); }

    Ref<Layer> left, right;
    Ref<TwoChannelMixer> mixer;
    std::string root;
};
}  // namespace

TEST_F(TwoChannelMixerTest, TheCrossfaderSetsBothSidesThroughTheCurves) {
    EXPECT_EQ(mixer->pluginName(), "TCM 1");
    // A mark in the middle of the crossfader; the curve editor's grid: 4 divisions of 2, 4 rows.
    const auto marks = mixer->crossfadeSlider()->markArray()->lockCreateArrayCopy();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_DOUBLE_EQ(marks.front()->markValue(), 0.5);
    const Ref<KXWaveformGLView>& curves = TCMOptionsInspector::shared()->waveformView();
    ASSERT_TRUE(curves);
    const gfx::Rect plot(0, 0, 800, 400);
    EXPECT_DOUBLE_EQ(curves->snapPointToGrid({101, 201}, plot).x, 100) << "the subdivision line";
    EXPECT_DOUBLE_EQ(curves->snapPointToGrid({101, 101}, plot).y, 100) << "a row line";
    ASSERT_EQ(mixer->leftLayer(), left);
    ASSERT_EQ(mixer->rightLayer(), right);
    const struct {
        double x, l, r;
        bool side;
    } cases[] = {{0.25, 0.75, 0.25, false}, {0.5, 0.5, 0.5, true}, {0.4999, 0.5001, 0.4999, false}, {1, 0, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        moveTo(c.x);
        EXPECT_NEAR(opacity(left), c.l, 1e-4);
        EXPECT_NEAR(opacity(right), c.r, 1e-4);
        EXPECT_NEAR(nodeValue(root + "/crossfader"), c.x, 1e-4);
        EXPECT_NEAR(nodeValue(root + "/leftOpacity"), c.l, 1e-4);
        EXPECT_NEAR(nodeValue(root + "/rightOpacity"), c.r, 1e-4);
        EXPECT_EQ(mixer->cutButton()->boolValue(), c.side);
        EXPECT_EQ(mixer->fadeButton()->boolValue(), c.side);
    }
    // An edited curve: a node in the middle of the right curve.
    mixer->rightFadeCurve()->addNodeAtPoint(0.5, 0.1);
    moveTo(0.5);
    EXPECT_NEAR(opacity(right), 0.1, 1e-3);

    // The mixer's own crossfader node is no source for its crossfader and side buttons; its
    // levels are.
    for (const Ref<KXUIObject>& item :
         std::vector<Ref<KXUIObject>>{mixer->crossfadeSlider(), mixer->cutButton(), mixer->fadeButton()}) {
        Ref<KXNodeReceiver> r = item->createNewReceiver();
        ASSERT_TRUE(r);
        r->setSrcString(root + "/crossfader");
        EXPECT_EQ(r->srcString(), kNoSrcChosen) << item->description();
        r->setSrcString(root + "/leftOpacity");
        EXPECT_EQ(r->srcString(), root + "/leftOpacity") << item->description();
    }
    // Renaming moves the three nodes.
    mixer->setPluginName("Mixer");
    moveTo(0.75);
    EXPECT_NEAR(nodeValue("/Mixer/rightOpacity"), opacity(right), 1e-6);
    EXPECT_FALSE(nodeExists(root + "/crossfader"));
    EXPECT_TRUE(nodeExists("/Mixer/crossfader") && nodeExists("/Mixer/leftOpacity"));
}

TEST_F(TwoChannelMixerTest, CutAndTimedFadesReachTheSideOnTheControlClock) {
    moveTo(0);
    mixer->setFadeDuration(2);
    advanceTo(10);
    mixer->startFadeTo(1.0);
    ASSERT_TRUE(mixer->fadeRunning());
    advanceTo(11);
    mixer->fadeTimerCallback();
    EXPECT_NEAR(mixer->crossfadeSlider()->value(), 0.5, 1e-9);
    EXPECT_NEAR(opacity(right), 0.5, 1e-9);
    advanceTo(12.5);
    mixer->fadeTimerCallback();
    EXPECT_EQ(mixer->crossfadeSlider()->value(), 1.0);
    EXPECT_FALSE(mixer->fadeRunning());
    EXPECT_EQ(opacity(left), 0.0);

    // Within the envelope: a fade up ends at its top as soon as a tick reaches it; the first
    // tick of a fade up from the bottom does not end it.
    moveTo(0);
    mixer->crossfadeSlider()->setMaxEnv(0.8, false);
    mixer->startFadeTo(1.0);
    mixer->fadeTimerCallback();
    EXPECT_TRUE(mixer->fadeRunning());
    advanceTo(14.2);  // 0.85 on a 2 s fade
    mixer->fadeTimerCallback();
    EXPECT_NEAR(mixer->crossfadeSlider()->value(), 0.8, 1e-9);
    EXPECT_FALSE(mixer->fadeRunning());
    mixer->crossfadeSlider()->setMaxEnv(1.0, false);

    // Cut during a fade stops it and jumps at once; the fade button fades to its side. Both
    // act on the main thread.
    mixer->setFadeDuration(1);
    mixer->startFadeTo(0.0);
    mixer->cutButton()->setBoolValueAndOutput(true, true);
    dispatch::drainMainQueue();
    EXPECT_FALSE(mixer->fadeRunning());
    EXPECT_EQ(mixer->crossfadeSlider()->value(), 1.0);
    mixer->fadeButton()->setBoolValueAndOutput(false, true);
    dispatch::drainMainQueue();
    ASSERT_TRUE(mixer->fadeRunning());
    advanceTo(15.5);
    mixer->fadeTimerCallback();
    EXPECT_EQ(mixer->crossfadeSlider()->value(), 0.0);
    // A duration of 0 ends at the first tick.
    mixer->setFadeDuration(0);
    mixer->startFadeTo(1.0);
    mixer->fadeTimerCallback();
    EXPECT_EQ(mixer->crossfadeSlider()->value(), 1.0);
    EXPECT_FALSE(mixer->fadeRunning());
}

TEST_F(TwoChannelMixerTest, AutoFadeFollowsTheLayerThatLoadedAFile) {
    moveTo(0);
    mixer->setFadeDuration(1);
    auto trigger = [](const Ref<Layer>& layer) {
        NotificationCenter::defaultCenter().post(kLayerTriggerNotification, layer);
    };
    trigger(right);
    EXPECT_FALSE(mixer->fadeRunning()) << "auto-fade is off";
    mixer->autoFadeButton()->setBoolValueAndOutput(true, true);
    Ref<Layer> other = Layer::create();
    trigger(other);
    EXPECT_FALSE(mixer->fadeRunning());
    NotificationCenter::defaultCenter().post(kPresetStartNotification);
    trigger(right);
    EXPECT_FALSE(mixer->fadeRunning()) << "no fades while a preset restores";
    NotificationCenter::defaultCenter().post(kPresetDoneNotification);
    trigger(right);
    ASSERT_TRUE(mixer->fadeRunning());
    advanceTo(2);
    mixer->fadeTimerCallback();
    EXPECT_EQ(mixer->crossfadeSlider()->value(), 1.0);
    trigger(left);
    advanceTo(4);
    mixer->fadeTimerCallback();
    EXPECT_EQ(mixer->crossfadeSlider()->value(), 0.0);
    other->prepareToBeDeleted();
}

TEST_F(TwoChannelMixerTest, ASavedMixerRestoresWithoutDrivingTheLayers) {
    moveTo(0.3);
    mixer->rightFadeCurve()->addNodeAtPoint(0.5, 0.2);
    mixer->optionsController()->setMaxFadeDuration(4);
    mixer->optionsController()->fadeTimeSliderUsed(3);
    mixer->optionsController()->setAudioFlag(false);
    mixer->autoFadeButton()->setBoolValueAndOutput(true, true);
    Value snap = mixer->createSnapshot();
    snap.set("RestContent", Value(true));
    EXPECT_EQ(snap["state"]["opts"]["audio"].toBool(true), false);
    EXPECT_EQ(mixer->fadeDuration(), 3);

    auto restored = TwoChannelMixer::make();
    list_->pluginArray()->lockAddObject(restored);
    left->compController()->alphaSlider()->setDoubleValue(0.9, true);
    restored->loadSnapshot(snap);
    EXPECT_NEAR(restored->crossfadeSlider()->value(), 0.3, 1e-6);
    EXPECT_EQ(restored->leftLayer(), left);
    EXPECT_EQ(restored->rightLayer(), right);
    EXPECT_EQ(restored->rightFadeCurve()->nodes().size(), 3u);
    EXPECT_EQ(restored->optionsController()->maxFadeDuration(), 4);
    EXPECT_EQ(restored->fadeDuration(), 3);
    EXPECT_FALSE(restored->optionsController()->audioFlag());
    EXPECT_TRUE(restored->autoFadeButton()->boolValue());
    EXPECT_NEAR(opacity(left), 0.9, 1e-9) << "the restore drives no layer";
    restored->prepareToBeDeleted();

    // Options without a maximum take 10 s, without "audio" the flag is on; bad maxima are kept out.
    Ref<TCMOptionsController> options = mixer->optionsController();
    options->loadSnapshot(Value::dictionary());
    EXPECT_EQ(options->maxFadeDuration(), 10);
    EXPECT_TRUE(options->audioFlag());
    for (double bad : {0.0, -5.0, double(NAN)}) options->setMaxFadeDuration(bad);
    EXPECT_EQ(options->maxFadeDuration(), 10);
    EXPECT_DOUBLE_EQ(mixer->fadeDuration(), 7.5) << "3 of 4 s on the 10 s scale";
    Ref<TCMOptionsInspector> inspector = TCMOptionsInspector::shared();
    mixer->setInspected(true);
    inspector->refresh();
    EXPECT_EQ(inspector->titleText(), "(" + mixer->pluginName() + ")");
    EXPECT_EQ(inspector->fadeDurationField()->stringValue(), "10.0");
    EXPECT_EQ(inspector->waveformView()->waveforms(),
              (std::vector<Ref<KXWaveform>>{mixer->leftFadeCurve(), mixer->rightFadeCurve()}));
    for (const char* typed : {"-5", "abc", "5s"}) {
        logging::Capture log;
        inspector->fadeDurationField()->setStringValue(typed);
        inspector->textFieldUsed();
        EXPECT_EQ(options->maxFadeDuration(), 10) << typed;
        EXPECT_EQ(log.contains("couldnt parse string"), std::string(typed) != "-5") << typed;
    }
    inspector->fadeDurationField()->setStringValue("2.5");
    inspector->textFieldUsed();
    EXPECT_EQ(options->maxFadeDuration(), 2.5);
    EXPECT_DOUBLE_EQ(mixer->fadeDuration(), 1.875) << "the duration follows the new scale";
    mixer->setInspected(false);
    EXPECT_TRUE(inspector->waveformView()->waveforms().empty()) << "the curves leave the editor";
}

// Older saves held the fade duration in seconds as a bare {"val"} and the sides' pop-ups as
// {"title"}; they load into the item controls with their values.
TEST_F(TwoChannelMixerTest, AnOlderSaveLoadsIntoTheItemControls) {
    const std::string leftName = left->sTap()->name(), rightName = right->sTap()->name();
    auto side = [](const std::string& tap) {
        return Value::dictionary({{"name", Value(tap)}, {"pop", Value::dictionary({{"title", Value(tap)}})}});
    };
    const struct {
        const char* what;
        Value opts;
        double duration;
    } cases[] = {
        {"bare seconds",
         Value::dictionary({{"fadeTimeSlider", Value::dictionary({{"val", Value(3.0)}})}, {"mxFdDrtn", Value(4.0)}}),
         3},
        {"a slider's snapshot",
         Value::dictionary({{"fadeTimeSlider", Value::dictionary({{"val", Value(0.5)}, {"maxEnv", Value(1.0)}})},
                            {"mxFdDrtn", Value(4.0)}}),
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto restored = TwoChannelMixer::make();
        list_->pluginArray()->lockAddObject(restored);
        restored->loadLocalPresetSnapshot(
            Value::dictionary({{"LT", side(rightName)}, {"RT", side(leftName)}, {"opts", c.opts}}), false);
        EXPECT_DOUBLE_EQ(restored->fadeDuration(), c.duration);
        EXPECT_DOUBLE_EQ(restored->optionsController()->fadeTimeSlider()->rangedValue(), c.duration);
        EXPECT_EQ(restored->leftLayer(), right);
        EXPECT_EQ(restored->rightLayer(), left);
        // Saved again, the slider keeps its value in its own snapshot.
        Value saved = restored->optionsController()->createSnapshot();
        restored->optionsController()->loadSnapshot(saved);
        EXPECT_DOUBLE_EQ(restored->fadeDuration(), c.duration);
        restored->prepareToBeDeleted();
    }
}
