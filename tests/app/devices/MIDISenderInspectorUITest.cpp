// The MIDI sender inspector: what it shows of one sender, what its controls change, and the
// tabs a sender's type mask enables.

#include <gtest/gtest.h>

#include "app/control/senders/LoopbackSenderOutputs.h"
#include "app/devices/MIDISenderInspector.h"
#include "platform/foundation/Log.h"

namespace {

// Each test gets its own inspector and a fresh sender that nothing inspects yet. A sender type is
// a single bit, and the tab at index i stands for type 1 << i: tab 0 is type 1, tab 1 is type 2
// and tab 2 is type 4.
class MIDISenderInspectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        inspector = MIDISenderInspector::make();
        sender = MIDISender::make();
        // 7 is 1 + 2 + 4, so all three tabs can be selected unless a test narrows the mask.
        sender->setSupportedTypesMask(7);
    }
    void TearDown() override { inspector->prepareToBeDeleted(); }
    // Sets a control's value and fires its action, as a user edit does.
    static void edit(const Ref<ui::Control>& control, int value) {
        control->setIntValue(value);
        control->sendAction();
    }
    bool tabEnabled(int index) const {
        // Reads the tab's button rather than the sender's mask, so it shows what the inspector
        // made of that mask at its last refresh.
        return KXNSTabView::asTabButton(inspector->tabView->buttonArray()->lockObjectAtIndex(index))->enabled();
    }

    Ref<MIDISenderInspector> inspector;
    Ref<MIDISender> sender;
};

TEST_F(MIDISenderInspectorTest, ShowsTheSenderOfEachType) {
    EXPECT_EQ(inspector->name(), "MIDI Sender");
    // The sender counts channels from 0 and the pane from 1, so 9 here must be shown as 10.
    sender->setChannel(9);
    sender->setSenderType(1);
    sender->setSingleNote(64);
    sender->setSingleNoteThresh(20);
    sender->setNoteOffVel(3);
    inspector->inspectThisObject(sender);
    EXPECT_TRUE(sender->inspected());
    inspector->refresh();
    EXPECT_EQ(inspector->channelField->intValue(), 10);
    EXPECT_EQ(inspector->channelStepper->intValue(), 10);
    EXPECT_EQ(inspector->tabView->selectedTabViewIndex(), 0);
    EXPECT_EQ(inspector->singleNoteField->intValue(), 64);
    EXPECT_EQ(inspector->singleNoteThreshSlider->intValue(), 20);
    EXPECT_EQ(inspector->singleNoteThreshField->intValue(), 20);
    EXPECT_EQ(inspector->noteOffVelField->intValue(), 3);
    // The test sets no static velocity, so row 0 and 127 are what a new sender starts with. The
    // field and its label take turns: one is hidden while the other shows.
    EXPECT_EQ(inspector->staticVelMatrix.selectedRow(), 0);
    EXPECT_EQ(inspector->staticVelField->intValue(), 127);
    EXPECT_FALSE(inspector->staticVelField->isHidden());
    EXPECT_TRUE(inspector->staticVelLabel->isHidden());

    sender->setStaticVelFlag(false);
    sender->setSenderType(2);
    sender->setNoteRangeLow(40);
    sender->setNoteRangeHigh(50);
    // Without note-offs their velocity and mode mean nothing, so the pane must hide those
    // controls.
    sender->setNoteRangeSendNoteoffs(false);
    inspector->refresh();
    EXPECT_EQ(inspector->tabView->selectedTabViewIndex(), 1);
    // Selecting a tab also writes the sender's type, so a refresh that selects one must leave the
    // type as it found it.
    EXPECT_EQ(sender->senderType(), 2);
    EXPECT_EQ(inspector->rangeLowField->intValue(), 40);
    EXPECT_EQ(inspector->rangeHighStepper->intValue(), 50);
    EXPECT_EQ(inspector->sendNoteOffsButton->state(), ui::ControlState::Off);
    EXPECT_TRUE(inspector->rangeNoteOffVelField->isHidden());
    EXPECT_TRUE(inspector->noteOffModeMatrix.rows[0]->isHidden());
    EXPECT_EQ(inspector->rangeVelMatrix.selectedRow(), 1);
    EXPECT_TRUE(inspector->rangeVelField->isHidden());
    EXPECT_FALSE(inspector->rangeVelLabel->isHidden());

    sender->setSenderType(4);
    sender->setCtrl(33);
    inspector->refresh();
    EXPECT_EQ(inspector->tabView->selectedTabViewIndex(), 2);
    EXPECT_EQ(inspector->ctrlStepper->intValue(), 33);

    // Type 8 has no tab, and the refresh must log that instead of failing.
    sender->setSenderType(8);
    logging::Capture capture;
    inspector->refresh();
    EXPECT_TRUE(capture.contains("\terr: not done, at all!"));
}

