// The step sequencer on a fake control clock: what each track type publishes, fades between
// steps, colour sub-nodes, the controller's tracks, names, menu and jump receivers, a track that
// recalls a preset of its own sequencer from inside the pass, snapshots with bad counts and
// types, older snapshots, renames and deletion.

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>

#include "app/control/inspectors/DragPayloads.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/containers/KXSafeString.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/plugins/stepsequencer/StepSequencer.h"
#include "app/plugins/stepsequencer/StepSequencerGLView.h"
#include "app/plugins/stepsequencer/StepSequencerInspectors.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "tests/app/plugins/PluginsTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace pluginstest;

namespace {
const Ref<OSCAddressSpace>& space() { return OSCAddressSpace::mainAddressSpace(); }

// The messages a node gets: their first values.
struct Recorder : OSCNodeDelegateProtocol {
    // Guards values, because a message arrives on the thread that publishes, and one test runs the
    // pass on a thread of its own.
    std::mutex lock;
    std::vector<OSCValue> values;
    // Optional hook, run on the publishing thread after a message is stored. It stays empty unless
    // a test sets it.
    std::function<void()> onMessage;
    void nodeReceivedOSCMessage(const Ref<OSCNode>&, const Ref<OSCMessage>& msg) override {
        {
            std::lock_guard lk(lock);
            // A message that carries no value is not stored, so count() is the number of messages
            // with a value.
            if (auto v = msg->value()) values.push_back(*v);
        }
        // Called after the inner block has released the lock, so the hook may call count() or
        // last(). Inside the block that would lock a non-recursive mutex twice on the same thread.
        if (onMessage) onMessage();
    }
    void nodeNameChanged(const Ref<OSCNode>&) override {}
    void nodeDeleted(const Ref<OSCNode>&) override {}
    size_t count() {
        std::lock_guard lk(lock);
        return values.size();
    }
    // Needs at least one stored value, since back() on an empty vector is undefined. Check count()
    // first where the message might not have come.
    OSCValue last() {
        std::lock_guard lk(lock);
        return values.back();
    }
};

// Reads the values from a copy of the step array and returns plain doubles, so the results of two
// calls, before and after an edit, can be compared with ==.
std::vector<double> stepValues(const StepSequencerTrack& t) {
    std::vector<double> out;
    for (const auto& s : t.steps()->lockCreateArrayCopy()) out.push_back(s->value());
    return out;
}

class StepSequencerTest : public PluginsFixture {
protected:
    // The EXPECT does not stop the test, so a failed creation comes back as null. The first
    // sequencer a test adds is named "Step Sequencer 1", and the node addresses spelled out in the
    // tests depend on that.
    Ref<StepSequencer> addSequencer() {
        auto p = std::dynamic_pointer_cast<StepSequencer>(list_->createPluginWithName("Step Sequencer"));
        EXPECT_TRUE(p);
        return p;
    }
    // A track of that type on its own node with the step values given.
    Ref<StepSequencerTrack> track(int64_t type, std::vector<double> values, int rows = -1) {
        auto t =
            StepSequencerTrack::createWithNode(space()->findNodeForAddress("/SSTest/t" + std::to_string(++n_), true));
        // The type goes first because switching can replace the row count. Rows and steps set
        // before it could be lost. The steps must exist before the loop below can fill them by
        // index.
        t->switchToTrackType(type);
        if (rows > 0) t->setNumberOfRows(rows);
        t->setNumberOfSteps(int(values.size()));
        for (size_t i = 0; i < values.size(); ++i) t->steps()->lockObjectAtIndex(long(i))->setValue(values[i]);
        tracks_.push_back(t);
        return t;
    }
    void TearDown() override {
        // No sequencer owns these tracks, so nothing else would release them. They are told to let
        // go before the base fixture takes down what they were built on.
        for (auto& t : tracks_) t->prepareToBeDeleted();
        PluginsFixture::TearDown();
    }
    std::vector<Ref<StepSequencerTrack>> tracks_;
    // Numbers the node addresses /SSTest/t1, /SSTest/t2 and so on, so two tracks of one test never
    // share a node.
    int n_ = 0;
};
}  // namespace

