/*
 * Drives pop-up buttons through their navigation and item receivers, their snapshots and their
 * preset labels, and checks which item ends up chosen. Most tests build a pop-up with `popUp` or
 * `nestedPopUp`, bind a receiver to an OSC path, send a value there and read back the selection.
 * `choices` counts fired choices across pop-ups, so tests compare it with a count taken just
 * before the step. Snapshot tests save one pop-up's state and load it into the same or another
 * one, which needs items with the same titles. Clocks and echo outputs swapped for a test are
 * shared state and are put back at its end.
 */
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <thread>

#include "app/foundation/controls/ButtonColorTheme.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/foundation/PropertyList.h"
#include "tests/app/control/ControlTestSupport.h"
#include "tests/app/control/ReceiverTestSupport.h"
#include "tests/app/uiobjects/PopUpTestSupport.h"

namespace {
using namespace uitest;
using PopUpReceiverTest = PopUpFixture;
using PopUpSnapshotTest = PopUpFixture;

// Titles count from zero, so the item at position 3 is "item 3" and a test can name an item by its
// position. Zero or a negative count gives no titles.
std::vector<std::string> titles(int n) {
    std::vector<std::string> t;
    for (int i = 0; i < n; ++i) t.push_back("item " + std::to_string(i));
    return t;
}

// Each row gets a fresh pop-up with a chosen start position, then one receiver is bound and one
// value sent. Both the resulting position and the number of choices fired are checked, so a right
// selection that fires twice still fails.
TEST_F(PopUpReceiverTest, NavigationReceiversSelectFromOSCValues) {
    struct Case {
        const char* what;
        int items;
        int start;  // -1: nothing selected
        // A function rather than a receiver, because the pop-up it belongs to is made only when
        // the row runs.
        std::function<Ref<KXNodeReceiver>(PopUpButtonUIObject&)> receiver;
        std::function<void(const std::string& path)> send;
        // -1 here means the input leaves nothing selected.
        int expected;
    };
    auto up = [](PopUpButtonUIObject& p) -> Ref<KXNodeReceiver> { return p.moveUpReceiver(); };
    auto down = [](PopUpButtonUIObject& p) -> Ref<KXNodeReceiver> { return p.moveDownReceiver(); };
    auto pos = [](PopUpButtonUIObject& p) -> Ref<KXNodeReceiver> { return p.floatPosReceiver(); };
    auto index = [](PopUpButtonUIObject& p) -> Ref<KXNodeReceiver> { return p.indexReceiver(); };
    auto name = [](PopUpButtonUIObject& p) -> Ref<KXNodeReceiver> { return p.itemNameReceiver(); };
    // Captures `v` by copy, since the returned sender is called long after this call has ended.
    auto value = [](double v) { return [v](const std::string& path) { sendFloat(path, v); }; };
    // For a float position the expected item is the value times the item count, rounded down and
    // held inside the list. With four items 0.24 gives 0.96, so item 0; 0.25 gives exactly 1; 0.99
    // gives 3.96, so item 3; and 1 gives 4, which is held to 3. An index drops its fraction, so
    // 2.9 is 2, and is held to the ends of the list in the same way.
    const Case cases[] = {
        {"up from the last", 3, 2, up, press, 1},
        {"down from the last wraps", 3, 2, down, press, 0},
        {"up from the first wraps", 3, 0, up, press, 2},
        {"up with nothing selected", 3, -1, up, press, 2},
        {"down with nothing selected", 3, -1, down, press, 0},
        {"a release alone does nothing", 3, 1, down, value(0), 1},
        {"float pos 0", 4, -1, pos, value(0), 0},
        {"float pos 0.24", 4, -1, pos, value(0.24), 0},
        {"float pos 0.25", 4, -1, pos, value(0.25), 1},
        {"float pos 0.99", 4, -1, pos, value(0.99), 3},
        {"float pos 1", 4, -1, pos, value(1), 3},
        {"float pos negative", 4, 2, pos, value(-0.5), 0},
        {"index 2.9", 5, -1, index, value(2.9), 2},
        {"index -1", 5, 3, index, value(-1), 0},
        {"index past the end", 5, -1, index, value(7), 4},
        {"index huge", 5, -1, index, value(1e300), 4},
        {"float pos huge", 4, -1, pos, value(1e300), 3},
        {"name", 5, -1, name, [](const std::string& path) { sendString(path, "item 3"); }, 3},
        {"unknown name clears", 5, 1, name, [](const std::string& path) { sendString(path, "nope"); }, -1},
    };
    for (const auto& c : cases) {
        auto p = popUp(titles(c.items));
        p->selectItemAtIndex(c.start);
        // Read after the start position is set, so that a choice fired by the setup is not counted
        // against the receiver.
        int before = choices.fired();
        std::string path = bind(c.receiver(*p));
        c.send(path);
        EXPECT_EQ(p->selectedItemIndex(), c.expected) << c.what;
        // A choice fires only when the position moves to a real item. The release leaves 1 at 1
        // and the unknown name goes from 1 to -1, so neither may fire.
        bool changed = c.expected != c.start && c.expected >= 0;
        EXPECT_EQ(choices.fired() - before, changed ? 1 : 0) << c.what;
        p->prepareToBeDeleted();
    }
}

TEST_F(PopUpReceiverTest, PositionValuesAreClampedAsDoublesAndNaNIsIgnored) {
    // As the receivers hand them on (the OSC path already drops non-finite numbers).
    struct Case {
        const char* what;
        bool floatPos;
        double value;
        int expected;  // from position 1 of five items
        // Null means the value must be handled without an error line. Position 7 of five items is
        // quietly held to 4, while 1e300 is held to 4 and logged.
        const char* logged;
    };
    const Case cases[] = {
        {"index not a number", false, std::nan(""), 1, "not a number"},
        {"index infinite", false, INFINITY, 4, "out of range"},
        {"index minus infinite", false, -INFINITY, 0, "out of range"},
        {"index huge", false, 1e300, 4, "out of range"},
        {"index past the end", false, 7, 4, nullptr},
        {"float pos infinite", true, INFINITY, 4, "out of range"},
        {"float pos huge negative", true, -1e300, 0, "out of range"},
        {"float pos not a number", true, std::nan(""), 1, "not a number"},
    };
    // The lines are rate-limited: each case comes a few seconds after the one before.
    auto now = std::chrono::steady_clock::now();
    // The clock reads `now` by reference, so advancing the local below moves the limiter's time
    // without sleeping.
    logging::RepeatedLines::setClock([&now] { return now; });
    for (const auto& c : cases) {
        now += std::chrono::seconds(5);
        auto p = popUp(titles(5));
        p->selectItemAtIndex(1);
        logging::Capture log;
        // Calls the pop-up's own callback, leaving OSC out so that NaN and infinity reach it. The
        // receiver pointer tells the pop-up which kind of value this is; the temporary reference
        // keeps it alive until the call returns.
        p->floatReceiverValueReceived((c.floatPos ? p->floatPosReceiver() : p->indexReceiver()).get(), c.value);
        EXPECT_EQ(p->selectedItemIndex(), c.expected) << c.what;
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << c.what;
            EXPECT_TRUE(log.contains("-[PopUpButtonUIObject floatReceiver:valueReceived:]")) << c.what;
        } else {
            EXPECT_FALSE(log.contains("err:")) << c.what;
        }
        p->prepareToBeDeleted();
    }
    // The installed clock refers to a local of this test, so it must be removed before the
    // function returns.
    logging::RepeatedLines::setClock(nullptr);
}

