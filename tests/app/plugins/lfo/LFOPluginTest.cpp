// The LFO plug-in on a fake control clock: its default tracks and their nodes, the pass
// publishing at the transport's normalised time, track names, duplicates, removals, table drops
// and the tracks menu, renames and deletion of the plug-in, presets by position, publishing and
// the record duration when following a clock, and one plug-in's fault not costing the others their tick.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <stdexcept>

#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/containers/KXSafeString.h"
#include "app/plugins/lfo/LFOInspector.h"
#include "app/plugins/lfo/LFOPlugin.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/curves/KXWaveformInspector.h"
#include "platform/ui/Menu.h"
#include "tests/app/control/ControlTestSupport.h"
#include "tests/app/plugins/PluginsTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace pluginstest;
using controltest::FakeSlider;

namespace {
// The tests here run the LFO pass by hand: `tick` sets the fake control clock, then runs the
// callback once, so a published value depends only on the time given and the curves. Plug-ins come
// from the fixture's list, and results are read back from the OSC address space and compared with
// the track's own curve at the expected normalised time. The waveform inspector is a single shared
// instance, so tests that rely on its selection clear it themselves.
class LFOPluginTest : public PluginsFixture {
protected:
    // Creating by name through the list, not directly, lets `deleteAllPlugins` and project
    // snapshots reach the plug-in. A failed cast is reported but still returns null, so tests that
    // need a hard stop assert on the result.
    Ref<LFOPlugin> addLFO() {
        auto p = std::dynamic_pointer_cast<LFOPlugin>(list_->createPluginWithName("LFO"));
        EXPECT_TRUE(p);
        return p;
    }
    // One control tick of the LFO pass at `t` seconds of the fake control clock.
    void tick(double t) {
        // The clock moves before the pass runs, because the pass publishes for the time it finds.
        // Calling `tick` again with the same time lets no time go by and only recomputes the
        // values.
        advanceTo(t);
        LFOPlugin::threadedLFODSCallback();
    }
    // Keeps track order, so comparing with a `Names` list checks positions as well as spelling.
    static std::vector<std::string> names(const LFOPlugin& p) {
        std::vector<std::string> out;
        for (auto& t : p.tracks()) out.push_back(t->trackName());
        return out;
    }
    // The caller holds the returned receiver for as long as the slider should hear the node, and
    // ends it with `prepareToBeDeleted`.
    static Ref<FloatNodeReceiver> listen(const std::string& path, const Ref<FakeSlider>& slider) {
        auto r = FloatNodeReceiver::createWithSrc(path, true);
        r->setDelegate(slider);
        return r;
    }
};

using Names = std::vector<std::string>;

// Throws from inside the pass when its node gets a value.
struct Thrower : OSCNodeDelegateProtocol {
    // Runs on the caller's stack while the node's value is being delivered, so the exception goes
    // up into the publishing code.
    void nodeReceivedOSCMessage(const Ref<OSCNode>&, const Ref<OSCMessage>&) override {
        throw std::runtime_error("bad receiver");
    }
    void nodeNameChanged(const Ref<OSCNode>&) override {}
    void nodeDeleted(const Ref<OSCNode>&) override {}
};
}  // namespace

TEST_F(LFOPluginTest, NewLFOPublishesItsFourTracksAtTheTransportsTime) {
    auto p = addLFO();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->pluginName(), "LFO 1");
    EXPECT_EQ(names(*p), (Names{"Waveform", "Sine", "Cosine", "Ramp"}));
    const auto tracks = p->tracks();
    EXPECT_TRUE(tracks[0]->recordNode()->enabled());
    EXPECT_EQ(tracks[0]->recordNode()->srcString(), "/Mouse/X");
    for (size_t i = 1; i < tracks.size(); ++i) EXPECT_FALSE(tracks[i]->recordNode()->enabled()) << i;
    EXPECT_EQ((std::vector<int>{p->divisions(), p->subdivisions(), p->rows()}), (std::vector<int>{8, 2, 4}));

    // Free running over 2 s: half a second in is u = 0.25.
    tick(0);
    // With the first tick at 0 as the start, 0.5 s of a 2 s cycle gives 0.5 / 2 = 0.25.
    tick(0.5);
    EXPECT_NEAR(p->durationInSeconds(), 2, 1e-9);
    const double u = p->transportControls()->currentTime() / p->durationInSeconds();
    EXPECT_NEAR(u, 0.25, 1e-6);
    for (const auto& t : tracks) {
        SCOPED_TRACE(t->trackName());
        // The curve is evaluated in double and narrowed to float first, so the expected side
        // carries float rounding too.
        EXPECT_NEAR(nodeValue(t->wavePath()), float(t->evaluateAtTime(u)), 1e-6);
    }
    // An edit while running changes the next tick's value.
    tracks[0]->nodes()[1]->setPoint(0.25, 0.1);
    // Same clock time, so u stays 0.25. The edited point sits exactly there, which makes the
    // expected value its y of 0.1 whatever the shape of the segments around it.
    tick(0.5);
    EXPECT_NEAR(nodeValue("/LFO 1/Waveform"), 0.1, 1e-6);
}

