// The control-surface plug-in: names with underscores, items publishing once per pass on
// /<surface>/<key> (every kind used through its own control), keys cleaned and made unique,
// renames moving the nodes (and only real renames), the snapshot bringing back items, keys,
// frames and the switch, inspection reaching the canvas, deletion removing the nodes, the item
// cap, OSCQuery notices and a throwing receiver (of any type) costing the later surfaces one
// tick. A key in use refused, keeping its item; refusals a snapshot repeats rate-limited; an active
// toggle made momentary sending its off state; nothing published while restoring, nor replaced
// by a restore without "RestContent".

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "app/control/senders/LoopbackSenderOutputs.h"
#include "app/effects/coreimage/UIBuilderInspector.h"
#include "app/elements/grids/GridElements.h"
#include "app/elements/position/PositionElement.h"
#include "app/elements/text/StringElement.h"
#include "app/elements/text/StringElementTextField.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/osc/OSCMessage.h"
#include "tests/app/plugins/PluginsTestSupport.h"
#include "tests/support/ThrowingNodeDelegate.h"

using namespace pluginstest;

namespace {
// Counts the messages its node gets and keeps the last.
struct Counter : OSCNodeDelegateProtocol {
    // Both fields start empty: count at zero, last at null until a first message arrives, so tests
    // check last before reading a value from it. A test that runs several rounds sets count back
    // to zero itself.
    int count = 0;
    Ref<OSCMessage> last;
    void nodeReceivedOSCMessage(const Ref<OSCNode>&, const Ref<OSCMessage>& m) override {
        ++count;
        last = m;
    }
    void nodeNameChanged(const Ref<OSCNode>&) override {}
    void nodeDeleted(const Ref<OSCNode>&) override {}
};

// Holds the thread that hands its node a message at a gate.
struct HeldNode : OSCNodeDelegateProtocol {
    // The thread delivering a message enters the gate inside the callback and waits there, so the
    // publishing pass stands still in the middle of a surface for as long as the test needs.
    testenv::Gate gate;
    void nodeReceivedOSCMessage(const Ref<OSCNode>&, const Ref<OSCMessage>&) override { gate.enterAndWait(); }
    void nodeNameChanged(const Ref<OSCNode>&) override {}
    void nodeDeleted(const Ref<OSCNode>&) override {}
};

class ControlSurfaceTest : public PluginsFixture {
protected:
    // The clock of the rate-limited log lines is static, so one installed by a test would
    // otherwise still be in force in the tests after it. It is taken away here, whether or not the
    // test installed one.
    void TearDown() override {
        logging::RepeatedLines::setClock(nullptr);
        PluginsFixture::TearDown();
    }
    // Makes the surface through the plug-in list, so it gets the next free name: Control_Surface_1
    // for the first, Control_Surface_2 for the second, which is why tests can spell out node
    // paths. The check is an EXPECT because a GoogleTest ASSERT cannot stand in a function that
    // returns a value.
    Ref<ControlSurface> addSurface() {
        auto s = std::dynamic_pointer_cast<ControlSurface>(list_->createPluginWithName("Control Surface"));
        EXPECT_TRUE(s);
        return s;
    }
    // The counter is attached to the node now at the path, not to the path. It goes along when
    // that node is moved by a rename, and hears nothing sent to another node put in its place, so
    // a test that replaces a node has to count again.
    static std::shared_ptr<Counter> count(const std::string& path) {
        auto counter = std::make_shared<Counter>();
        OSCAddressSpace::mainAddressSpace()->findNodeForAddress(path, true)->addDelegate(counter);
        return counter;
    }
};
}  // namespace

// A surface deleted while the publishing pass publishes the surfaces after it is held by that
// pass alone; it is released on the main thread, where its views go.
TEST_F(ControlSurfaceTest, ASurfaceDeletedDuringThePublishingPassIsReleasedOnTheMainThread) {
    // The order of creation matters: the surface to delete is number 1 and the one that stalls is
    // number 2, so the pass has gone past the first when it stops in the second.
    auto deleted = addSurface(), held = addSurface();
    ASSERT_EQ(held->controlSurfaceView()->createItemOfKind("Slider", "gain"), "gain");
    auto stall = std::make_shared<HeldNode>();
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Control_Surface_2/gain", true)->addDelegate(stall);
    // Moving the slider marks it used. Without that the pass would have nothing to send for this
    // surface and would never reach the gate.
    held->controlSurfaceView()->sliderForKey("gain")->setDoubleValue(0.5);
    // The pass runs on a thread of its own so that the test's thread stays free to delete the
    // surface meanwhile.
    std::thread pass([] { ControlSurface::publishCallbackForAll(); });
    // Until the gate is entered the pass may not have begun, and deleting the surface then would
    // not exercise the case. The wait makes sure the pass is inside the second surface.
    ASSERT_TRUE(stall->gate.waitUntilEntered());
    // The test's own reference is moved away, since keeping it would hold the surface alive past
    // the pass. Nothing after this call opens the gate or joins the thread, so the helper has to
    // do both.
    expectReleasedOnMainAfterThePass(*list_, std::move(deleted), stall->gate, pass);
}

// Using an item marks it, and the value is read when the pass runs, so several uses between two
// passes end in one message with the latest value. The pass also takes the mark away, so a pass
// without new use sends nothing.
TEST_F(ControlSurfaceTest, UsedItemsPublishOnceAPassWithTheirValueWhenItRuns) {
    auto s = addSurface();
    ASSERT_EQ(s->pluginName(), "Control_Surface_1");
    EXPECT_EQ(addSurface()->pluginName(), "Control_Surface_2");
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    ASSERT_EQ(canvas->createItemOfKind("Slider", "gain"), "gain");
    ASSERT_EQ(canvas->createItemOfKind("Button", "go"), "go");
    auto gain = count("/Control_Surface_1/gain");
    auto go = count("/Control_Surface_1/go");
    // Three moves before one pass: 0.1 and 0.4 are never sent, and the single message carries 0.7.
    for (double v : {0.1, 0.4, 0.7}) canvas->sliderForKey("gain")->setDoubleValue(v);
    ControlSurface::publishCallbackForAll();
    EXPECT_EQ(gain->count, 1) << "three moves, one message";
    ASSERT_TRUE(gain->last);
    EXPECT_FLOAT_EQ(gain->last->calculateFloatValue(), 0.7f);
    EXPECT_EQ(go->count, 0) << "an unused item publishes nothing";
    ControlSurface::publishCallbackForAll();
    EXPECT_EQ(gain->count, 1) << "nothing used since";
    canvas->buttonForKey("go")->setBoolValue(true);
    ControlSurface::publishCallbackForAll();
    EXPECT_EQ(go->count, 1);
    // A momentary button's state never stays on: every press still publishes true.
    ASSERT_TRUE(canvas->setButtonToggle("go", false));
    // The toggle has already sent one message above, so the expected counts are 2 after the first
    // press and 3 after the second. Both presses ask for on, and both must arrive as true.
    for (int press = 1; press <= 2; ++press) {
        canvas->buttonForKey("go")->setBoolValueAndOutput(true, true);
        ControlSurface::publishCallbackForAll();
        ASSERT_EQ(go->count, 1 + press);
        EXPECT_TRUE(go->last->valueAtIndex(0)->boolValue()) << "press " << press;
    }
}

