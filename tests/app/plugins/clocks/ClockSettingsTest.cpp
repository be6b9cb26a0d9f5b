// The clock settings inspector offscreen: the mode menu from the MIDI sources and audio
// inputs, choosing a mode there, the Link label by mode and peers, and the count fields.

#include <shared_mutex>

#include "app/foundation/menus/KXMenuRep.h"
#include "app/plugins/clocks/ClockSettings.h"
#include "app/uiobjects/popup/PUBMenuItem.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/audio/NullAudioBackend.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCMessage.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "tests/app/plugins/PluginsTestSupport.h"

using namespace pluginstest;

namespace {
// Stands in for the Link session, so no network is needed. A case sets the peer count straight in
// the field, and the session itself always answers beat 0 at 120 BPM. Beats and tempos published
// to it are dropped.
class PeersLink : public ClockLinkProtocol {
public:
    bool enabled() const override { return on; }
    void setEnabled(bool e) override { on = e; }
    int numberOfPeers() const override { return peers; }
    void setBeatsPerMeasure(double) override {}
    bool getBeatAndBPM(double& beat, double& bpm) override {
        beat = 0, bpm = 120;
        return true;
    }
    void setBeatAndBPM(double, double, bool) override {}
    bool on = false;
    int peers = 0;
};

// Puts the shared inspector on the fixture's clock, with one MIDI source, one audio input and a
// fake Link session. The inspector, the source hook and the current audio backend outlive a test,
// so TearDown has to undo what SetUp installs.
class ClockSettingsTest : public ClockFixture {
protected:
    void SetUp() override {
        // A user who never chose an input for audio tracking (a case's choice is remembered).
        UserDefaults::standard().removeObjectForKey("LastZeroziduzAudioInput");
        // The remembered input has to be gone before clocks are made, because a new clock starts
        // on it, as the addClock() check in the first case shows.
        ClockFixture::SetUp();
        backend_ = NullAudioBackend::make();
        // addDevice() returns the device's id, which is what setDefaultInputDevice() takes.
        backend_->setDefaultInputDevice(backend_->addDevice({0, "Line In", "", 2, 0, 48000, 256}));
        AudioDeviceBackend::setCurrent(backend_);
        // Each pair is the title shown in the menu, then the name the clock stores: choosing
        // "Beat" below makes "Box: Beat" the clock's MIDI device.
        ClockSettingsInspector::midiSources.install([] {
            return std::vector<std::pair<std::string, std::string>>{{"Beat", "Box: Beat"}};
        });
        link_ = std::make_shared<PeersLink>();
        ds_->setLink(link_);
        settings_ = ClockSettingsInspector::shared();
        // Comes after the backend and the MIDI sources are installed, since the mode menu is built
        // from both and the shared inspector may still hold an earlier test's menu.
        settings_->updateModesMenu();
        clock_->setInspected(true);
        settings_->refresh();
    }
    void TearDown() override {
        // The clock leaves the shared inspector first, while the fixture still holds it. The hook
        // and the backend go next, so the next test does not see them.
        clock_->setInspected(false);
        ClockSettingsInspector::midiSources.reset();
        AudioDeviceBackend::setCurrent(nullptr);
        UserDefaults::standard().removeObjectForKey("LastZeroziduzAudioInput");
        ClockFixture::TearDown();
    }
    // Does what a user's choice does in two steps: the selection moves without being applied, then
    // the menu's action applies it. The refresh brings labels and hidden controls up to date.
    // Indexes count the mode headings too: 0 Internal, 1 MIDI Slave, 2 its default, 3 "Beat", 4
    // Zeroziduz, 5 its default, 6 "Line In".
    void choose(long index) {
        settings_->modeButton()->selectItemAtIndex(int32_t(index), false);
        settings_->clockModeMenuUsed();
        settings_->refresh();
    }
    Ref<NullAudioBackend> backend_;
    std::shared_ptr<PeersLink> link_;
    Ref<ClockSettingsInspector> settings_;
};
}  // namespace

