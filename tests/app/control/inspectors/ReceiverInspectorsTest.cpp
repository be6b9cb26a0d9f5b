// The source picker and the receiver inspectors driven as a user drives them: picking a
// source, typing into fields, clicking switches and choosing pop-up items, with every edit
// reaching every inspected receiver and surviving the receivers' snapshots.

#include <cmath>
#include <thread>

#include "app/control/ground/AddressSpaceMenus.h"
#include "app/control/inspectors/BoolNodeReceiverInspector.h"
#include "app/control/inspectors/ColorNodeReceiverInspector.h"
#include "app/control/inspectors/ControlInspectors.h"
#include "app/control/inspectors/CueValueDataSourceInspector.h"
#include "app/control/inspectors/FloatNodeReceiverInspector.h"
#include "app/control/inspectors/NumFXChainInspector.h"
#include "app/control/inspectors/StringNodeReceiverInspector.h"
#include "app/control/numfx/core/NumFXChain.h"
#include "app/control/senders/LoopbackSenderOutputs.h"
#include "app/foundation/windows/SimpleLevelView.h"
#include "platform/ui/Menu.h"
#include "tests/app/control/inspectors/InspectorTestSupport.h"

using namespace inspectortest;
using controltest::FakeSlider;
using controltest::uniquePath;

namespace {

// Records what the picker reports.
class PickerOwner : public Object, public OSCKXPopUpButtonDelegateProtocol {
public:
    static Ref<PickerOwner> make() { return makeObject<PickerOwner>(); }
    // An empty optional is recorded as well, so a choice of no source would show up as an entry
    // rather than as nothing.
    void oscNodeChosen(const std::optional<std::string>& address) override { chosen.push_back(address); }
    std::vector<std::optional<std::string>> chosen;
};

// The item of a picker menu that carries this address, searched through the submenus.
Ref<ui::MenuItem> itemFor(const Ref<ui::Menu>& menu, const std::string& address) {
    // Accepting a null menu lets the recursion below pass each item's submenu without testing it
    // first.
    if (!menu) return nullptr;
    for (const auto& item : menu->items()) {
        // The cast gives null for an item whose represented object is missing or of another type.
        // Such an item can't match, but its submenu is still searched.
        auto node = std::dynamic_pointer_cast<NodeAddressObject>(item->representedObject());
        if (node && node->address() == address) return item;
        // The search goes depth first and stops at the first match, so an address listed twice
        // yields the item that comes earlier in the menu.
        if (auto found = itemFor(item->submenu(), address)) return found;
    }
    return nullptr;
}

// The true argument has the node created when the address is still unknown; the picker test relies
// on this to add a source between two presses.
void makeNode(const std::string& path) { OSCAddressSpace::mainAddressSpace()->findNodeForAddress(path, true); }

}  // namespace

TEST(ControlInspectors, StartUpFillsEveryKindsSlotAndInspectingGoesThroughIt) {
    // Installing twice in a row checks that a repeated call is harmless and leaves the slots
    // filled.
    controlinspectors::install();
    controlinspectors::install();
    for (ReceiverInspectorSlot* slot :
         {&FloatNodeReceiver::inspectorInstance(), &BoolNodeReceiver::inspectorInstance(),
          &StringNodeReceiver::inspectorInstance(), &ColorNodeReceiver::inspectorInstance(),
          &NumFXChain::inspectorInstance(), &CueValueDataSource::inspectorSlot()})
        EXPECT_TRUE(slot->get());
    auto r = ColorNodeReceiver::createWithSrc(uniquePath("/OSC/colour"), true);
    ColorNodeReceiver::inspectThisObject(r);
    // Here install() serves as an accessor: it has to return the inspector that already holds r,
    // not a fresh one with nothing inspected.
    EXPECT_EQ(ColorNodeReceiverInspector::install()->firstInspectedObject(), r);
    EXPECT_TRUE(r->inspected());
    EXPECT_EQ(ColorNodeReceiverInspector::install()->name(), "Color Data Receiver");
    ColorNodeReceiver::uninspectAll();
    EXPECT_FALSE(r->inspected());
}