// Each kind used through its own control (a typed text, a pad dragged, an entry chosen)
// publishes its value once on its node in the next pass (a position on its "X" and "Y").
TEST_F(ControlSurfaceTest, EveryKindUsedThroughItsControlPublishesOnItsNode) {
    // The surface is not kept in a variable here: the plug-in list holds it, so its canvas stays
    // valid for the whole test.
    const Ref<ControlSurfaceView>& canvas = addSurface()->controlSurfaceView();
    // One row per kind. The function is given the item's key and works the control; sent is the
    // type tag and value as OSCMessage::description() prints them, such as ",f 0.5" for a float.
    struct Case {
        const char* kind;
        std::function<void(const std::string&)> use;
        const char* sent;
        const char* below = "";  // the node below the item's that carries it
    };
    // Serves both pop-up kinds through menuForKey. The entries have to be there before one can be
    // chosen; index 2 is the third, "c", and the index is what is published, hence ",i 2".
    const auto choose = [&](const std::string& key) {
        Ref<PopUpButtonUIObject> menu = canvas->menuForKey(key);
        menu->addItemsWithTitles({"a", "b", "c"});
        menu->selectItemAtIndex(2, true);
    };
    const Case cases[] = {
        {"Slider", [&](const std::string& k) { canvas->sliderForKey(k)->setDoubleValue(0.5); }, ",f 0.5"},
        {"Button", [&](const std::string& k) { canvas->buttonForKey(k)->setBoolValueAndOutput(true, true); },
         ",T true"},
        {"PopUpButton", choose, ",i 2"},
        {"PopUpElement", choose, ",i 2"},
        {"ColorElementHSV",
         [&](const std::string& k) { canvas->setValueForKey(CIValue(CIColor::colorWithRed(1, 0, 0, 1)), k); },
         ",r #FF0000FF"},
        {"StringElement",
         [&](const std::string& k) {
             // Two steps are needed: the string is put in the field, then the element is told that
             // its field was used, which is what gets the text published.
             Ref<StringElement> text = canvas->stringElementForKey(k);
             text->textField()->setStringValue("typed");
             text->textFieldUsed();
         },
         ",s typed"},
        {"PositionElement",
         [&](const std::string& k) {
             // Both axes are set in one call, but the row watches the X node, so 0.25 is the value
             // expected there.
             canvas->positionElementForKey(k)->positionUIUpdated({0.25, 0.75});
         },
         ",f 0.25", "/X"},
        {"MultiButtonElement",
         [&](const std::string& k) {
             // A new grid has four buttons and sends the chosen index divided by the highest one.
             // Button 3 of 0 to 3 gives 3 / 3, so the message carries 1.
             std::dynamic_pointer_cast<MultiButtonElement>(canvas->elementForKey(k))->mbg()->selectButtonAtIndex(3);
         },
         ",f 1"},
    };
    for (const Case& c : cases) {
        // The kind's name doubles as the key, so the node's path follows from it, as in
        // /Control_Surface_1/PositionElement/X.
        ASSERT_TRUE(canvas->createItemOfKind(c.kind, c.kind));
        const std::string path = "/Control_Surface_1/" + std::string(c.kind) + c.below;
        auto node = count(path);
        // Drops whatever making this item or an earlier row left marked, so that the one message
        // counted below comes from the use of the control. Used items and used strings are kept
        // apart and are both emptied.
        canvas->takeTriggeredItems();
        canvas->takeTriggeredStrings();
        c.use(c.kind);
        ControlSurface::publishCallbackForAll();
        ASSERT_EQ(node->count, 1) << c.kind;
        // Compares address, type tag and value in one go, for example "<OSCMessage
        // /Control_Surface_1/Slider ,f 0.5>".
        EXPECT_EQ(node->last->description(), "<OSCMessage " + path + " " + c.sent + ">");
    }
}

// The pass keeps the nodes it sends to; a node put in an item's place, a grid that grew and a
// surface renamed after a pass still get the next values.
TEST_F(ControlSurfaceTest, APassSendsToTheNodesThatAreThereNow) {
    auto s = addSurface();
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    ASSERT_TRUE(canvas->createItemOfKind("Slider", "gain"));
    ASSERT_TRUE(canvas->createItemOfKind("MultiSliderElement", "faders"));
    auto grid = std::dynamic_pointer_cast<MultiSliderElement>(canvas->elementForKey("faders"));
    // Moves the slider and the first cell of the grid, then runs a pass. Each call is given
    // another value.
    const auto pass = [&](double v) {
        canvas->sliderForKey("gain")->setDoubleValue(v);
        grid->msg()->sliderAt(0)->setDoubleValue(v);
        ControlSurface::publishCallbackForAll();
    };
    // This first pass has to come before the changes below: it lets the surface find its nodes, so
    // that the next passes show whether it notices that they are no longer the right ones.
    pass(0.25);
    // Puts a fresh node at the slider's path. A pass still sending to the node it found earlier
    // would leave the counter attached next at zero.
    ASSERT_TRUE(
        OSCAddressSpace::mainAddressSpace()->setNode(OSCNode::createWithName("gain"), "/Control_Surface_1/gain"));
    auto gain = count("/Control_Surface_1/gain");
    // The grid grows from four cells to six. Cells are named column_row from zero, so 5_0 is the
    // sixth. The helper moves the first slider alone, yet the sixth cell gets a message too,
    // because a used grid sends its cells together.
    grid->msg()->setSliderCounts({6, 1});
    auto sixth = count("/Control_Surface_1/faders/5_0");
    pass(0.5);
    EXPECT_EQ(gain->count, 1) << "the node now at the item's path";
    EXPECT_EQ(sixth->count, 1) << "a cell the grid grew";
    // The counters are not attached again: a rename moves the nodes with their delegates, and the
    // address in the last message shows the new place.
    s->setPluginName("Desk");
    pass(0.75);
    EXPECT_EQ(gain->count, 2);
    EXPECT_EQ(gain->last->address(), "/Desk/gain");
    EXPECT_EQ(sixth->count, 2);
    EXPECT_EQ(sixth->last->address(), "/Desk/faders/5_0");
}

// Covers the way from a wished key to the one made: characters that do not belong in a path go, a
// space becomes an underscore, and what is left must be neither empty nor in use, unless a unique
// key was asked for.
TEST_F(ControlSurfaceTest, KeysAreCleanedNeverEmptyAndMadeUnique) {
    const Ref<ControlSurfaceView>& canvas = addSurface()->controlSurfaceView();
    // With unique set, a key in use gets a number instead of a refusal. made is the key the item
    // ends up with, and nullopt stands for no item at all.
    struct Case {
        const char* kind;
        const char* key;
        bool unique;
        std::optional<std::string> made;
    } cases[] = {
        {"Slider", "a/b", false, "ab"},        {"Slider", "/", false, std::nullopt},
        {"Slider", "", false, std::nullopt},   {"Slider", "my fader", false, "my_fader"},
        {"Slider", "ab", false, std::nullopt},  // in use
        {"Slider", "ab", true, "ab_2"},        {"PopUpElement", "ab", true, "ab_3"},
        {"Nothing", "x", false, std::nullopt}, {"MultiButtonElement", "pads*", false, "pads"},
    };
    // The rows share one canvas and depend on their order. "a/b" makes "ab", so a plain "ab" is
    // refused later, while asking for a unique one gives "ab_2" and then "ab_3", although that
    // last item is of another kind. "/" cleans to nothing and is refused like the empty key.
    for (const Case& c : cases) EXPECT_EQ(canvas->createItemOfKind(c.kind, c.key, c.unique), c.made) << c.key;
    EXPECT_TRUE(nodeExists("/Control_Surface_1/ab_2"));
    // Had the slash been kept, the slider would sit at /a/b and a node "a" would exist above it.
    EXPECT_FALSE(nodeExists("/Control_Surface_1/a"));
}

// A factory asked for a key in use makes nothing, whatever the kinds, and leaves the item there
// as it was (a TouchOSC page or a snapshot whose names clean to one key).
TEST_F(ControlSurfaceTest, AKeyInUseMakesNothingAndKeepsTheItemAsItWas) {
    const Ref<ControlSurfaceView>& canvas = addSurface()->controlSurfaceView();
    const std::vector<std::string>& kinds = ControlSurfaceView::kindNames();
    for (const std::string& kind : kinds) {
        ASSERT_EQ(canvas->createItemOfKind(kind, kind), kind);
        // Sending is on in a new item, so switching it off leaves a mark: an item made again under
        // the same key would show up with sending on.
        canvas->setSendEnabled(kind, false);
    }
    // A second mark, in a setting that belongs to the position element, to show that its own
    // options survive as well as the common ones.
    ASSERT_TRUE(canvas->setPositionSize("PositionElement", {4, 3}));
    // The refusals below come in quick succession and their log lines are rate-limited. The clock
    // installed here has to let them through, as the count at the end expects both lines for one
    // key.
    installLogClock(true);
    logging::Capture log;
    // Each key is asked for twice, once with the kind it already has and once as a slider, so
    // neither the same kind nor another one may take the item's place.
    for (const std::string& kind : kinds)
        for (const std::string& asked : {kind, std::string("Slider")})
            EXPECT_EQ(canvas->createItemOfKind(asked, kind), std::nullopt) << asked << " under " << kind;
    EXPECT_EQ(canvas->keys(), kinds);
    for (const std::string& kind : kinds) EXPECT_FALSE(canvas->sendEnabled(kind)) << kind << " keeps its options";
    ASSERT_TRUE(canvas->positionSize("PositionElement"));
    EXPECT_EQ(canvas->positionSize("PositionElement")->width, 4);
    EXPECT_EQ(canvas->positionSize("PositionElement")->height, 3);
    // Two lines for this key: one for the request with its own kind and one for the request as a
    // slider.
    EXPECT_EQ(log.count("the key \"PositionElement\" is in use"), 2u);
}

// A kind a snapshot names that no longer exists is skipped and the others are made. The line,
// which a snapshot may repeat for every entry, comes once a second at most, and the next tells
// how many were left out.
TEST_F(ControlSurfaceTest, UnknownKindsAreSkippedWithOneLineASecondAndACount) {
    // This clock stands still until the test moves it through the returned pointer, so the
    // thousand refusals below fall within one second however long they take.
    const auto seconds = installLogClock(false);
    const Ref<ControlSurfaceView>& canvas = addSurface()->controlSurfaceView();
    // The two arrays run in parallel: entry i of the classes is made under entry i of the keys.
    // Both therefore grow together, and the one known kind comes last to show that the load goes
    // on past the unknown ones.
    Value classes = Value::array(), keys = Value::array();
    for (int i = 0; i < 1000; ++i) {
        classes.push_back(Value("Gone"));
        keys.push_back(Value("g" + std::to_string(i)));
    }
    classes.push_back(Value("Slider"));
    keys.push_back(Value("kept"));
    logging::Capture log;
    canvas->loadLocalPresetSnapshot(Value::dictionary({{"classArray", classes}, {"keyArray", keys}}));
    EXPECT_EQ(canvas->keys(), std::vector<std::string>{"kept"});
    EXPECT_EQ(log.count("no kind \"Gone\""), 1u);
    // The count of suppressed lines comes with the first line of a later second, so the clock has
    // to move and another unknown kind has to be asked for. Of the thousand refusals one was
    // logged, which leaves 999.
    ++*seconds;
    EXPECT_FALSE(canvas->createItemOfKind("Gone", "again"));
    EXPECT_TRUE(log.contains("no kind \"Gone\" (999 more like it left out)"));
}