TEST_F(StepSequencerTest, TracksPublishTheirTypesValuesWithFades) {
    struct Case {
        const char* what;
        int64_t type;
        int rows;
        bool normalized;
        std::vector<double> steps;
        // The fade fills the end of a step. With fade 0.25 it starts at 1.75, so at 1.9 it is 0.15
        // / 0.25 = 0.6 of the way from 2 to 6, which gives 4.4. With fade 0.5 at 3.9 it is 0.8 of
        // the way from the last step's 8 to step 0's 4, which gives 4.8.
        double fade, x;
        // Normalised numbers divide by the rows: 6 / 12 = 0.5, and 15 is held to 1. An index drops
        // its fraction, is held to the last row and divides by rows - 1: 3.7 of 5 gives 3 / 4 =
        // 0.75. One row leaves nothing to divide by, so the 3 is published as it is. A boolean of
        // 0.0005 still counts as off.
        double want;
    } cases[] = {
        {"fade 0.25 at 1.9", kSSTrackNumber, 12, false, {1, 2, 6, 3}, 0.25, 1.9, 0.4 * 2 + 0.6 * 6},
        {"fade towards step 0", kSSTrackNumber, 12, false, {4, 2, 6, 8}, 0.5, 3.9, 0.2 * 8 + 0.8 * 4},
        {"before the fade", kSSTrackNumber, 12, false, {1, 2, 6, 3}, 0.25, 1.5, 2},
        {"number normalised", kSSTrackNumber, 12, true, {6, 15}, 0, 0, 0.5},
        {"number over the rows", kSSTrackNumber, 12, true, {6, 15}, 0, 1, 1},
        {"index 3 of 5", kSSTrackIndex, 5, true, {3.7}, 0, 0, 0.75},
        {"index past the rows", kSSTrackIndex, 5, true, {5}, 0, 0, 1},
        {"index of one row", kSSTrackIndex, 1, true, {3}, 0, 0, 3},
        {"boolean just above 0", kSSTrackBoolean, 1, true, {0.0005}, 0, 0, 0},
        {"boolean on", kSSTrackBoolean, 1, true, {0.5}, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = track(c.type, c.steps, c.rows);
        t->setPublishNormalizedValues(c.normalized);
        t->setFadeTime(c.fade);
        auto rec = std::make_shared<Recorder>();
        t->trackNode()->addDelegate(rec);
        t->publishValueForStepAtInterpolatedIndex(c.x);
        ASSERT_EQ(rec->count(), 1u);
        EXPECT_NEAR(rec->last().calculateDoubleValue(), c.want, 1e-5);
        // An unchanged value inside the same step is not sent again.
        t->publishValueForStepAtInterpolatedIndex(c.x + (c.fade > 0 ? 0 : 0.01));
        // With a fade the same position is repeated, because moving on would change the blend.
        // Without one, 0.01 further is still inside the same step and gives the same value.
        EXPECT_EQ(rec->count(), 1u);
        t->trackNode()->removeDelegate(rec.get());
    }

    // An inactive next step holds the value; an inactive current step publishes nothing.
    auto t = track(kSSTrackNumber, {2, 6}, 12);
    t->setPublishNormalizedValues(false);
    t->setFadeTime(0.5);
    t->steps()->lockObjectAtIndex(1)->setActive(false);
    auto rec = std::make_shared<Recorder>();
    t->trackNode()->addDelegate(rec);
    // With fade 0.5, position 0.9 is 0.8 of the way through the fade. An active next step would
    // give 2 + 0.8 * 4 = 5.2, so reading 2 shows that the fade was skipped.
    t->publishValueForStepAtInterpolatedIndex(0.9);
    EXPECT_NEAR(rec->last().floatValue(), 2, 1e-6);
    // Position 1.2 lies in the inactive step itself, so the recorder must still hold just the one
    // message from before.
    t->publishValueForStepAtInterpolatedIndex(1.2);
    EXPECT_EQ(rec->count(), 1u);
    t->trackNode()->removeDelegate(rec.get());
}

TEST_F(StepSequencerTest, ColorsPublishEveryTickWithTheirComponents) {
    auto t = track(kSSTrackColor, {2, 3, 8});
    ASSERT_EQ(t->numberOfRows(), 6);
    // The two modes share "A", so together they make seven sub-nodes and not eight.
    t->setColorMode(kSSColorRGBA | kSSColorHSVA);
    const std::string base = t->trackNode()->fullName();
    for (const char* key : {"R", "G", "B", "A", "H", "S", "V"}) EXPECT_TRUE(nodeExists(base + "/" + key)) << key;
    auto rec = std::make_shared<Recorder>(), alpha = std::make_shared<Recorder>();
    t->trackNode()->addDelegate(rec);
    space()->findNodeForAddress(base + "/A")->addDelegate(alpha);
    t->publishValueForStepAtInterpolatedIndex(0.2);  // row 2: red
    // Still inside step 0 with the same colour, yet a second message is expected. Colour tracks do
    // not hold back unchanged values as the other types in the test above do.
    t->publishValueForStepAtInterpolatedIndex(0.3);
    EXPECT_EQ(rec->count(), 2u);
    EXPECT_EQ(alpha->count(), 2u);  // "A" once a tick
    EXPECT_NEAR(nodeValue(base + "/R"), 1, 1e-6);
    EXPECT_NEAR(nodeValue(base + "/G"), 0, 1e-6);
    EXPECT_NEAR(nodeValue(base + "/V"), 1, 1e-6);
    // A value at or past the rows selects the last row.
    t->publishValueForStepAtInterpolatedIndex(2.0);
    // Step 2 has value 8 while the track has 6 rows, so row 5 is used. The ASSERT comes first
    // because the lines below dereference the optional colour.
    ASSERT_TRUE(t->lastPublishedColor());
    EXPECT_NEAR(t->lastPublishedColor()->red, 1, 1e-6);  // row 5: yellow
    EXPECT_NEAR(t->lastPublishedColor()->green, 1, 1e-6);
    // Mode 0 asks for no components, so the sub-nodes are removed and not just left silent.
    t->setColorMode(0);
    EXPECT_FALSE(nodeExists(base + "/R"));
    t->trackNode()->removeDelegate(rec.get());

    // Switching types keeps the row count where it can.
    t->switchToTrackType(kSSTrackNumber);
    // Six rows suit a number track, so they are carried over from the colour track. The boolean
    // track below has no row count worth keeping and gets 8 when it becomes a number track.
    EXPECT_EQ(t->numberOfRows(), 6);
    auto b = track(kSSTrackBoolean, {1});
    b->switchToTrackType(kSSTrackNumber);
    EXPECT_EQ(b->numberOfRows(), 8);
}

TEST_F(StepSequencerTest, BadSnapshotsAreKeptInBounds) {
    auto t = track(kSSTrackIndex, {0});
    Value steps = Value::array();
    for (int i = 0; i < 1500; ++i) steps.push_back(Value::dictionary({{"value", Value(1.0)}}));
    // The snapshots are loaded one after another into the same track, and a key that is absent
    // leaves its setting alone. So the expectations add up: fade 7 is held to 1 and stays 1 in the
    // later cases, and 1500 steps are cut to 1024, which the last case still has. Type 3 is
    // unknown, so the track remains an Index track with 5 rows.
    struct Case {
        const char* what;
        Value snap;
        int64_t type;
        double fade;
        int steps, rows;
    } cases[] = {
        {"unknown type", Value::dictionary({{"trackType", Value(int64_t(3))}}), kSSTrackIndex, 0, 1, 5},
        {"fade 7", Value::dictionary({{"fadeTime", Value(7.0)}}), kSSTrackIndex, 1, 1, 5},
        {"1500 steps", Value::dictionary({{"steps", steps}}), kSSTrackIndex, 1, 1024, 5},
        {"rows of the wrong type",
         Value::dictionary(
             {{"trackType", Value(int64_t(64))},
              {"rowValues", Value::array({Value("red"), keyedarchive::colorValue(ui::Color{0, 0, 1, 1})})}}),
         kSSTrackColor, 1, 1024, 2},
    };
    for (const auto& c : cases) {
        t->loadSnapshot(c.snap);
        EXPECT_EQ(t->trackType(), c.type) << c.what;
        EXPECT_DOUBLE_EQ(t->fadeTime(), c.fade) << c.what;
        EXPECT_EQ(long(t->steps()->count()), c.steps) << c.what;
        EXPECT_EQ(t->numberOfRows(), c.rows) << c.what;
    }
    // The first row took a colour's default; publishing stays on existing rows.
    EXPECT_TRUE(keyedarchive::isColorValue(t->rowValues()[0]));
    // Value 2 is one past the two rows, so the last row, the blue one, must be published.
    t->steps()->lockObjectAtIndex(0)->setValue(2);
    t->publishValueForStepAtIndex(0);
    ASSERT_TRUE(t->lastPublishedColor());
    EXPECT_NEAR(t->lastPublishedColor()->blue, 1, 1e-6);
}

TEST_F(StepSequencerTest, ControllerTracksMenuStepsAndJumps) {
    auto p = addSequencer();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->pluginName(), "Step Sequencer 1");
    auto c = p->sequencerController();
    const Ref<PopUpButtonUIObject>& menu = c->tracksMenu();
    // The menu's items are rebuilt from the tracks here. With a single track there is just its own
    // item. "View All" and the separator appear once a second track exists.
    c->updateTracksMenu();
    EXPECT_EQ(menu->allItemNames(), (std::vector<std::string>{"Track 1 - Index"}));
    EXPECT_EQ(c->numberOfSteps(), 8);
    EXPECT_EQ(c->tracks()[0]->steps()->count(), 8u);
    // A base name that is still free is returned without a number.
    EXPECT_EQ(c->nextUniqueTrackNameForBaseString("Bass"), "Bass");
    auto boolean = c->addTrackOfType(kSSTrackBoolean);
    EXPECT_EQ(boolean->trackName(), "Track 2");
    EXPECT_EQ(menu->allItemNames(),
              (std::vector<std::string>{"View All", "-Tracks-", "Track 1 - Index", "Track 2 - Boolean"}));
    // The pop-up and the mutate button are saved as their item snapshots, receivers with them.
    menu->itemNameReceiver()->setSrcString("/ss/track");
    c->mutateButton()->createNewReceiver()->setSrcString("/ss/mutate");
    auto copy = addSequencer();
    // A round trip into a second sequencer: whatever the snapshot leaves out would show here as a
    // default value in the copy.
    copy->sequencerController()->loadSnapshot(c->createSnapshot());
    EXPECT_EQ(copy->sequencerController()->tracksMenu()->itemNameReceiver()->srcString(), "/ss/track");
    Ref<KXNodeReceiver> mutate = copy->sequencerController()->mutateButton()->receiverArray()->lockFirstObject();
    EXPECT_TRUE(mutate && mutate->srcString() == "/ss/mutate");
    EXPECT_EQ(copy->sequencerController()->tracksMenu()->titleOfSelectedItem(), menu->titleOfSelectedItem());
    // The track's name is its node's name, so renaming the node is enough to make "Bass" taken,
    // and the next free name gets the suffix " 1".
    boolean->trackNode()->setNodeName("Bass");
    EXPECT_EQ(c->nextUniqueTrackNameForBaseString("Bass"), "Bass 1");

    // The pass publishes at the transport's loop position: 8 s, 8 steps, 2.5 s in is step 2.
    for (int i = 0; i < 8; ++i) boolean->steps()->lockObjectAtIndex(i)->setValue(i == 2 ? 1 : 0);
    // One pass at time 0 and one at 2.5 s. The loop of 8 s has 8 steps, so 2.5 / 8 * 8 = 2.5,
    // which is step 2 with half of it played.
    advanceTo(0);
    StepSequencer::threadedSSDSCallback();
    advanceTo(2.5);
    StepSequencer::threadedSSDSCallback();
    EXPECT_EQ(c->currentStep(), 2);
    // A track's node sits below the sequencer's node, so its address is the plugin's name followed
    // by the track's name.
    auto bass = space()->findNodeForAddress("/Step Sequencer 1/Bass");
    ASSERT_TRUE(bass && bass->lastReceivedValue());
    EXPECT_TRUE(bass->lastReceivedValue()->boolValue());

    // Steps: bounded, receivers kept; a jump lands on its step, one past the count does nothing.
    c->setNumberOfSteps(100000000);
    EXPECT_EQ(c->numberOfSteps(), 1024);
    c->setNumberOfSteps(10);
    // Zero is ignored and not raised to 1, so the count stays at the 10 set just before.
    c->setNumberOfSteps(0);
    EXPECT_EQ(c->numberOfSteps(), 10);
    // Receivers are added up to the largest count reached and are not dropped when it shrinks, so
    // their addresses survive a smaller count. The snapshot saves those of the current steps only,
    // here 10 of the 1024.
    EXPECT_EQ(c->stepReceivers().size(), 1024u);
    EXPECT_EQ(c->createSnapshot()["stepReceiversArray"].size(), 10u);
    // Receiver 7 of 10 steps moves the position to 7 / 10 of the loop, which on the 8 s transport
    // is 5.6 s.
    c->boolReceiverValueReceived(c->stepReceivers()[7].get(), true);
    // The expected value is computed in float and then widened, because the position is the result
    // of a float division. A double 0.7 differs from it by more than EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(c->currentTime(), double(7.0f / 10.0f));
    EXPECT_NEAR(p->transportControls()->currentTime(), 8 * 0.7, 1e-5);
    // Receiver 12 still exists from the larger count, but step 12 is past the 10 steps, so the
    // transport stays at 5.6 s.
    c->boolReceiverValueReceived(c->stepReceivers()[12].get(), true);
    EXPECT_NEAR(p->transportControls()->currentTime(), 8 * 0.7, 1e-5);

    // Renames move the track nodes; deletion removes them.
    p->setPluginName("Drums");
    // The track's node moves along with its parent and keeps its own name, and nothing stays
    // behind at the old address.
    EXPECT_TRUE(nodeExists("/Drums/Bass"));
    EXPECT_FALSE(nodeExists("/Step Sequencer 1"));
    list_->deleteAllPlugins();
    EXPECT_FALSE(nodeExists("/Drums"));
    // The callback is static and outlives the sequencers, so a pass with none left has to run
    // without touching the deleted ones.
    StepSequencer::threadedSSDSCallback();
}