// Covers a pop-up with a submenu: choosing by an item's own receiver, dropping input while hidden,
// echoing, and handing out learned sources.
TEST_F(PopUpReceiverTest, ItemReceiversChooseTheirItemAndEchoTheChoice) {
    auto p = nestedPopUp();
    auto y2 = std::dynamic_pointer_cast<PUBMenuItem>(p->itemWithTitle("Y2"));
    auto x = std::dynamic_pointer_cast<PUBMenuItem>(p->itemWithTitle("X"));
    std::string y2Path = bind(y2->createBoolReceiver());
    std::string xPath = bind(x->createBoolReceiver());
    EXPECT_TRUE(p->usingAReceiver());
    press(y2Path);
    EXPECT_EQ(p->displayString(), "Y2");
    EXPECT_EQ(p->selectedItemIndex(), 2);
    EXPECT_EQ(choices.fired(), 1);
    // The mark that a receiver made the choice must be down again once the press has been handled.
    EXPECT_FALSE(p->receiverChoseItem());

    // Hidden pop-ups that ignore receivers while not visible drop item input.
    auto view = FakePopUpView::make(false);
    // The view is attached but reports no window, which is what makes the pop-up count as not
    // visible.
    view->window = false;
    p->addView(view);
    p->setIgnoreReceiversIfNotVisible(true);
    press(xPath);
    EXPECT_EQ(p->displayString(), "Y2");
    p->setIgnoreReceiversIfNotVisible(false);
    // The same press on the same path now gets through, which shows that the setting stopped it
    // and not the binding.
    press(xPath);
    EXPECT_EQ(p->displayString(), "X");

    // Every choice is echoed: each item's receiver says whether its item is the chosen one,
    // the index receiver the position.
    auto echoes = std::make_shared<controltest::FakeEchoOutputs>();
    // Replaces the outputs shared by all receivers with a recording fake, so echoes can be read
    // without a real port. Null at the end of the echo part removes the fake again.
    EchoOutputs::setShared(echoes);
    std::vector<Ref<KXNodeReceiver>> echoing{x->boolReceiver(), y2->boolReceiver(), p->indexReceiver()};
    bind(p->indexReceiver());
    for (const auto& r : echoing) {
        r->setEchoOutPortName("Port A");
        r->setEchoEnabled(true);
    }
    // Enabling echo may already have sent something; clearing here leaves only what the next
    // choice sends.
    echoes->osc->sent.clear();
    p->selectItemWithTitle("Y2", false);
    std::map<std::string, double> echoed;
    // Sent addresses lack the "/OSC" that source strings start with, so it is added to make the
    // keys comparable. The map keeps the last value for an address, so a size of 3 means each of
    // the three receivers echoed at least once.
    for (const auto& m : echoes->osc->sent) echoed["/OSC" + m->address()] = m->valueAtIndex(0)->calculateDoubleValue();
    ASSERT_EQ(echoed.size(), 3u);
    EXPECT_EQ(echoed[y2Path], 1);
    EXPECT_EQ(echoed[xPath], 0);
    EXPECT_EQ(echoed[p->indexReceiver()->srcString()], 2);
    EchoOutputs::setShared(nullptr);

    // Learned sources go to the leaves in menu order.
    auto q = nestedPopUp();
    q->loadReceiverSources({"/OSC/l/1", "/OSC/l/2", "/OSC/l/3"}, "");
    auto leaf = [&](const char* t) { return std::dynamic_pointer_cast<PUBMenuItem>(q->itemWithTitle(t)); };
    EXPECT_EQ(leaf("X")->boolReceiver()->srcString(), "/OSC/l/1");
    EXPECT_EQ(leaf("Y1")->boolReceiver()->srcString(), "/OSC/l/2");
    EXPECT_EQ(leaf("Y2")->boolReceiver()->srcString(), "/OSC/l/3");
    // The three sources are used up by X, Y1 and Y2. Y gets none although the items Y1 and Y2 do,
    // as only leaves take learned sources.
    EXPECT_FALSE(leaf("Z")->boolReceiver());
    EXPECT_FALSE(leaf("Y")->boolReceiver());
}