// Setting the name moves the surface's nodes as a whole. A name equal to the present one, or an
// empty one, must change nothing at all.
TEST_F(ControlSurfaceTest, OnlyARealRenameMovesTheNodes) {
    auto s = addSurface();
    s->controlSurfaceView()->createItemOfKind("Slider", "gain");
    s->setPluginName("Lights");
    EXPECT_TRUE(nodeExists("/Lights/gain"));
    // The surface's own container node has to be gone, not just the item that was below it.
    EXPECT_FALSE(nodeExists("/Control_Surface_1"));
    // An empty name taken literally would lose the surface's part of the path and put the slider
    // at /gain, which is why that path is looked for as well.
    for (const char* same : {"Lights", ""}) {
        s->setPluginName(same);
        EXPECT_EQ(s->pluginName(), "Lights") << same;
        EXPECT_TRUE(nodeExists("/Lights/gain")) << same;
        EXPECT_FALSE(nodeExists("/gain")) << same;
    }
    auto gain = count("/Lights/gain");
    s->controlSurfaceView()->sliderForKey("gain")->setDoubleValue(0.5);
    ControlSurface::publishCallbackForAll();
    EXPECT_EQ(gain->count, 1) << "the items publish under the new name";
    list_->deleteAllPlugins();
    EXPECT_FALSE(nodeExists("/Lights"));
    // The test still holds the surface through s, so it has not been destroyed here. Deleting it
    // from the list is what takes it out of the live surfaces that the pass goes through.
    EXPECT_TRUE(ControlSurface::liveSurfaces().empty());
}

// Makes one item of each kind under its own name, gives the slider a frame and a value that a new
// one would not have, and loads the snapshot into a second surface to compare the two.
TEST_F(ControlSurfaceTest, TheSnapshotBringsBackItemsKeysFramesAndTheSwitch) {
    auto s = addSurface();
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    for (const std::string& kind : ControlSurfaceView::kindNames()) ASSERT_TRUE(canvas->createItemOfKind(kind, kind));
    canvas->setGridFrameForKey(gfx::Rect(3, 5, 9, 2), "Slider");
    canvas->sliderForKey("Slider")->setDoubleValue(0.25);
    // Throwing the switch makes the items again, so the value is set before it and checked after
    // it. Being off is also what the copy must show later.
    s->setOSCQueryEnableState(false);
    EXPECT_EQ(canvas->sliderForKey("Slider")->doubleValue(), 0.25) << "the switch rebuilds the items as they were";
    const Value snap = s->createSnapshot();

    auto copy = addSurface();
    // The snapshot is loaded just as it was made. It brings the items along without the test
    // adding anything, so it asks for its content to be restored by itself.
    copy->loadSnapshot(snap);
    const Ref<ControlSurfaceView>& restored = copy->controlSurfaceView();
    EXPECT_EQ(restored->keys(), canvas->keys());
    // Each item was made with its kind as the key, so comparing the kind with the key checks that
    // kinds and keys stayed paired.
    for (const std::string& key : canvas->keys()) EXPECT_EQ(restored->kindNameForKey(key), key);
    EXPECT_EQ(restored->gridFrameForKey("Slider"), gfx::Rect(3, 5, 9, 2));
    EXPECT_EQ(restored->gridSize(), canvas->gridSize());
    EXPECT_TRUE(restored->gridMode());
    EXPECT_EQ(restored->sliderForKey("Slider")->doubleValue(), 0.25);
    EXPECT_FALSE(copy->oscQueryEnableState());
    // The flag has to be down again after the load, because a surface that counts as being
    // restored publishes nothing.
    EXPECT_FALSE(copy->snapRestoring());
    // The path is built from the copy's present name, as the snapshot also carries a name and the
    // test does not rely on which one the copy ends up with.
    EXPECT_TRUE(nodeExists("/" + copy->pluginName() + "/MultiSliderElement"));
}

// Inspection is asked of the plug-in, but the canvas is what the shared inspector has to show.
// Both are checked, and taking the inspection back has to reach the canvas too.
TEST_F(ControlSurfaceTest, InspectingTheSurfaceInspectsItsCanvas) {
    auto s = addSurface();
    KXPlugin::inspectThisObject(s);
    EXPECT_TRUE(s->controlSurfaceView()->inspected());
    EXPECT_EQ(UIBuilderInspector::shared()->inspectedBuilder(), s->controlSurfaceView());
    KXPlugin::uninspectThisObject(s);
    EXPECT_FALSE(s->controlSurfaceView()->inspected());
}

// The cap holds on both ways in: a snapshot is cut to the first kMaxItems entries with one log
// line, here from 100000 to 1024, and a single item asked for afterwards is refused because the
// canvas is full.
TEST_F(ControlSurfaceTest, ASnapshotOfTooManyItemsIsCutToTheCap) {
    auto s = addSurface();
    Value classes = Value::array(), keys = Value::array();
    for (int i = 0; i < 100000; ++i) {
        classes.push_back(Value("Slider"));
        keys.push_back(Value("s" + std::to_string(i)));
    }
    logging::Capture log;
    s->controlSurfaceView()->loadLocalPresetSnapshot(Value::dictionary({{"classArray", classes}, {"keyArray", keys}}));
    EXPECT_EQ(s->controlSurfaceView()->keys().size(), ControlSurfaceView::kMaxItems);
    EXPECT_TRUE(log.contains("100000 items are cut to 1024"));
    EXPECT_FALSE(s->controlSurfaceView()->createItemOfKind("Slider", "one more"));
}

// The notices are gathered as text so that their kind, paths, order and number can be compared at
// once. A notice that clients are not to be told about ends in "quietly".
TEST_F(ControlSurfaceTest, OSCQueryClientsHearOfTheSwitchRenamesAndDeletions) {
    std::vector<std::string> heard;
    // The hook is shared by all surfaces and is installed before the first one is made, so that a
    // notice from the creation itself would be caught.
    ControlSurface::oscQueryNotice.install([&](const ControlSurface::OSCQueryNotice& n) {
        // Indexed by the notice's kind, so the words have to stand in the order of that
        // enumeration.
        const char* kinds[] = {"added", "removed", "renamed", "changed"};
        heard.push_back(std::string(kinds[int(n.kind)]) + " " + n.path + (n.to.empty() ? "" : " " + n.to) +
                        (n.tellClients ? "" : " quietly"));
    });
    auto s = addSurface();
    s->controlSurfaceView()->createItemOfKind("Slider", "gain");
    EXPECT_TRUE(heard.empty()) << "a new surface announces nothing";
    // Of these five calls three are heard: the rename while on, the first switch to off, and the
    // switch back on, which gives two notices, added and changed. The second switch to off changes
    // nothing, and the rename to Dark happens while the surface is not offered, so "added" is the
    // first to carry that name.
    s->setPluginName("Lights");
    s->setOSCQueryEnableState(false);
    s->setOSCQueryEnableState(false);
    s->setPluginName("Dark");
    s->setOSCQueryEnableState(true);
    EXPECT_EQ(heard,
              (std::vector<std::string>{"renamed /OSCQUERY/Control_Surface_1 /OSCQUERY/Lights",
                                        "removed /OSCQUERY/Lights", "added /OSCQUERY/Dark", "changed /OSCQUERY/Dark"}))
        << "one notice each; none for a rename while off or a switch to its own state";
    // The first surface is called Dark by now, so the new one is given Control_Surface_1 again.
    auto quiet = addSurface();
    quiet->setOSCQueryEnableState(false);
    // Switching the second surface off was heard as well. It is dropped here so that what remains
    // comes from the deletions.
    heard.clear();
    list_->deleteAllPlugins();
    // Sorted so that the check does not depend on the order in which the list deletes its
    // surfaces.
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard,
              (std::vector<std::string>{"removed /OSCQUERY/Control_Surface_1 quietly", "removed /OSCQUERY/Dark"}));
    // The hook refers to the local vector, so it has to be taken away before the test ends, or a
    // later surface would write into a vector that is gone.
    ControlSurface::oscQueryNotice.reset();
}

