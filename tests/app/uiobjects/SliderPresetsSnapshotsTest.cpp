/*
 * Checks how a slider's state is stored in dictionaries and brought back, whole or in part. A
 * local snapshot holds the slider's own settings, a full one adds its presets, and a preset keeps
 * a snapshot with a mask of the parts to restore when it is triggered. The mask bits relied on
 * here are 1 for the value and curve, 8 for the receivers and 16 for the envelope, with 31 for
 * everything. Older formats, malformed input and the texts a preset inspector shows are covered as
 * well.
 */
#include "platform/foundation/Dispatch.h"
#include "tests/app/uiobjects/UIObjectsTestSupport.h"
#include "tests/support/ScopedInspectorHook.h"

namespace {
using namespace uitest;
using SliderPresetTest = SliderFixture;
using SliderSnapshotTest = SliderFixture;

// A slider with a sender, a receiver, a mark, an envelope, a curve and a value.
Ref<SliderUIObject> furnished(const Ref<SliderUIObject>& s) {
    s->createNewSender();
    s->createNewReceiver()->setSrcString("/OSC/furnished");
    s->createMarkWithRangedValue(0.3);
    s->setMinEnvMaxEnv(0.1, 0.9, true, false);
    s->setSliderMode(1);
    s->setDoubleValue(0.7);
    return s;
}

// Storing the snapshot and mask changes nothing on the slider until the preset is triggered. The
// cast is needed because the mask belongs to the slider's own preset type.
Ref<SliderUIObjectPreset> presetWithMask(const Ref<SliderUIObject>& s, const Value& snap, int32_t mask) {
    auto p = std::dynamic_pointer_cast<SliderUIObjectPreset>(s->createNewPreset());
    p->setSnap(snap);
    p->setPresetUpdateFlag(mask);
    return p;
}

TEST_F(SliderPresetTest, MaskRestoresOnlyItsPartsAndOnlyForThatTrigger) {
    auto source = furnished(slider());
    Value full = source->createLocalSnapshot();
    // Furnishing the source set its value with output, which may already have counted an action.
    actions.count = 0;
    auto s = slider();
    auto p = presetWithMask(s, full, 1);
    // Mask 1 brings over the value 0.7 and the curve mode, while the sender, receiver, mark and
    // envelope held in the same snapshot are left out. Restoring the value this way runs the
    // action once.
    s->presetTriggered(p);
    EXPECT_DOUBLE_EQ(s->value(), 0.7);
    EXPECT_EQ(s->sliderMode(), 1);
    EXPECT_EQ(s->senderArray()->count(), 0u);
    EXPECT_EQ(s->receiverArray()->count(), 0u);
    EXPECT_EQ(s->markArray()->count(), 0u);
    EXPECT_EQ(s->minEnv(), 0);
    EXPECT_EQ(actions.count, 1);

    // A later local load (paste, a panel's preset list) restores every part again.
    EXPECT_EQ(s->localPresetUpdateFlag(), 31);
    s->loadLocalSnapshot(full);
    EXPECT_EQ(s->senderArray()->count(), 1u);
    EXPECT_EQ(s->receiverArray()->count(), 1u);
    EXPECT_EQ(s->markArray()->count(), 1u);
    EXPECT_EQ(s->minEnv(), 0.1);
}

TEST_F(SliderPresetTest, EnvelopeMaskMovesTheValueWithoutTheAction) {
    auto s = slider();
    s->setDoubleValue(0.95, false);
    // Only the envelope is taken, so the stored 0.1 is ignored and the slider's own 0.95 is
    // clamped to the new max of 0.8.
    auto p = presetWithMask(s, Value::dictionary({{"minEnv", 0.2}, {"maxEnv", 0.8}, {"val", 0.1}}), 16);
    s->presetTriggered(p);
    EXPECT_EQ(s->value(), 0.8);
    EXPECT_EQ(actions.count, 0);
}

TEST_F(SliderPresetTest, ReceiverMaskArmsSoftTakeoverAtTheSavedValue) {
    gSliderSoftTakeoverMode = 2;
    auto s = slider();
    // Mask 8 leaves the value at 0.5, but the stored 0.3 is still read: it becomes the last
    // received value, the point from which soft takeover compares what the restored receiver gets.
    Value snap = Value::dictionary(
        {{"val", 0.3}, {"rcvrs", Value::array({Value::dictionary({{"src", "/OSC/pickup"}, {"wantsEnbl", true}})})}});
    auto p = presetWithMask(s, snap, 8);
    s->presetTriggered(p);
    ASSERT_TRUE(s->usingAReceiver());
    EXPECT_TRUE(s->softTakeoverFlag());
    EXPECT_EQ(s->lastReceivedMouseValue(), 0.3);
    EXPECT_EQ(s->value(), 0.5);
}

TEST_F(SliderPresetTest, TriggerReceiverReachesTheSliderOnTheMainQueue) {
    auto s = slider();
    auto p = presetWithMask(s, Value::dictionary({{"val", 0.6}}), 31);
    // The receiver's call only queues the trigger, so the value is still 0.5 right after it and
    // changes once the main queue runs.
    p->boolReceiverValueReceived(p->nodeReceiver().get(), true);
    EXPECT_EQ(s->value(), 0.5);
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return s->value() == 0.6; }, 5));
    // Without a stored snapshot nothing happens.
    auto empty = std::dynamic_pointer_cast<SliderUIObjectPreset>(s->createNewPreset());
    s->presetTriggered(empty);
    EXPECT_EQ(s->value(), 0.6);
    EXPECT_FALSE(empty->envStringForInspector());
}