// The first button of that title under a view.
Ref<ui::Button> buttonTitled(const Ref<ui::View>& in, const std::string& title) {
    for (const auto& sub : in->subviews()) {
        if (auto b = std::dynamic_pointer_cast<ui::Button>(sub); b && b->title() == title) return b;
        if (auto found = buttonTitled(sub, title)) return found;
    }
    return nullptr;
}

// The inspectors' title bars name what they show: the sequencer, and the track.
TEST_F(StepSequencerTest, TheInspectorsTitlesNameTheSequencerAndTheTrack) {
    auto p = addSequencer();
    auto c = p->sequencerController();
    auto track = c->addTrackOfType(kSSTrackNumber);
    ASSERT_TRUE(track);
    // Refreshes first, so the title reflects the object now inspected. If the view is not of the
    // expected class, the text "no pane" makes the comparison fail with a readable message instead
    // of a crash.
    auto title = [](InspectorObject& i) {
        i.refresh();
        auto pane = std::dynamic_pointer_cast<ObjectChainObjectView>(i.objectView());
        return pane ? pane->rightJustifiedString()->string() : std::string("no pane");
    };
    auto controls = StepSequencerControllerInspector::instance();
    controls->inspectThisObject(c);
    EXPECT_EQ(title(*controls), "(" + p->pluginName() + ")");
    auto tracks = StepSequencerTrackInspector::instance();
    tracks->inspectThisObject(track);
    EXPECT_EQ(title(*tracks), "(" + track->trackName() + ")");
    // The inspectors are shared instances that live on after the test, so they must let go of the
    // sequencer and the track before these are deleted.
    tracks->uninspectAll();
    controls->uninspectAll();
}

