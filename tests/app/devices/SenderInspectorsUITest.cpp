// The OSC and DMX sender inspectors: what each shows of one sender, what its controls change,
// the tabs a sender's type mask enables, refused expressions, and the installed inspectors
// following their senders.

#include <gtest/gtest.h>

#include <thread>

#include "app/devices/DMXSenderInspector.h"
#include "app/devices/OSCSenderInspector.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCPath.h"

namespace {

// Sets a control's value and fires its action, as a user edit does.
void edit(const Ref<ui::Control>& control, const std::string& value) {
    control->setStringValue(value);
    control->sendAction();
}
// A mixed state is allowed only while one is being set, so the button can hold it; for On and Off
// the permission is taken back. The action is sent last, when the button already has the new
// state.
void toggle(const Ref<ui::Button>& button, ui::ControlState state) {
    button->setAllowsMixedState(state == ui::ControlState::Mixed);
    button->setState(state);
    button->sendAction();
}
bool tabEnabled(const KXNSTabView& tabs, int index) {
    return KXNSTabView::asTabButton(tabs.buttonArray()->lockObjectAtIndex(index))->enabled();
}

// The tests set up the sender directly, call inspect(), and then compare controls with sender in
// one direction or the other. The mask 63 is 1 + 2 + 4 + 8 + 16 + 32, so all six types are allowed
// unless a test narrows it.
class OSCSenderInspectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        inspector = OSCSenderInspector::make();
        sender = OSCSender::make();
        sender->setSupportedTypesMask(63);
    }
    // Also runs after the test that has already deleted the inspector, so prepareToBeDeleted() has
    // to bear a second call.
    void TearDown() override { inspector->prepareToBeDeleted(); }
    void inspect() {
        inspector->inspectThisObject(sender);
        // Refreshes at once, so the controls show the sender's values without waiting for a tick.
        inspector->refresh();
    }
    Ref<OSCSenderInspector> inspector;
    Ref<OSCSender> sender;
};

TEST_F(OSCSenderInspectorTest, ShowsTheSender) {
    EXPECT_EQ(inspector->name(), "OSC Sender Inspector");
    sender->setSenderType(2);
    sender->setMsgAddress("/a/b");
    sender->setBoolThreshVal(0.25);
    sender->setLowIntVal(-5);
    sender->setHighIntVal(500);
    sender->setIntInvertFlag(true);
    sender->setSendAsLongLong(true);
    sender->setNormalizeFlag(false);
    sender->setMomentarySenderType(1);
    inspect();
    EXPECT_TRUE(sender->inspected());
    EXPECT_EQ(inspector->msgAddressField->stringValue(), "/a/b");
    // A sender type is a single bit and its tab is that bit's position: type 2 is 1 << 1, so tab 1
    // is selected.
    EXPECT_EQ(inspector->tabView->selectedTabViewIndex(), 1);
    EXPECT_DOUBLE_EQ(inspector->boolThreshSlider->doubleValue(), 0.25);
    EXPECT_EQ(inspector->lowIntField->intValue(), -5);
    EXPECT_EQ(inspector->highIntField->intValue(), 500);
    EXPECT_EQ(inspector->intInvertButton->state(), ui::ControlState::On);
    EXPECT_EQ(inspector->longLongToggle->state(), ui::ControlState::On);
    EXPECT_EQ(inspector->normalizeToggle->state(), ui::ControlState::Off);
    EXPECT_EQ(inspector->momentaryMatrix.selectedRow(), 1);
    // The expression field shows only while the expression is on, "$VAL" for no text.
    EXPECT_TRUE(inspector->exprField->isHidden());
    EXPECT_EQ(inspector->exprField->stringValue(), "");
    sender->setExprFlag(true);
    inspector->refresh();
    EXPECT_FALSE(inspector->exprField->isHidden());
    EXPECT_EQ(inspector->exprField->stringValue(), "$VAL");
    sender->setExprString("$VAL * 2");
    inspector->refresh();
    EXPECT_EQ(inspector->exprField->stringValue(), "$VAL * 2");

    // Each type shows its tab; the mask enables only the tabs it holds.
    const int types[] = {1, 2, 4, 8, 16, 32};
    for (int t = 0; t < 6; ++t) {
        sender->setSenderType(types[t]);
        inspector->refresh();
        EXPECT_EQ(inspector->tabView->selectedTabViewIndex(), t) << types[t];
        // Selecting a tab by hand changes the sender's type, so this checks that the selection
        // made by a refresh leaves the type as it was.
        EXPECT_EQ(sender->senderType(), types[t]);
    }
    // 4 is 1 << 2 and 32 is 1 << 5, so only tabs 2 and 5 stay enabled. The sender's type is still
    // 32 from the loop, which the new mask holds.
    sender->setSupportedTypesMask(4 | 32);
    inspector->refresh();
    for (int t = 0; t < 6; ++t) EXPECT_EQ(tabEnabled(*inspector->tabView, t), t == 2 || t == 5) << t;
}