TEST_F(LFOPluginTest, NamesStayUniqueAndCopiesKeepTheOriginalsReceivers) {
    auto p = addLFO();
    auto slider = FakeSlider::make();
    auto receiver = listen("/LFO 1/Sine", slider);

    // Type 0 would be called "Waveform", which the first track already bears, so the new track
    // gets the next free name.
    EXPECT_EQ(p->addWaveformOfType(0)->trackName(), "Waveform 2");
    auto sine = p->waveformDSWithNodeName("Sine");
    ASSERT_TRUE(sine);
    // `duplicateSelectedWaveform` takes no argument: it copies whichever track is inspected, so
    // the inspection has to come first.
    p->inspectTrack(sine);
    p->duplicateSelectedWaveform();
    auto copy = p->waveformDSWithNodeName("Sine 2");
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->inspected());
    // A copy goes in right after its original, while `addWaveformOfType` appended "Waveform 2" at
    // the end.
    EXPECT_EQ(names(*p), (Names{"Waveform", "Sine", "Sine 2", "Cosine", "Ramp", "Waveform 2"}));
    // The first copy is now the inspected track, so this duplicates "Sine 2". The suffix is added
    // to the whole name, giving "Sine 2 2" and not "Sine 3".
    p->duplicateSelectedWaveform();
    EXPECT_TRUE(p->waveformDSWithNodeName("Sine 2 2"));
    // The original keeps its node: its receivers still hear it, the copy has its own node.
    EXPECT_EQ(sine->wavePath(), "/LFO 1/Sine");
    // Gives the copy a curve of its own before the values are compared. While both tracks had the
    // same shape, a value sent to the wrong node would look right.
    copy->resetToDefaultForType(1);
    // 0.25 s of the 2 s cycle is u = 0.125, the curve time used in the checks below.
    tick(0.25);
    ASSERT_FALSE(slider->received().empty());
    EXPECT_NEAR(slider->received().back(), float(sine->evaluateAtTime(0.125)), 1e-6);
    EXPECT_NEAR(nodeValue("/LFO 1/Sine 2"), float(copy->evaluateAtTime(0.125)), 1e-6);
    EXPECT_NE(sine->waveformNode(), copy->waveformNode());

    // `accepted` tells whether the typed name was usable, not whether it was taken as typed:
    // "Ramp" is accepted but becomes "Ramp 2" because another track has it. A slash or an empty
    // name is refused and the old name stays.
    struct Rename {
        const char* typed;
        bool accepted;
        const char* name;
    } renames[] = {{"a/b", false, "Cosine"}, {"", false, "Cosine"}, {"Ramp", true, "Ramp 2"}, {"Bass", true, "Bass"}};
    for (const auto& r : renames) {
        auto t = p->waveformDSWithNodeName("Cosine");
        ASSERT_TRUE(t);
        EXPECT_EQ(p->renameTrack(t, r.typed), r.accepted) << r.typed;
        EXPECT_EQ(t->trackName(), r.name) << r.typed;
        // Puts the name back so the next row can find the track as "Cosine". After a refused row
        // this renames the track to the name it already has, which must not count as a clash and
        // turn into "Cosine 2".
        p->renameTrack(t, "Cosine");
    }
    receiver->prepareToBeDeleted();
}