TEST_F(ClockSettingsTest, ModeMenuLinkLabelAndCounts) {
    ASSERT_EQ(settings_->plugin(), clock_);
    // The two mode titles "MIDI Slave" and "Zeroziduz" are items of their own, each followed by
    // its default and then its devices. The fixed indexes used below depend on this order.
    EXPECT_EQ(
        settings_->modeButton()->allItemNames(),
        (std::vector<std::string>{"Internal", "MIDI Slave", "<Default>", "Beat", "Zeroziduz", "<Default>", "Line In"}));
    EXPECT_EQ(settings_->beatsTextField()->stringValue(), "4");
    EXPECT_EQ(settings_->linkLabelText(), "Ableton Link:");
    EXPECT_TRUE(settings_->audioGainSlider()->isHidden());
    // The check mark follows the audio input, not the mode: it is set although the gain slider is
    // still hidden.
    EXPECT_EQ(settings_->modeItemAt(5)->state(), 1) << "a new clock's \"<Default>\"";

    choose(3);  // MIDI slave on "Beat"
    EXPECT_EQ(ds_->mode(), ClockDS::kModeMIDISlave);
    EXPECT_EQ(ds_->lastMIDIClockDeviceName(), "Box: Beat");
    EXPECT_EQ(settings_->modeButton()->titleOfSelectedItem(), "Beat");
    // A clock that follows MIDI offers no Link switch.
    EXPECT_TRUE(settings_->abletonLinkButton()->isHidden());

    choose(6);  // audio tracking on "Line In", remembered for clocks made later
    EXPECT_EQ(ds_->mode(), ClockDS::kModeZeroziduz);
    EXPECT_EQ(ds_->wavebrainDeviceName(), "Line In");
    EXPECT_EQ(UserDefaults::standard().stringForKey("LastZeroziduzAudioInput"), "Line In");
    EXPECT_FALSE(settings_->audioGainSlider()->isHidden());
    // Only the chosen input is checked.
    EXPECT_EQ(settings_->modeItemAt(6)->state(), 1);
    EXPECT_EQ(settings_->modeItemAt(5)->state(), 0);
    // Changing the fake's field notifies nobody, so the label stays old until the refresh. The
    // wording depends on mode and count: "publish to" while audio is tracked, "1 peer" but "2
    // peers", and no count without peers.
    link_->peers = 1;
    settings_->refresh();
    EXPECT_EQ(settings_->linkLabelText(), "publish to Ableton Link (1 peer)");
    // A clock made now starts on the remembered "Line In" without anyone choosing it there.
    EXPECT_EQ(addClock()->clockDS()->deviceID(), "Line In");

    choose(0);
    EXPECT_EQ(ds_->mode(), ClockDS::kModeInternal);
    link_->peers = 2;
    settings_->refresh();
    EXPECT_EQ(settings_->linkLabelText(), "Ableton Link (2 peers)");
    // As in choose(), the value is set first and the button's action is then called by hand; the
    // action is what carries the value to the clock.
    settings_->abletonLinkButton()->setBoolValueAndOutput(true, false);
    settings_->abletonLinkButtonUsed();
    EXPECT_TRUE(ds_->abletonLinkEnabled());

    struct Case {
        const char* typed;
        int beats;
    };
    // The order matters. "0" is raised to 1 and "1000" lowered to 64, and "abc" then leaves that
    // 64 in place. "1e300" must also end at 64, neither wrapping round nor being read as 1.
    for (const Case& c : {Case{"3", 3}, Case{"0", 1}, Case{"1000", 64}, Case{"abc", 64}, Case{"1e300", 64}}) {
        settings_->beatsTextField()->setStringValue(c.typed);
        settings_->setBeatsPerMeasure();
        EXPECT_EQ(ds_->beatsPerMeasure(), c.beats) << c.typed;
        // The field is rewritten with the count that was kept, so a refused or clamped entry does
        // not stay on show.
        EXPECT_EQ(settings_->beatsTextField()->stringValue(), std::to_string(c.beats)) << c.typed;
    }
    // New MIDI sources and audio inputs reach the menu.
    ClockSettingsInspector::midiSources.install([] {
        return std::vector<std::pair<std::string, std::string>>{{"Beat", "Box: Beat"}, {"Pad", "Pad"}};
    });
    // Replacing the source hook tells nobody, so the MIDI setup notice is posted by hand. The
    // audio backend needs no such help: "Mic" reaches the menu from addDevice() alone.
    NotificationCenter::defaultCenter().post("JEXO5MIDISetupChangedNotification");
    backend_->addDevice({0, "Mic", "", 1, 0, 48000, 256});
    EXPECT_EQ(settings_->modeButton()->allItemNames(),
              (std::vector<std::string>{"Internal", "MIDI Slave", "<Default>", "Beat", "Pad", "Zeroziduz", "<Default>",
                                        "Line In", "Mic"}));
    // Item 1 gives mode 1, so the menu index is itself the stored display mode.
    settings_->displayTimeModeButton()->selectItemAtIndex(1, false);
    settings_->displayTimeModeButtonUsed();
    EXPECT_EQ(clock_->displayTimeMode(), 1);
    UserDefaults::standard().removeObjectForKey("LastZeroziduzAudioInput");
}