TEST_F(OSCSenderInspectorTest, ControlsChangeTheFirstSender) {
    inspect();
    edit(inspector->msgAddressField, "/with space/x#y");
    // Compared with the sanitizer's own result, so the test asks that the field uses it and
    // doesn't fix which characters it replaces.
    EXPECT_EQ(sender->msgAddress(), osc::stringBySanitizingForOSCPath("/with space/x#y"));
    const std::string kept = sender->msgAddress();
    edit(inspector->msgAddressField, "");
    EXPECT_EQ(sender->msgAddress(), kept) << "an empty address is ignored";

    inspector->tabView->selectTabViewItemAtIndex(5);
    EXPECT_EQ(sender->senderType(), 32);
    inspector->momentaryMatrix.selectRow(1);
    inspector->momentaryMatrix.rows[1]->sendAction();
    EXPECT_EQ(sender->momentarySenderType(), 1);
    // Row 0 is not selected first here: the row's own action must be enough to make it the choice.
    inspector->momentaryMatrix.rows[0]->sendAction();
    EXPECT_EQ(sender->momentarySenderType(), 0);

    inspector->tabView->selectTabViewItemAtIndex(0);
    EXPECT_EQ(sender->senderType(), 1);
    inspector->boolThreshSlider->setDoubleValue(0.75);
    inspector->boolThreshSlider->sendAction();
    EXPECT_DOUBLE_EQ(sender->boolThreshVal(), 0.75);
    toggle(inspector->boolInvertButton, ui::ControlState::On);
    EXPECT_TRUE(sender->boolInvertFlag());
    // The flag is on from the step before, so a mixed state read as off would show here.
    toggle(inspector->boolInvertButton, ui::ControlState::Mixed);
    EXPECT_TRUE(sender->boolInvertFlag()) << "a mixed state is ignored";

    edit(inspector->lowIntField, "7");
    edit(inspector->highIntField, "70");
    toggle(inspector->intInvertButton, ui::ControlState::On);
    toggle(inspector->longLongToggle, ui::ControlState::On);
    EXPECT_EQ(sender->lowIntVal(), 7);
    EXPECT_EQ(sender->highIntVal(), 70);
    EXPECT_TRUE(sender->intInvertFlag());
    EXPECT_TRUE(sender->sendAsLongLong());

    toggle(inspector->normalizeToggle, ui::ControlState::Off);
    toggle(inspector->floatInvertButton, ui::ControlState::On);
    toggle(inspector->doubleToggle, ui::ControlState::On);
    toggle(inspector->exprButton, ui::ControlState::On);
    EXPECT_FALSE(sender->normalizeFlag());
    EXPECT_TRUE(sender->floatInvertFlag());
    EXPECT_TRUE(sender->sendAsDouble());
    EXPECT_TRUE(sender->exprFlag());
    edit(inspector->exprField, "$VAL * 3");
    EXPECT_EQ(sender->exprString(), "$VAL * 3");

    // Two inspected: the controls still change the first only.
    auto second = OSCSender::make();
    // Adds a second sender without letting go of the first. The edit below must reach the first
    // and leave the second at its initial 0.
    inspector->inspectThisObjectToo(second);
    edit(inspector->lowIntField, "9");
    EXPECT_EQ(sender->lowIntVal(), 9);
    EXPECT_EQ(second->lowIntVal(), 0);

    inspector->uninspectAll();
    EXPECT_FALSE(sender->inspected());
    // With nothing inspected the edit has no sender to go to, so the 9 from the step above stays.
    edit(inspector->lowIntField, "1");
    EXPECT_EQ(sender->lowIntVal(), 9);
}