// The editor's track menu: "Add Track" adds a track of the chosen shape under the shape's name;
// the other items wait for an inspected track.
TEST_F(LFOPluginTest, TheEditorsMenuAddsShapesAndActsOnlyOnAnInspectedTrack) {
    auto p = addLFO();
    auto view = p->waveformView();
    ASSERT_TRUE(view);
    const Ref<ui::Menu> menu = view->waveformContextualMenu();
    ASSERT_TRUE(menu);
    auto enabled = [&] {
        // Enabled states are worked out when the menu updates, so they are refreshed before being
        // read.
        menu->update();
        std::vector<bool> out;
        for (const auto& item : menu->items()) out.push_back(item->isEnabled());
        return out;
    };
    // The inspector outlives a single test, so a track left inspected earlier could enable the
    // items.
    KXWaveformInspector::instance()->uninspectAll();
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false}));
    p->inspectTrack(p->tracks()[1]);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true}));

    const Ref<ui::Menu> shapes = menu->itemAtIndex(0)->submenu();
    ASSERT_TRUE(shapes);
    struct Shape {
        const char* title;
        int64_t type;
        // The name expected after adding. Only "Sine" gets a number, since the new LFO already has
        // a track of that name.
        const char* name;
    } added[] = {{"Sine", 3, "Sine 2"}, {"Square", 5, "Square"}, {"Random", 7, "Random"}, {"Bezier", 0, "Bezier"}};
    for (const auto& a : added) {
        auto item = shapes->itemWithTitle(a.title);
        ASSERT_TRUE(item) << a.title;
        EXPECT_TRUE(item->performAction());
        // Menu additions go to the end of the track list, so the last track is the one just made.
        auto track = p->tracks().back();
        EXPECT_EQ(track->trackName(), a.name);
        EXPECT_EQ(track->defaultNodeType(), a.type) << a.title;
        EXPECT_TRUE(nodeExists(std::string("/LFO 1/") + a.name));
    }
    EXPECT_EQ(p->tracks().size(), 8u);
    // "Remove Track" takes the shown track out of the curve inspector too.
    p->inspectTrack(p->tracks()[1]);
    // Makes sure the track really is in the curve inspector. Otherwise the empty inspector after
    // the removal would prove nothing.
    ASSERT_EQ(KXWaveformInspector::instance()->inspectedCurve(), p->tracks()[1]);
    EXPECT_TRUE(menu->itemWithTitle("Remove Track")->performAction());
    EXPECT_EQ(p->tracks().size(), 7u);
    EXPECT_FALSE(KXWaveformInspector::instance()->inspectedCurve());
    KXWaveformInspector::instance()->uninspectAll();
}

TEST_F(LFOPluginTest, RemovalsRebuildTheTracksMenuAndDropsMoveRows) {
    auto p = addLFO();
    const Ref<PopUpButtonUIObject>& menu = p->tracksMenu();
    // Builds the menu explicitly this once; the removals and drops further down are expected to
    // rebuild it on their own.
    p->updateTracksMenu();
    EXPECT_EQ(menu->allItemNames(), (Names{"View All", "-Tracks-", "Waveform", "Sine", "Cosine", "Ramp"}));
    EXPECT_FALSE(menu->itemWithTitle(std::string("-Tracks-"))->enabled());
    // The tag is the track's index, not the item's place in the menu: "Ramp" is the sixth item but
    // track 3.
    EXPECT_EQ(menu->itemWithTitle(std::string("Ramp"))->tag(), 3);

    // Both indexes refer to the list as it stands before the call, so "Sine" and "Cosine" go and
    // "Ramp" moves from track 3 to track 1.
    p->removeWaveformAtIndexes({1, 2});
    EXPECT_FALSE(nodeExists("/LFO 1/Sine"));
    EXPECT_EQ(menu->allItemNames(), (Names{"View All", "-Tracks-", "Waveform", "Ramp"}));
    EXPECT_EQ(menu->itemWithTitle(std::string("Ramp"))->tag(), 1);
    // A tag left from the longer list shows everything rather than reading past the end.
    p->setViewedTrackWithMenuItemTag(1);
    EXPECT_EQ(std::vector<bool>({p->tracks()[0]->visible(), p->tracks()[1]->visible()}),
              std::vector<bool>({false, true}));
    // Only tracks 0 and 1 are left, so tag 3 matches none of them.
    p->setViewedTrackWithMenuItemTag(3);
    EXPECT_TRUE(p->tracks()[0]->visible() && p->tracks()[1]->visible());
    p->removeWaveformAtIndexes({1});
    // With a single track the "View All" and "-Tracks-" entries are dropped, and the one track
    // becomes the selected item.
    EXPECT_EQ(menu->allItemNames(), (Names{"Waveform"}));
    EXPECT_EQ(menu->indexOfSelectedItem(), 0);

    // Rows A, B, C dragged above row r of the table.
    struct Drop {
        std::vector<long> rows;
        // A row in the table as it looks before the dragged rows are taken out, from 0 up to the
        // row count for the end. Dragging rows 0 and 1 above 3 leaves only C, and 3 - 2 = 1 puts
        // them after it: C, A, B. Dragging row 0 above 1 gives 1 - 1 = 0, so nothing moves.
        long above;
        Names order;
    } drops[] = {
        {{0}, 1, {"A", "B", "C"}}, {{0}, 2, {"B", "A", "C"}}, {{0}, 0, {"A", "B", "C"}},
        {{2}, 0, {"C", "A", "B"}}, {{0}, 3, {"B", "C", "A"}}, {{0, 1}, 3, {"C", "A", "B"}},
    };
    for (const auto& d : drops) {
        // Each round starts with exactly one track, the default "Waveform" or the one left by the
        // round before, and removing it frees the names A, B and C.
        p->removeWaveformAtIndexes({0});
        for (const char* name : {"A", "B", "C"}) p->addWaveformWithType(0, name);
        ASSERT_EQ(names(*p), (Names{"A", "B", "C"}));
        // The last argument chooses between moving the dragged tracks (false) and copying them
        // (true).
        EXPECT_TRUE(p->dropTrackSnapshots(p->dragSnapshotsForRows(d.rows), d.above, false));
        EXPECT_EQ(names(*p), d.order) << d.above;
        // The menu follows the new order without a call to `updateTracksMenu`.
        EXPECT_EQ(menu->allItemNames().back(), d.order.back());
        p->removeWaveformAtIndexes({1, 2});
    }
    // Copies take the next free names; payloads without track snapshots add nothing.
    EXPECT_TRUE(p->dropTrackSnapshots(p->dragSnapshotsForRows({0}), 0, true));
    // The last round ended as C, A, B and kept only C. Copying it above row 0 gives "C 2", "C".
    EXPECT_EQ(names(*p).front(), names(*p).back() + " 2");
    // A bare string, an empty list and a list whose entries are not track dictionaries are each
    // refused.
    for (const Value& bad : {Value("x"), Value::array(), Value(Value::Array{Value(3), Value("s")})})
        EXPECT_FALSE(p->dropTrackSnapshots(bad, 0, false)) << bad.debugString();
}