TEST_F(StepSequencerTest, TheControlsInspectorDuplicatesDeletesAndSetsTheStepCount) {
    auto p = addSequencer();
    auto c = p->sequencerController();
    // Set before the colour track is added, so that track starts with the R, G, B and A sub-nodes
    // that its duplicate is checked for further down.
    c->setDefaultColorMode(kSSColorRGBA);
    auto colour = c->addTrackOfType(kSSTrackColor);
    c->addTrackOfType(kSSTrackNumber);
    // The values run 0, 1, 2, 3, 0, 1, 2, 3, so a copy with default or shifted steps cannot pass
    // for the original. The lock and the receiver sit on two different steps for the same reason.
    for (int i = 0; i < 8; ++i) colour->steps()->lockObjectAtIndex(i)->setValue(i % 4);
    colour->steps()->lockObjectAtIndex(2)->setLocked(true);
    colour->steps()->lockObjectAtIndex(5)->valueReceiver()->setSrcString("/SSTest/level");
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& t : c->tracks()) out.push_back(t->trackName());
        return out;
    };
    ASSERT_EQ(names(), (std::vector<std::string>{"Track 1", "Track 2", "Track 3"}));

    auto inspector = StepSequencerControllerInspector::instance();
    inspector->inspectThisObject(c);
    inspector->refresh();
    ASSERT_EQ(inspector->trackTable->numberOfRows(), 3);
    const Ref<ui::View> pane = inspector->objectView();
    Ref<ui::Button> duplicate = buttonTitled(pane, "Duplicate"), remove = buttonTitled(pane, "-");
    ASSERT_TRUE(duplicate && remove);

    // Duplicate: the selected track's copy under the next free name, with its type, rows, steps,
    // locks and receivers, and publishing the colour components as the other colour tracks do.
    inspector->trackTable->selectRowIndex(1);
    duplicate->performClick();
    // The new name is built on the original's: "Track 2" is taken, so the copy is "Track 2 1". It
    // goes to the end of the list, not next to its original.
    ASSERT_EQ(names(), (std::vector<std::string>{"Track 1", "Track 2", "Track 3", "Track 2 1"}));
    auto copy = c->tracks()[3];
    EXPECT_EQ(copy->trackType(), kSSTrackColor);
    EXPECT_EQ(copy->rowValues(), colour->rowValues());
    EXPECT_EQ(stepValues(*copy), stepValues(*colour));
    EXPECT_TRUE(copy->steps()->lockObjectAtIndex(2)->locked());
    EXPECT_EQ(copy->steps()->lockObjectAtIndex(5)->valueReceiver()->srcString(), "/SSTest/level");
    EXPECT_EQ(copy->colorMode(), kSSColorRGBA);
    EXPECT_TRUE(nodeExists("/Step Sequencer 1/Track 2 1/R"));
    EXPECT_TRUE(nodeExists("/Step Sequencer 1/Track 2/R")) << "the original keeps its sub-nodes";
    inspector->refresh();
    EXPECT_EQ(inspector->trackTable->numberOfRows(), 4);

    // With nothing selected, nothing is duplicated or deleted.
    inspector->trackTable->deselectAll();
    duplicate->performClick();
    remove->performClick();
    EXPECT_EQ(c->tracks().size(), 4u);

    // Delete: the selected track goes with its node; the others keep theirs and still publish.
    inspector->trackTable->selectRowIndex(2);
    remove->performClick();
    ASSERT_EQ(names(), (std::vector<std::string>{"Track 1", "Track 2", "Track 2 1"}));
    EXPECT_FALSE(nodeExists("/Step Sequencer 1/Track 3"));
    // The selection is dropped along with the track. Otherwise a second press on "-" would delete
    // whichever track moved up into that row.
    EXPECT_EQ(inspector->trackTable->numberOfSelectedRows(), 0);
    for (const auto& t : c->tracks()) {
        auto rec = std::make_shared<Recorder>();
        t->trackNode()->addDelegate(rec);
        // Publishes straight through the track, which shows that the tracks left over still have a
        // working node after one beside them was removed.
        t->publishValueForStepAtIndex(1);
        EXPECT_EQ(rec->count(), 1u) << t->trackName();
        t->trackNode()->removeDelegate(rec.get());
    }

    // With no row selected, the row last clicked is the one acted on.
    inspector->refresh();
    const gfx::Rect first = inspector->trackTable->rectOfRow(0);
    // A real mouse press is needed, because selecting a row from code does not make it the clicked
    // row. The event takes window coordinates, hence the conversion to a null view.
    inspector->trackTable->mouseDown(
        ui::Event::mouseEvent(ui::EventType::LeftMouseDown,
                              inspector->trackTable->convertPointToView({first.midX(), first.midY()}, nullptr)));
    // Takes away the selection made by the press but leaves clickedRow() at 0, which is the state
    // wanted here.
    inspector->trackTable->deselectAll();
    ASSERT_EQ(inspector->trackTable->clickedRow(), 0);
    duplicate->performClick();
    ASSERT_EQ(names(), (std::vector<std::string>{"Track 1", "Track 2", "Track 2 1", "Track 1 1"}));
    // Whatever "Duplicate" has left selected is cleared, so "-" must again go by the clicked row
    // 0, and "Track 1" is the one to go.
    inspector->trackTable->deselectAll();
    remove->performClick();
    ASSERT_EQ(names(), (std::vector<std::string>{"Track 2", "Track 2 1", "Track 1 1"}));
    inspector->refresh();
    EXPECT_EQ(inspector->trackTable->numberOfRows(), 3);

    // The steps tab's field: a count sets every track's steps and the table's rows; 0, text and
    // an empty field are ignored and the field shows the count again; a huge one is capped.
    inspector->tabView->selectTabViewItemAtIndex(1);
    inspector->refresh();
    const Ref<ui::TextField>& field = inspector->numberOfStepsField;
    EXPECT_EQ(field->stringValue(), "8");
    // The entries are typed in turn and the count carries over: "0", "-3", "abc" and the empty
    // text all expect the 12 set first. The last number does not fit in 32 bits, so it must be
    // capped at 1024 and not wrap round to some other count.
    struct Typed {
        const char* text;
        int steps;
    } typed[] = {{"12", 12}, {"0", 12}, {"-3", 12}, {"abc", 12}, {"", 12}, {"5", 5}, {"99999999999", 1024}};
    for (const auto& t : typed) {
        field->setStringValue(t.text);
        // The text alone changes nothing in the sequencer. Sending the action hands it over, as
        // when a user ends the edit.
        field->sendAction();
        inspector->refresh();
        EXPECT_EQ(c->numberOfSteps(), t.steps) << t.text;
        EXPECT_EQ(field->stringValue(), std::to_string(t.steps)) << t.text;
        EXPECT_EQ(inspector->stepTable->numberOfRows(), t.steps) << t.text;
        for (const auto& track : c->tracks()) EXPECT_EQ(long(track->steps()->count()), t.steps) << t.text;
    }
    // The inspector is shared with other tests, which expect it to open on the first tab, so the
    // tab is put back.
    inspector->tabView->selectTabViewItemAtIndex(0);
    inspector->uninspectAll();
}

// A track row clicked while one sequencer was shown is not acted on once another is shown.
TEST_F(StepSequencerTest, ARowClickedForOneSequencerIsNotActedOnForTheNext) {
    auto first = addSequencer()->sequencerController();
    auto second = addSequencer()->sequencerController();
    auto inspector = StepSequencerControllerInspector::instance();
    inspector->inspectThisObject(first);
    inspector->refresh();
    const gfx::Rect row = inspector->trackTable->rectOfRow(0);
    inspector->trackTable->mouseDown(ui::Event::mouseEvent(
        ui::EventType::LeftMouseDown, inspector->trackTable->convertPointToView({row.midX(), row.midY()}, nullptr)));
    inspector->trackTable->deselectAll();
    // Makes sure the remembered click is really there. Without it the checks below would pass for
    // the wrong reason.
    ASSERT_EQ(inspector->trackTable->clickedRow(), 0);

    // The second sequencer also has exactly one track, so row 0 would be a valid row there. A
    // range check alone would not stop the buttons; the click has to be forgotten when the
    // inspected object changes.
    inspector->inspectThisObject(second);
    inspector->refresh();
    const Ref<ui::View> pane = inspector->objectView();
    Ref<ui::Button> duplicate = buttonTitled(pane, "Duplicate"), remove = buttonTitled(pane, "-");
    ASSERT_TRUE(duplicate && remove);
    duplicate->performClick();
    EXPECT_EQ(second->tracks().size(), 1u) << "duplicated a row clicked for the other sequencer";
    remove->performClick();
    EXPECT_EQ(second->tracks().size(), 1u) << "deleted a row clicked for the other sequencer";
    EXPECT_EQ(first->tracks().size(), 1u);
    inspector->uninspectAll();
}

