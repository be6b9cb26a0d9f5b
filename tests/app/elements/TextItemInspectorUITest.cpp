// The "String Field Inspector": a text field item inspected alone, learn mode readying a string
// receiver on the receive page, its row reselected after the send page, and a deleted field.

#include <gtest/gtest.h>

#include "app/control/ground/HardwareLearn.h"
#include "app/elements/inspectors/TextItemInspector.h"
#include "app/foundation/ground/AppServices.h"
#include "app/uiobjects/slider/LowLevelInspection.h"
#include "platform/foundation/Dispatch.h"

namespace {
// Exercises the inspector with two text fields through the static inspectThisObject, the way a
// field asks to be inspected. The fixture installs the hooks for uninspecting and for the learn
// flag, and TearDown resets them so that they do not outlast the test. Changes arrive through the
// main queue, so a test changes something, calls settle() and then reads the inspector's item,
// table and selection.
struct TextItemInspectorTest : ::testing::Test {
    void SetUp() override {
        inspector = TextItemInspector::install();
        // Covers both the low-level items and the text fields, so one call to the hook clears
        // either sort.
        appservices::uninspectLowLevelUIItems.install([] {
            lowlevelinspection::uninspectLowLevelUIItems();
            StringElementTextField::uninspectAll();
        });
        appservices::hardwareLearnFlag.install([] { return hardwarelearn::hardwareLearnFlag(); });
        field = StringElementTextField::make();
        other = StringElementTextField::make();
    }
    void TearDown() override {
        hardwarelearn::setHardwareLearnFlag(false);
        inspector->uninspectAll();
        appservices::uninspectLowLevelUIItems.reset();
        appservices::hardwareLearnFlag.reset();
        field->prepareToBeDeleted();
        other->prepareToBeDeleted();
        dispatch::drainMainQueue();
    }
    // The queue runs first because queued work may be what asks for the refresh, and the refresh
    // happens only if it is still asked for.
    void settle() {
        dispatch::drainMainQueue();
        if (inspector->needsRefresh()) inspector->refresh();
    }
    Ref<TextItemInspector> inspector;
    Ref<StringElementTextField> field, other;
};
}  // namespace

TEST_F(TextItemInspectorTest, OneFieldAtATimeAndLearnModeReadiesAStringReceiver) {
    ASSERT_TRUE(inspector->tabView);
    EXPECT_EQ(inspector->name(), "String Field Inspector");
    StringElementTextField::inspectThisObject(other);
    StringElementTextField::inspectThisObject(field);
    settle();
    EXPECT_EQ(inspector->item(), field);
    EXPECT_TRUE(field->inspected());
    EXPECT_FALSE(other->inspected()) << "the second replaces the first";

    hardwarelearn::setHardwareLearnFlag(true);
    inspector->tabView->selectTabViewItemAtIndex(TextItemInspector::kReceivers);
    // Clears the selection, so the row 0 expected below must come from the refresh in learn mode.
    tableviews::selectRowIndex(*inspector->valueTable, kNotFound);
    inspector->setTablesNeedRefresh(true);
    inspector->refresh();
    ASSERT_EQ(field->receiverArray()->lockCount(), 1u) << "a receiver made to learn into";
    EXPECT_TRUE(std::dynamic_pointer_cast<StringNodeReceiver>(field->receiverArray()->lockObjectAtIndex(0)));
    EXPECT_EQ(inspector->valueTable->selectedRow(), 0);
    hardwarelearn::setHardwareLearnFlag(false);

    // Back on the receive page after the send page, the row is reselected.
    inspector->tabView->selectTabViewItemAtIndex(TextItemInspector::kSenders);
    // Settling here lets the send page be handled before the switch back, so the two page changes
    // do not fall into one refresh.
    settle();
    inspector->tabView->selectTabViewItemAtIndex(TextItemInspector::kReceivers);
    settle();
    EXPECT_EQ(inspector->valueTable->selectedRow(), 0);
    // A deleted field leaves the inspector.
    field->prepareToBeDeleted();
    settle();
    EXPECT_FALSE(inspector->item());
}