TEST_F(SliderPresetTest, MaskKeysOldAndNewAndInspectorTexts) {
    auto s = slider();
    // The newest key, prstUpdFl3, is taken as it stands. The older keys lack the later bits, which
    // are switched on: prstUpdFl2 gains 16, so 3 becomes 19, and prstUpdFl gains 8 and 16, so 1
    // becomes 25. A missing or unreadable mask means 31.
    struct Case {
        Value snap;
        int32_t mask;
    } cases[] = {
        {Value::dictionary({{"prstUpdFl3", 5}}), 5},       {Value::dictionary({{"prstUpdFl2", 3}}), 19},
        {Value::dictionary({{"prstUpdFl", 1}}), 25},       {Value::dictionary(), 31},
        {Value::dictionary({{"prstUpdFl3", "junk"}}), 31},
    };
    for (const auto& c : cases) {
        auto p = std::dynamic_pointer_cast<SliderUIObjectPreset>(s->createNewPreset());
        p->loadSnapshot(c.snap);
        EXPECT_EQ(p->presetUpdateFlag(), c.mask) << c.snap.debugString();
        // The full mask is the default and is not written, and a mask read from an older key is
        // saved under the newest one.
        EXPECT_EQ(p->createSnapshot().has("prstUpdFl3"), c.mask != 31);
    }
    auto p = std::dynamic_pointer_cast<SliderUIObjectPreset>(s->createNewPreset());
    // An empty dictionary counts as a stored snapshot, so the envelope text shows the default
    // bounds. A preset with no snapshot has no text at all.
    p->setSnap(Value::dictionary());
    EXPECT_EQ(p->envStringForInspector(), "0.0000 / 1.0000");
    EXPECT_EQ(p->marksStringForInspector(), "");
    auto marks = [](std::initializer_list<double> vs) {
        Value a = Value::array();
        for (double v : vs) a.push_back(Value::dictionary({{"mval", v}}));
        return Value::dictionary({{"markArray", a}});
    };
    p->setSnap(marks({0.1, 0.5, 0.9}));
    // At most two marks are written out and the rest are counted; a single mark gets no count in
    // front.
    EXPECT_EQ(p->marksStringForInspector(), "[3 marks]: 0.10, 0.50, & 1 others");
    p->setSnap(marks({2.5}));
    EXPECT_EQ(p->marksStringForInspector(), "2.50");
    p->setSnap(marks({1, 2}));
    EXPECT_EQ(p->marksStringForInspector(), "[2 marks]: 1.00, 2.00");
}