TEST_F(OSCSenderInspectorTest, ABadExpressionIsRefusedAndTheTextPutBack) {
    sender->setExprFlag(true);
    sender->setExprString("$VAL + 1");
    inspect();
    // Three ways to be refused: an expression that breaks off, a name that isn't known, and one
    // that is well formed but takes the square root of a negative number.
    for (const char* bad : {"$VAL +", "$NOPE * 2", "sqrt(-1) * $VAL"}) {
        // Made anew for each expression, so an error logged for one can't satisfy the check for
        // the next.
        logging::Capture capture;
        edit(inspector->exprField, bad);
        EXPECT_TRUE(capture.contains("\t\terr: OSCSenderInspector::exprFieldUsed")) << bad;
        EXPECT_EQ(sender->exprString(), "$VAL + 1") << bad;
        EXPECT_EQ(inspector->exprField->stringValue(), "$VAL + 1") << bad;
    }
}

TEST_F(OSCSenderInspectorTest, OnlyTheNormalizeToggleActsOnceDeleted) {
    inspect();
    // From here the two toggles differ: the float invert button no longer reaches the sender,
    // while the normalize toggle still leaves its flag off.
    inspector->prepareToBeDeleted();
    toggle(inspector->floatInvertButton, ui::ControlState::On);
    toggle(inspector->normalizeToggle, ui::ControlState::Off);
    EXPECT_FALSE(sender->floatInvertFlag());
    EXPECT_FALSE(sender->normalizeFlag());
}

class DMXSenderInspectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        inspector = DMXSenderInspector::make();
        sender = DMXSender::make();
        // 3 is 1 + 2, the two types a tab exists for in these tests, so both tabs start enabled.
        sender->setSupportedTypesMask(3);
    }
    void TearDown() override { inspector->prepareToBeDeleted(); }
    void inspect() {
        inspector->inspectThisObject(sender);
        inspector->refresh();
    }
    // Two overloads because the pop-ups differ in kind: this one reports a choice on a plain
    // pop-up directly, while the one below goes through the pop-up's model.
    static void choose(const Ref<ui::PopUpButton>& popUp, int index) { popUp->noteActivated(index); }
    // A described pop-up chosen from through its model.
    static void choose(const Ref<KXPopUpButton>& popUp, int index) {
        popUp->selectItemAtIndex(index);
        // A choice made through the model reaches the sender when the main queue runs, so the
        // queue is drained before the caller checks the sender.
        dispatch::drainMainQueue();
    }
    Ref<DMXSenderInspector> inspector;
    Ref<DMXSender> sender;
};

TEST_F(DMXSenderInspectorTest, ShowsTheSender) {
    EXPECT_EQ(inspector->name(), "DMX Sender");
    sender->setSenderType(2);
    sender->setChannel(100);
    sender->setBitDepth(1);
    sender->setLowIntVal(3);
    sender->setHighIntVal(200);
    sender->setIntNormalizeAndScaleFlag(false);
    sender->setColorMode(2);
    sender->setColorAlphaMode(1);
    inspect();
    EXPECT_TRUE(sender->inspected());
    EXPECT_EQ(inspector->tabView->selectedTabViewIndex(), 1);
    EXPECT_EQ(inspector->channelField->intValue(), 100);
    EXPECT_EQ(inspector->channelStepper->intValue(), 100);
    EXPECT_EQ(inspector->bitDepthPopUp->indexOfSelectedItem(), 1);
    EXPECT_EQ(inspector->lowIntField->intValue(), 3);
    EXPECT_EQ(inspector->highIntField->intValue(), 200);
    EXPECT_EQ(inspector->intInvertButton->state(), ui::ControlState::Off);
    EXPECT_EQ(inspector->normalizeAndScaleButton->state(), ui::ControlState::Off);
    EXPECT_EQ(inspector->colorModePopUp->indexOfSelectedItem(), 2);
    EXPECT_EQ(inspector->alphaModePopUp->indexOfSelectedItem(), 1);
    // Type and mask are changed together so that the shown type stays within the mask: type 1
    // belongs to tab 0, the only one mask 1 leaves enabled.
    sender->setSenderType(1);
    sender->setSupportedTypesMask(1);
    inspector->refresh();
    EXPECT_EQ(inspector->tabView->selectedTabViewIndex(), 0);
    EXPECT_TRUE(tabEnabled(*inspector->tabView, 0));
    EXPECT_FALSE(tabEnabled(*inspector->tabView, 1));
}

