// The item inspectors' Sending pages used with the mouse in the running application: on the
// composition tab's Opacity slider and Visible toggle, "+" adds a row, a press on its Type cell
// opens the protocols, OSC is chosen, then the output behind oscdump from the Output cell; the
// sender's inspector shows for the address, and the item's next value reaches oscdump.

#include <gtest/gtest.h>

#include "app/devices/J5OSCManager.h"
#include "app/devices/OSCSenderInspector.h"
#include "app/elements/inspectors/ButtonInspector.h"
#include "app/elements/inspectors/SliderInspector.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/ui/Application.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/shell_xvfb/SendTableMouse.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
// The running application with the Inspector window and a test pattern's composition tab.
class SendTableMouseXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        c = AppController::init();
        c->applicationDidFinishLaunching();
        app = ui::Application::sharedApplication();
        inspectorWindow = shellxvfb::openInspectorWindow(*c);
        ASSERT_TRUE(inspectorWindow);
        tab = shellxvfb::openCompositionTabOfANewTestPattern(*c);
        ASSERT_TRUE(tab.view);
    }
    void TearDown() override {
        if (c) c->tearDown();
    }
    // Clicks the item's control until its inspector inspects the item, then shows it.
    bool inspectByClicking(const ui::View& control, InspectorObject& inspector, const Ref<Object>& model) {
        return app->runUntil(
                   [&] {
                       shellxvfb::click(*tab.window, control, {control.bounds().midX(), control.bounds().midY()});
                       return inspector.firstInspectedObject() == model;
                   },
                   10) &&
               shellxvfb::shownIn(*app, inspector, inspectorWindow);
    }
    Ref<AppController> c;
    Ref<ui::Application> app;
    Ref<ui::Window> inspectorWindow;
    shellxvfb::CompositionTab tab;
};
}  // namespace

TEST_F(SendTableMouseXvfbTest, OSCChosenByMouseInTheSendingPageReachesOscdump) {
    devtest::OscDump dump(::testing::TempDir() + "/send-table-oscdump-" + std::to_string(getpid()) + ".txt");
    ASSERT_TRUE(dump.started());
    Ref<J5OSCManager> osc = J5OSCManager::mainManager();
    ASSERT_TRUE(osc);
    Ref<J5OSCOutPort> out = osc->createNewOutputToAddress("127.0.0.1", dump.port(), "Send Table Dump");
    ASSERT_TRUE(out);
    ASSERT_TRUE(
        dump.sendUntilPrinted([&] { out->sendThisMessage(OSCMessage::createWithAddress("/hello")); }, "/hello"));
    const std::string outputTitle = out->portLabel();
    Ref<OSCSenderInspector> senderInspector = OSCSenderInspector::install();

    // Each item: its inspector, its senders' page, and a change of its value.
    const Ref<SliderUIObjectControl>& opacity = tab.view->alphaSlider();
    const Ref<ButtonUIObjectControl>& visible = tab.view->hideButton();
    ASSERT_TRUE(opacity && opacity->slider() && visible);
    Ref<ButtonUIObject> button = tab.panels->compositeeTab()->controller()->hideButton();
    ASSERT_TRUE(button);
    Ref<SliderInspector> sliders = SliderInspector::install();
    Ref<ButtonInspector> buttons = ButtonInspector::install();
    struct Item {
        const char* address;
        const ui::View* control;
        Ref<KXUIObject> model;
        InspectorObject* inspector;
        KXNSTabView* tabs;
        int sendPage;
        CellInspectorSenderController* senders;
        std::function<void()> change;
    };
    const Item items[] = {
        {"/sendtable/opacity", opacity.get(), opacity->slider(), sliders.get(), nullptr, SliderInspector::kSenders,
         nullptr, [&] { opacity->slider()->setDoubleValue(0.25); }},
        {"/sendtable/visible", visible.get(), button, buttons.get(), nullptr, ButtonInspector::kSenders, nullptr,
         [&] { button->toggle(); }},
    };
    for (Item item : items) {
        SCOPED_TRACE(item.address);
        ASSERT_TRUE(inspectByClicking(*item.control, *item.inspector, item.model));
        if (item.inspector == sliders.get()) {
            item.tabs = sliders->tabView.get();
            item.senders = sliders->senderController.get();
        } else {
            item.tabs = buttons->tabView.get();
            item.senders = buttons->senderController.get();
        }
        ASSERT_TRUE(item.tabs && item.senders);
        ASSERT_TRUE(shellxvfb::choosePage(*app, inspectorWindow, *item.tabs, item.sendPage));
        CellInspectorSenderController& send = *item.senders;
        KXNSTableView& table = *send.tableView;

        // "+": a row "None | | On".
        const long row = long(item.model->senderArray()->lockCount());
        ASSERT_TRUE(sendtablemouse::reveal(*send.addButton, send.addButton->bounds()));
        send.addButton->performClick();
        ASSERT_TRUE(app->runUntil([&] { return table.numberOfRows() == row + 1; }, 10));
        Ref<DataSender> sender = item.model->senderArray()->lockObjectAtIndex(row);
        ASSERT_TRUE(sender);
        EXPECT_EQ(sender->dataSenderType(), kDataSenderTypeNone);

        // The Type cell offers the protocols; OSC chosen.
        EXPECT_EQ(sendtablemouse::choose(send, send.typeColumn, row, "OSC"),
                  (std::vector<std::string>{"None", "OSC", "MIDI", "DMX"}));
        ASSERT_EQ(sender->dataSenderType(), kDataSenderTypeOSC);
        ASSERT_TRUE(sender->oscSender());
        // The Output cell offers the OSC outputs; the one behind oscdump chosen.
        const std::vector<std::string> outputs = sendtablemouse::choose(send, send.outputColumn, row, outputTitle);
        EXPECT_NE(std::find(outputs.begin(), outputs.end(), outputTitle), outputs.end()) << outputs.size();
        EXPECT_EQ(sender->oscSender()->outputLabel(), outputTitle);

        // The chosen sender's inspector shows; the address typed there.
        ASSERT_TRUE(app->runUntil(
            [&] {
                senderInspector->refresh();
                return senderInspector->firstInspectedObject() == sender->oscSender();
            },
            10));
        senderInspector->msgAddressField->setStringValue(item.address);
        senderInspector->msgAddressField->sendAction();
        EXPECT_EQ(sender->oscSender()->msgAddress(), item.address);

        item.change();
        EXPECT_TRUE(app->runUntil([&] { return dump.contents().find(item.address) != std::string::npos; }, 20))
            << dump.contents();
    }

    SliderUIObject::uninspectAll();
    ButtonUIObject::uninspectAll();
    OSCSender::uninspectAll();
    osc->deleteOutput(out);
}