TEST_F(SliderPresetTest, ValueSenderAndReceiverTextsOfAStoredState) {
    auto s = slider();
    auto p = s->createNewPreset();
    // Without a stored snapshot the texts are absent, which is not the same as empty.
    EXPECT_FALSE(p->valStringForInspector());
    EXPECT_FALSE(p->sendingStringForInspector());
    EXPECT_FALSE(p->receivingStringForInspector());

    // The texts of a state the slider itself stored: an OSC sender on port "A" and one enabled
    // receiver.
    oscSender(s, 4);
    auto held = s->createNewReceiver();
    held->setSrcString("/OSC/held");
    held->setEnabled(true);
    s->createNewReceiver();  // disabled: not counted
    s->setDoubleValue(0.25);
    p->setSnap(s->createLocalSnapshot());
    EXPECT_EQ(p->valStringForInspector(), "Val:0.2500");
    EXPECT_EQ(p->sendingStringForInspector(), "A");  // the output port's label
    EXPECT_EQ(p->receivingStringForInspector(), "/OSC/held");

    auto senders = [](std::initializer_list<Value> list) {
        Value a = Value::array();
        for (const auto& v : list) a.push_back(v);
        return Value::dictionary({{"sndrs", a}});
    };
    const Value midi = Value::dictionary({{"dataSenderType", 1}});
    const Value dmx = Value::dictionary({{"dataSenderType", 3}});
    const Value labelled = Value::dictionary({{"dataSenderType", 2}, {"outputLabel", "Desk"}});
    auto rcvrs = [](std::initializer_list<Value> list) {
        Value a = Value::array();
        for (const auto& v : list) a.push_back(v);
        return Value::dictionary({{"rcvrs", a}});
    };
    const Value on = Value::dictionary({{"wantsEnbl", true}, {"src", "/MIDI/a"}});
    const Value onNoSource = Value::dictionary({{"wantsEnbl", true}});
    const Value off = Value::dictionary({{"src", "/MIDI/off"}});
    // An empty text and an absent one are told apart. With senders, the first gives the label and
    // the others are only counted. With receivers, disabled ones are skipped before counting, so
    // off, on, on reads as one source and 1 other; if the first enabled one has no source, only
    // the number is given.
    struct Case {
        Value snap;
        std::optional<std::string> sending, receiving;
    } cases[] = {
        {Value::dictionary(), "", std::nullopt},
        {senders({midi}), "Unknown MIDI Dest.", std::nullopt},
        {senders({midi, dmx, dmx}), "Unknown MIDI & 2 others", std::nullopt},
        {senders({dmx}), std::nullopt, std::nullopt},
        {senders({labelled, midi}), "Desk & 1 others", std::nullopt},
        {rcvrs({off, on, on}), "", "/MIDI/a & 1 others"},
        {rcvrs({onNoSource, on}), "", "recv. from 2"},
        {rcvrs({off}), "", std::nullopt},
    };
    // One preset serves all the cases, so each setSnap must replace the texts of the snapshot
    // before it.
    for (const auto& c : cases) {
        p->setSnap(c.snap);
        EXPECT_EQ(p->sendingStringForInspector(), c.sending) << c.snap.debugString();
        EXPECT_EQ(p->receivingStringForInspector(), c.receiving) << c.snap.debugString();
        EXPECT_FALSE(p->valStringForInspector());
    }
}

TEST_F(SliderPresetTest, InspectingASliderPresetShowsItInBothPresetInspectors) {
    class Shown : public ReceiverInspectorHook {
    public:
        void setNeedsRefresh(bool) override { ++refreshes; }
        void inspectThisObject(const Ref<Object>& o) override { shown = o; }
        void inspectThisObjectToo(const Ref<Object>& o) override { shown = o; }
        void uninspectThisObject(const Object* o) override {
            if (shown.get() == o) shown.reset();
        }
        void uninspectAll() override { shown.reset(); }
        Ref<Object> firstInspectedObject() const override { return shown; }
        Ref<Object> shown;
        int refreshes = 0;
    };
    auto slidersOwn = std::make_shared<Shown>();
    auto generic = std::make_shared<Shown>();
    const ScopedInspectorHook showOwn(SliderUIObjectPreset::sliderPresetInspector(), slidersOwn);
    const ScopedInspectorHook showGeneric(KXUIObjectPreset::inspectorInstance(), generic);
    auto s = slider();
    auto first = s->createNewPreset();
    auto second = s->createNewPreset();
    s->inspectPresetAtIndex(1);
    EXPECT_EQ(slidersOwn->shown, second);
    EXPECT_EQ(generic->shown, second);
    // Shown never marks what it is given as inspected, so the flag is set by hand before the
    // delete.
    second->setInspected(true);
    s->deletePresetAtIndex(1);  // a deleted preset leaves both
    EXPECT_FALSE(slidersOwn->shown);
    EXPECT_FALSE(generic->shown);
}