TEST_F(PopUpReceiverTest, DeletingThePopUpInsideItsOwnCallbacksIsSafe) {
    // The action tears the pop-up down while a receiver's value is being delivered to it.
    auto p = popUp(titles(4));
    senderOf(p, kDataSenderTypeOSC, 4);
    // The pop-up holds the action, so a strong reference captured in it would keep the pop-up
    // alive through itself.
    WeakRef<PopUpButtonUIObject> weak = p;
    std::atomic<int> fired{0};
    p->setAction([weak, &fired](const Ref<Object>&, const Ref<Object>&) {
        ++fired;
        if (auto self = weak.lock()) self->prepareToBeDeleted();
    });
    std::string posPath = bind(p->floatPosReceiver());
    auto item = std::dynamic_pointer_cast<PUBMenuItem>(p->itemWithTitle("item 1"));
    std::string itemPath = bind(item->createBoolReceiver());
    // 0.5 of four items is position 2, a change from nothing selected, so the action fires and
    // tears the pop-up down before this delivery has returned.
    sendFloat(posPath, 0.5);
    EXPECT_EQ(fired.load(), 1);
    EXPECT_TRUE(p->deleted());
    EXPECT_FALSE(p->buttonMenuRep());
    // Three ways of choosing after the teardown: a navigation receiver, an item receiver and a
    // direct call. None may fire the action, so the count stays at 1.
    sendFloat(posPath, 0.9);
    press(itemPath);
    p->selectItemAtIndex(0);
    EXPECT_EQ(fired.load(), 1);
    EXPECT_TRUE(p->createLocalSnapshot().isNull());

    // And from another thread while values keep arriving.
    for (int round = 0; round < 20; ++round) {
        auto q = popUp(titles(8));
        senderOf(q, kDataSenderTypeMIDI, 4);
        std::string path = bind(q->indexReceiver());
        std::string up = bind(q->moveUpReceiver());
        std::atomic<bool> stop{false};
        // The counter runs on across rounds, so each round measures from its own start.
        int base = choices.fired();
        // Alternates a position from 0 to 7 with a press on up, so the selection keeps moving and
        // choices keep firing. The thread uses this round's locals by reference and must be joined
        // before they go.
        std::thread feeder([&] {
            for (int i = 0; !stop; ++i) {
                sendFloat(path, i % 8);
                press(up);
            }
        });
        // Waiting for two choices makes sure values are really flowing before the teardown. The
        // deadline turns a stalled feeder into a failed check instead of a hang.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (choices.fired() < base + 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        EXPECT_GE(choices.fired(), base + 2);
        // Must come before `stop` is set: the teardown is meant to happen while the feeder is
        // still sending.
        q->prepareToBeDeleted();
        stop = true;
        feeder.join();
        EXPECT_TRUE(q->deleted());
    }
}