TEST_F(DMXSenderInspectorTest, ControlsChangeTheFirstSender) {
    inspect();
    edit(inspector->channelField, "42");
    EXPECT_EQ(sender->channel(), 42);
    // 512 is the highest channel accepted, so this tests the top of the range; the two edits that
    // follow try one value below the range and one above it.
    edit(inspector->channelStepper, "512");
    EXPECT_EQ(sender->channel(), 512);
    edit(inspector->channelStepper, "0");
    edit(inspector->channelField, "513");
    EXPECT_EQ(sender->channel(), 512) << "a stepper at 0 and a channel past 512 are refused";

    inspector->tabView->selectTabViewItemAtIndex(1);
    EXPECT_EQ(sender->senderType(), 2);
    choose(inspector->colorModePopUp, 0);
    choose(inspector->alphaModePopUp, 2);
    EXPECT_EQ(sender->colorMode(), 0);
    EXPECT_EQ(sender->colorAlphaMode(), 2);
    inspector->tabView->selectTabViewItemAtIndex(0);
    // The tab is switched in both directions in this test, so neither check can pass just because
    // the sender already had that type.
    EXPECT_EQ(sender->senderType(), 1);
    choose(inspector->bitDepthPopUp, 2);
    EXPECT_EQ(sender->bitDepth(), 2);
    edit(inspector->lowIntField, "10");
    edit(inspector->highIntField, "1000");
    toggle(inspector->intInvertButton, ui::ControlState::On);
    toggle(inspector->normalizeAndScaleButton, ui::ControlState::Off);
    // Comes after Off, so the flag must still be false at the end: a mixed state changes nothing
    // here either.
    toggle(inspector->normalizeAndScaleButton, ui::ControlState::Mixed);
    EXPECT_EQ(sender->lowIntVal(), 10);
    EXPECT_EQ(sender->highIntVal(), 1000);
    EXPECT_TRUE(sender->intInvertFlag());
    EXPECT_FALSE(sender->intNormalizeAndScaleFlag());

    inspector->uninspectAll();
    EXPECT_FALSE(sender->inspected());
    edit(inspector->lowIntField, "1");
    EXPECT_EQ(sender->lowIntVal(), 10);
}

TEST_F(DMXSenderInspectorTest, TheColourPopUpsCarryTheInspectorsDescription) {
    struct Case {
        Ref<KXPopUpButton> popUp;
        const char* suffix;
    };
    for (const Case& c :
         {Case{inspector->colorModePopUp, " -> Color Mode"}, Case{inspector->alphaModePopUp, " -> Alpha Mode"}}) {
        SCOPED_TRACE(c.suffix);
        Ref<PopUpButtonUIObject> model = c.popUp->popUpButtonUIObject();
        ASSERT_TRUE(model);
        EXPECT_TRUE(c.popUp->preventClickInspect());
        EXPECT_EQ(model->uiItemDescription(), std::string("DMX Sender") + c.suffix + " Pop-Up Button");
        // No refresh follows: a new description has to reach the pop-up's model, and the receiver
        // of that model, straight away.
        inspector->setUIItemDescription("Cues -> DMX Sender");
        EXPECT_EQ(model->uiItemDescription(), std::string("Cues -> DMX Sender") + c.suffix + " Pop-Up Button");
        EXPECT_EQ(model->indexReceiver()->receiverDescription(),
                  std::string("Cues -> DMX Sender") + c.suffix + " Pop-Up Button -> 'index'");
        // Put back for the next pass, which uses the same inspector and again expects a
        // description that starts with "DMX Sender".
        inspector->setUIItemDescription("");
    }
    // Showing the sender selects the items without choosing them.
    sender->setColorMode(1);
    sender->setColorAlphaMode(2);
    inspect();
    // The sender moves to 0 and 0 after the pop-ups were set to 1 and 2. Had showing them queued a
    // choice, draining the main queue would write 1 and 2 back over the zeros.
    sender->setColorMode(0);
    sender->setColorAlphaMode(0);
    dispatch::drainMainQueue();
    EXPECT_EQ(sender->colorMode(), 0);
    EXPECT_EQ(sender->colorAlphaMode(), 0);
}