// A receiver that throws from inside the pass, a standard exception or any other value, ends
// that tick's pass only.
TEST_F(ControlSurfaceTest, AThrowingReceiverCostsTheLaterSurfacesOneTick) {
    // The order matters: the pass goes to the first surface before the second, so the throw in the
    // first keeps the second from its turn.
    auto first = addSurface();
    auto second = addSurface();
    first->controlSurfaceView()->createItemOfKind("Slider", "a");
    second->controlSurfaceView()->createItemOfKind("Slider", "b");
    auto thrower = std::make_shared<testenv::ThrowingNodeDelegate>();
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Control_Surface_1/a", true)->addDelegate(thrower);
    auto b = count("/Control_Surface_2/b");
    // Two rounds with the same expectations: one throws an exception derived from the standard
    // ones, the other a plain int, which a handler for standard exceptions alone would let
    // through.
    for (const bool standard : {true, false}) {
        SCOPED_TRACE(standard ? "a standard exception" : "an int");
        thrower->arm(standard);
        b->count = 0;
        // The value differs between the rounds, 0.5 and then 0.25, so that the sliders really move
        // each time.
        first->controlSurfaceView()->sliderForKey("a")->setDoubleValue(standard ? 0.5 : 0.25);
        second->controlSurfaceView()->sliderForKey("b")->setDoubleValue(standard ? 0.5 : 0.25);
        logging::Capture log;
        ControlSurface::publishCallbackForAll();
        // A standard exception is logged with its own text, here "bad receiver". Another value has
        // no text to show and is logged as "unknown".
        EXPECT_TRUE(log.contains(std::string("err in +[ControlSurface publishCallback], caught exception ") +
                                 (standard ? "bad receiver" : "unknown")));
        EXPECT_EQ(b->count, 0);
        // The second slider is not touched again: its mark from before the failed pass must still
        // be there for this pass to send it.
        ControlSurface::publishCallbackForAll();
        EXPECT_EQ(b->count, 1) << "the second surface publishes at the next tick";
    }
}

// Made momentary, an active toggle goes off without firing its action; its data senders still
// send the off state, and a press of the momentary button then sends on.
TEST_F(ControlSurfaceTest, AnActiveToggleMadeMomentarySendsTheOffStateThroughItsSenders) {
    // Replaces the shared sender outputs with loopback ones, which record what is sent so that it
    // can be read back.
    auto outputs = std::make_shared<LoopbackSenderOutputs>();
    outputs->osc = {LoopbackOSCOutPort::make("A", "127.0.0.1", 7000)};
    SenderOutputs::setShared(outputs);
    // Gives the shared outputs back when the scope is left. A destructor does this even where a
    // failed ASSERT returns early, which a line at the end of the test would not.
    struct Restore {
        ~Restore() { SenderOutputs::setShared(nullptr); }
    } restore;
    const Ref<ControlSurfaceView>& canvas = addSurface()->controlSurfaceView();
    ASSERT_TRUE(canvas->createItemOfKind("Button", "go"));
    // Sets up a sender on the button itself, apart from the button's node: over OSC, to the first
    // and sole port, as a boolean to /out.
    Ref<DataSender> ds = canvas->buttonForKey("go")->createNewSender();
    ds->useOSC();
    ds->switchToOutPortAtIndex(0);
    ds->currentSender()->setSenderType(1);  // a boolean
    ds->oscSender()->setMsgAddress("/out");
    canvas->buttonForKey("go")->setBoolValueAndOutput(true, true);
    ASSERT_EQ(outputs->osc[0]->sent().size(), 1u);
    // The message for switching on is dropped, so that what is counted next comes from the change
    // of kind.
    outputs->osc[0]->clear();
    // The press has marked the item as used. The mark is cleared here because the empty list
    // checked below is the proof that the change of kind fired no action.
    canvas->takeTriggeredItems();
    ASSERT_TRUE(canvas->setButtonToggle("go", false));
    std::vector<Ref<OSCMessage>> sent = outputs->osc[0]->sent();
    ASSERT_EQ(sent.size(), 1u);
    // In OSC the type tag F stands for false by itself, so the off state shows in the tag, and T
    // stands for true in the same way further down.
    EXPECT_EQ(sent[0]->description(), "<OSCMessage /out ,F false>");
    EXPECT_TRUE(canvas->takeTriggeredItems().empty()) << "its action did not fire";
    EXPECT_EQ(canvas->kindForKey("go"), UIBuilder::Kind::Momentary);
    outputs->osc[0]->clear();
    // The button is looked up by its key again and not kept from before the change. The sender
    // made on the earlier one has to be at work on the button found now.
    canvas->buttonForKey("go")->setBoolValueAndOutput(true, true);
    sent = outputs->osc[0]->sent();
    ASSERT_EQ(sent.size(), 1u) << "the senders went along";
    EXPECT_EQ(sent[0]->description(), "<OSCMessage /out ,T true>");
}

// A surface publishes nothing while it is being restored; what was used meanwhile goes out at
// the first pass after the restore.
TEST_F(ControlSurfaceTest, ASurfaceBeingRestoredPublishesNothingUntilTheRestoreEnds) {
    auto s = addSurface();
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    ASSERT_TRUE(canvas->createItemOfKind("Slider", "gain"));
    // Taken before the hook is installed, with "RestContent" set so that the load really makes the
    // items again and does not leave them alone.
    Value snap = s->createSnapshot();
    snap.set("RestContent", true);
    // Attached before the restore and still expected to count after it, so the restore must also
    // keep the node of an item that comes back.
    auto gain = count("/Control_Surface_1/gain");
    std::vector<size_t> published;
    // The restore's one OSCQuery notice comes once the items are made again.
    ControlSurface::oscQueryNotice.install([&](const ControlSurface::OSCQueryNotice&) {
        // Runs in the middle of loadSnapshot. The slider is used and both ways of publishing are
        // tried, the surface's own callback and the pass over all surfaces; neither may send
        // anything yet.
        canvas->sliderForKey("gain")->setDoubleValue(0.5);
        published.push_back(s->publishCallback());
        ControlSurface::publishCallbackForAll();
    });
    s->loadSnapshot(snap);
    // The hook refers to locals of this test and would also run for later notices, so it goes as
    // soon as the load is done.
    ControlSurface::oscQueryNotice.reset();
    // A single zero says two things: there was one notice during the restore, and the publish
    // tried in it sent nothing.
    EXPECT_EQ(published, std::vector<size_t>{0});
    EXPECT_EQ(gain->count, 0);
    // The use made during the restore was held back and not lost, so this pass sends it without
    // another move of the slider.
    ControlSurface::publishCallbackForAll();
    EXPECT_EQ(gain->count, 1);
    ASSERT_TRUE(gain->last);
    EXPECT_FLOAT_EQ(gain->last->calculateFloatValue(), 0.5f);
}

// A restore whose "RestContent" is not YES (given NO, or left out) leaves the items and the
// switch as they were.
TEST_F(ControlSurfaceTest, ARestoreWithoutRestContentKeepsTheItemsAndTheSwitch) {
    auto s = addSurface();
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    ASSERT_TRUE(canvas->createItemOfKind("Slider", "gain"));
    canvas->sliderForKey("gain")->setDoubleValue(0.25);
    // The donor differs in both respects that are checked, with a button in place of the slider
    // and the switch off, so anything wrongly taken from its snapshot would show.
    auto donor = addSurface();
    ASSERT_TRUE(donor->controlSurfaceView()->createItemOfKind("Button", "go"));
    donor->setOSCQueryEnableState(false);
    for (const bool given : {true, false}) {
        SCOPED_TRACE(given ? "RestContent NO" : "no RestContent");
        Value snap = donor->createSnapshot();
        // The name is taken out so that the load cannot rename the surface, since the last check
        // looks for the item under Control_Surface_1.
        snap.remove("name");
        if (given)
            snap.set("RestContent", false);
        else
            snap.remove("RestContent");
        s->loadSnapshot(snap);
        EXPECT_EQ(canvas->keys(), std::vector<std::string>{"gain"});
        EXPECT_EQ(canvas->sliderForKey("gain")->doubleValue(), 0.25);
        EXPECT_TRUE(s->oscQueryEnableState());
        EXPECT_TRUE(nodeExists("/Control_Surface_1/gain"));
    }
}

// Recalling a preset or opening a project makes the items again: what is bound to an item that
// comes back keeps hearing it.
TEST_F(ControlSurfaceTest, ItemsMadeAgainKeepTheNodesBoundToThem) {
    auto s = addSurface();
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    canvas->createItemOfKind("Slider", "gain");
    canvas->createItemOfKind("Slider", "gone");
    // Attached once, to the first node made. The slider is made again three times below, by two
    // presets and a snapshot, and this counter must still hear it at the end.
    auto gain = count("/Control_Surface_1/gain");
    canvas->takeTriggeredItems();
    // Holds both sliders and is loaded again further down, after a preset with "gain" alone, so
    // "gone" has to leave and come back while "gain" stays.
    Value preset = canvas->createLocalPresetSnapshot();
    canvas->deleteItem("gone");
    canvas->loadLocalPresetSnapshot(Value::dictionary(
        {{"classArray", Value::array({Value("Slider")})}, {"keyArray", Value::array({Value("gain")})}}));
    EXPECT_FALSE(nodeExists("/Control_Surface_1/gone"));
    canvas->loadLocalPresetSnapshot(preset);
    s->loadSnapshot(s->createSnapshot());
    canvas->sliderForKey("gain")->setDoubleValue(0.75);
    ControlSurface::publishCallbackForAll();
    EXPECT_EQ(gain->count, 1) << "the node the receiver listens on is still the item's";
    EXPECT_TRUE(nodeExists("/Control_Surface_1/gone"));
}