TEST_F(LFOPluginTest, RenamesMoveTheNodesAndDeletionRemovesThem) {
    auto p = addLFO();
    p->setPluginName("Bass");
    EXPECT_FALSE(nodeExists("/LFO 1/Sine"));
    EXPECT_TRUE(nodeExists("/Bass/Sine"));
    tick(0.1);
    // Rejects NaN, so the pass has to have published a number at the new address.
    EXPECT_FALSE(std::isnan(nodeValue("/Bass/Ramp")));
    list_->deleteAllPlugins();
    // The plug-in's container node goes too, not only the track nodes below it.
    EXPECT_FALSE(nodeExists("/Bass"));
    EXPECT_TRUE(LFOPlugin::livePlugins().empty());
    tick(0.2);  // no LFO left: the pass still completes
}

// Older projects kept the transport's controls at the top level of the LFO's snapshot: the clock
// name reaches the transport; without one the transport stops following a clock.
TEST_F(LFOPluginTest, OlderSnapshotsKeepTheTransportAtTheTopLevel) {
    struct Case {
        const char* clock;
        std::string desired;
        bool quantized;
    } cases[] = {{"Clock 9", "Clock 9", true}, {nullptr, "", false}};
    for (const auto& c : cases) {
        auto p = addLFO();
        const Ref<KXTransportControls>& t = p->transportControls();
        // Switched on beforehand so that the case without a clock shows the load turning it off,
        // and the case with one shows it left on.
        t->quantizeButton()->setBoolValueAndOutput(true, false);
        Value old = p->createSnapshot();
        // Turns a current snapshot into the older layout: the nested transport dictionary goes,
        // and the clock name, if there is one, sits at the top level.
        old.remove("transportControls");
        old.set("RestContent", true);
        if (c.clock) old.set("clockTimeReceiverName", c.clock);
        p->loadSnapshot(old);
        // No clock is added in this test, so this checks the name the receiver looks for, not a
        // connection.
        EXPECT_EQ(t->timeCodeClockReceiver()->desiredName(), c.desired) << (c.clock ? c.clock : "none");
        EXPECT_EQ(t->quantizeButton()->boolValue(), c.quantized) << (c.clock ? c.clock : "none");
        EXPECT_EQ(p->tracks().size(), 4u);
    }
}