TEST_F(StepSequencerTest, ATrackRecallingItsOwnSequencersPresetDoesNotStopTheTick) {
    auto p = addSequencer();
    auto c = p->sequencerController();
    // Taken while the sequencer has one track, so recalling it later removes both tracks added
    // below, including the Boolean track that is publishing at that moment.
    const Value one = p->createLocalPresetSnapshot();
    auto boolean = c->addTrackOfType(kSSTrackBoolean);
    c->addTrackOfType(kSSTrackNumber);
    // All steps are on, so the track publishes true at whatever step the pass stands, and the
    // recall does not depend on the position.
    for (int i = 0; i < 8; ++i) boolean->steps()->lockObjectAtIndex(i)->setValue(1);
    ASSERT_EQ(c->tracks().size(), 3u);
    // The Boolean track's value recalls the one-track preset from inside the pass.
    auto rec = std::make_shared<Recorder>();
    // The hook holds the controller weakly, so the recorder, attached to one of its tracks' nodes,
    // does not keep it alive.
    WeakRef<StepSequencerController> weak = c;
    // Runs on the tick thread in the middle of the pass, while the pass is still working through
    // the tracks the preset replaces. The preset is captured by value, so the hook does not depend
    // on the local one.
    rec->onMessage = [weak, one] {
        if (auto s = weak.lock()) s->loadLocalPresetSnapshot(one["sequencerController"]);
    };
    boolean->trackNode()->addDelegate(rec);
    // A deadlocked pass fails the test at once (stacks printed) instead of leaving a stuck
    // thread behind.
    testenv::finishWithin(std::chrono::seconds(30), "a pass whose track recalls its own sequencer's preset", [&] {
        // Set by the tick thread as its last act and polled by the main thread, so it has to be
        // atomic.
        std::atomic<bool> done{false};
        std::thread tick([&done] {
            StepSequencer::threadedSSDSCallback();
            done.store(true);
        });
        // The main thread keeps running its queue until the pass is over. Going straight to join()
        // would block it, and a pass waiting for work on the main queue would never end.
        while (!dispatch::runMainQueueUntil([&] { return done.load(); }, 1)) {}
        tick.join();
    });
    // The recall has taken full effect: the Boolean and Number tracks are gone although the pass
    // was using them.
    EXPECT_EQ(c->tracks().size(), 1u);
    // The clock moves on so that the next pass publishes a new position, which shows that the
    // sequencer still ticks after the recall.
    advanceTo(1);
    StepSequencer::threadedSSDSCallback();
    EXPECT_FALSE(std::isnan(nodeValue("/Step Sequencer 1/Track 1")));
}

// However a sequencer's track becomes a Color track, it publishes the components of the
// sequencer's colour mode.
TEST_F(StepSequencerTest, ColorTracksTakeTheSequencersModeHoweverTheyBecomeOne) {
    auto p = addSequencer();
    auto c = p->sequencerController();
    c->setDefaultColorMode(kSSColorHSVA);
    // A colour track's snapshot for the "loaded" path. It carries the node name of the track it
    // was taken from, which that path has to replace.
    const Value colour = c->addTrackOfType(kSSTrackColor)->createSnapshot();
    struct Path {
        const char* name;
        // The lambdas capture the locals by reference. They are called in the loop below, while
        // the controller and the snapshot still exist.
        std::function<Ref<StepSequencerTrack>()> make;
    } paths[] = {
        {"added", [&] { return c->addTrackOfType(kSSTrackColor); }},
        {"set to the type",
         [&] {
             auto t = c->addTrack();
             // addTrack appends, so the new track's index is the count minus one.
             c->setTrackToType(long(c->tracks().size()) - 1, kSSTrackColor);
             return t;
         }},
        {"switched",
         [&] {
             auto t = c->addTrack();
             t->switchToTrackType(kSSTrackColor);
             return t;
         }},
        {"loaded",
         [&] {
             auto t = c->addTrack();
             Value snap = colour;
             // Without a free name the snapshot would ask for the node name of the track it came
             // from, which is still in use.
             snap.set("nodeName", c->nextUniqueTrackNameForBaseString("Loaded"));
             t->loadSnapshot(snap);
             return t;
         }},
    };
    auto takesTheMode = [](const Ref<StepSequencerTrack>& t) {
        const std::string base = t->trackNode()->fullName();
        // "A" belongs to both modes and proves little alone. "H" present and "R" absent show that
        // the mode is HSVA, neither RGBA nor both together.
        return t->trackType() == kSSTrackColor && t->colorMode() == kSSColorHSVA && nodeExists(base + "/H") &&
               nodeExists(base + "/A") && !nodeExists(base + "/R");
    };
    for (const auto& path : paths) EXPECT_TRUE(takesTheMode(path.make())) << path.name;
    // A preset loaded onto the same tracks keeps them publishing.
    p->loadLocalPresetSnapshot(p->createLocalPresetSnapshot());
    for (const auto& t : c->tracks()) {
        // The sequencer's first track is an Index track and has no colour components, so it is
        // passed over.
        if (t->trackType() == kSSTrackColor) {
            EXPECT_TRUE(takesTheMode(t)) << t->trackName();
        }
    }
}

TEST_F(StepSequencerTest, PresetsAndOlderSnapshotsLoad) {
    auto p = addSequencer();
    auto c = p->sequencerController();
    c->addTrackOfType(kSSTrackColor);
    c->addTrackOfType(kSSTrackNumber);
    const Value three = p->createLocalPresetSnapshot();
    // A copy to edit. The preset with three tracks must stay as it is, because the longer one
    // below is built from it too.
    Value two = three;
    Value firstTwo =
        Value::array({three["sequencerController"]["tracks"].at(0), three["sequencerController"]["tracks"].at(1)});
    two["sequencerController"].set("tracks", firstTwo);
    // Loading fewer tracks than there are removes the surplus one together with its node.
    p->loadLocalPresetSnapshot(two);
    EXPECT_EQ(c->tracks().size(), 2u);
    EXPECT_FALSE(nodeExists("/Step Sequencer 1/Track 3"));
    Value four = three;
    Value more = three["sequencerController"]["tracks"];
    // The fourth entry repeats the first, node name included. Two tracks cannot share a node, so
    // loading has to give one of them another name, which the set of names below checks.
    more.push_back(three["sequencerController"]["tracks"].at(0));
    four["sequencerController"].set("tracks", more);
    p->loadLocalPresetSnapshot(four);
    ASSERT_EQ(c->tracks().size(), 4u);
    std::set<std::string> names;
    for (auto& t : c->tracks()) names.insert(t->trackName());
    EXPECT_EQ(names.size(), 4u);
    EXPECT_EQ(c->tracks()[1]->trackType(), kSSTrackColor);

    // An older snapshot: its steps scale by the rows, a shortcut that cannot convert keeps
    // its place, so the next receiver stays on its own step.
    const Value shortcut = Value::dictionary({{"triggerMode", Value(int64_t(0))},
                                              {"syncArray", Value::array({Value("Key"), Value("a")})},
                                              {"syncFlag", Value(true)}});
    // The step values here are fractions of the height. With 12 rows, 0.5 becomes 0.5 * 12 = 6.
    // The first step's shortcut is a plain string where a dictionary is wanted, so it cannot be
    // converted.
    const Value old = Value::dictionary({
        {"drawAsBars", Value(int64_t(1))},
        {"numberRows", Value(int64_t(12))},
        {"stepValues", Value::array({Value::dictionary({{"val", Value(0.5)}, {"shortcutCell", Value("x")}}),
                                     Value::dictionary({{"val", Value(0.25)}, {"shortcutCell", shortcut}})})},
    });
    const Value converted = StepSequencer::convertB7LocalPresetSnapDict(old);
    const Value& controller = converted["sequencerController"];
    EXPECT_EQ(controller["numberOfSteps"].toInt(), 2);
    ASSERT_EQ(controller["stepReceiversArray"].size(), 2u);
    // The first step gets a placeholder receiver and is not left out. Skipping it would move
    // "/Key/a" from step 1 to step 0.
    EXPECT_EQ(controller["stepReceiversArray"].at(0)["src"].toString(), "/<No Src Chosen>");
    EXPECT_EQ(controller["stepReceiversArray"].at(1)["src"].toString(), "/Key/a");
    const Value& t0 = controller["tracks"].at(0);
    EXPECT_EQ(t0["trackType"].toInt(), kSSTrackNumber);
    EXPECT_DOUBLE_EQ(t0["steps"].at(0)["value"].toDouble(), 6);
    // An empty snapshot still converts to one track, but with no steps entry at all, so nothing is
    // made up.
    EXPECT_EQ(StepSequencer::convertB7LocalPresetSnapDict(Value::dictionary())["sequencerController"]["tracks"]
                  .at(0)["steps"]
                  .isNull(),
              true);
    p->loadLocalPresetSnapshot(converted);
    EXPECT_EQ(c->numberOfSteps(), 2);
    EXPECT_EQ(c->stepReceivers()[1]->srcString(), "/Key/a");
}