TEST(SourcePicker, OffersTheAddressSpaceAsItIsAtEachPressAndResetsAfterAChoice) {
    auto picker = OSCNSPopUpButton::initWithFrame(gfx::Rect(0, 0, 100, 20));
    auto owner = PickerOwner::make();
    picker->setDelegate(owner);
    const std::string base = uniquePath("/Picker");
    // The addresses contain spaces, dots and brackets and sit at different depths, so the picker
    // must hand back the full address unchanged, not one rebuilt from item titles.
    const std::vector<std::string> sources = {"/MIDI/Pick Device/ch. 1/ctrl [7]", base + "/OSC value",
                                              base + "/Cues/Cue Value 1", base + "/Taps/Main Output"};
    for (const auto& s : sources) makeNode(s);

    for (const auto& s : sources) {
        // The menu has to be prepared again on each pass, because the choice made in the previous
        // pass dropped it.
        ASSERT_TRUE(picker->prepareMenu());
        auto item = itemFor(picker->menu(), s);
        ASSERT_TRUE(item) << s;
        item->performAction();
        // The delegate is read straight after the action with no queue drained between, so the
        // picker has to report the choice synchronously.
        EXPECT_EQ(owner->chosen.back(), std::optional<std::string>(s));
        EXPECT_FALSE(picker->menu()) << "the menu is dropped after a choice";
        EXPECT_EQ(picker->title(), OSCNSPopUpButton::kTitle);
    }

    const std::string later = base + "/added later";
    ASSERT_TRUE(picker->prepareMenu());
    EXPECT_FALSE(itemFor(picker->menu(), later));
    makeNode(later);
    // The menu from the previous press still exists here, since nothing was chosen from it.
    // Preparing again must rebuild it, or the new node would stay out of sight.
    ASSERT_TRUE(picker->prepareMenu());
    EXPECT_TRUE(itemFor(picker->menu(), later)) << "a node added after a press shows at the next press";

    // A delegate that has gone hears nothing; the button still resets.
    auto item = itemFor(picker->menu(), later);
    // The weak reference proves that the picker doesn't own its delegate: if it held a strong one,
    // lock() would still succeed after owner is reset and the assertion would stop the test.
    WeakRef<PickerOwner> gone = owner;
    owner.reset();
    ASSERT_FALSE(gone.lock());
    // The local reference keeps the item alive while its own action makes the picker drop the menu
    // that contains it.
    item->performAction();
    EXPECT_EQ(picker->title(), OSCNSPopUpButton::kTitle);
    EXPECT_FALSE(picker->menu());
}