TEST_F(LFOPluginTest, PresetsLoadByPositionWithoutSharingANode) {
    auto p = addLFO();
    const Value four = p->createLocalPresetSnapshot();
    Value swapped = four;
    Value list = Value::array();
    // Swaps the tracks in pairs: Sine, Waveform, Ramp, Cosine.
    for (size_t i : {1, 0, 3, 2}) list.push_back(four["waveformsArray"].at(i));
    swapped.set("waveformsArray", list);

    // "Sine" onto track 0 while track 1 still bears it: each name ends on its own track and
    // node, and every track publishes on its own node.
    p->loadLocalPresetSnapshot(swapped);
    EXPECT_EQ(names(*p), (Names{"Sine", "Waveform", "Ramp", "Cosine"}));
    tick(0.5);
    // A set keeps equal pointers once, so four entries mean that no two tracks share a node.
    std::set<OSCNode*> nodes;
    for (auto& t : p->tracks()) {
        nodes.insert(t->waveformNode().get());
        EXPECT_NEAR(nodeValue(t->wavePath()), float(t->evaluateAtTime(0.25)), 1e-6) << t->trackName();
    }
    EXPECT_EQ(nodes.size(), 4u);

    Value two = four;
    Value firstTwo = Value::array();
    firstTwo.push_back(four["waveformsArray"].at(0));
    firstTwo.push_back(four["waveformsArray"].at(1));
    two.set("waveformsArray", firstTwo);
    // Tracks beyond the preset's length are removed together with their nodes.
    p->loadLocalPresetSnapshot(two);
    EXPECT_EQ(names(*p), (Names{"Waveform", "Sine"}));
    EXPECT_FALSE(nodeExists("/LFO 1/Ramp"));

    // Loaded onto two tracks, so four have to be added. The last two entries repeat "Sine" and
    // "Cosine" and end up with new names.
    Value six = four;
    Value more = four["waveformsArray"];
    more.push_back(four["waveformsArray"].at(1));
    more.push_back(four["waveformsArray"].at(2));
    six.set("waveformsArray", more);
    six.set("divisions", int64_t(1000000000));
    p->loadLocalPresetSnapshot(six);
    EXPECT_EQ(names(*p), (Names{"Waveform", "Sine", "Cosine", "Ramp", "Sine 2", "Cosine 2"}));
    // The oversized value in the preset is limited to 1024, not stored as it came.
    EXPECT_EQ(p->divisions(), 1024);

    // The project snapshot round-trips into a new plug-in.
    const Value snap = p->createSnapshot();
    list_->deleteAllPlugins();
    auto again = addLFO();
    again->loadSnapshot(snap);
    EXPECT_EQ(names(*again), (Names{"Waveform", "Sine", "Cosine", "Ramp", "Sine 2", "Cosine 2"}));
}

TEST_F(LFOPluginTest, FollowingAClockRecordsForTheMeasuresInSeconds) {
    // Added before the LFO, because a new LFO starts out following a clock that is already there.
    addClock();  // 120 BPM, 4/4: a measure lasts 2 s
    auto p = addLFO();
    ASSERT_EQ(p->transportControls()->timeMode(), 1);
    p->transportControls()->setDurationInMeasures(1);
    tick(0.1);
    auto track = p->tracks()[0];
    // Recording reads its own clock, separate from the fake control clock, so `now` can move
    // without another pass.
    double now = 100;
    track->setClock([&] { return now; });
    p->recordButtonUsed(true);
    ASSERT_TRUE(track->recording());
    now = 101;
    // Record time is normalised: one second since the start at 100, over one measure of 2 s, gives
    // 0.5.
    EXPECT_NEAR(track->recordTime(), 0.5, 1e-6);
    p->recordButtonUsed(false);
    EXPECT_FALSE(track->recording());
    // The lambda refers to the local `now`, while the track lives on in the plug-in list after
    // this function returns, so the clock has to be taken off first.
    track->setClock(nullptr);
}