// The audio tracker's three sliders are the clock's own item sliders: the inspector shows them
// in audio-tracking mode, a value moves the engine, and a preset keeps each one's receivers with
// its value; an older preset's bare numbers still load.
TEST_F(ClockSettingsTest, TheAudioSlidersAreTheClocksItemSlidersSavedWithTheirReceivers) {
    // Audio tracking on "Line In", the mode in which the inspector shows these sliders.
    choose(6);
    const std::pair<Ref<SliderUIObjectControl>, Ref<SliderUIObject>> shown[] = {
        {settings_->audioGainSlider(), clock_->zeroziduzGainSlider()},
        {settings_->audioThresholdSlider(), clock_->zeroziduzThresholdSlider()},
        {settings_->antiDelaySlider(), clock_->zeroziduzAntiDelaySlider()}};
    for (const auto& [view, model] : shown) {
        ASSERT_TRUE(model);
        // Compares identity, not value: an inspector with its own copy of a slider would fail here
        // even with equal numbers.
        EXPECT_EQ(view->myObject(), model) << model->sliderName();
        // Each address holds the slider's own name, so receivers loaded into the wrong slider
        // would be noticed below.
        model->createNewReceiver()->setSrcString("/clock/" + model->sliderName());
    }
    // The ranged value is in the engine's own units, so 2.0 on the slider has to arrive as a gain
    // of exactly 2.0.
    clock_->zeroziduzGainSlider()->setValueWithRangedValue(2.0, true, true);
    EXPECT_DOUBLE_EQ(ds_->wavebrainGain(), 2.0);
    clock_->zeroziduzThresholdSlider()->setValueWithRangedValue(0.25, true, true);
    EXPECT_DOUBLE_EQ(ds_->wavebrainPauseOnSilenceDelayThresh(), 0.25);

    const Value preset = clock_->createLocalPresetSnapshot();
    // A second clock has none of these receivers or values yet, so what it shows after the load
    // came from the preset.
    Ref<ClockPlugin> other = addClock();
    other->loadLocalPresetSnapshot(preset);
    for (const auto& model :
         {other->zeroziduzGainSlider(), other->zeroziduzThresholdSlider(), other->zeroziduzAntiDelaySlider()}) {
        // The reference is null when no receiver was loaded; testing it first turns that into a
        // failed check instead of a crash.
        Ref<KXNodeReceiver> r = model->receiverArray()->lockFirstObject();
        EXPECT_TRUE(r && r->srcString() == "/clock/" + model->sliderName()) << model->sliderName();
    }
    EXPECT_DOUBLE_EQ(other->clockDS()->wavebrainGain(), 2.0);
    EXPECT_NEAR(other->zeroziduzThresholdSlider()->rangedValue(), 0.25, 1e-9);

    // The bare numbers differ from what the clock holds by now: gain goes from 2.0 to 0.5 and
    // threshold from 0.25 to 0.75. A load that ignored them would therefore show.
    Value older = Value::dictionary();
    older.set("zeroziduzGainSlider", Value(0.5));
    older.set("zeroziduzThresholdSlider", Value(0.75));
    other->loadLocalPresetSnapshot(older);
    EXPECT_NEAR(other->zeroziduzGainSlider()->rangedValue(), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(other->clockDS()->wavebrainGain(), 0.5);
    EXPECT_DOUBLE_EQ(other->clockDS()->wavebrainPauseOnSilenceDelayThresh(), 0.75);
}

TEST_F(ClockSettingsTest, TheModeMenuIsTheClocksItemPopUpAppliedWhereItIsChosen) {
    const Ref<PopUpButtonUIObject>& menu = clock_->modeMenu();
    ASSERT_TRUE(menu);
    // The button shows the clock's own model, so a choice made on either side is the same choice.
    EXPECT_EQ(settings_->modeButton()->myObject(), menu);
    // A receiver's choice on its own thread reaches the engine at once, and a refresh in
    // between does not take it back.
    menu->itemNameReceiver()->setSrcString("/clock/mode");
    menu->itemNameReceiver()->setEnabled(true);
    // Joined before the check, with no main queue drained in between: the mode has to be set on
    // the choosing thread itself.
    std::thread([&] { menu->selectItemAtIndex(6, true); }).join();
    EXPECT_EQ(ds_->mode(), ClockDS::kModeZeroziduz);
    settings_->refresh();
    EXPECT_EQ(menu->selectedItemIndex(), 6);
    // The second argument decides whether the choice is applied. With false the engine keeps its
    // old mode, and the refresh must not pull the selection back to match it.
    menu->selectItemAtIndex(0, false);  // chosen, not yet applied
    settings_->refresh();
    EXPECT_EQ(menu->selectedItemIndex(), 0);
    settings_->clockModeMenuUsed();
    EXPECT_EQ(ds_->mode(), ClockDS::kModeInternal);

    // Saved as its item snapshot with its receiver; an older save's bare mode still loads.
    menu->selectItemAtIndex(3, true);
    // Item 3, MIDI Slave on "Beat", was applied just above, so the snapshot holds a mode other
    // than the internal one loaded at the end.
    const Value preset = clock_->createLocalPresetSnapshot();
    ASSERT_TRUE(preset["modeButton"].isDictionary());
    Ref<ClockPlugin> other = addClock();
    other->loadLocalPresetSnapshot(preset);
    EXPECT_EQ(other->modeMenu()->itemNameReceiver()->srcString(), "/clock/mode");
    EXPECT_EQ(other->clockDS()->mode(), ClockDS::kModeMIDISlave);
    Value older = Value::dictionary();
    // The older form is a plain integer under "mode" instead of a dictionary under "modeButton".
    // The second clock is in MIDI slave mode by now, so reaching internal mode proves the number
    // was read.
    older.set("mode", Value(int64_t(ClockDS::kModeInternal)));
    other->loadLocalPresetSnapshot(older);
    EXPECT_EQ(other->clockDS()->mode(), ClockDS::kModeInternal);
}

// A change of the audio devices changes the mode menu's items in place: the clock keeps its
// model, the items that stay keep their receivers and the choice stays on the audio input's
// "<Default>" (the MIDI one has the same title). Before, the menu was replaced whole and every
// item's receiver was lost.
TEST_F(ClockSettingsTest, TheModeMenusItemsKeepTheirReceiversWhenTheDevicesChange) {
    // Holds its own reference rather than one to the clock's member. If the clock swapped its
    // model, this would still name the old one and the comparison below would fail.
    const Ref<PopUpButtonUIObject> menu = clock_->modeMenu();
    ASSERT_TRUE(menu);
    // Reads under the menu's shared lock, as the item list can be changed by a rebuild. Without a
    // menu the result is null.
    auto itemAt = [&](int32_t i) -> Ref<KXMenuItemRep> {
        std::shared_lock lock(menu->menuLock());
        return menu->buttonMenuRep() ? menu->buttonMenuRep()->itemAtIndex(i) : nullptr;
    };
    // The title alone is not enough, since "<Default>" occurs under both MIDI and audio. The tag,
    // which is the mode, tells them apart: "<Default>" with kModeZeroziduz finds only the audio
    // one.
    auto itemTitled = [&](const std::string& title, int64_t tag) -> Ref<PUBMenuItem> {
        for (int32_t i = 0; i < menu->menuItemCount(); ++i)
            if (auto item = std::dynamic_pointer_cast<PUBMenuItem>(itemAt(i));
                item && item->title() == title && item->tag() == tag)
                return item;
        return nullptr;
    };
    // Holding the items keeps them alive through the rebuilds, so a new item cannot turn up at the
    // same address and pass for the old one.
    Ref<PUBMenuItem> lineIn = itemTitled("Line In", ClockDS::kModeZeroziduz);
    Ref<PUBMenuItem> beat = itemTitled("Beat", ClockDS::kModeMIDISlave);
    ASSERT_TRUE(lineIn && beat);
    const std::string linePath = "/OSC/clockModeLineIn", beatPath = "/OSC/clockModeBeat";
    for (const auto& [item, path] : {std::pair{lineIn, linePath}, std::pair{beat, beatPath}}) {
        Ref<BoolNodeReceiver> r = item->createBoolReceiver();
        r->setSrcString(path);
        r->setEnabled(true);
    }
    Ref<PUBMenuItem> audioDefault = itemTitled("<Default>", ClockDS::kModeZeroziduz);
    ASSERT_TRUE(audioDefault);
    // The index is looked up from the item, and true applies the choice at once, which the mode
    // check relies on.
    menu->selectItemAtIndex(menu->indexOfItem(audioDefault), true);
    ASSERT_EQ(ds_->mode(), ClockDS::kModeZeroziduz);

    // The id is kept so that exactly this device can be taken away again; the menu is thus changed
    // once by growing and once by shrinking.
    const uint32_t mic = backend_->addDevice({0, "USB Mic", "", 1, 0, 48000, 256});
    settings_->updateModesMenu();
    ASSERT_TRUE(itemTitled("USB Mic", ClockDS::kModeZeroziduz)) << "the new input is offered";
    backend_->removeDevice(mic);
    settings_->updateModesMenu();
    ASSERT_FALSE(itemTitled("USB Mic", ClockDS::kModeZeroziduz));

    EXPECT_EQ(clock_->modeMenu(), menu) << "the clock keeps its model";
    // The same object has to come back, not an equal one, because the receiver hangs on the item.
    EXPECT_EQ(itemTitled("Line In", ClockDS::kModeZeroziduz), lineIn) << "the item stays, with its receiver";
    EXPECT_EQ(itemTitled("Beat", ClockDS::kModeMIDISlave), beat);
    ASSERT_TRUE(lineIn->boolReceiver() && beat->boolReceiver());
    EXPECT_EQ(lineIn->boolReceiver()->srcString(), linePath);
    // Checked by item, as a title check would also accept the MIDI "<Default>".
    EXPECT_EQ(menu->selectedItem(), audioDefault) << "the choice stays on the audio input's default";

    // The kept receivers still choose.
    auto press = [](const std::string& path) {
        for (float v : {1.0f, 0.0f}) {
            auto msg = OSCMessage::createWithAddress(path);
            msg->addValue(OSCValue::createWithFloat(v));
            OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
        }
    };
    press(beatPath);
    EXPECT_EQ(ds_->mode(), ClockDS::kModeMIDISlave);
    press(linePath);
    EXPECT_EQ(ds_->mode(), ClockDS::kModeZeroziduz);
    // The device moved as well as the mode: the choice was on the default before, and the kept
    // item now names "Line In".
    EXPECT_EQ(ds_->deviceID(), "Line In");
}