TEST_F(SliderPresetTest, PresetNamesAndSpriteColours) {
    auto s = slider();
    auto view = FakeView::make();
    s->addView(view);
    auto p1 = s->createNewPreset();
    auto p2 = s->createNewPreset();
    s->createNewPreset()->setPresetName("4");
    p2->setPresetName("x");
    // The lowest free number is used: 1 belongs to the first preset, 2 was freed when its preset
    // became "x", and the 4 further up does not matter.
    EXPECT_EQ(s->getUniquePresetName(), "2");
    ASSERT_EQ(p1->spriteLabels().size(), 1u);
    Value unsync = (*slidercolors::current())["unselected"]["unsync"]["SliderColorPresetTextAttribs"];
    Value sync = (*slidercolors::current())["unselected"]["sync"]["SliderColorPresetTextAttribs"];
    EXPECT_EQ(p1->spriteLabels()[0]->fontAttributes(), unsync);
    p1->nodeReceiver()->setSrcString("/OSC/trigger");
    p1->nodeReceiver()->setEnabled(true);
    // The label takes the sync colours as soon as the trigger receiver is enabled and loses them
    // when it is disabled, without the view being added again.
    EXPECT_EQ(p1->spriteLabels()[0]->fontAttributes(), sync);
    p1->nodeReceiver()->setEnabled(false);
    EXPECT_EQ(p1->spriteLabels()[0]->fontAttributes(), unsync);
    // A stored empty name keeps the preset's own unique name, so the saved list loads back as it was.
    auto loaded = slider();
    loaded->loadSnapshot(
        Value::dictionary({{"val", 0.5}, {"prsts", Value::array({Value::dictionary({{"nam", ""}})})}}));
    ASSERT_EQ(loaded->presetArrayCount(), 1);
    EXPECT_EQ(loaded->presetAtIndex(0)->presetName(), "1");
    const Value saved = loaded->createSnapshot();
    auto again = slider();
    again->loadSnapshot(saved);
    EXPECT_EQ(again->createSnapshot(), saved);
}

TEST_F(SliderSnapshotTest, LocalAndFullSnapshotsRoundTrip) {
    auto fresh = slider();
    // Settings left at their defaults are not written, so a new slider stores only its value.
    EXPECT_EQ(fresh->createLocalSnapshot(), Value::dictionary({{"val", 0.5}}));
    EXPECT_EQ(fresh->createSnapshot(), Value::dictionary({{"val", 0.5}}));

    auto s = furnished(slider());
    s->setLockUIFlag(true);
    s->setEchoMarkNoteOnVel(100);
    s->setSmoothDuration(2);
    auto preset = presetWithMask(s, s->createLocalSnapshot(), 3);
    preset->setPresetName("P");
    Value full = s->createSnapshot();
    EXPECT_EQ(full["lck"], Value(true));
    EXPECT_EQ(full["echMNOn"], Value(100));
    EXPECT_FALSE(full.has("echMNOff"));
    EXPECT_EQ(full["smth"], Value(2.0));

    auto copy = slider();
    copy->loadSnapshot(full);
    // With a smoothing time of 2 the load starts a glide. The clock is moved past its end and
    // evalSmoothing run, or the copy would be compared before it reached 0.7.
    now = 100;  // the restored smoothing glides to the restored value
    copy->evalSmoothing();
    EXPECT_EQ(copy->createSnapshot(), full) << copy->createSnapshot().debugString() << "\n" << full.debugString();
    EXPECT_DOUBLE_EQ(copy->value(), s->value());
    auto copiedPreset = std::dynamic_pointer_cast<SliderUIObjectPreset>(copy->presetAtIndex(0));
    ASSERT_TRUE(copiedPreset);
    EXPECT_EQ(copiedPreset->presetUpdateFlag(), 3);
    EXPECT_EQ(copiedPreset->presetName(), "P");
}

TEST_F(SliderSnapshotTest, RestoreOrderAndSmoothingKeys) {
    auto s = slider();
    s->setMinEnvMaxEnv(0, 0.3, true, false);
    // The new envelope lies wholly above the old one. Setting the min alone against the old max of
    // 0.3 would stop it at 0.2999, so the bounds must not be restored singly with the min first.
    // The stored 0.9 then ends at the new max, 0.8.
    s->loadLocalSnapshot(Value::dictionary({{"val", 0.9}, {"minEnv", 0.5}, {"maxEnv", 0.8}}));
    EXPECT_EQ(s->minEnv(), 0.5);
    EXPECT_EQ(s->maxEnv(), 0.8);
    EXPECT_EQ(s->value(), 0.8);

    auto g = slider();
    gSliderSmoothing = 0;
    g->setSmoothUseGlobalDuration(true);
    Value snap = g->createLocalSnapshot();
    EXPECT_EQ(snap["glSmth"], Value(true));
    EXPECT_FALSE(snap.has("smth"));
    // A stored duration of its own takes the slider off the global one.
    g->loadLocalSnapshot(Value::dictionary({{"smth", 2}}));
    EXPECT_FALSE(g->smoothUseGlobalDuration());
    EXPECT_EQ(g->smoothDuration(), 2);

    auto e = slider();
    e->createNewSender();
    // The mask also limits a direct local load: the min arrives, the stored value 0.1 is ignored,
    // and the sender stays although the snapshot lists none.
    e->setLocalPresetUpdateFlag(16);
    e->loadLocalSnapshot(Value::dictionary({{"val", 0.1}, {"minEnv", 0.4}}));
    EXPECT_EQ(e->minEnv(), 0.4);
    EXPECT_EQ(e->value(), 0.5);
    EXPECT_EQ(e->senderArray()->count(), 1u);
}