TEST_F(LFOPluginTest, FollowingAClockPublishesAtTheClocksNormalisedTime) {
    auto clock = addClock();  // 120 BPM, 4/4: a measure lasts 2 s
    auto p = addLFO();
    ASSERT_EQ(p->transportControls()->timeMode(), 1);
    p->transportControls()->setDurationInMeasures(2);
    p->transportControls()->setDurationInSeconds(8);  // not the one that counts while following
    const auto tracks = p->tracks();
    // Seconds of the control clock and the curve time they give over 2 measures; running free
    // over its 2 s the LFO would be at twice these, and the last one wraps to the start.
    const struct { double seconds, u; } cases[] = {{0.5, 0.125}, {1.5, 0.375}, {3.0, 0.75}, {5.0, 0.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        advanceTo(c.seconds);
        // The clocks are evaluated before the LFO pass, so the transport follows the clock's
        // position for this instant and not for the previous step.
        ClockPlugin::startEvaluatingClocks();
        LFOPlugin::threadedLFODSCallback();
        // While following a clock, this duration and `currentTime` count measures: 2 is the two
        // measures set above, not the 4 s they last or the 8 s set. At 3 s the time is 1.5
        // measures, so u is 0.75; at 5 s it is 2.5, which wraps to 0.5 and gives 0.25.
        EXPECT_NEAR(p->durationInSeconds(), 2, 1e-9);
        EXPECT_NEAR(p->transportControls()->currentTime(), 2 * c.u, 1e-5);
        for (const auto& t : tracks) {
            SCOPED_TRACE(t->trackName());
            EXPECT_NEAR(nodeValue(t->wavePath()), float(t->evaluateAtTime(c.u)), 1e-5);
        }
    }
    // A slower clock slows the curve: with 4 s a measure, one second moves it a quarter measure.
    clock->clockDS()->setMeasureDuration(4.0);
    // Still the position from the last case, 0.5 measures, since no pass has run since the measure
    // length changed.
    const double before = p->transportControls()->currentTime();
    advanceTo(6.0);
    ClockPlugin::startEvaluatingClocks();
    LFOPlugin::threadedLFODSCallback();
    // One second at 4 s a measure adds 0.25 measures, so u = (0.5 + 0.25) / 2 = 0.375.
    const double u = (before + 0.25) / 2;
    EXPECT_NEAR(p->transportControls()->currentTime(), before + 0.25, 1e-5);
    EXPECT_NEAR(nodeValue("/LFO 1/Sine"), float(tracks[1]->evaluateAtTime(u)), 1e-5);
}

TEST_F(LFOPluginTest, AFaultInOneLFOLeavesTheOthersTheirTick) {
    // The LFO that faults is made first, so an exception that ended the whole pass would cost the
    // second its value.
    auto first = addLFO();
    auto second = addLFO();
    auto thrower = std::make_shared<Thrower>();
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/LFO 1/Ramp")->addDelegate(thrower);
    tick(0.5);
    // A second pass shows that the fault in the first one does not stop later ticks either.
    tick(1.0);
    // 1 s of the 2 s cycle is u = 0.5, and track 3 is "Ramp".
    EXPECT_NEAR(nodeValue("/LFO 2/Ramp"), float(second->tracks()[3]->evaluateAtTime(0.5)), 1e-6);
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/LFO 1/Ramp")->removeDelegate(thrower.get());
}

TEST_F(LFOPluginTest, TheSettingsInspectorEditsTheTracks) {
    auto p = addLFO();
    auto inspector = LFOSettingsControllerInspector::instance();
    inspector->inspectThisObject(p->settingsController());
    EXPECT_EQ(inspector->inspectedPlugin(), p);
    EXPECT_EQ(inspector->numberOfRowsInTableView(nullptr), 4);
    auto column = [](const char* id) { return ui::TableColumn::initWithIdentifier(id); };
    struct Edit {
        const char* column;
        Value typed;
        Value shown;
    } edits[] = {
        {"name", Value("Cosine"), Value("Cosine 2")},  // another track's name
        {"name", Value("x/y"), Value("Cosine 2")},           {"name", Value("Lead"), Value("Lead")},
        {"locked", Value(int64_t(1)), Value(int64_t(1))},    {"active", Value(int64_t(0)), Value(int64_t(0))},
        {"recordSrc", Value("/Mouse/Y"), Value("/Mouse/Y")}, {"recordActive", Value(int64_t(0)), Value(int64_t(0))},
    };
    // The edits build on each other, all on row 1, which starts as "Sine". The first one makes it
    // "Cosine 2", which is why the refused "x/y" then still shows "Cosine 2".
    for (const auto& e : edits) {
        auto c = column(e.column);
        inspector->setObjectValue(nullptr, c.get(), 1, e.typed);
        // Reads the cell back instead of trusting the typed value, since a name can be changed or
        // refused on the way in.
        EXPECT_EQ(inspector->objectValueForTableColumn(nullptr, c.get(), 1), e.shown)
            << e.column << " " << e.typed.debugString();
    }
    EXPECT_EQ(p->tracks()[1]->trackName(), "Lead");
    EXPECT_TRUE(p->tracks()[1]->locked());
    // A second LFO replaces the first; unreadable grid entries keep their values.
    auto other = addLFO();
    // Although this call is the one for adding to a selection, the inspector holds one LFO at a
    // time, so the first is let go.
    inspector->inspectThisObjectToo(other->settingsController());
    EXPECT_EQ(inspector->inspectedPlugin(), other);
    EXPECT_FALSE(p->settingsController()->inspected());
    inspector->refresh();
    auto pane = std::dynamic_pointer_cast<ObjectChainObjectView>(inspector->objectView());
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->rightJustifiedString()->string(), "(" + other->pluginName() + ")");
    // Leaves the shared inspector empty, so it does not keep pointing at a plug-in that the
    // teardown deletes.
    inspector->uninspectAll();
}