TEST(BoolReceiverInspector, EditsReachEveryInspectedReceiverAndSurviveSnapshots) {
    auto inspector = BoolNodeReceiverInspector::install();
    auto a = BoolNodeReceiver::createWithSrc(uniquePath("/OSC/bool"), true);
    auto b = BoolNodeReceiver::createWithSrc(uniquePath("/OSC/bool"), true);
    a->setThresh(0.2);
    b->setThresh(0.3);
    BoolNodeReceiver::inspectThisObject(a);
    BoolNodeReceiver::inspectThisObjectToo(b);
    ASSERT_TRUE(a->inspected() && b->inspected());
    inspector->refresh();
    EXPECT_EQ(inspector->threshField->stringValue(), "???");
    EXPECT_EQ(inspector->threshSlider->doubleValue(), 0);
    EXPECT_EQ(inspector->selectedItemName->stringValue(), kMultipleTitle);

    struct Case {
        const char* typed;
        double expected;  // both thresholds afterwards
    };
    // The rows run in order on the same receivers. "7" is clamped to 1, then "0.4" sets a value
    // that each later row must leave alone: text that is no number, 1e999 which overflows to
    // infinity, infinity itself and an empty field.
    const Case cases[] = {{"0.5", 0.5}, {"2*0.25", 0.5}, {"7", 1.0},   {"0.4", 0.4},
                          {"abc", 0.4}, {"1e999", 0.4},  {"inf", 0.4}, {"", 0.4}};
    for (const auto& c : cases) {
        type(inspector->threshField, c.typed);
        EXPECT_DOUBLE_EQ(a->thresh(), c.expected) << c.typed;
        EXPECT_DOUBLE_EQ(b->thresh(), c.expected) << c.typed;
    }

    // One toggles, one hands the value on: the mixed page and no row; row 1 puts both in value mode.
    b->setToggleOnInputFlag(false);
    inspector->refresh();
    EXPECT_EQ(inspector->triggerModeTabView->selectedTabViewIndex(), 2);
    EXPECT_NE(inspector->triggerRows[1]->state(), ui::ControlState::On);
    click(inspector->triggerRows[1]);
    EXPECT_FALSE(a->toggleOnInputFlag());
    EXPECT_FALSE(b->toggleOnInputFlag());
    // The click has already changed the receivers, but the page is checked only after a refresh,
    // which reads the mode back from them.
    inspector->refresh();
    EXPECT_EQ(inspector->triggerModeTabView->selectedTabViewIndex(), 1);

    // A mixed switch turns on when clicked.
    a->setInvertFlag(true);
    inspector->refresh();
    EXPECT_EQ(inspector->invertButton->state(), ui::ControlState::Mixed);
    // The handler is called directly while the switch still shows Mixed, so the result rests on
    // how the handler treats that state.
    inspector->invertButtonUsed(inspector->invertButton.get());
    EXPECT_TRUE(a->invertFlag() && b->invertFlag());

    // A source picked for both; no source disables both.
    const std::string src = uniquePath("/OSC/picked");
    // This is the call a picker makes on its delegate, so it stands for a menu choice without
    // building a menu.
    inspector->oscNodeChosen(src);
    EXPECT_EQ(a->srcString(), src);
    EXPECT_EQ(b->srcString(), src);
    inspector->oscNodeChosen(std::nullopt);
    EXPECT_FALSE(a->enabled());
    EXPECT_EQ(b->srcString(), kNoSrcChosen);
    // A real source is picked again so that the snapshot below has a path to bring back.
    inspector->oscNodeChosen(src);

    type(inspector->listItemField, "2");
    EXPECT_EQ(a->listItemIndex(), 2);
    type(inspector->listItemField, "-1");
    EXPECT_EQ(b->listItemIndex(), 2) << "a negative index is refused";

    // Everything the inspector set comes back from a snapshot.
    auto copy = BoolNodeReceiver::createWithSrc("", false);
    copy->loadSnapshot(a->createSnapshot());
    EXPECT_EQ(copy->srcString(), src);
    // 0.4 has no exact binary form, so the tolerance leaves room for rounding on the way through
    // the snapshot; single precision would be off by about 6e-9.
    EXPECT_NEAR(copy->thresh(), 0.4, 1e-6);
    EXPECT_FALSE(copy->toggleOnInputFlag());
    EXPECT_TRUE(copy->invertFlag());
    EXPECT_EQ(copy->listItemIndex(), 2);

    BoolNodeReceiver::uninspectAll();
    EXPECT_FALSE(a->inspected());
}