// Needs python3 on the path. The files come from another writer of property lists, so the parser
// is tested on data that this program did not produce itself, in XML and in binary form.
TEST_F(StepSequencerTest, LoadsSnapshotsPythonsPlistlibWrote) {
    // A project's sequencer with a colour and a string track, and an older binary snapshot.
    const std::string dir = ::testing::TempDir(), current = dir + "/ss-current.plist", old = dir + "/ss-old.bplist";
    // The command stands in double quotes for the shell, so the Python code uses single quotes. In
    // the source "\\$" becomes \$ for the shell, which passes on a plain $ and does not look up a
    // variable named rgba.
    const std::string cmd =
        "python3 -c \"import plistlib; "
        "plistlib.dump({'numberOfSteps': 4, 'tracks': ["
        "{'nodeName': 'Colors', 'trackType': 64, 'rowValues': [{'\\$rgba': [1.0, 0.0, 0.0, 1.0]}, "
        "{'\\$rgba': [0.0, 0.0, 1.0, 1.0]}], 'steps': [{'value': 0.0}, {'value': 1.0}, {'value': 2.0}, {'value': "
        "1.0}]}, "
        "{'nodeName': 'Words', 'trackType': 128, 'rowValues': ['one', 'two'], 'steps': [{'value': 1}]}]}, "
        "open('" +
        current +
        "', 'wb')); "
        "plistlib.dump({'numberRows': 12, 'stepValues': [{'val': 0.5, 'enabled': True}, {'val': 0.25}]}, "
        "open('" +
        old + "', 'wb'), fmt=plistlib.FMT_BINARY)\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    auto read = [](const std::string& path) {
        // Opened as binary because one of the two files is a binary list, whose bytes must reach
        // the parser unchanged.
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return plist::parse(Value::Data(text.begin(), text.end()));
    };
    auto c = addSequencer()->sequencerController();
    auto snap = read(current);
    ASSERT_TRUE(snap);
    c->loadSnapshot(*snap);
    // The new sequencer's own first track is replaced, not added to, so there are two tracks and
    // not three.
    ASSERT_EQ(c->tracks().size(), 2u);
    auto colors = c->tracks()[0];
    EXPECT_EQ(colors->trackName(), "Colors");
    EXPECT_EQ(colors->numberOfRows(), 2);
    // Step 2 has value 2 and the rows are 0 and 1, so the value is held to row 1, the blue one.
    colors->publishValueForStepAtIndex(2);  // one past the rows: the last row
    ASSERT_TRUE(colors->lastPublishedColor());
    EXPECT_NEAR(colors->lastPublishedColor()->blue, 1, 1e-6);
    auto words = c->tracks()[1];
    EXPECT_EQ(words->trackType(), kSSTrackString);
    // The value 1 was written as an integer, unlike the 0.0 and 1.0 of the colour track, and must
    // be read as a step value all the same. Rows count from 0, so it picks "two".
    words->publishValueForStepAtIndex(0);
    auto node = space()->findNodeForAddress("/Step Sequencer 1/Words");
    ASSERT_TRUE(node && node->lastReceivedValue());
    EXPECT_EQ(node->lastReceivedValue()->stringValue(), "two");

    auto older = read(old);
    ASSERT_TRUE(older);
    c->loadSnapshot(StepSequencer::convertB7LocalPresetSnapDict(*older)["sequencerController"]);
    ASSERT_EQ(c->tracks().size(), 1u);
    EXPECT_EQ(c->numberOfSteps(), 2);
    // The fractions are scaled by the 12 rows: 0.5 * 12 = 6 and 0.25 * 12 = 3. The second step has
    // neither an enabled flag nor a shortcut and converts like the first.
    EXPECT_NEAR(c->tracks()[0]->valueForStepAtIndex(0), 6, 1e-6);
    EXPECT_NEAR(c->tracks()[0]->valueForStepAtIndex(1), 3, 1e-6);
}

TEST_F(StepSequencerTest, TracksBuildTheGridsGeometry) {
    const StepSequencerTrack::DrawColors colors{ui::Color{0, 1, 0, 1}, ui::Color{0.5, 0.5, 0.5, 1}};
    const gfx::Rect r(10, 20, 400, 120);  // 4 steps of 100 pixels
    // Vertex v of step i: its x and y.
    auto at = [](const StepSequencerTrack& t, int i, int v) {
        // A step takes 24 floats, which is eight vertices of three floats each, so step 1's vertex
        // 2 starts at float 24 + 6 = 30. The index v has to stay within 0 to 7, and the buffers
        // must have been built first.
        const float* p = t.trackVertexArray()->vertexArray() + 24 * i + 3 * v;
        return std::pair<double, double>(p[0], p[1]);
    };
    struct Case {
        const char* what;
        int64_t type;
        int rows;
        std::vector<double> steps;
        double fade;
        int step, vertex;
        // The rectangle runs from x 10 to 410 and from y 20 to 140. A 6 of 12 reaches 20 + 120 / 2
        // = 80, and sides are drawn half a pixel in, at 10.5 and 109.5. Index 7 is held to row 4,
        // whose rows are 24 high: 20 + 4 * 24 + 1 = 117. The boolean's box is another 3 pixels in,
        // so it starts at 13.5 and 23.
        double x, y;
    } cases[] = {
        {"number 6 of 12: half the height", kSSTrackNumber, 12, {6, 12, 0, 0}, 0, 0, 1, 10.5, 80},
        {"fade 0: the fade quad has no width", kSSTrackNumber, 12, {6, 12, 0, 0}, 0, 0, 2, 109.5, 80},
        {"fade 0.5: it rises to the next step", kSSTrackNumber, 12, {6, 12, 0, 0}, 0.5, 0, 5, 109.5, 140},
        {"index 7 of 5: the last row", kSSTrackIndex, 5, {7, 0, 0, 0}, 0, 0, 0, 10.5, 117},
        {"boolean on: inset by 3", kSSTrackBoolean, 1, {1, 0, 0, 0}, 0, 0, 0, 13.5, 23},
        {"boolean off: a flat line", kSSTrackBoolean, 1, {1, 0, 0, 0}, 0, 1, 1, 110.5, 20},
    };
    for (const auto& c : cases) {
        auto t = track(c.type, c.steps, c.rows);
        t->setFadeTime(c.fade);
        t->updateVertexArrayTextureForRect(r, colors);
        // Building the buffers clears the mark that they are out of date, which a later change to
        // the track sets again.
        EXPECT_FALSE(t->vertexArrayNeedsUpdate());
        // The count here is of floats, not of points: 24 for each of the four steps.
        ASSERT_EQ(t->trackVertexArray()->vertexCount(), 24u * 4) << c.what;
        EXPECT_NEAR(at(*t, c.step, c.vertex).first, c.x, 1e-4) << c.what;
        EXPECT_NEAR(at(*t, c.step, c.vertex).second, c.y, 1e-4) << c.what;
    }
    // An inactive step is a full column in the empty colour; no steps, empty buffers.
    auto t = track(kSSTrackNumber, {3, 3}, 12);
    t->steps()->lockObjectAtIndex(1)->setActive(false);
    t->updateVertexArrayTextureForRect(r, colors);
    // The step's value 3 of 12 would reach only y 50. Inactive, it fills the column up to 140.
    EXPECT_NEAR(at(*t, 1, 1).second, 140, 1e-4);
    // Reads the green component of a step's first vertex: 0.5 is the empty colour on the inactive
    // step, and the 1 on the next line is the track colour on step 0.
    EXPECT_NEAR(t->colorVertexArray()->vertexArray()[24 + 1], 0.5, 1e-6);
    EXPECT_NEAR(t->colorVertexArray()->vertexArray()[1], 1, 1e-6);
    auto none = track(kSSTrackNumber, {}, 12);
    none->updateVertexArrayTextureForRect(r, colors);
    EXPECT_EQ(none->trackVertexArray()->vertexCount(), 0u);
}