TEST_F(LFOPluginTest, AProjectRecreatesItsLFOsAndSequencers) {
    auto lfo = addLFO();
    // Name, curve point and grid are all moved off their defaults, so a fresh LFO that ignored the
    // snapshot would not pass.
    lfo->renameTrack(lfo->tracks()[1], "Wobble");
    lfo->tracks()[1]->nodes()[0]->setPoint(0, 0.125);
    lfo->setDivisions(16);
    auto seq = list_->createPluginWithName("Step Sequencer");
    ASSERT_TRUE(seq);
    const Value project = list_->createSnapshot();
    list_->deleteAllPlugins();
    // Confirms the node is gone before loading, so finding it afterwards means the project brought
    // it back.
    EXPECT_FALSE(nodeExists("/LFO 1/Wobble"));
    list_->loadSnapshot(project);
    // Loading makes new objects; `lfo` still refers to the deleted plug-in, so the restored one is
    // looked up again.
    auto lfos = LFOPlugin::livePlugins();
    ASSERT_EQ(lfos.size(), 1u);
    EXPECT_EQ(lfos[0]->pluginName(), "LFO 1");
    EXPECT_EQ(names(*lfos[0]), (Names{"Waveform", "Wobble", "Cosine", "Ramp"}));
    EXPECT_EQ(lfos[0]->divisions(), 16);
    EXPECT_DOUBLE_EQ(lfos[0]->tracks()[1]->nodes()[0]->y(), 0.125);
    EXPECT_TRUE(nodeExists("/LFO 1/Wobble"));
    EXPECT_TRUE(nodeExists("/Step Sequencer 1/Track 1"));
}

TEST_F(LFOPluginTest, TheTracksPopUpLoadsEveryStoredFormAndSavesItsSnapshot) {
    auto p = addLFO();
    const Ref<PopUpButtonUIObject>& menu = p->tracksMenu();
    // The pop-up's own snapshot: the choice and a receiver that chooses by item name.
    menu->selectItemWithTitle(std::string("Sine"), false);
    menu->itemNameReceiver()->setSrcString("/LFOSnap/track");
    menu->itemNameReceiver()->setEnabled(true);
    const Value saved = p->createLocalPresetSnapshot()["tracksMenu"];
    ASSERT_TRUE(saved.isDictionary());
    // The current form stores the choice under "selectedItemName", and "title" occurs only in the
    // older form. Keeping the two keys apart lets a load tell the forms from each other.
    EXPECT_FALSE(saved.has("title"));
    EXPECT_EQ(saved["selectedItemName"].toString(), "Sine");

    struct Form {
        const char* name;
        Value stored;
        const char* chosen;
        bool receiver;
    } forms[] = {
        {"older {title}", Value::dictionary({{"title", "Cosine"}}), "Cosine", false},
        {"older, a title no track bears", Value::dictionary({{"title", "Bass"}}), "View All", false},
        {"the pop-up's snapshot", saved, "Sine", true},
        {"none", Value(), "View All", false},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name);
        // Every form starts from "View All" and a different receiver source, so nothing left by
        // the previous form can make the next one pass.
        menu->selectItemAtIndex(0, false);
        menu->itemNameReceiver()->setSrcString("/LFOSnap/other");
        // The preset holds at most the menu entry. With no "waveformsArray" in it, the load leaves
        // the tracks as they are.
        Value preset = Value::dictionary();
        if (!f.stored.isNull()) preset.set("tracksMenu", f.stored);
        p->loadLocalPresetSnapshot(preset);
        EXPECT_EQ(menu->titleOfSelectedItem(), f.chosen);
        // Only the pop-up's own snapshot carries a receiver; the other forms must leave the
        // current source untouched.
        EXPECT_EQ(menu->itemNameReceiver()->srcString(), f.receiver ? "/LFOSnap/track" : "/LFOSnap/other");
    }

    // An item's own receiver stays with its track while the list changes around it.
    auto cosine = std::dynamic_pointer_cast<PUBMenuItem>(menu->itemWithTitle(std::string("Cosine")));
    ASSERT_TRUE(cosine && cosine->createBoolReceiver());
    cosine->boolReceiver()->setSrcString("/LFOSnap/cosine");
    p->addWaveformOfType(0);
    // Removing track 0 shifts "Cosine" from track 2 to track 1, so its item needs a new tag.
    p->removeWaveformAtIndexes({0});
    EXPECT_EQ(menu->allItemNames(), (Names{"View All", "-Tracks-", "Sine", "Cosine", "Ramp", "Waveform 2"}));
    // Compares the objects themselves: the item is reused with a new tag when the menu is rebuilt,
    // which is how its receiver survives.
    EXPECT_EQ(menu->itemWithTitle(std::string("Cosine")), cosine);
    EXPECT_EQ(cosine->tag(), 1);
    EXPECT_EQ(cosine->boolReceiver()->srcString(), "/LFOSnap/cosine");

    // A project keeps the pop-up's snapshot.
    menu->selectItemWithTitle(std::string("Ramp"), false);
    const Value project = list_->createSnapshot();
    list_->deleteAllPlugins();
    list_->loadSnapshot(project);
    auto lfos = LFOPlugin::livePlugins();
    ASSERT_EQ(lfos.size(), 1u);
    EXPECT_EQ(lfos[0]->tracksMenu()->titleOfSelectedItem(), "Ramp");
}

