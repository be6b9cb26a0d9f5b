// The item inspectors' tables used with the mouse in the running application. Sending: on the
// composition tab's Opacity slider and Visible toggle, "+" adds a row, a press on its Type cell
// opens the protocols, OSC is chosen, then the output behind oscdump from the Output cell; the
// sender's inspector shows for the address, and the item's next value reaches oscdump.
// Receiving: a detect that waits shows, a pick ends it, and a learn shows at once.

#include <gtest/gtest.h>

#include <thread>

#include "app/control/ground/AddressSpaceMenus.h"
#include "app/control/ground/ControlNotifications.h"
#include "app/control/inspectors/BoolNodeReceiverInspector.h"
#include "platform/ui/Screen.h"
#include "tests/platform/uitoolbox/XScreenshot.h"

#include "app/devices/J5OSCManager.h"
#include "app/devices/OSCSenderInspector.h"
#include "app/elements/inspectors/ButtonInspector.h"
#include "app/elements/inspectors/SliderInspector.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "app/uiviews/nib/KXButton.h"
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
        ASSERT_TRUE(shellxvfb::pressOnMain(*app, *std::dynamic_pointer_cast<KXButton>(send.addButton)));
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

namespace {
// The item of a source-picker menu that carries this address, searched through the submenus.
Ref<ui::MenuItem> itemFor(ui::Menu* menu, const std::string& address) {
    if (!menu) return nullptr;
    for (const auto& item : menu->items()) {
        auto node = std::dynamic_pointer_cast<NodeAddressObject>(item->representedObject());
        if (node && node->address() == address) return item;
        if (auto found = itemFor(item->submenu().get(), address)) return found;
    }
    return nullptr;
}

// What the screen shows of a table cell, as 0xRRGGBB rows.
std::vector<uint32_t> onScreen(const ui::TableView& table, const std::string& column, long row) {
    const gfx::Rect cell = table.frameOfCellAtColumn(table.columnWithIdentifier(column), row);
    const gfx::Rect at = table.window()->convertRectToScreen(table.convertRectToView(cell, nullptr));
    const gfx::Rect screen = ui::Screen::screens().front()->frame();
    const int w = int(at.size.width), h = int(at.size.height);
    return xshot::grab(int(at.origin.x), int(screen.size.height - at.origin.y - h), w, h);
}

// A learn notification as an input sends it, from its own thread.
void postDetectFromInput(const Ref<OSCNode>& node) {
    std::thread([node] { controlnotes::postDetect(KXOSCDetectNotification, node); }).join();
}
}  // namespace

// Learning on the Visible toggle's Receiving page: Detect shows a waiting prompt in the row; a
// message that reaches no node leaves it waiting; "Pick a Src" in the receiver's inspector
// ends it, so a later message keeps the pick; a second Detect learns the next message's node,
// which the row shows at once.
TEST_F(SendTableMouseXvfbTest, APickEndsAWaitingDetectAndALearnShowsInTheReceiveTable) {
    const Ref<ButtonUIObjectControl>& visible = tab.view->hideButton();
    Ref<ButtonUIObject> button = tab.panels->compositeeTab()->controller()->hideButton();
    ASSERT_TRUE(visible && button);
    Ref<ButtonInspector> buttons = ButtonInspector::install();
    ASSERT_TRUE(inspectByClicking(*visible, *buttons, button));
    ASSERT_TRUE(shellxvfb::choosePage(*app, inspectorWindow, *buttons->tabView, ButtonInspector::kReceivers));
    CellInspectorReceiverController& receive = *buttons->valueController;
    KXNSTableView& table = *receive.tableView;
    const auto path = [&](long row) {
        return receive.objectValueForTableColumn(&table, receive.pathColumn.get(), row).toString();
    };
    const auto clickDetect = [&] {
        // An item control: a press acts through the main queue.
        ASSERT_TRUE(sendtablemouse::click(*receive.detectButton));
    };

    // Detect: the row of the waiting receiver says so.
    clickDetect();
    ASSERT_TRUE(app->runUntil([&] { return table.numberOfRows() > 0 && table.selectedRow() >= 0; }, 10));
    const long row = table.selectedRow();
    Ref<KXNodeReceiver> receiver = button->receiverArray()->lockObjectAtIndex(size_t(row));
    ASSERT_TRUE(receiver);
    EXPECT_TRUE(receiver->detectFlag());
    EXPECT_EQ(path(row), cellinspector::kDetectWaiting);
    postDetectFromInput(nullptr);
    EXPECT_TRUE(receiver->detectFlag()) << "a message that reaches no node teaches nothing";

    // "Pick a Src" in the receiver's inspector, by mouse: the pick ends the detect.
    auto space = OSCAddressSpace::mainAddressSpace();
    const std::string picked = "/SendTableLearn/picked";
    space->findNodeForAddress(picked, true);
    Ref<BoolNodeReceiverInspector> receiverInspector = BoolNodeReceiverInspector::install();
    ASSERT_TRUE(shellxvfb::shownIn(*app, *receiverInspector, inspectorWindow));
    ASSERT_EQ(receiverInspector->firstInspectedObject(), receiver);
    const Ref<OSCNSPopUpButton>& pick = receiverInspector->dataSourcesPUB;
    ASSERT_TRUE(pick);
    int menus = 0;
    ui::Menu::setTestHandler([&](ui::Menu& menu) {
        ++menus;
        return itemFor(&menu, picked);
    });
    ASSERT_TRUE(sendtablemouse::click(*pick));
    ui::Menu::setTestHandler(nullptr);
    ASSERT_EQ(menus, 1);
    EXPECT_EQ(receiver->srcString(), picked);
    EXPECT_FALSE(receiver->detectFlag()) << "the pick ended the detect";
    EXPECT_TRUE(receiver->enabled());
    postDetectFromInput(space->findNodeForAddress("/SendTableLearn/later", true));
    EXPECT_EQ(receiver->srcString(), picked) << "a later message replaced the pick";
    EXPECT_TRUE(app->runUntil([&] { return path(row) == picked; }, 10));

    // A second Detect, then a message: the row shows the learned node without a new inspect.
    clickDetect();
    ASSERT_TRUE(app->runUntil([&] { return receiver->detectFlag(); }, 10));
    std::vector<uint32_t> waiting;
    ASSERT_TRUE(app->runUntil(
        [&] {
            waiting = onScreen(table, "path", row);
            return path(row) == cellinspector::kDetectWaiting && !table.needsDisplay() && !waiting.empty();
        },
        10));
    // The prompt drawn: the screen settles on it.
    ASSERT_TRUE(app->runUntil(
        [&] {
            const std::vector<uint32_t> now = onScreen(table, "path", row);
            const bool same = now == waiting;
            waiting = now;
            return same;
        },
        10));
    const std::string learned = "/SendTableLearn/learned";
    postDetectFromInput(space->findNodeForAddress(learned, true));
    EXPECT_EQ(receiver->srcString(), learned);
    EXPECT_TRUE(app->runUntil([&] { return onScreen(table, "path", row) != waiting; }, 10))
        << "the row still shows the waiting prompt";
    EXPECT_EQ(path(row), learned);

    BoolNodeReceiver::uninspectAll();
    ButtonUIObject::uninspectAll();
}