TEST_F(StepSequencerTest, StepLabelsFollowTheTypeTheLockAndTheColumnWidth) {
    struct Case {
        int64_t type;
        double value;
        int rows;
        bool locked;
        double width;
        // No value means that no label is drawn, which is not the same as an empty text. A locked
        // step gets the prefix "L:", or a bare "L" where the type shows no number.
        std::optional<std::string> label;
    } cases[] = {
        {kSSTrackIndex, 7.3, 5, false, 30, "4"},        // capped at the last row
        {kSSTrackIndex, 2.9, 5, true, 30, "L:2"},       // the integer part
        {kSSTrackNumber, 9, 8, false, 30, "8.00"},      // capped at the rows
        {kSSTrackNumber, 9, 8, false, 20, "8.0"},       // narrow: one decimal
        {kSSTrackNumber, 3.25, 8, true, 20, "L:3.25"},  // locked: two decimals from 18 pixels
        {kSSTrackNumber, 3.25, 8, false, 24, "3.2"},    // 24 is not wider than 24
        {kSSTrackBoolean, 1, 1, true, 30, "L"},         // only a locked step
        {kSSTrackBoolean, 1, 1, false, 30, std::nullopt},
        {kSSTrackColor, 2, 8, false, 30, std::nullopt},
        {kSSTrackString, 2, 5, true, 30, "L"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepSequencerGLView::valueLabelText(c.type, c.value, c.rows, c.locked, c.width), c.label)
            << c.type << " " << c.value << " " << c.width;
}

TEST_F(StepSequencerTest, TheGridsTrackMenuColourWellAndDragOutActOnTheClickedTrack) {
    auto p = addSequencer();
    auto c = p->sequencerController();
    // A std::function and not auto, because the lambda calls itself by name. It looks at the view
    // first and then at its subviews, and a null view yields null.
    std::function<Ref<StepSequencerGLView>(const Ref<ui::View>&)> find = [&](const Ref<ui::View>& v) {
        if (auto g = std::dynamic_pointer_cast<StepSequencerGLView>(v)) return g;
        for (const auto& s : v ? v->subviews() : std::vector<Ref<ui::View>>{})
            if (auto g = find(s)) return g;
        return Ref<StepSequencerGLView>();
    };
    Ref<StepSequencerGLView> grid = find(p->contentView());
    ASSERT_TRUE(grid && grid->trackContextualMenu());
    // With -1 the grid shows all tracks, which is when it has a column of tracks to click on.
    grid->setViewedTrack(-1);
    // Lays the grid out anew for the view just chosen. The clicks below are matched against this
    // layout, so the call follows each change of viewed track or track list.
    grid->updateSprites();
    // A right click on the track column: the menu acts on that track.
    std::vector<std::string> shown;
    std::string pick;
    int menus = 0;
    // Stands in for the user: it notes the titles the menu shows and chooses the item titled pick.
    // Both are captured by reference, so pick has to be set before the click.
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        ++menus;
        shown.clear();
        for (const auto& item : menu.items()) shown.push_back(item->isSeparatorItem() ? "-" : item->title());
        return menu.itemWithTitle(pick);
    });
    // Sends a whole right click at a point in the grid's own coordinates. With drag it moves 40 to
    // the right in between, and the release is at the starting point in both cases.
    auto right = [&](gfx::Point at, bool drag) {
        grid->rightMouseDown(
            ui::Event::mouseEvent(ui::EventType::RightMouseDown, grid->convertPointToView(at, nullptr)));
        if (drag)
            grid->rightMouseDragged(ui::Event::mouseEvent(ui::EventType::RightMouseDragged,
                                                          grid->convertPointToView({at.x + 40, at.y}, nullptr)));
        grid->rightMouseUp(ui::Event::mouseEvent(ui::EventType::RightMouseUp, grid->convertPointToView(at, nullptr)));
    };
    // Near the left edge, in the track column. The sequencer has one track, which takes the whole
    // height, so the middle is certain to hit it.
    const gfx::Point cell{10, grid->bounds().height() / 2};
    pick = "Make Color";
    right(cell, false);
    EXPECT_EQ(shown, (std::vector<std::string>{"Make Number", "Make Index", "Make Boolean", "Make Color", "Make String",
                                               "-", "Delete Track", "Mutate"}));
    auto track = c->tracks().at(0);
    ASSERT_EQ(track->trackType(), kSSTrackColor);

    // A right drag from the column carries the Color track's node out, and opens no menu.
    Ref<ui::Pasteboard> started;
    DataSourceDragOut::starting.install([&](ui::View&, const Ref<ui::Pasteboard>& pb) { started = pb; });
    menus = 0;
    right(cell, true);
    // Taken out before the checks, because a failing ASSERT leaves the test at once and the hook
    // refers to the local variable started.
    DataSourceDragOut::starting.reset();
    EXPECT_EQ(menus, 0);
    ASSERT_TRUE(started);
    auto drag = dragpayloads::decodeDataSource(*started->dataForType(dragpayloads::kDataSourceDragType));
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->className, "ColorNodeReceiver");
    // The payload names the track's node by its full address, so a receiver made from it listens
    // to this track.
    EXPECT_EQ(drag->snapshot["src"].toString(), track->trackNode()->fullName());

    // Shown alone, a press on a row of the Color track edits that row in the colour well.
    grid->setViewedTrack(0);
    grid->updateSprites();
    // Shown alone, the track spreads its rows over the height less one pixel. Two and a half row
    // heights is the middle of row 2, well away from its borders.
    const double rowHeight = (grid->backingBounds().height() - 1) / track->numberOfRows();
    const gfx::Point row2{10, rowHeight * 2.5};
    grid->mouseDown(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, grid->convertPointToView(row2, nullptr)));
    grid->mouseUp(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, grid->convertPointToView(row2, nullptr)));
    EXPECT_EQ(grid->clickedRowIndex(), 2);
    EXPECT_EQ(keyedarchive::colorFromValue(track->rowValues()[2]), grid->colorWell()->color());
    // Acts as a colour chosen by the user. It has to end up in the row clicked last and mark the
    // grid's buffers as out of date, or the old colour would stay on screen.
    grid->colorWell()->notePicked(ui::Color{1, 0, 0, 1});
    EXPECT_EQ(keyedarchive::colorFromValue(track->rowValues()[2]), (ui::Color{1, 0, 0, 1}));
    EXPECT_TRUE(track->vertexArrayNeedsUpdate());
    grid->colorWell()->deactivate();

    // "Mutate" fills the steps anew, all but the locked one.
    auto kept = track->steps()->lockObjectAtIndex(1);
    kept->setValue(3);
    kept->setLocked(true);
    const std::vector<double> before = stepValues(*track);
    pick = "Mutate";
    right(cell, false);
    const std::vector<double> after = stepValues(*track);
    EXPECT_EQ(after[1], 3);
    // Compares all the steps at once, so one changed step is enough. A single step may by chance
    // be given its old value again.
    EXPECT_NE(after, before);

    // "Delete Track" takes the clicked track away.
    c->addTrackOfType(kSSTrackNumber);
    grid->setViewedTrack(-1);
    grid->updateSprites();
    pick = "Delete Track";
    // Two tracks now share the height, and the point at three quarters lies on the first of them,
    // the Color track. So the Number track is the one left.
    right({10, grid->bounds().height() * 0.75}, false);
    ASSERT_EQ(c->tracks().size(), 1u);
    EXPECT_EQ(c->tracks()[0]->trackType(), kSSTrackNumber);
    // The handler refers to locals of this test, so it must be gone before they are.
    ui::Menu::setTestHandler(nullptr);

    // The value labels are the controller's option and stay with its snapshot.
    c->setDrawValueLabels(false);
    EXPECT_FALSE(grid->drawValueLabels());
    auto other = addSequencer();
    other->sequencerController()->loadSnapshot(c->createSnapshot());
    EXPECT_FALSE(other->sequencerController()->drawValueLabels());
}