TEST_F(SliderSnapshotTest, OlderSnapshotsLoadIntoTheSameState) {
    // Each old dictionary is paired with the current form it must become. An envelope of 0 to 1 is
    // the default and is dropped. The sync pair "MIDI" and "ctrl [7] ch. 2" becomes the path
    // "/MIDI/ch. 2/ctrl [7]", with the channel moved in front, and syncFlag becomes wantsEnbl.
    struct Case {
        const char* what;
        Value old;
        Value converted;
    } cases[] = {
        {"plain", Value::dictionary({{"behaviorFlag", 1}, {"value", 0.3}, {"minenv", 0}, {"maxenv", 1}}),
         Value::dictionary({{"val", 0.3}})},
        {"envelope", Value::dictionary({{"behaviorFlag", 0}, {"value", 0.6}, {"minenv", 0.25}, {"maxenv", 0.75}}),
         Value::dictionary({{"val", 0.6}, {"minEnv", 0.25}, {"maxEnv", 0.75}})},
        {"MIDI receiver",
         Value::dictionary({{"behaviorFlag", 1},
                            {"value", 0.4},
                            {"syncArray", Value::array({"MIDI", "ctrl [7] ch. 2"})},
                            {"syncFlag", true}}),
         Value::dictionary(
             {{"val", 0.4},
              {"rcvrs", Value::array({Value::dictionary({{"src", "/MIDI/ch. 2/ctrl [7]"}, {"wantsEnbl", true}})})}})},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(SliderUIObject::_isB7SnapDict(c.old)) << c.what;
        Value converted = SliderUIObject::_convertB7SnapDict(c.old);
        EXPECT_EQ(converted, c.converted) << c.what << " " << converted.debugString();
        auto fromOld = slider();
        fromOld->loadSnapshot(converted);
        auto fromNew = slider();
        fromNew->loadSnapshot(c.converted);
        EXPECT_EQ(fromOld->createSnapshot(), fromNew->createSnapshot())
            << c.what << fromOld->createSnapshot().debugString() << "\n"
            << fromNew->createSnapshot().debugString();
    }
    // A dictionary already in the current form is not converted but answered with null, so callers
    // must test the format first or check the result.
    EXPECT_TRUE(SliderUIObject::_convertB7SnapDict(Value::dictionary({{"val", 0.3}})).isNull());
    EXPECT_FALSE(SliderUIObject::_isB7SnapDict(Value()));
}

TEST_F(SliderSnapshotTest, MalformedSnapshotsKeepTheOldState) {
    auto s = slider();
    s->setDoubleValue(0.4);
    s->setMinEnv(0.1);
    // The entries fail at different depths: not a dictionary at all, keys holding the wrong type,
    // a mode outside the known ones, numbers that are not finite, and lists with bad elements. NaN
    // and infinity have the right type, so checking types alone would let them in.
    const Value bad[] = {
        Value(),
        Value("not a dictionary"),
        Value::array({1, 2}),
        Value::dictionary({{"val", "high"},
                           {"minEnv", Value::array()},
                           {"rcvrs", 7},
                           {"sndrs", "x"},
                           {"markArray", Value::dictionary()},
                           {"sliderMode", 9},
                           {"prsts", 3}}),
        Value::dictionary({{"val", std::nan("")}, {"smth", std::numeric_limits<double>::infinity()}}),
        Value::dictionary({{"markArray", Value::array({"junk", 4, Value::dictionary({{"mval", "x"}})})}}),
    };
    // The same slider takes every entry in turn, so damage done by one would still show in the
    // next.
    for (const auto& b : bad) {
        s->loadLocalSnapshot(b);
        EXPECT_EQ(s->value(), 0.4) << b.debugString();
        EXPECT_TRUE(std::isfinite(s->smoothDuration()));
        EXPECT_EQ(s->sliderMode(), 0);
    }
    // The full load also reads the preset list, and this entry has a number in its place.
    s->loadSnapshot(bad[3]);
    EXPECT_EQ(s->value(), 0.4);
}

}  // namespace