// Switching sending off removes the item's node while the item stays usable on the canvas. The
// switch, the mutex flag and the group are options kept per item, and they travel in the snapshot.
TEST_F(ControlSurfaceTest, TheSendSwitchTakesTheNodeAwayAndTheSnapshotKeepsTheOptions) {
    auto s = addSurface();
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    canvas->createItemOfKind("Slider", "gain");
    canvas->createItemOfKind("Button", "go");
    EXPECT_TRUE(canvas->sendEnabled("gain"));
    EXPECT_EQ(canvas->mutexGroup("go"), "Button Group");
    canvas->setSendEnabled("gain", false);
    EXPECT_FALSE(nodeExists("/Control_Surface_1/gain"));
    // The slider is used while it has no node. The pass must neither send nor make the node again.
    canvas->sliderForKey("gain")->setDoubleValue(0.5);
    ControlSurface::publishCallbackForAll();
    EXPECT_FALSE(nodeExists("/Control_Surface_1/gain")) << "nothing published while sending is off";
    canvas->setMutexFlag("go", true);
    canvas->setMutexGroup("go", "scenes");
    const Value snap = s->createSnapshot();
    // The options lie in the snapshot under state, uiBuilder and then the item's key, each by its
    // short name.
    const Value& items = snap["state"]["uiBuilder"];
    EXPECT_EQ(items["gain"]["sendEnabled"], Value(false));
    EXPECT_EQ(items["go"]["mtxFlg"], Value(true));
    EXPECT_EQ(items["go"]["mtxGrp"], Value("scenes"));
    canvas->loadLocalPresetSnapshot(Value::dictionary());
    auto copy = addSurface();
    // Built from the state alone, without the name, so the copy stays Control_Surface_2 and its
    // nodes can be looked for there.
    copy->loadSnapshot(Value::dictionary({{"RestContent", true}, {"state", snap["state"]}}));
    const Ref<ControlSurfaceView>& other = copy->controlSurfaceView();
    EXPECT_FALSE(other->sendEnabled("gain"));
    EXPECT_FALSE(nodeExists("/Control_Surface_2/gain"));
    EXPECT_TRUE(other->mutexFlag("go"));
    EXPECT_EQ(other->mutexGroup("go"), "scenes");
    // Sending came back switched off, so there was no node to count on until now. Switching it on
    // makes the node, and the next use is published there.
    other->setSendEnabled("gain", true);
    auto gain = count("/Control_Surface_2/gain");
    other->sliderForKey("gain")->setDoubleValue(0.25);
    ControlSurface::publishCallbackForAll();
    EXPECT_EQ(gain->count, 1);
}

// B and C share group 1 on one surface, X is in group 2 on another and follows B's node
// inverted: clicking C turns B off, which turns X on, whose own mutex step runs meanwhile;
// another thread makes and deletes buttons all along. Nothing waits on a lock held by itself.
TEST_F(ControlSurfaceTest, MutexGroupsSpanSurfacesWithoutHoldingALockWhilePeersPublish) {
    auto first = addSurface();
    auto second = addSurface();
    auto busy = addSurface();
    const Ref<ControlSurfaceView>& a = first->controlSurfaceView();
    const Ref<ControlSurfaceView>& b = second->controlSurfaceView();
    for (const char* key : {"B", "C", "free"}) a->createItemOfKind("Button", key);
    b->createItemOfKind("Button", "X");
    b->createItemOfKind("Button", "Y");
    for (const char* key : {"B", "C"}) {
        a->setMutexFlag(key, true);
        a->setMutexGroup(key, "1");
    }
    for (const char* key : {"X", "Y"}) {
        b->setMutexFlag(key, true);
        // Y's group is "1 " with a space at the end, which is not the group "1" of B and C. It
        // must therefore stay on when C is clicked.
        b->setMutexGroup(key, key == std::string("X") ? "2" : "1 ");
    }
    // Turns its target on when the node's value is zero and off otherwise. It does so inside the
    // delivery, so the target's own mutex step runs on the thread that is still busy with the
    // first button's.
    struct Inverted : OSCNodeDelegateProtocol {
        Ref<ButtonUIObject> target;
        void nodeReceivedOSCMessage(const Ref<OSCNode>&, const Ref<OSCMessage>& m) override {
            target->setBoolValueAndOutput(m->calculateDoubleValue() == 0, true);
        }
        void nodeNameChanged(const Ref<OSCNode>&) override {}
        void nodeDeleted(const Ref<OSCNode>&) override {}
    };
    auto inverted = std::make_shared<Inverted>();
    inverted->target = b->buttonForKey("X");
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Control_Surface_1/B", true)->addDelegate(inverted);
    // Sets the stage for the click: B is on, "free" is on without a group, and Y is on in its
    // differently spelled group.
    a->buttonForKey("B")->setBoolValueAndOutput(true, true);
    a->buttonForKey("free")->setBoolValueAndOutput(true, true);
    b->buttonForKey("Y")->setBoolValueAndOutput(true, true);

    std::atomic<bool> stop{false};
    // Each button made here joins group "1", so the members of that group keep changing while the
    // click goes through them. Each is deleted again, which keeps the canvas from filling up. The
    // loop ends after 2000 rounds or once the test says stop.
    std::thread churn([&] {
        const Ref<ControlSurfaceView>& c = busy->controlSurfaceView();
        for (int i = 0; i < 2000 && !stop.load(); ++i) {
            if (auto key = c->createItemOfKind("Button", "t", true)) {
                c->setMutexFlag(*key, true);
                c->setMutexGroup(*key, "1");
                c->deleteItem(*key);
            }
        }
    });
    // The click gets a thread of its own so that the test can give it 30 seconds and see whether
    // it came back, and need not wait in the click itself. The test calls no publishing pass, so
    // B's node has to hear of the off state through the click.
    auto clicked = std::async(std::launch::async, [&] { a->buttonForKey("C")->setBoolValueAndOutput(true, true); });
    const bool finished = clicked.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Stop is set before the join so that the loop need not run to its end, and the join comes
    // before the ASSERT, since a std::thread destroyed while still joinable ends the program.
    stop.store(true);
    churn.join();
    ASSERT_TRUE(finished) << "the click did not come back";
    EXPECT_FALSE(a->buttonForKey("B")->boolValue());
    EXPECT_TRUE(a->buttonForKey("C")->boolValue());
    EXPECT_TRUE(b->buttonForKey("X")->boolValue()) << "driven by B's node going off";
    EXPECT_TRUE(a->buttonForKey("free")->boolValue()) << "not in a group";
    EXPECT_TRUE(b->buttonForKey("Y")->boolValue()) << "group names compare exactly";
    // B was turned off by C, so C is now the one that is on in the group. Clicking it off is
    // refused, as that would leave the group with none on.
    a->buttonForKey("C")->setBoolValueAndOutput(false, true);
    EXPECT_TRUE(a->buttonForKey("C")->boolValue()) << "a toggle of a group is not clicked off";
}