TEST(LFOTrackDropTest, OnlyAnArchivedListOfTracksIsTakenAlsoFromAnotherProgram) {
    // Archives written by Python's plistlib in the keyed-archive layout: a list of one track, a
    // list holding a number, and a bare string.
    const std::string folder = testenv::makeTempFolder("lfodrop");
    // Each `UID` is an index into "$objects", where "$null" takes 0, so the first object passed to
    // `archive` is 1, the root. In "track", 1 is the list, 2 its dictionary, 3 and 4 the key
    // "nodeName" and its value "Sine", and 5 and 6 the two class entries. Adding or moving an
    // object means renumbering these.
    const std::string script = R"PY(
import plistlib, sys
from plistlib import UID
def archive(objs):
    return plistlib.dumps({"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": UID(1)},
                           "$objects": ["$null"] + objs}, fmt=plistlib.FMT_BINARY)
arr = {"$classname": "NSArray", "$classes": ["NSArray", "NSObject"]}
dic = {"$classname": "NSDictionary", "$classes": ["NSDictionary", "NSObject"]}
out = sys.argv[1]
open(out + "/track", "wb").write(archive([{"NS.objects": [UID(2)], "$class": UID(6)},
    {"NS.keys": [UID(3)], "NS.objects": [UID(4)], "$class": UID(5)}, "nodeName", "Sine", dic, arr]))
open(out + "/number", "wb").write(archive([{"NS.objects": [UID(2)], "$class": UID(3)}, 1.5, arr]))
open(out + "/string", "wb").write(archive(["Sine"]))
)PY";
    const std::string py = folder + "/make.py";
    std::FILE* f = std::fopen(py.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(script.c_str(), f);
    // Closing writes out the buffered text, so it has to happen before Python opens the script.
    std::fclose(f);
    // Needs `python3` on the path. The single quotes keep a folder name with spaces in one piece.
    ASSERT_EQ(std::system(("python3 '" + py + "' '" + folder + "'").c_str()), 0);
    auto read = [&](const char* name) {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        return Value::Data(std::istreambuf_iterator<char>(in), {});
    };
    struct Case {
        const char* file;
        bool taken;
    } cases[] = {{"track", true}, {"number", false}, {"string", false}};
    for (const Case& c : cases) {
        const Value::Data data = read(c.file);
        // An unreadable file would also be refused by the decoder, and the two cases that expect a
        // refusal would then pass without testing anything.
        ASSERT_FALSE(data.empty()) << c.file;
        std::optional<Value> payload = LFOSettingsControllerInspector::decodeRowDrag(data);
        EXPECT_EQ(payload.has_value(), c.taken) << c.file;
        if (payload) {
            EXPECT_EQ(payload->at(0)["nodeName"].toString(), "Sine");
        }
    }
    // Two bytes that are no archive at all give an empty result, not an exception.
    EXPECT_FALSE(LFOSettingsControllerInspector::decodeRowDrag(Value::Data{'x', 'y'}));
}