// Follows one state through saving, loading into a second pop-up, saving again and resetting. A
// default pop-up stores an empty dictionary, and each key appears only once its value has been
// changed.
TEST_F(PopUpSnapshotTest, SnapshotsRoundTripAndHoldOnlyWhatDiffers) {
    auto p = popUp({"A", "B", "C"});
    EXPECT_EQ(p->createSnapshot(), Value::dictionary());
    p->selectItemWithTitle("B");
    EXPECT_EQ(p->createSnapshot(), Value::dictionary({{"selectedItemName", "B"}}));
    EXPECT_FALSE(p->defaultState());

    std::string upPath = bind(p->moveUpReceiver());
    bind(std::dynamic_pointer_cast<PUBMenuItem>(p->itemWithTitle("C"))->createBoolReceiver());
    p->setEchoNoteOnVel(100);
    senderOf(p, kDataSenderTypeOSC, 8);
    Value snap = p->createSnapshot();
    for (const char* key : {"selectedItemName", "moveUpReceiver", "menuItemArray", "echNOn", "sndrs"})
        EXPECT_TRUE(snap.has(key)) << key;
    // Only the note-on velocity was set, so the note-off key must be absent.
    EXPECT_FALSE(snap.has("echNOff"));
    // Of three items only C has a receiver, so the array holds one entry, which is matched to its
    // item by title.
    ASSERT_EQ(snap["menuItemArray"].asArray().size(), 1u);
    EXPECT_EQ(snap["menuItemArray"].asArray()[0]["title"], Value("C"));

    auto q = popUp({"A", "B", "C"});
    q->loadSnapshot(snap);
    EXPECT_EQ(q->displayString(), "B");
    EXPECT_EQ(q->moveUpReceiver()->srcString(), upPath);
    EXPECT_TRUE(q->moveUpReceiver()->enabled());
    EXPECT_EQ(q->echoNoteOnVel(), 100);
    // Saving what was just loaded must give the same value, senders included; anything lost or
    // added by the load shows here.
    EXPECT_EQ(q->createSnapshot(), snap);
    // The restored receiver must also be live: up from B gives A.
    press(upPath);
    EXPECT_EQ(q->displayString(), "A");

    // A local snapshot without receiver keys resets them; without a name the selection stays.
    q->loadLocalSnapshot(Value::dictionary());
    EXPECT_EQ(q->displayString(), "A");
    EXPECT_TRUE(q->moveUpReceiver()->defaultState());
    EXPECT_FALSE(std::dynamic_pointer_cast<PUBMenuItem>(q->itemWithTitle("C"))->boolReceiver());

    // Loading without output selects quietly; the older name format loads the same way.
    int before = choices.fired();
    q->loadLocalSnapshotAndOutput(PopUpButtonUIObject::_convertB7MenuItemName("C"), false);
    EXPECT_EQ(q->displayString(), "C");
    EXPECT_EQ(choices.fired(), before);
    Value old = PopUpButtonUIObject::_convertB7MenuItemName("C");
    // The converted name is a dictionary of three entries. One of them sets the index receiver's
    // source to none chosen, so loading it also clears that receiver.
    EXPECT_EQ(old.asDictionary().size(), 3u);
    EXPECT_EQ(old["indexReceiver"]["src"], Value(kNoSrcChosen));

    q->resetToDefault();
    EXPECT_TRUE(q->defaultState());
    EXPECT_EQ(q->displayString(), "-");
}