// The wheel sends its whole colour on its own node, and the bits add child nodes for the parts: R,
// G and B with one, H, S and V with the other, and A with either of them.
TEST_F(ControlSurfaceTest, AColourWheelPublishesItsPartsOnChildNodesWhileItsBitsAreSet) {
    auto s = addSurface();
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    ASSERT_TRUE(canvas->createItemOfKind("ColorElementHSV", "wheel"));
    const std::string root = "/Control_Surface_1/wheel/";
    // Lists the child nodes that exist, in a fixed order, so that one comparison shows both the
    // missing and the surplus ones.
    const auto present = [&] {
        std::string out;
        for (const char* part : {"R", "G", "B", "H", "S", "V", "A"})
            if (nodeExists(root + part)) out += part;
        return out;
    };
    EXPECT_EQ(present(), "");
    canvas->setColorPublishType("wheel", ControlSurfaceView::kPublishRGB | ControlSurfaceView::kPublishHSV);
    EXPECT_EQ(present(), "RGBHSVA");
    std::map<std::string, std::shared_ptr<Counter>> parts;
    for (const char* part : {"R", "G", "B", "H", "S", "V", "A"}) parts[part] = count(root + part);
    auto whole = count("/Control_Surface_1/wheel");
    // Blue at half alpha gives a different picture in each model: R 0, G 0 and B 1, while the hue
    // of 240 degrees out of 360 becomes 2/3 with S and V at 1. Alpha is 0.5.
    ASSERT_TRUE(canvas->setValueForKey(CIValue(CIColor::colorWithRed(0, 0, 1, 0.5)), "wheel"));
    ControlSurface::publishCallbackForAll();
    EXPECT_EQ(whole->count, 1);
    const std::map<std::string, float> expected{{"R", 0}, {"G", 0},    {"B", 1},   {"H", 2.0f / 3},
                                                {"S", 1}, {"V", 1.0f}, {"A", 0.5f}};
    for (const auto& [part, value] : expected) {
        // Both bits are set and both want alpha, but it has one node and must get one message.
        ASSERT_EQ(parts[part]->count, 1) << part << ": alpha once too";
        EXPECT_NEAR(parts[part]->last->valueAtIndex(0)->floatValue(), value, 1e-4) << part;
    }

    // Taking the HSV bit away removes H, S and V. A stays, because the RGB bit still needs it.
    canvas->setColorPublishType("wheel", ControlSurfaceView::kPublishRGB);
    EXPECT_EQ(present(), "RGBA");
    // Sending off takes them away with the node; back on, they come back.
    canvas->setSendEnabled("wheel", false);
    EXPECT_EQ(present(), "");
    canvas->setValueForKey(CIValue(CIColor::colorWithRed(1, 0, 0, 1)), "wheel");
    ControlSurface::publishCallbackForAll();
    EXPECT_EQ(present(), "") << "nothing published while sending is off";
    canvas->setSendEnabled("wheel", true);
    EXPECT_EQ(present(), "RGBA");
    // A value with an unknown bit is refused as a whole and leaves the present setting alone.
    canvas->setColorPublishType("wheel", 4);
    EXPECT_EQ(canvas->colorPublishType("wheel"), ControlSurfaceView::kPublishRGB) << "no such bit";

    const Value snap = s->createSnapshot();
    EXPECT_EQ(snap["state"]["uiBuilder"]["wheel"]["pubType"], Value(int64_t(1)));
    auto copy = addSurface();
    copy->loadSnapshot(Value::dictionary({{"RestContent", true}, {"state", snap["state"]}}));
    EXPECT_EQ(copy->controlSurfaceView()->colorPublishType("wheel"), ControlSurfaceView::kPublishRGB);
    EXPECT_TRUE(nodeExists("/Control_Surface_2/wheel/A"));
    canvas->setColorPublishType("wheel", 0);
    EXPECT_EQ(present(), "");
}

// Goes through the three ways a button grid can publish: the chosen index scaled to 0 to 1, the
// plain index, and a node for each button. The grid has to move its nodes along with the chosen
// way, with its size and with the send switch.
TEST_F(ControlSurfaceTest, AButtonGridSendsItsPositionItsIndexOrEveryButton) {
    auto s = addSurface();
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    ASSERT_TRUE(canvas->createItemOfKind("MultiButtonElement", "pads"));
    auto grid = std::dynamic_pointer_cast<MultiButtonElement>(canvas->elementForKey("pads"))->mbg();
    auto node = count("/Control_Surface_1/pads");
    // Marks the grid as used, runs a pass and returns the values of the last message on the grid's
    // own node. In per-button mode that node gets nothing new, so the result is then an old
    // message and the callers below leave it unread.
    const auto sent = [&] {
        canvas->markGridUsed("pads");
        ControlSurface::publishCallbackForAll();
        std::vector<float> out;
        for (long i = 0; node->last && i < node->last->valueCount(); ++i)
            out.push_back(node->last->valueAtIndex(i)->floatValue());
        return out;
    };
    EXPECT_EQ(canvas->publishTypeDS("pads"), ControlSurfaceView::kPublishNormalized);
    // Index 2 of four buttons is sent as 2 / (4 - 1), about 0.667, and after the switch to the
    // index as 2.
    grid->selectButtonAtIndex(2);
    EXPECT_EQ(sent(), (std::vector<float>{2.0f / 3}));
    canvas->setPublishTypeDS("pads", ControlSurfaceView::kPublishIndex);
    EXPECT_EQ(sent(), (std::vector<float>{2}));
    EXPECT_EQ(node->count, 2);
    EXPECT_FALSE(nodeExists("/Control_Surface_1/pads/0_0")) << "no cell nodes before per-button sending";

    // Per button: a node per button below the grid's, which is only their parent, in cell order
    // (row by row), each carrying its button's state.
    canvas->setPublishTypeDS("pads", ControlSurfaceView::kPublishPerCell);
    // Three columns by two rows. The names are column_row and the order is row by row, so index 4
    // is the second button of the second row, 1_1.
    grid->setButtonCounts({3, 2});
    const std::string root = "/Control_Surface_1/pads/";
    const std::vector<std::string> paths{root + "0_0", root + "1_0", root + "2_0",
                                         root + "0_1", root + "1_1", root + "2_1"};
    ASSERT_EQ(canvas->cellNodePaths("pads"), paths);
    EXPECT_EQ(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Control_Surface_1/pads")->nodeType(),
              kOSCNodeTypeUntyped);
    std::vector<std::shared_ptr<Counter>> cells;
    for (const std::string& path : paths) cells.push_back(count(path));
    grid->selectButtonAtIndex(4);
    ASSERT_TRUE(grid->buttonAt(4)->boolValue());
    sent();
    EXPECT_EQ(node->count, 2) << "the grid's own node carries nothing";
    // All six cells get a message although one button was chosen: the grid sends the state of
    // each, true for 1_1 and false for the others.
    for (size_t i = 0; i < cells.size(); ++i) {
        ASSERT_EQ(cells[i]->count, 1) << paths[i];
        EXPECT_EQ(cells[i]->last->valueAtIndex(0)->type(), OSCValueType::Bool) << paths[i];
        EXPECT_EQ(cells[i]->last->valueAtIndex(0)->boolValue(), grid->buttonAt(long(i))->boolValue()) << paths[i];
    }
    // Another size keeps the nodes of the buttons that stay (and what is bound to them).
    const Ref<OSCNode> first = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(paths[0]);
    // Going from 3 by 2 to 2 by 1 leaves 0_0 and 1_0. The comparison is between node pointers, so
    // a new node at the same path would not pass.
    grid->setButtonCounts({2, 1});
    EXPECT_EQ(canvas->cellNodePaths("pads"), (std::vector<std::string>{root + "0_0", root + "1_0"}));
    EXPECT_EQ(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(paths[0]), first);
    for (const std::string& gone : {paths[2], paths[3], paths[5]}) EXPECT_FALSE(nodeExists(gone)) << gone;
    grid->selectButtonAtIndex(0);
    sent();
    EXPECT_EQ(cells[0]->count, 2);
    EXPECT_TRUE(cells[0]->last->valueAtIndex(0)->boolValue());
    // Sending off takes the cell nodes with the grid's; back on they return.
    canvas->setSendEnabled("pads", false);
    EXPECT_FALSE(nodeExists(paths[0]));
    canvas->setSendEnabled("pads", true);
    EXPECT_TRUE(nodeExists(paths[0]));
    // Reads the path that a button dragged out hands over as the source of a receiver. It has to
    // follow the mode: the button's own node when there is one per button, else the grid's node.
    const auto dragSource = [&] {
        return grid->buttonAt(1)->dsDragSourceSnapshotsDict()["BoolNodeReceiver"]["src"].toString();
    };
    EXPECT_EQ(dragSource(), root + "1_0") << "a button dragged out names its own node";
    canvas->setPublishTypeDS("pads", ControlSurfaceView::kPublishNormalized);
    EXPECT_FALSE(nodeExists(paths[0])) << "back to one value on the grid's node";
    EXPECT_EQ(dragSource(), "/Control_Surface_1/pads");
    EXPECT_EQ(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Control_Surface_1/pads")->nodeType(),
              kOSCNodeTypeNumber);
    canvas->setPublishTypeDS("pads", ControlSurfaceView::kPublishPerCell);
    // 3 and -1 name no way of publishing and must leave the setting as it was. The OSCQuery
    // setting is apart from the other, so giving it the index does not touch the per-button mode.
    canvas->setPublishTypeDS("pads", 3);
    canvas->setPublishTypeOSCQ("pads", -1);
    canvas->setPublishTypeOSCQ("pads", ControlSurfaceView::kPublishIndex);
    EXPECT_EQ(canvas->publishTypeDS("pads"), ControlSurfaceView::kPublishPerCell) << "no such type";

    const Value snap = s->createSnapshot();
    const Value& entry = snap["state"]["uiBuilder"]["pads"];
    EXPECT_EQ(entry["pubType"], Value(int64_t(2)));
    EXPECT_EQ(entry["pubTypeOSCQ"], Value(int64_t(1)));
    auto copy = addSurface();
    copy->loadSnapshot(Value::dictionary({{"RestContent", true}, {"state", snap["state"]}}));
    EXPECT_EQ(copy->controlSurfaceView()->publishTypeDS("pads"), ControlSurfaceView::kPublishPerCell);
    EXPECT_EQ(copy->controlSurfaceView()->publishTypeOSCQ("pads"), ControlSurfaceView::kPublishIndex);
}