TEST_F(StepSequencerTest, MutateSparesLockedSteps) {
    struct Case {
        const char* what;
        int64_t type;
        // A value of -1 leaves the rows as the type sets them up.
        int rows;
    };
    const Case cases[] = {{"numbers", kSSTrackNumber, 16},
                          {"indices", kSSTrackIndex, 5},
                          {"booleans", kSSTrackBoolean, -1},
                          {"colours", kSSTrackColor, 8},
                          {"strings", kSSTrackString, -1}};
    const Value words = Value::array({Value("kick"), Value("snare"), Value("hat")});
    for (const auto& c : cases) {
        auto t = track(c.type, {1, 0, 1, 0, 1, 0, 1, 0}, c.rows);
        // The snapshot holds only the rows, so the type and the eight steps set before stay as
        // they are.
        if (c.type == kSSTrackString) t->loadSnapshot(Value::dictionary({{"rowValues", words}}));
        t->setMutateFactor(0);  // a boolean step flips on every mutation
        std::set<long> locked = {0, 3, 6};
        for (long i : locked) t->steps()->lockObjectAtIndex(i)->setLocked(true);
        const std::vector<double> start = stepValues(*t);
        // Gathers the steps that differed from the start in at least one round. A single round may
        // hand a step its old value, so 20 rounds are added up before all five free steps are
        // required to have changed.
        std::set<long> changed;
        for (int k = 0; k < 20; ++k) {
            t->mutate();
            const std::vector<double> now = stepValues(*t);
            for (long i = 0; i < long(now.size()); ++i) {
                if (locked.count(i)) {
                    EXPECT_EQ(now[size_t(i)], start[size_t(i)]) << c.what << " step " << i;
                } else {
                    // The row count itself is allowed too: a number may reach its full height, and
                    // the other types are held to their last row when they publish.
                    EXPECT_TRUE(now[size_t(i)] >= 0 && now[size_t(i)] <= t->numberOfRows())
                        << c.what << " " << now[size_t(i)];
                    if (now[size_t(i)] != start[size_t(i)]) changed.insert(i);
                }
            }
        }
        EXPECT_EQ(changed.size(), start.size() - locked.size()) << c.what << ": every free step was filled anew";
    }

    // Mutated colour and string steps publish one of their rows, and in time every row.
    for (const auto& c : {cases[3], cases[4]}) {
        SCOPED_TRACE(c.what);
        // All steps start at 0, so rows other than the first can only show up through the
        // mutation.
        auto t = track(c.type, std::vector<double>(8, 0), c.rows);
        if (c.type == kSSTrackString) t->loadSnapshot(Value::dictionary({{"rowValues", words}}));
        const std::vector<Value> rows = t->rowValues();
        ASSERT_EQ(rows.size(), c.type == kSSTrackString ? 3u : 8u);
        // The row a published value shows; -1 for none.
        auto rowShown = [&](const OSCValue& v) {
            for (size_t r = 0; r < rows.size(); ++r) {
                if (c.type == kSSTrackString) {
                    if (v.type() == OSCValueType::String && v.stringValue() == rows[r].asString()) return long(r);
                    continue;
                }
                const auto want = keyedarchive::colorFromValue(rows[r]);
                // A value that is no colour is given components of -1, which match none of the
                // rows, so it is reported as -1.
                const OSCColor got = v.type() == OSCValueType::Color ? v.colorValue() : OSCColor{-1, -1, -1, -1};
                if (want && std::abs(got.red - want->red) + std::abs(got.green - want->green) +
                                    std::abs(got.blue - want->blue) + std::abs(got.alpha - want->alpha) <
                                1e-6)
                    return long(r);
            }
            return -1L;
        };
        auto rec = std::make_shared<Recorder>();
        t->trackNode()->addDelegate(rec);
        std::set<long> shown;
        // Thirty rounds of eight steps give 240 values for at most eight rows, so a row that can
        // be reached is very unlikely to be missed.
        for (int k = 0; k < 30; ++k) {
            t->mutate();
            for (int step = 0; step < 8; ++step) {
                const size_t before = rec->count();
                t->publishValueForStepAtIndex(step);
                // Each call is for another step than the one before, so a message is due even if
                // two neighbouring steps show the same row.
                ASSERT_EQ(rec->count(), before + 1) << "step " << step;
                const long r = rowShown(rec->last());
                ASSERT_GE(r, 0) << "step " << step << " value " << t->valueForStepAtIndex(step);
                // The row shown is the step value without its fraction, held to the last row: with
                // 3 strings, both 2.4 and 3 show row 2.
                EXPECT_EQ(r, std::min(long(t->valueForStepAtIndex(step)), long(rows.size()) - 1));
                shown.insert(r);
            }
        }
        EXPECT_EQ(shown.size(), rows.size());
        t->trackNode()->removeDelegate(rec.get());
    }

    // Through the controller, as its window's "Mutate" button does: every track, locks kept.
    auto p = addSequencer();
    auto ctl = p->sequencerController();
    ctl->addTrackOfType(kSSTrackNumber);
    const std::vector<Ref<StepSequencerTrack>> all = ctl->tracks();
    ASSERT_GE(all.size(), 2u);
    for (const auto& t : all) {
        // The value 2 is set before the lock and has to come through all five rounds on each
        // track, whatever its type.
        t->steps()->lockObjectAtIndex(0)->setValue(2);
        t->steps()->lockObjectAtIndex(0)->setLocked(true);
    }
    for (int k = 0; k < 5; ++k) ctl->mutateTracks();
    for (const auto& t : all) EXPECT_EQ(stepValues(*t)[0], 2) << t->trackName();
}
