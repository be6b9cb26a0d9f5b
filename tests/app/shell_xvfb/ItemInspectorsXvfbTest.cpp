// The item inspectors in the running application: a click on the composition tab's Opacity
// slider shows "Slider Inspector" with the slider's name in the Inspector window; a typed value,
// a receiver path edited in place and a sender added in the tables reach the slider; a click on
// the Visible toggle shows "Button Inspector" with its pages; a receiver row dragged with the
// mouse moves.

#include <gtest/gtest.h>

#include "app/elements/inspectors/ButtonInspector.h"
#include "app/elements/inspectors/SliderInspector.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/containers/KXSafeString.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "app/uiviews/nib/KXButton.h"
#include "platform/ui/Application.h"
#include "tests/app/foundation/controls/RowDragSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
std::string title(const InspectorObject& i) {
    auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(i.objectView());
    return view && view->rightJustifiedString() ? view->rightJustifiedString()->string() : "<none>";
}

std::string cell(KXNSTableView& table, const Ref<ui::TableColumn>& column, long row) {
    auto ds = table.dataSource();
    return ds ? ds->objectValueForTableColumn(&table, column.get(), row).toString() : "";
}
}  // namespace

TEST(ItemInspectorsXvfbTest, ClickingASliderAndAButtonShowsTheirInspectors) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> inspectorWindow = shellxvfb::openInspectorWindow(*c);
    ASSERT_TRUE(inspectorWindow);

    const shellxvfb::CompositionTab tab = shellxvfb::openCompositionTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.view);
    const Ref<SliderUIObjectControl>& opacity = tab.view->alphaSlider();
    Ref<SliderUIObject> slider = opacity ? opacity->slider() : nullptr;
    ASSERT_TRUE(slider);

    // A click on the slider inspects it.
    Ref<SliderInspector> inspector = SliderInspector::install();
    app->processEvents(0.2);
    ASSERT_TRUE(app->runUntil(
        [&] {
            shellxvfb::click(*tab.window, *opacity, {opacity->bounds().midX(), opacity->bounds().midY()});
            return inspector->firstInspectedObject() == slider;
        },
        10));
    EXPECT_EQ(inspector->name(), "Slider Inspector");
    ASSERT_TRUE(shellxvfb::shownIn(*app, *inspector, inspectorWindow));
    EXPECT_EQ(title(*inspector), "Opacity");

    // A typed value, and one that is no number.
    inspector->valueField->setStringValue("1/4");
    inspector->valueField->sendAction();
    EXPECT_NEAR(slider->value(), 0.25, 1e-9);
    EXPECT_NEAR(tab.layer->compController()->compositee()->opacity(), 0.25, 1e-9);
    inspector->valueField->setStringValue("1/0");
    inspector->valueField->sendAction();
    EXPECT_NEAR(slider->value(), 0.25, 1e-9);

    // Receiving: a new row, its path edited in place.
    ASSERT_TRUE(shellxvfb::choosePage(*app, inspectorWindow, *inspector->tabView, SliderInspector::kReceivers));
    auto& receive = *inspector->valueController;
    const size_t receivers = slider->receiverArray()->lockCount();
    ASSERT_TRUE(shellxvfb::pressOnMain(*app, *receive.addButton));
    ASSERT_EQ(slider->receiverArray()->lockCount(), receivers + 1);
    KXNSTableView& rows = *inspector->valueTable;
    ASSERT_TRUE(app->runUntil([&] { return rows.numberOfRows() == long(receivers + 1); }, 5));
    rows.editColumn(rows.columnWithIdentifier("path"), 0, true);
    ASSERT_TRUE(rows.currentEditor());
    rows.currentEditor()->setStringValue("/ItemInspectorsXvfb/opacity");
    rows.textDidEndEditing({ui::kTextMovementReturn});
    EXPECT_EQ(slider->receiverArray()->lockFirstObject()->srcString(), "/ItemInspectorsXvfb/opacity");
    EXPECT_EQ(cell(rows, receive.pathColumn, 0), "/ItemInspectorsXvfb/opacity");

    // A press on the edited row and a move drag it; dropped at the other end of the table, it
    // becomes the first or the last receiver.
    ASSERT_TRUE(shellxvfb::pressOnMain(*app, *receive.addButton));
    ASSERT_TRUE(app->runUntil([&] { return rows.numberOfRows() == long(receivers + 2); }, 5));
    long edited = 0;
    while (edited < rows.numberOfRows() && cell(rows, receive.pathColumn, edited) != "/ItemInspectorsXvfb/opacity")
        ++edited;
    ASSERT_LT(edited, long(receivers + 2));
    const long last = long(receivers + 1), moved = edited == 0 ? last : 0;
    // The press and the move go to the table itself: the Inspector window clips the page here.
    Ref<ui::Pasteboard> dragged = rowdrag::dragRow(rows, edited);
    ASSERT_TRUE(dragged) << "the move started a drag of the row";
    EXPECT_TRUE(rowdrag::dropAbove(rows, dragged, edited == 0 ? last + 1 : 0));
    EXPECT_EQ(slider->receiverArray()->lockObjectAtIndex(moved)->srcString(), "/ItemInspectorsXvfb/opacity");
    EXPECT_EQ(cell(rows, receive.pathColumn, moved), "/ItemInspectorsXvfb/opacity");
    EXPECT_EQ(rows.selectedRow(), moved);

    // Sending: a new row switched to OSC shows the loopback-free output menu's entry.
    ASSERT_TRUE(shellxvfb::choosePage(*app, inspectorWindow, *inspector->tabView, SliderInspector::kSenders));
    auto& send = *inspector->senderController;
    const size_t senders = slider->senderArray()->lockCount();
    ASSERT_TRUE(shellxvfb::pressOnMain(*app, *std::dynamic_pointer_cast<KXButton>(send.addButton)));
    ASSERT_EQ(slider->senderArray()->lockCount(), senders + 1);
    send.setObjectValue(inspector->senderTable.get(), send.typeColumn.get(), long(senders), 1);
    EXPECT_EQ(slider->senderArray()->lockObjectAtIndex(long(senders))->dataSenderType(), kDataSenderTypeOSC);
    EXPECT_EQ(cell(*inspector->senderTable, send.typeColumn, long(senders)), "1");

    // A click on the Visible toggle shows the button inspector instead.
    const Ref<ButtonUIObjectControl>& visible = tab.view->hideButton();
    Ref<ButtonUIObject> button = tab.panels->compositeeTab()->controller()->hideButton();
    ASSERT_TRUE(visible && button);
    Ref<ButtonInspector> buttons = ButtonInspector::install();
    ASSERT_TRUE(app->runUntil(
        [&] {
            shellxvfb::click(*tab.window, *visible, {visible->bounds().midX(), visible->bounds().midY()});
            return buttons->firstInspectedObject() == button;
        },
        10));
    EXPECT_FALSE(inspector->firstInspectedObject()) << "one item inspector at a time";
    ASSERT_TRUE(shellxvfb::shownIn(*app, *buttons, inspectorWindow));
    EXPECT_EQ(title(*buttons), ButtonInspector::titleFor(*button));
    EXPECT_EQ(buttons->tabView->tabViewItems().size(), 4u);
    ASSERT_TRUE(shellxvfb::choosePage(*app, inspectorWindow, *buttons->tabView, ButtonInspector::kReceivers));
    EXPECT_EQ(buttons->valueTable->numberOfRows(), long(button->receiverArray()->lockCount()));

    SliderUIObject::uninspectAll();
    ButtonUIObject::uninspectAll();
    c->tearDown();
}