// A slider grid has a node for each cell and sends nothing on its own. The values go out between 0
// and 1, or in the display range when normalising is switched off.
TEST_F(ControlSurfaceTest, ASliderGridSendsEachSliderNormalisedOrInItsDisplayRange) {
    auto s = addSurface();
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    ASSERT_TRUE(canvas->createItemOfKind("MultiSliderElement", "faders"));
    auto grid = std::dynamic_pointer_cast<MultiSliderElement>(canvas->elementForKey("faders"));
    const std::string root = "/Control_Surface_1/faders/";
    ASSERT_EQ(canvas->cellNodePaths("faders"),
              (std::vector<std::string>{root + "0_0", root + "1_0", root + "2_0", root + "3_0"}));
    auto whole = count("/Control_Surface_1/faders");
    auto second = count(root + "1_0");
    // Returns the latest value of the second slider's node. -99 stands for no message yet and lies
    // outside both ranges used here, so it cannot pass for a real value.
    const auto sent = [&] {
        canvas->markGridUsed("faders");
        ControlSurface::publishCallbackForAll();
        return second->last ? second->last->valueAtIndex(0)->floatValue() : -99.0f;
    };
    grid->msg()->sliderAt(1)->setDoubleValue(0.5);
    EXPECT_FLOAT_EQ(sent(), 0.5f);
    EXPECT_EQ(whole->count, 0) << "the grid's node is only the cells' parent";

    // Ranges that are none are refused; the display range reaches the cells when asked.
    struct Case {
        double min, max;
        bool taken;
    } cases[] = {{1, 1, false}, {2, -2, false}, {std::nan(""), 1, false}, {0, INFINITY, false}, {-1, 1, true}};
    // Equal ends, reversed ends, NaN and infinity are refused. The good range comes last, and the
    // two checks that follow show that it was taken.
    for (const Case& c : cases) EXPECT_EQ(canvas->setSliderGridRange("faders", c.min, c.max), c.taken) << c.min;
    EXPECT_EQ(grid->minRange(), -1);
    EXPECT_EQ(grid->maxRange(), 1);
    EXPECT_FLOAT_EQ(sent(), 0.5f) << "still normalised";
    // The range alone does not change what is sent; this switch does. The slider at 0.5 then goes
    // out as -1 + 0.5 * 2, which is 0.
    canvas->setPublishNormalizedDS("faders", false);
    EXPECT_FLOAT_EQ(sent(), 0.0f) << "the middle of -1 to 1";
    // A slider dragged out makes a receiver of its own node, also after a rename of the surface.
    const auto dragSource = [&](const char* kind) {
        return grid->msg()->sliderAt(1)->dsDragSourceSnapshotsDict()[kind]["src"].toString();
    };
    EXPECT_EQ(dragSource("FloatNodeReceiver"), root + "1_0");
    EXPECT_EQ(dragSource("BoolNodeReceiver"), root + "1_0");
    s->setPluginName("Desk");
    EXPECT_EQ(dragSource("FloatNodeReceiver"), "/Desk/faders/1_0");
    canvas->setSendEnabled("faders", false);
    EXPECT_EQ(dragSource("FloatNodeReceiver"), "") << "nothing to bind to while it sends nothing";
    canvas->setSendEnabled("faders", true);
    s->setPluginName("Control_Surface_1");
    EXPECT_EQ(dragSource("FloatNodeReceiver"), root + "1_0");
    // Cells past a new grid's four keep their nodes (and what is bound to them) when the grid is
    // made again by a rename or a load.
    grid->msg()->setSliderCounts({6, 1});
    const Ref<OSCNode> sixth = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(root + "5_0");
    ASSERT_TRUE(sixth);
    // A rename makes the grid again, and a new grid has four cells. Nodes dropped at that moment
    // would be lost for the cells beyond, so the sixth must be the same node object after the
    // rename, after the load and after the rename back.
    ASSERT_EQ(canvas->renameItem("faders", "mix"), "mix");
    EXPECT_EQ(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Control_Surface_1/mix/5_0"), sixth);
    canvas->loadLocalPresetSnapshot(canvas->createLocalPresetSnapshot());
    EXPECT_EQ(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Control_Surface_1/mix/5_0"), sixth);
    ASSERT_EQ(canvas->renameItem("mix", "faders"), "faders");
    EXPECT_EQ(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(root + "5_0"), sixth);
    // The grid was made again several times since it was first looked up, so it is fetched by its
    // key before its size is changed.
    grid = std::dynamic_pointer_cast<MultiSliderElement>(canvas->elementForKey("faders"));
    ASSERT_TRUE(grid);
    // Here the grid really shrinks to four cells, so the sixth node has to go, unlike in the
    // remakes above.
    grid->msg()->setSliderCounts({4, 1});
    EXPECT_FALSE(nodeExists(root + "5_0"));
    EXPECT_FALSE(canvas->setSliderGridFill("faders", std::nan("")));
    EXPECT_TRUE(canvas->setSliderGridFill("faders", 0.5));

    // The snapshot keeps the range, the fill and both switches; an entry without them keeps
    // a new grid's.
    const Value snap = s->createSnapshot();
    const Value& entry = snap["state"]["uiBuilder"]["faders"];
    EXPECT_EQ(entry["min"], Value(-1.0));
    EXPECT_EQ(entry["publishNorm"], Value(false));
    auto copy = addSurface();
    copy->loadSnapshot(Value::dictionary({{"RestContent", true}, {"state", snap["state"]}}));
    const Ref<ControlSurfaceView>& other = copy->controlSurfaceView();
    auto copied = std::dynamic_pointer_cast<MultiSliderElement>(other->elementForKey("faders"));
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->minRange(), -1);
    EXPECT_EQ(copied->maxRange(), 1);
    EXPECT_EQ(copied->msg()->fillValue(), 0.5);
    EXPECT_FALSE(other->publishNormalizedDS("faders"));
    EXPECT_TRUE(other->publishNormalizedOSCQ("faders"));
    EXPECT_TRUE(nodeExists("/" + copy->pluginName() + "/faders/3_0"));
    // The options lie two levels down. Copies are taken on the way in and put back from the inside
    // out, the item into the builder and the builder into the state, while snap stays as it was.
    Value bare = snap["state"];
    Value builder = bare["uiBuilder"];
    Value plain = builder["faders"];
    for (const char* key : {"publishNorm", "publishNormOSCQ", "min", "max", "fill"}) plain.remove(key);
    builder.set("faders", plain);
    bare.set("uiBuilder", builder);
    auto third = addSurface();
    third->loadSnapshot(Value::dictionary({{"RestContent", true}, {"state", bare}}));
    // Without the five options the grid has what a new one has: it sends normalised values and its
    // range ends at 1, where the full snapshot gave false for the switch.
    EXPECT_TRUE(third->controlSurfaceView()->publishNormalizedDS("faders"));
    EXPECT_EQ(
        std::dynamic_pointer_cast<MultiSliderElement>(third->controlSurfaceView()->elementForKey("faders"))->maxRange(),
        1);
}

// Renames three items that each carry something different, a frame and value, colour parts, and
// sending switched off, then checks that each kept it and that the nodes moved with their
// receivers.
TEST_F(ControlSurfaceTest, ARenamedItemKeepsItsPlaceValueSettingsAndTheNodesBoundToIt) {
    auto s = addSurface();
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    canvas->setGridMode(true);
    for (auto [kind, key] : {std::pair{"Slider", "gain"}, {"ColorElementHSV", "wheel"}, {"Button", "go"}})
        ASSERT_TRUE(canvas->createItemOfKind(kind, key));
    canvas->setColorPublishType("wheel", ControlSurfaceView::kPublishRGB);
    canvas->setSendEnabled("go", false);
    ASSERT_TRUE(canvas->setGridFrameForKey(gfx::Rect(5, 30, 8, 3), "gain"));
    canvas->sliderForKey("gain")->setDoubleValue(0.25);
    auto gain = count("/Control_Surface_1/gain");
    auto red = count("/Control_Surface_1/wheel/R");
    // Clears the marks from setting up, so that the single messages counted after the renames come
    // from the uses made there.
    canvas->takeTriggeredItems();

    // The key is cleaned as at creation: spaces become underscores and "#" is dropped, so "my
    // fader #1" turns into "my_fader_1".
    EXPECT_EQ(canvas->renameItem("gain", "my fader #1"), "my_fader_1");
    EXPECT_EQ(canvas->renameItem("wheel", "tint"), "tint");
    EXPECT_EQ(canvas->renameItem("go", "stop"), "stop");
    // Refused in turn: the item's own present key, one in use by another item, one that cleans to
    // nothing, and an empty one.
    for (const char* refused : {"stop", "tint", "#?/", ""}) EXPECT_FALSE(canvas->renameItem("stop", refused));
    EXPECT_FALSE(canvas->renameItem("nothing", "x"));
    EXPECT_EQ(canvas->keys(), (std::vector<std::string>{"my_fader_1", "tint", "stop"}));
    EXPECT_EQ(canvas->gridFrameForKey("my_fader_1"), gfx::Rect(5, 30, 8, 3));
    EXPECT_DOUBLE_EQ(canvas->sliderForKey("my_fader_1")->doubleValue(), 0.25);
    EXPECT_EQ(canvas->colorPublishType("tint"), ControlSurfaceView::kPublishRGB);
    EXPECT_FALSE(canvas->sendEnabled("stop"));
    // "stop" is in this list although the item has that key now: its sending was off before the
    // rename and still is, so it may not have a node.
    for (const char* gone : {"gain", "wheel", "go", "stop"})
        EXPECT_FALSE(nodeExists(std::string("/Control_Surface_1/") + gone)) << gone;

    canvas->sliderForKey("my_fader_1")->setDoubleValue(0.5);
    canvas->setValueForKey(CIValue(CIColor::colorWithRed(1, 0, 0, 1)), "tint");
    ControlSurface::publishCallbackForAll();
    EXPECT_EQ(gain->count, 1) << "the receiver's node moved with the item";
    EXPECT_EQ(red->count, 1);
    EXPECT_EQ(red->last->address(), "/Control_Surface_1/tint/R");

    // "stop" goes from the end to the front. 99 lies past the end and counts as the last place,
    // where "tint" already is, so the order becomes stop, my_fader_1, tint.
    EXPECT_TRUE(canvas->moveItem("stop", 0));
    EXPECT_TRUE(canvas->moveItem("tint", 99));
    EXPECT_FALSE(canvas->moveItem("nothing", 0));
    EXPECT_EQ(canvas->keys(), (std::vector<std::string>{"stop", "my_fader_1", "tint"}));
    EXPECT_EQ(s->createSnapshot()["state"]["keyArray"],
              Value::array({Value("stop"), Value("my_fader_1"), Value("tint")}));
}

// A receiver of an item bound to the item's own node (or below it, or its OSCQuery node) would
// loop each value through the publish: it is refused with a log line; other paths bind.
TEST_F(ControlSurfaceTest, AReceiverOnANodeTheItemPublishesIntoIsRefused) {
    auto s = addSurface();
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    s->setOSCQueryEnableState(true);
    // Each kind keeps its receivers on the control inside the element, so each row knows how to
    // reach its own and make one.
    struct Case {
        const char* kind;
        std::function<Ref<KXNodeReceiver>(const std::string&)> receiver;
    } cases[] = {
        {"Slider", [&](const std::string& k) { return canvas->sliderForKey(k)->createNewReceiver(); }},
        {"Button", [&](const std::string& k) { return canvas->buttonForKey(k)->createNewReceiver(); }},
        {"PopUpButton", [&](const std::string& k) { return canvas->popUpButtonForKey(k)->createNewReceiver(); }},
        {"MultiButtonElement",
         [&](const std::string& k) {
             return std::dynamic_pointer_cast<MultiButtonElement>(canvas->elementForKey(k))->mbg()->createNewReceiver();
         }},
        {"MultiSliderElement",
         [&](const std::string& k) {
             return std::dynamic_pointer_cast<MultiSliderElement>(canvas->elementForKey(k))->msg()->createNewReceiver();
         }},
        {"StringElement",
         [&](const std::string& k) { return canvas->stringElementForKey(k)->textField()->createNewReceiver(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The prefix keeps the key apart from the kind's name, so a path can match through the
        // item's key alone.
        const std::string key = std::string("k") + c.kind;
        ASSERT_EQ(canvas->createItemOfKind(c.kind, key), key);
        Ref<KXNodeReceiver> r = c.receiver(key);
        ASSERT_TRUE(r);
        const std::string own = "/Control_Surface_1/" + key;
        // The three paths that would feed the item its own output: its node, a node below it, and
        // its OSCQuery node.
        for (const std::string& path : {own, own + "/0_0", "/OSCQUERY/Control_Surface_1/" + key}) {
            logging::Capture log;
            r->setSrcString(path);
            EXPECT_NE(r->srcString(), path);
            EXPECT_TRUE(log.contains("err: detected feedback loop, preventing receiver sync in")) << path;
        }
        // The second path begins with the same text as the item's own but names a neighbouring
        // node. It has to bind, so the comparison must end at a whole path part.
        for (const std::string& path : {std::string("/OSC/desk/fader"), own + "_other"}) {
            r->setSrcString(path);
            EXPECT_EQ(r->srcString(), path);
        }
        // With sending off the item publishes no node: its own path binds.
        canvas->setSendEnabled(key, false);
        r->setSrcString(own);
        EXPECT_EQ(r->srcString(), own);
    }
}

// A position element's slider is refused only the node of its own axis (and its OSCQuery node):
// the send node carries no value and the other axis does not move it.
TEST_F(ControlSurfaceTest, APositionSliderIsRefusedOnlyItsOwnAxis) {
    auto s = addSurface();
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    s->setOSCQueryEnableState(true);
    ASSERT_EQ(canvas->createItemOfKind("PositionElement", "pad"), "pad");
    const Ref<PositionElement> pad = canvas->positionElementForKey("pad");
    const std::string own = "/Control_Surface_1/pad", oscq = "/OSCQUERY/Control_Surface_1/pad";
    // The receivers are made once, one for each slider of the same pad. The node of the whole pad
    // and the other axis may be bound, while the pad's OSCQuery node is refused to both.
    const struct {
        const char* axis;
        Ref<KXNodeReceiver> receiver;
        std::vector<std::string> refused, bound;
    } cases[] = {
        {"x", pad->xSlider()->createNewReceiver(), {own + "/X", own + "/X/deeper", oscq}, {own, own + "/Y", "/OSC/x"}},
        {"y", pad->ySlider()->createNewReceiver(), {own + "/Y", own + "/Y/deeper", oscq}, {own, own + "/X", "/OSC/y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.axis);
        ASSERT_TRUE(c.receiver);
        for (const std::string& path : c.refused) {
            c.receiver->setSrcString(path);
            EXPECT_NE(c.receiver->srcString(), path);
        }
        for (const std::string& path : c.bound) {
            c.receiver->setSrcString(path);
            EXPECT_EQ(c.receiver->srcString(), path);
        }
    }
    // The same path was refused in the loop above. With sending off there is no published node
    // that could loop back, so it now binds.
    canvas->setSendEnabled("pad", false);
    cases[0].receiver->setSrcString(own + "/X");
    EXPECT_EQ(cases[0].receiver->srcString(), own + "/X") << "no node is published";
}

// A slider publishes its normalised value, or with "publishNorm" off its value in its display
// range (on its node and, with "publishNormOSCQ" off, on its OSCQuery node too); the options
// and the range come back from a layout.
TEST_F(ControlSurfaceTest, ASliderPublishesNormalisedOrInItsRange) {
    auto s = addSurface();
    const Ref<ControlSurfaceView>& canvas = s->controlSurfaceView();
    ASSERT_EQ(canvas->createItemOfKind("Slider", "gain"), "gain");
    auto gain = count("/Control_Surface_1/gain");
    ASSERT_TRUE(canvas->setSliderRange("gain", -10, 10));
    // Equal ends are refused and the range stays -10 to 10, which the values below rely on.
    EXPECT_FALSE(canvas->setSliderRange("gain", 1, 1)) << "no range";
    struct Case {
        bool normalised;
        float published;
    };
    // The slider stands at 0.75 in both rounds. Normalised it is sent as 0.75, and in its range as
    // -10 + 0.75 * 20, which is 5.
    for (const Case& c : {Case{true, 0.75f}, Case{false, 5.0f}}) {
        canvas->setPublishNormalizedDS("gain", c.normalised);
        // The second round sets the value the slider already has. That still counts as a use, or
        // the message with 5 would never be sent.
        canvas->sliderForKey("gain")->setDoubleValue(0.75);
        ControlSurface::publishCallbackForAll();
        ASSERT_TRUE(gain->last);
        EXPECT_FLOAT_EQ(gain->last->calculateFloatValue(), c.published) << c.normalised;
    }
    canvas->setPublishNormalizedOSCQ("gain", false);
    const Value layout = canvas->createLocalPresetSnapshot();
    EXPECT_EQ(layout["uiBuilder"]["gain"]["publishNorm"], Value(false));
    EXPECT_EQ(layout["uiBuilder"]["gain"]["publishNormOSCQ"], Value(false));
    EXPECT_EQ(layout["uiBuilder"]["gain"]["minRange"], Value(-10.0));
    EXPECT_EQ(layout["uiBuilder"]["gain"]["maxRange"], Value(10.0));
    const Ref<ControlSurfaceView>& other = addSurface()->controlSurfaceView();
    other->loadLocalPresetSnapshot(layout);
    EXPECT_FALSE(other->publishNormalizedDS("gain"));
    EXPECT_FALSE(other->publishNormalizedOSCQ("gain"));
    EXPECT_EQ(other->sliderForKey("gain")->minRange(), -10);
    EXPECT_EQ(other->sliderForKey("gain")->maxRange(), 10);
    // The position came along with the range: 0.75 between -10 and 10 gives 5 again on the other
    // surface.
    EXPECT_NEAR(other->sliderForKey("gain")->rangedValue(), 5, 1e-4);
}