// A refresh that comes between a colour choice and the main queue's next run (the inspector
// chain's tick) keeps the choice, made on the main thread or on a receiver's thread.
TEST_F(DMXSenderInspectorTest, AColourChoiceOutlivesARefreshBeforeTheMainQueueRuns) {
    inspect();
    struct Case {
        bool elsewhere;
        int colour, alpha;
    };
    // The second pass picks 0 and 1 after the first has left 2 and 2, so both values change and a
    // lost choice can't pass unseen.
    for (const Case& c : {Case{false, 2, 2}, Case{true, 0, 1}}) {
        SCOPED_TRACE(c.elsewhere ? "a receiver's thread" : "the main thread");
        auto pick = [&] {
            inspector->colorModePopUp->selectItemAtIndex(c.colour);
            inspector->alphaModePopUp->selectItemAtIndex(c.alpha);
        };
        // The thread is joined before the refresh, so the choice is complete but the main queue
        // hasn't run yet, the same order as in the pass on the main thread.
        if (c.elsewhere)
            std::thread(pick).join();
        else
            pick();
        // At this point the sender may still hold the old modes. A refresh that copied them into
        // the pop-ups would undo the choice before the drain could deliver it.
        inspector->refresh();
        dispatch::drainMainQueue();
        EXPECT_EQ(sender->colorMode(), c.colour);
        EXPECT_EQ(sender->colorAlphaMode(), c.alpha);
        // A second refresh, now that the sender has the new modes, checks that the pop-ups and the
        // sender agree for good.
        inspector->refresh();
        EXPECT_EQ(inspector->colorModePopUp->indexOfSelectedItem(), c.colour);
        EXPECT_EQ(inspector->alphaModePopUp->indexOfSelectedItem(), c.alpha);
    }
}

TEST(SenderInspectorsTest, TheInstalledInspectorsFollowTheirSenders) {
    auto osc = OSCSenderInspector::install();
    auto dmx = DMXSenderInspector::install();
    // Installing again gives back the same inspector, so callers can ask for it repeatedly without
    // making a second one.
    EXPECT_EQ(OSCSenderInspector::install(), osc);
    EXPECT_EQ(DMXSenderInspector::install(), dmx);
    auto o = OSCSender::make();
    auto d = DMXSender::make();
    // Called on the sender's class and not on an inspector: the object has to find its way to the
    // installed inspector of its kind.
    OSCSender::inspectThisObject(o);
    DMXSender::inspectThisObject(d);
    EXPECT_EQ(osc->firstInspectedObject(), o);
    EXPECT_EQ(dmx->firstInspectedObject(), d);
    EXPECT_TRUE(o->inspected() && d->inspected());
    // Inspecting may have asked for a refresh already, so both flags are cleared first; what is
    // set afterwards comes from the two changes below.
    osc->setNeedsRefresh(false);
    dmx->setNeedsRefresh(false);
    o->setLowIntVal(4);
    d->setChannel(4);
    EXPECT_TRUE(osc->needsRefresh());
    EXPECT_TRUE(dmx->needsRefresh());
    o->prepareToBeDeleted();
    d->prepareToBeDeleted();
    // A sender that is deleted must leave its inspector by itself, or the inspector would go on
    // showing an object that is gone.
    EXPECT_EQ(osc->countOfObjectsInInspector(), 0);
    EXPECT_EQ(dmx->countOfObjectsInInspector(), 0);
}

}  // namespace