TEST_F(PopUpSnapshotTest, StoredValuesOfTheWrongTypeAreRefusedAndLogged) {
    // Gives a value other than the default to every key the cases below spoil, so an entry that is
    // wrongly reset shows up in the comparison.
    auto fresh = [&] {
        auto p = popUp({"A", "B", "C"});
        p->selectItemWithTitle("B");
        p->setEchoNoteOnVel(90);
        bind(p->moveUpReceiver());
        bind(std::dynamic_pointer_cast<PUBMenuItem>(p->itemWithTitle("A"))->createBoolReceiver());
        return p;
    };
    struct Case {
        const char* what;
        Value snap;
        const char* logged;
    };
    const Case cases[] = {
        {"name not a string", Value::dictionary({{"selectedItemName", 5}}), "selectedItemName"},
        {"velocity not a number", Value::dictionary({{"echNOn", "loud"}}), "echNOn"},
        {"receiver not a dictionary", Value::dictionary({{"moveUpReceiver", "x"}}), "moveUpReceiver"},
        {"items not an array", Value::dictionary({{"menuItemArray", 3}}), "menuItemArray"},
        {"not a dictionary", Value::array({Value("B")}), "not a dictionary"},
    };
    for (const auto& c : cases) {
        auto p = fresh();
        Value before = p->createSnapshot();
        // What the stored snapshot carries apart from the bad entry still loads.
        Value snap = c.snap;
        if (snap.isDictionary()) {
            // Lays the bad entry over a full good snapshot. For the first case the name "B"
            // becomes 5 while the velocity and both receivers stay as they were. The array case
            // has no entries to merge and is loaded as it is.
            Value good = before;
            for (const auto& [key, value] : snap.asDictionary()) good.set(key, value);
            snap = good;
        }
        logging::Capture log;
        p->loadSnapshot(snap);
        // The refused entry must leave the current value in place and the good ones reload to the
        // same, so the whole state is unchanged.
        EXPECT_EQ(p->createSnapshot(), before) << c.what;
        EXPECT_TRUE(log.contains(c.logged)) << c.what;
        EXPECT_TRUE(log.contains("-[PopUpButtonUIObject load")) << c.what;
    }
}