TEST_F(MIDISenderInspectorTest, ControlsChangeTheFirstSender) {
    inspector->inspectThisObject(sender);
    inspector->refresh();
    // Goes the other way through the channel offset: 16 in the pane is stored as 15.
    edit(inspector->channelStepper, 16);
    EXPECT_EQ(sender->channel(), 15);
    edit(inspector->channelField, 3);
    EXPECT_EQ(sender->channel(), 2);

    inspector->tabView->selectTabViewItemAtIndex(1);
    EXPECT_EQ(sender->senderType(), 2);
    edit(inspector->rangeLowStepper, 10);
    edit(inspector->rangeHighField, 20);
    // Selecting a row only changes the matrix; the sender changes when that row's action fires.
    inspector->noteOffModeMatrix.selectRow(1);
    inspector->noteOffModeMatrix.rows[1]->sendAction();
    inspector->sendNoteOffsButton->setState(ui::ControlState::Off);
    inspector->sendNoteOffsButton->sendAction();
    EXPECT_EQ(sender->noteRangeLow(), 10);
    EXPECT_EQ(sender->noteRangeHigh(), 20);
    EXPECT_TRUE(sender->noteRangeMutexNoteoffs());
    EXPECT_FALSE(sender->noteRangeSendNoteoffs());
    // The velocity matrices of the two tabs drive one flag: row 1 of the range tab clears it and
    // row 0 of the single note tab sets it again.
    inspector->rangeVelMatrix.rows[1]->sendAction();
    EXPECT_FALSE(sender->staticVelFlag());
    inspector->staticVelMatrix.rows[0]->sendAction();
    EXPECT_TRUE(sender->staticVelFlag());
    edit(inspector->rangeVelStepper, 90);
    edit(inspector->rangeNoteOffVelField, 7);
    EXPECT_EQ(sender->staticVel(), 90);
    EXPECT_EQ(sender->noteOffVel(), 7);

    inspector->tabView->selectTabViewItemAtIndex(0);
    edit(inspector->singleNoteStepper, 70);
    edit(inspector->singleNoteThreshSlider, 12);
    EXPECT_EQ(sender->senderType(), 1);
    EXPECT_EQ(sender->singleNote(), 70);
    EXPECT_EQ(sender->singleNoteThresh(), 12);
    inspector->tabView->selectTabViewItemAtIndex(2);
    edit(inspector->ctrlField, 99);
    EXPECT_EQ(sender->senderType(), 4);
    EXPECT_EQ(sender->ctrl(), 99);

    // Two inspected: the pane keeps what it showed; the controls still change the first.
    auto second = MIDISender::make();
    second->setCtrl(5);
    inspector->inspectThisObjectToo(second);
    inspector->refresh();
    // The second sender's 5 must not replace the 99 shown for the first.
    EXPECT_EQ(inspector->ctrlField->intValue(), 99);
    edit(inspector->ctrlField, 98);
    EXPECT_EQ(sender->ctrl(), 98);
    EXPECT_EQ(second->ctrl(), 5);

    inspector->uninspectAll();
    EXPECT_FALSE(sender->inspected());
    // With nothing inspected the edit has no target, so the sender keeps 98.
    edit(inspector->ctrlField, 1);
    EXPECT_EQ(sender->ctrl(), 98);
}

TEST_F(MIDISenderInspectorTest, TheTypeMaskEnablesTabs) {
    sender->setSenderType(1);
    // 3 is 1 + 2, which leaves out type 4 and so disables the tab at index 2.
    sender->setSupportedTypesMask(3);
    inspector->inspectThisObject(sender);
    inspector->refresh();
    EXPECT_TRUE(tabEnabled(0));
    EXPECT_TRUE(tabEnabled(1));
    EXPECT_FALSE(tabEnabled(2));
    EXPECT_EQ(sender->senderType(), 1);
}

TEST_F(MIDISenderInspectorTest, TheInstalledInspectorFollowsTheSenders) {
    auto installed = MIDISenderInspector::install();
    EXPECT_EQ(MIDISenderInspector::install(), installed);
    // The static call goes to the installed inspector, not to the fixture's own.
    MIDISender::inspectThisObject(sender);
    EXPECT_EQ(installed->firstInspectedObject(), sender);
    EXPECT_TRUE(sender->inspected());
    // Cleared first, so that only the change of the controller number can set it again.
    installed->setNeedsRefresh(false);
    sender->setCtrl(8);
    EXPECT_TRUE(installed->needsRefresh());
    // A sender being deleted must take itself out of the inspector, or the pane would go on
    // listing it.
    sender->prepareToBeDeleted();
    EXPECT_EQ(installed->countOfObjectsInInspector(), 0);
}

}  // namespace