TEST(BoolReceiverInspector, LevelMeterTakesValuesFromReceivingThreadsAndDrawsOnTheMainThread) {
    auto inspector = BoolNodeReceiverInspector::install();
    const std::string path = uniquePath("/OSC/level");
    auto r = BoolNodeReceiver::createWithSrc(path, true);
    auto owner = BoolOwner::make();
    r->setDelegate(owner);
    BoolNodeReceiver::inspectThisObject(r);
    inspector->refresh();

    // 1 kHz of values from another thread while the main thread keeps refreshing the pane.
    std::atomic<bool> done{false};
    // Dispatching happens on this thread, so the receiver and the inspector are told of each value
    // away from the main thread, while the loop below is refreshing.
    std::thread sender([&] {
        for (int i = 1; i <= 300; ++i) {
            // The values climb from 0.01 to 0.99 and drop to 0 at each hundred. The last pass, i =
            // 300, sends 0, so the closing 0.75 can't be confused with the value just before it.
            send(path, OSCValue::createWithFloat(static_cast<float>(i % 100) / 100.f));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        send(path, OSCValue::createWithFloat(0.75f));
        // Set only after the last send has returned, so once the main thread sees it, 0.75 has
        // already been dispatched.
        done = true;
    });
    while (!done) {
        dispatch::drainMainQueue();
        // Marking the pane as due on each pass forces a real refresh every time, which makes
        // overlap with the sending thread likely.
        inspector->setNeedsRefresh(true);
        refreshIfNeeded(*inspector);
    }
    sender.join();
    // The loop may end with drawing work for the last value still queued, so one more drain is
    // needed before the view is read.
    dispatch::drainMainQueue();
    EXPECT_FLOAT_EQ(inspector->pendingLevel(), 0.75f);
    EXPECT_FLOAT_EQ(inspector->levelView->val(), 0.75f) << "the last value is drawn on the main thread";
    BoolNodeReceiver::uninspectAll();
}

TEST(StringReceiverInspector, ActsOnTheFirstInspectedReceiverOnly) {
    auto inspector = StringNodeReceiverInspector::install();
    auto a = StringNodeReceiver::createWithSrc(uniquePath("/OSC/text"), true);
    auto b = StringNodeReceiver::createWithSrc(uniquePath("/OSC/text"), true);
    StringNodeReceiver::inspectThisObject(a);
    StringNodeReceiver::inspectThisObjectToo(b);
    inspector->refresh();
    // With two receivers inspected, this field shows the first one's source, where the boolean and
    // float inspectors show the title for several objects.
    EXPECT_EQ(inspector->selectedItemName->stringValue(), a->srcString());
    // Saved before the edit, so the check below can tell that typing a new source left b alone.
    const std::string bPath = b->srcString();
    type(inspector->selectedItemName, "/OSC/typed text");
    EXPECT_EQ(a->srcString(), "/OSC/typed text");
    EXPECT_EQ(b->srcString(), bPath);
    type(inspector->listItemField, "3");
    EXPECT_EQ(a->listItemIndex(), 3);
    EXPECT_EQ(b->listItemIndex(), 0);
    click(inspector->enableToggle);
    EXPECT_FALSE(a->enabled());
    EXPECT_TRUE(b->enabled());
    StringNodeReceiver::uninspectAll();
}

TEST(FloatReceiverInspector, NumberFieldsTakeArithmeticAndRefuseWhatIsNoFiniteNumber) {
    auto inspector = FloatNodeReceiverInspector::install();
    auto r = FloatNodeReceiver::createWithSrc(uniquePath("/OSC/float"), true);
    FloatNodeReceiver::inspectThisObject(r);
    inspector->refresh();
    struct Case {
        const char* typed;
        double step;  // the step afterwards
    };
    // A negative step is stored as its magnitude, so -0.02 gives 0.02, and 1/64 gives exactly
    // 0.015625. The four refused entries must keep that value. The closing 0.25 shows that the
    // field still accepts input, and the snapshot check below expects it.
    const Case cases[] = {{"-0.02", 0.02},   {"1/64", 0.015625},  {"abc", 0.015625}, {"nan", 0.015625},
                          {"inf", 0.015625}, {"1e400", 0.015625}, {"0.25", 0.25}};
    for (const auto& c : cases) {
        type(inspector->endlessOSCDeltaField, c.typed);
        EXPECT_DOUBLE_EQ(r->endlessDelta(), c.step) << c.typed;
    }
    click(inspector->ignoreIfCloseButton);
    EXPECT_TRUE(r->ignoreIfClose());
    // The sign is dropped here too, as for the step: -0.5 is kept as 0.5.
    type(inspector->ignoreDeltaField, "-0.5");
    EXPECT_DOUBLE_EQ(r->ignoreDelta(), 0.5);
    type(inspector->ignoreDeltaField, "x");
    EXPECT_DOUBLE_EQ(r->ignoreDelta(), 0.5);

    // The expression is tested before it is set.
    click(inspector->exprButton);
    EXPECT_TRUE(r->exprFlag());
    type(inspector->exprField, "$VAL*2");
    EXPECT_EQ(r->exprString(), "$VAL*2");
    // Three ways to fail: an incomplete expression, an unknown variable and a division by zero.
    // After each one the receiver must still hold the last good expression.
    for (const char* bad : {"$VAL+", "$OTHER", "1/0*$VAL"}) {
        type(inspector->exprField, bad);
        EXPECT_EQ(r->exprString(), "$VAL*2") << bad;
    }

    // Relative-mode pop-up: item 3 is mode 2; item 0 turns relative input off and keeps the mode.
    choose(inspector->endlessOSCPopUpButton, 3);
    // The drain runs whatever the choice left on the main queue before the receiver is read.
    dispatch::drainMainQueue();
    EXPECT_TRUE(r->endlessFlag());
    EXPECT_EQ(r->endlessMode(), 2);
    choose(inspector->endlessOSCPopUpButton, 0);
    dispatch::drainMainQueue();
    EXPECT_FALSE(r->endlessFlag());
    EXPECT_EQ(r->endlessMode(), 2);

    auto copy = FloatNodeReceiver::createWithSrc("", false);
    copy->loadSnapshot(r->createSnapshot());
    // 0.25 and 0.5 are exact in binary, so these can be compared without the wider tolerance that
    // a value such as 0.4 needs.
    EXPECT_DOUBLE_EQ(copy->endlessDelta(), 0.25);
    EXPECT_DOUBLE_EQ(copy->ignoreDelta(), 0.5);
    EXPECT_EQ(copy->exprString(), "$VAL*2");
    EXPECT_EQ(copy->endlessMode(), 2);
    FloatNodeReceiver::uninspectAll();
}

TEST(FloatReceiverInspector, SeveralReceiversShowWhatTheyShareAndTheControlFollowsEdits) {
    auto inspector = FloatNodeReceiverInspector::install();
    const std::string oscPath = uniquePath("/OSC/float");
    auto osc = FloatNodeReceiver::createWithSrc(oscPath, true);
    auto midi = FloatNodeReceiver::createWithSrc("/MIDI/ch. 1/ctrl [3]", true);
    FloatNodeReceiver::inspectThisObject(osc);
    FloatNodeReceiver::inspectThisObjectToo(midi);
    inspector->refresh();
    EXPECT_EQ(inspector->selectedItemName->stringValue(), kMultipleTitle);
    // Tab 3 stands for a mix of source kinds; further down, an OSC receiver alone gives tab 0 and
    // a MIDI receiver alone gives tab 1.
    EXPECT_EQ(inspector->nodeTypeTabView->selectedTabViewIndex(), 3);
    ASSERT_TRUE(inspectoritems::button(inspector->editNumFX));
    EXPECT_FALSE(inspectoritems::button(inspector->editNumFX)->enabled())
        << "the chain editor needs exactly one receiver";
    // The enabled state is checked only when the pop-up is on show.
    if (!inspector->echoDestPUB->isHidden()) {
        EXPECT_FALSE(inspectoritems::popUp(inspector->echoDestPUB)->itemEnabled());
    }
    type(inspector->selectedItemName, oscPath);
    EXPECT_EQ(midi->srcString(), oscPath);
    FloatNodeReceiver::uninspectAll();

    // One receiver feeding a slider: inversion and scaling, switched in the inspector.
    auto slider = FakeSlider::make();
    // An envelope that is neither 0 to 1 nor centred gives each combination of scaling and
    // inversion below a different result.
    slider->envMin = 0.2, slider->envMax = 0.6;
    osc->setDelegate(slider);
    FloatNodeReceiver::inspectThisObject(osc);
    inspector->refresh();
    EXPECT_EQ(inspector->nodeTypeTabView->selectedTabViewIndex(), 0);
    // A MIDI receiver shows the MIDI tab and its relative mode; a key receiver keeps that tab.
    auto note = FloatNodeReceiver::createWithSrc("/MIDI/ch. 2/note [60]", true);
    note->setEndlessFlag(true);
    // Item 0 means off, so the pop-up index is the mode plus one: mode 1 has to select item 2.
    note->setEndlessMode(1);
    note->setMaxOutNoteFlag(true);
    FloatNodeReceiver::inspectThisObject(note);
    inspector->refresh();
    EXPECT_EQ(inspector->nodeTypeTabView->selectedTabViewIndex(), 1);
    ASSERT_TRUE(inspectoritems::popUp(inspector->endlessMIDIPopUpButton));
    EXPECT_EQ(inspectoritems::popUp(inspector->endlessMIDIPopUpButton)->selectedIndex(), 2);
    EXPECT_EQ(inspector->maxOutButton->state(), ui::ControlState::On);
    auto key = FloatNodeReceiver::createWithSrc("/Key/Return", true);
    // This has to follow the note receiver: tab 1 is expected here only because it was already
    // showing.
    FloatNodeReceiver::inspectThisObject(key);
    inspector->refresh();
    EXPECT_EQ(inspector->nodeTypeTabView->selectedTabViewIndex(), 1) << "a key receiver has no tab of its own";
    // The selection goes back to osc, so the clicks in the steps below change the receiver that
    // feeds the slider.
    FloatNodeReceiver::inspectThisObject(osc);
    inspector->refresh();
    struct Step {
        const char* what;
        Ref<ui::Button> FloatNodeReceiverInspector::*button;
        double expected;  // what the slider gets for 0.25 afterwards
    };
    // The steps build on each other. Scaled, 0.25 gives 0.2 + 0.25 * 0.4 = 0.3. Inverted first it
    // becomes 0.75, giving 0.2 + 0.75 * 0.4 = 0.5. With scaling then switched off, inversion stays
    // on and the slider gets 0.75.
    const Step steps[] = {{"scaled into the envelope", nullptr, 0.3},
                          {"inverted", &FloatNodeReceiverInspector::invertButton, 0.5},
                          {"not scaled", &FloatNodeReceiverInspector::scaleButton, 0.75}};
    for (const auto& s : steps) {
        // The first step has a null member pointer and clicks nothing, so it checks the receiver's
        // state before any edit.
        if (s.button) click((*inspector).*(s.button));
        // Clearing after the click means the count below covers only the value sent in this step,
        // and exactly one may arrive.
        slider->clear();
        send(oscPath, OSCValue::createWithFloat(0.25f));
        ASSERT_EQ(slider->received().size(), 1u) << s.what;
        EXPECT_NEAR(slider->received().back(), s.expected, 1e-6) << s.what;
    }

    // The chain editor makes the chain first and shows it, editable.
    ASSERT_FALSE(osc->numFXChain());
    inspector->refresh();
    click(inspector->editNumFX);
    ASSERT_TRUE(osc->numFXChain());
    EXPECT_EQ(NumFXChain::inspectorInstance().firstInspectedObject(), osc->numFXChain());
    EXPECT_TRUE(osc->numFXChain()->inspected());
    // The chain and the receiver are held by two separate inspectors, so each selection is cleared
    // on its own.
    NumFXChain::uninspectAll();
    FloatNodeReceiver::uninspectAll();
}

TEST(ReceiverInspectorEcho, DestinationMenuFollowsTheMIDISetupAndKeepsTheChoiceByTitle) {
    auto outputs = std::make_shared<LoopbackSenderOutputs>();
    outputs->midi = {LoopbackMIDIOutput::make("Dev 1 Out"), LoopbackMIDIOutput::make("Dev 2 Out")};
    // The inspector is shared by the whole process and keeps the menus of the setup it last
    // heard of: the new outputs are a setup change, and so is taking them away at the end.
    SenderOutputs::setShared(outputs);
    // The post has to come after the new outputs are in place, because it is what makes the
    // inspector rebuild its menu from them.
    NotificationCenter::defaultCenter().post(kMIDISetupChangedNotification);
    auto inspector = BoolNodeReceiverInspector::install();
    auto r = BoolNodeReceiver::createWithSrc("/MIDI/ch. 1/ctrl [5]", true);
    r->setEchoOutPortName("Dev 2 Out");
    BoolNodeReceiver::inspectThisObject(r);
    inspector->refresh();
    // This pointer is used again after the setup change, so the test relies on the rebuild
    // refilling the same pop-up rather than replacing it.
    InspectorItemPopUp* dest = inspectoritems::popUp(inspector->echoDestPUB);
    ASSERT_TRUE(dest);
    ASSERT_FALSE(inspector->echoDestPUB->isHidden());
    EXPECT_TRUE(dest->itemEnabled());
    EXPECT_EQ(dest->itemTitles(), (std::vector<std::string>{kNotSelectedTitle, "Dev 1 Out", "Dev 2 Out"}));
    EXPECT_EQ(dest->selectedTitle(), "Dev 2 Out");

    // Inserting at the front moves "Dev 2 Out" from index 2 to index 3. A selection kept by index
    // would now land on "Dev 1 Out".
    outputs->midi.insert(outputs->midi.begin(), LoopbackMIDIOutput::make("Dev 0 Out"));
    NotificationCenter::defaultCenter().post(kMIDISetupChangedNotification);
    // Unlike a direct refresh(), this one runs only if the inspector says it is due, so the setup
    // change itself has to mark it.
    refreshIfNeeded(*inspector);
    EXPECT_EQ(dest->itemTitles().size(), 4u);
    EXPECT_EQ(dest->selectedTitle(), "Dev 2 Out") << "re-selected by title";

    // "<Not Selected>" is stored as a name and turns echo on; nothing carries that name.
    choose(inspector->echoDestPUB, 0);
    EXPECT_EQ(r->echoOutPortName(), kNotSelectedTitle);
    EXPECT_TRUE(r->echoEnabled());
    inspector->refresh();
    EXPECT_EQ(inspector->echoToggle->state(), ui::ControlState::On);
    click(inspector->echoToggle);
    EXPECT_FALSE(r->echoEnabled());
    BoolNodeReceiver::uninspectAll();
    // The outputs are withdrawn before the post, so the shared inspector rebuilds without them and
    // later tests don't meet these ports.
    SenderOutputs::setShared(nullptr);
    NotificationCenter::defaultCenter().post(kMIDISetupChangedNotification);
}