TEST_F(PopUpSnapshotTest, AStoredStateWrittenByAnotherProgramLoads) {
    // A binary property list from Python's plistlib: integers and reals where the velocities
    // are, and a name stored as data, which is refused.
    const std::string file =
        (std::filesystem::path(::testing::TempDir()) / ("popup-" + std::to_string(::getpid()) + ".plist")).string();
    // Writes two files: a full state, and one with the suffix ".bad" whose name is bytes, which
    // plistlib stores as data. The real 12.0 must load as velocity 12, and the entry titled
    // "missing" matches no item and must not disturb the rest.
    const std::string script =
        "python3 -c \"import plistlib; plistlib.dump({'selectedItemName': 'B', 'echNOn': 90, 'echNOff': 12.0, "
        "'indexReceiver': {'src': '/OSC/stored/index', 'wantsEnbl': True, 'norm': False, 'scal': False, "
        "'useNFX': False}, 'menuItemArray': [{'title': 'C', 'receiver': {'src': '/OSC/stored/c', 'wantsEnbl': "
        "True}}, {'title': 'missing'}]}, open('" +
        file + "', 'wb'), fmt=plistlib.FMT_BINARY); plistlib.dump({'selectedItemName': b'C'}, open('" + file +
        ".bad', 'wb'))\"";
    ASSERT_EQ(std::system(script.c_str()), 0);
    auto stored = plist::readFile(file);
    auto bad = plist::readFile(file + ".bad");
    // Both results are dereferenced below, so the test has to stop here if either file could not
    // be read.
    ASSERT_TRUE(stored && bad);

    auto p = popUp({"A", "B", "C"});
    p->loadSnapshot(*stored);
    EXPECT_EQ(p->displayString(), "B");
    EXPECT_EQ(p->echoNoteOnVel(), 90);
    EXPECT_EQ(p->echoNoteOffVel(), 12);
    EXPECT_EQ(p->indexReceiver()->srcString(), "/OSC/stored/index");
    auto c = std::dynamic_pointer_cast<PUBMenuItem>(p->itemWithTitle("C"));
    ASSERT_TRUE(c->boolReceiver());
    EXPECT_TRUE(c->boolReceiver()->enabled());
    sendFloat("/OSC/stored/index", 2);
    EXPECT_EQ(p->displayString(), "C");

    logging::Capture log;
    // Refusing the name keeps the selection at C, the choice made through the stored index
    // receiver just before.
    p->loadLocalSnapshot(*bad);
    EXPECT_EQ(p->displayString(), "C");
    EXPECT_TRUE(log.contains("selectedItemName"));
    std::filesystem::remove(file);
    std::filesystem::remove(file + ".bad");
}

TEST_F(PopUpSnapshotTest, ALoadWithoutOutputTakesOnlyItsOwnChoice) {
    auto p = popUp({"A", "B", "C"});
    auto b = std::dynamic_pointer_cast<PUBMenuItem>(p->itemWithTitle("B"));
    std::string path = bind(b->createBoolReceiver());
    // Holds B's receiver with its source; the name is then set to C, so the snapshot's choice and
    // the pending press on B disagree.
    Value snap = p->createLocalSnapshot();
    snap.set("selectedItemName", "C");
    // B's source already holds a press, which its receiver takes up when it is enabled again.
    p->resetAllMenuItemsToDefaultState();
    sendFloat(path, 1);
    // The reset has detached B's receiver, so the press is only held at the address and fires
    // nothing yet.
    ASSERT_EQ(choices.fired(), 0);

    // Loading brings B's receiver back, and it finds the held press while the load is still
    // running. The snapshot's C must win and nothing may fire.
    p->loadLocalSnapshotAndOutput(snap, false);
    EXPECT_EQ(choices.fired(), 0);
    EXPECT_EQ(p->displayString(), "C");
    EXPECT_EQ(p->selectedItemIndex(), 2);
    EXPECT_TRUE(p->outputOnReceiverUpdate());
}

