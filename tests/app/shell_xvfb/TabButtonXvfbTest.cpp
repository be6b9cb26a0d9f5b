// A tab of the layer's composition panel is a button control in the running application: a
// click on the "Crop" tab's button shows "Button Inspector" for its model in the Inspector
// window; a receiver added in the inspector's receive table and fed by liblo's oscsend on
// 127.0.0.1 selects the tab.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/devices/J5OSCManager.h"
#include "app/elements/inspectors/ButtonInspector.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/render/controllers/CompositeeControllerView.h"
#include "app/uiviews/nib/KXButton.h"
#include "platform/ui/Application.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

TEST(TabButtonXvfbTest, ATabButtonIsInspectedAndItsReceiverSelectsTheTab) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> inspectorWindow = shellxvfb::openInspectorWindow(*c);
    ASSERT_TRUE(inspectorWindow);
    const shellxvfb::CompositionTab tab = shellxvfb::openCompositionTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.view);
    const Ref<KXNSTabView>& tabs = tab.view->compCropSizePosTabView();
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->selectedTabViewIndex(), 0);
    auto crop = std::dynamic_pointer_cast<KXButton>(tabs->buttonArray()->lockObjectAtIndex(1));
    ASSERT_TRUE(crop && crop->buttonUIObject());
    const Ref<ButtonUIObject> model = crop->buttonUIObject();

    // A click on the tab's button inspects its model (and selects the tab).
    Ref<ButtonInspector> inspector = ButtonInspector::install();
    ASSERT_TRUE(app->runUntil(
        [&] {
            shellxvfb::click(*tab.window, *crop, {crop->bounds().midX(), crop->bounds().midY()});
            return inspector->firstInspectedObject() == model;
        },
        10));
    ASSERT_TRUE(shellxvfb::shownIn(*app, *inspector, inspectorWindow));
    ASSERT_TRUE(app->runUntil([&] { return tabs->selectedTabViewIndex() == 1; }, 10));
    tabs->selectTabViewItemAtIndex(0);
    ASSERT_EQ(crop->intValue(), 0);

    // A receiver from the receive table, its address fed by oscsend.
    ASSERT_TRUE(shellxvfb::choosePage(*app, inspectorWindow, *inspector->tabView, ButtonInspector::kReceivers));
    const size_t receivers = model->receiverArray()->lockCount();
    ASSERT_TRUE(shellxvfb::pressOnMain(*app, *inspector->valueController->addButton));
    ASSERT_EQ(model->receiverArray()->lockCount(), receivers + 1);
    auto receiver = std::dynamic_pointer_cast<BoolNodeReceiver>(model->receiverArray()->lockLastObject());
    ASSERT_TRUE(receiver);
    J5OSCManager::Options o;
    o.bindAddress = net::kLoopback;
    o.oscQueryInPortBase = devtest::freeUDPPort();
    Ref<J5OSCManager> manager = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
    Ref<J5OSCInPort> input;
    for (int i = 0; i < 20 && !input; ++i) input = manager->createNewInputForPort(devtest::freeUDPPort(), "tabs");
    ASSERT_TRUE(input);
    receiver->setSrcString("/OSC/tabs/panel/crop");
    receiver->setEnabled(true);
    const std::string cmd = "oscsend 127.0.0.1 " + std::to_string(input->port()) + " /tabs/panel/crop f 1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_TRUE(app->runUntil([&] { return tabs->selectedTabViewIndex() == 1; }, 20));
    EXPECT_EQ(crop->intValue(), 1);
    manager->prepareToBeDeleted();

    ButtonUIObject::uninspectAll();
    c->tearDown();
}