TEST_F(PopUpSnapshotTest, EchoVelocitiesStayWithinMIDI) {
    struct Case {
        Value on, off;
        int32_t expectedOn, expectedOff;
    };
    const Case cases[] = {{300, -1, 127, 0}, {-5, 1000, 0, 127}, {64, 12, 64, 12}};
    for (const auto& c : cases) {
        auto p = popUp({"A", "B"});
        logging::Capture log;
        p->loadSnapshot(Value::dictionary({{"echNOn", c.on}, {"echNOff", c.off}}));
        EXPECT_EQ(p->echoNoteOnVel(), c.expectedOn);
        EXPECT_EQ(p->echoNoteOffVel(), c.expectedOff);
        // The expectation looks only at the note-on value. That is enough because in each row both
        // velocities are out of range or both are within it.
        EXPECT_EQ(log.contains("clamped"), c.expectedOn != c.on.toInt(0));
        // The setter has to clamp as well as the load. Doubling gives 600, -10 and 128, so even
        // the row that loaded unchanged now goes one past the top.
        p->setEchoNoteOnVel(c.on.toInt(0) * 2);
        EXPECT_GE(p->echoNoteOnVel(), 0);
        EXPECT_LE(p->echoNoteOnVel(), 127);
    }
}

TEST_F(PopUpSnapshotTest, NavigationReceiversAreMadeOnFirstUseAndStoredAsFreshOnes) {
    // The live receivers the pop-up is the delegate of.
    auto madeFor = [](const Ref<PopUpButtonUIObject>& p) { return receivertest::receiversDelegatedTo(p); };
    const auto bytes = receivertest::binaryBytes;
    // Asking for the descriptions calls the getters and so makes the receivers. It must run after
    // the checks that none exist.
    auto descriptions = [](const PopUpButtonUIObject& p) {
        return std::vector<std::string>{
            p.moveUpReceiver()->receiverDescription(), p.moveDownReceiver()->receiverDescription(),
            p.randomReceiver()->receiverDescription(), p.floatPosReceiver()->receiverDescription(),
            p.indexReceiver()->receiverDescription(),  p.itemNameReceiver()->receiverDescription()};
    };
    // What a pop-up goes through without a navigation receiver being set: one that never made
    // them stores it as one with fresh receivers does, and makes them with the same descriptions.
    struct Case {
        const char* what;
        std::function<void(PopUpButtonUIObject&)> set;
    };
    const Case cases[] = {
        {"fresh", [](PopUpButtonUIObject&) {}},
        {"described and chosen",
         [](PopUpButtonUIObject& p) {
             p.setUIItemDescription("Layer 1 Blend");
             p.selectItemWithTitle("B");
         }},
        {"velocities, reset and uninspected",
         [](PopUpButtonUIObject& p) {
             p.setEchoNoteOffVel(3);
             p.resetToDefault();
             p.setInspected(false);
             p.inspectNavReceiverAtIndex(-1);
         }},
        {"loaded without navigation keys",
         [](PopUpButtonUIObject& p) {
             p.loadLocalSnapshot(Value::dictionary({{"selectedItemName", "C"}}));
             p.resendLastEchoMsg();
             p.dataSourceDropHappened(Value::dictionary({{"StringNodeReceiver", "not a dictionary"}}));
         }},
    };
    for (const auto& c : cases) {
        auto unmade = popUp({"A", "B", "C"});
        // The same steps are applied to one pop-up that has no navigation receivers and to one
        // that has them, so any difference comes from the receivers alone.
        c.set(*unmade);
        EXPECT_EQ(madeFor(unmade), 0) << c.what;
        EXPECT_FALSE(unmade->usingAReceiver()) << c.what;
        auto made = popUp({"A", "B", "C"});
        made->moveUpReceiver();
        // Asking for one navigation receiver makes all six.
        EXPECT_EQ(madeFor(made), 6) << c.what;
        c.set(*made);
        EXPECT_EQ(bytes(unmade->createSnapshot()), bytes(made->createSnapshot())) << c.what;
        EXPECT_EQ(unmade->defaultState(), made->defaultState()) << c.what;
        EXPECT_EQ(descriptions(*unmade), descriptions(*made)) << c.what;
        EXPECT_EQ(madeFor(unmade), 6) << c.what;
        // Compared again now that both have receivers: making them late must not change what is
        // stored.
        EXPECT_EQ(bytes(unmade->createSnapshot()), bytes(made->createSnapshot())) << c.what;
    }

    // A stored receiver that is set makes them, and drives the pop-up.
    auto source = popUp({"A", "B", "C"});
    const std::string up = bind(source->moveUpReceiver());
    // Changes a receiver that has no source, so the round trip covers a stored setting as well as
    // a stored source.
    source->floatPosReceiver()->setNormalizedFlag(false);
    source->selectItemWithTitle("B");
    const Value snap = source->createSnapshot();
    // Taken down only after its snapshot is made, and before the press below, so that `q` alone
    // answers on the shared path.
    source->prepareToBeDeleted();
    auto q = popUp({"A", "B", "C"});
    EXPECT_EQ(madeFor(q), 0);
    q->loadSnapshot(snap);
    EXPECT_EQ(madeFor(q), 6);
    EXPECT_TRUE(q->usingAReceiver());
    EXPECT_EQ(bytes(q->createSnapshot()), bytes(snap));
    press(up);
    EXPECT_EQ(q->displayString(), "A");

    // Threads asking at once share one set; a torn-down pop-up makes none.
    auto shared = popUp({"A"});
    // Sized before the threads start, so each one writes to its own element and the vector never
    // moves its storage.
    std::vector<Ref<FloatNodeReceiver>> seen(4);
    std::vector<std::thread> askers;
    for (auto& r : seen) askers.emplace_back([&] { r = shared->floatPosReceiver(); });
    for (auto& t : askers) t.join();
    for (const auto& r : seen) EXPECT_EQ(r, seen.front());
    // Six in total, not six for each of the four threads.
    EXPECT_EQ(madeFor(shared), 6);
    auto gone = popUp({"A"});
    gone->prepareToBeDeleted();
    EXPECT_FALSE(gone->itemNameReceiver());
    q->prepareToBeDeleted();
    shared->prepareToBeDeleted();
}

}  // namespace

namespace {
using namespace uitest;
using PopUpPresetTest = PopUpFixture;

TEST_F(PopUpPresetTest, PresetLabelsFollowTheirReceiverInTheThemesPresetText) {
    const uitest::ScopedButtonTheme themeBack;
    const Ref<ColorDict>& colors = buttontheme::colorDict();
    // The dictionaries stand in for font attributes; their tag tells which of the two theme
    // entries a label was given.
    const Value sync = Value::dictionary({{"tag", "sync"}}), unsync = Value::dictionary({{"tag", "unsync"}});
    ASSERT_TRUE(colors->setValueAt({"unselected", "sync", "presetTextAttribs"}, sync));
    ASSERT_TRUE(colors->setValueAt({"unselected", "unsync", "presetTextAttribs"}, unsync));
    auto p = popUp({"A", "B"});
    auto view = FakePopUpView::make(false);
    p->addView(view);
    auto preset = p->createNewPreset();
    ASSERT_TRUE(preset);
    // Returns an empty value when the preset has no labels, so the comparison fails cleanly
    // instead of reading the front of an empty list.
    auto label = [&] {
        const auto labels = preset->spriteLabels();
        return labels.empty() ? Value() : labels.front()->fontAttributes()["tag"];
    };
    EXPECT_EQ(label(), Value("unsync"));
    bind(preset->nodeReceiver());
    // Counted after the binding, so the increase checked below comes from `presetUpdated`, which
    // must both switch the label to the "sync" text and render the view again.
    const int renders = view->renders.load();
    p->presetUpdated(preset);
    EXPECT_EQ(label(), Value("sync"));
    EXPECT_GT(view->renders.load(), renders);
    p->prepareToBeDeleted();
}
}  // namespace
