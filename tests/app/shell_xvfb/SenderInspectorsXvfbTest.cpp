// The OSC and DMX sender inspectors in the shell's Inspector window: a cue value's send
// table gets an OSC row and a DMX row, each type chosen from its Type cell by mouse; selecting each row shows that sender's inspector in
// the Inspector window, with the sender's settings, and an edit there reaches the sender;
// the DMX colour pop-ups carry the inspector's description, and an item picked from their menus
// reaches the sender and stays through the inspector's refreshes.

#include <gtest/gtest.h>

#include "app/control/cues/CueValueDataSource.h"
#include "app/control/inspectors/CueValueDataSourceInspector.h"
#include "app/control/inspectors/DataProviderSenderController.h"
#include "app/devices/DMXSenderInspector.h"
#include "app/devices/OSCSenderInspector.h"
#include "app/shell/startup/AppController.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/app/shell_xvfb/SendTableMouse.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

TEST(SenderInspectorsXvfbTest, SendTableRowsOpenTheirInspectorsInTheInspectorWindow) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();

    // Windows > Inspector.
    Ref<ui::Window> inspectorWindow = shellxvfb::openInspectorWindow(*c);
    ASSERT_TRUE(inspectorWindow);

    // A cue value in the Inspector window, on its send tab, with an OSC row and a DMX row.
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Cues/senders/Value 1", true);
    auto cue = CueValueDataSource::createWithNode(node, kCueTypeFloat);
    ASSERT_TRUE(cue);
    CueValueDataSource::inspectThisObject(cue);
    Ref<CueValueDataSourceInspector> cueInspector = CueValueDataSourceInspector::install();
    cueInspector->refresh();
    cueInspector->tabView->selectTabViewItemAtIndex(1);
    cueInspector->tabViewElementChanged();
    Ref<DataProviderSenderController> table = cueInspector->senderController;
    ASSERT_TRUE(table && table->tableView && table->addButton);
    const int first = cue->dataSenderCount();
    auto* add = dynamic_cast<KXButton*>(table->addButton.get());
    ASSERT_TRUE(add);
    add->performClick();
    add->performClick();
    ASSERT_EQ(cue->dataSenderCount(), first + 2);
    // Each row's type chosen from its Type cell's menu by mouse.
    ASSERT_TRUE(app->runUntil([&] { return table->tableView->numberOfRows() == first + 2; }, 5));
    const std::vector<std::string> types{"None", "OSC", "MIDI", "DMX"};
    EXPECT_EQ(sendtablemouse::choose(*table, table->typeColumn, first, "OSC"), types);
    EXPECT_EQ(sendtablemouse::choose(*table, table->typeColumn, first + 1, "DMX"), types);
    Ref<OSCSender> osc = cue->dataSenderAtIndex(first)->oscSender();
    Ref<DMXSender> dmx = cue->dataSenderAtIndex(first + 1)->dmxSender();
    ASSERT_TRUE(osc && dmx);
    osc->setMsgAddress("/cue/out");
    dmx->setChannel(17);

    auto shownInInspectorWindow = [&](InspectorObject& inspector) {
        return app->runUntil(
            [&] {
                inspector.refresh();
                const Ref<ui::View> pane = inspector.objectView();
                return pane && pane->window() == inspectorWindow.get();
            },
            10);
    };

    // The OSC row: the OSC sender inspector shows its sender.
    Ref<OSCSenderInspector> oscInspector = OSCSenderInspector::install();
    tableviews::selectRowIndex(*table->tableView, first);
    EXPECT_EQ(oscInspector->firstInspectedObject(), osc);
    EXPECT_TRUE(osc->inspected());
    ASSERT_TRUE(shownInInspectorWindow(*oscInspector));
    EXPECT_EQ(oscInspector->msgAddressField->stringValue(), "/cue/out");
    EXPECT_EQ(oscInspector->tabView->selectedTabViewIndex(), 2) << "a float cue's OSC sender sends floats";
    oscInspector->lowIntField->setStringValue("12");
    oscInspector->lowIntField->sendAction();
    EXPECT_EQ(osc->lowIntVal(), 12);

    // The DMX row: the DMX sender inspector shows its sender.
    Ref<DMXSenderInspector> dmxInspector = DMXSenderInspector::install();
    tableviews::selectRowIndex(*table->tableView, first + 1);
    EXPECT_EQ(dmxInspector->firstInspectedObject(), dmx);
    ASSERT_TRUE(shownInInspectorWindow(*dmxInspector));
    EXPECT_EQ(dmxInspector->channelField->intValue(), 17);
    EXPECT_EQ(dmxInspector->bitDepthPopUp->indexOfSelectedItem(), 0);
    // Its colour pop-ups are described pop-ups on the colour tab. The tab's change asks for a
    // refresh, which may come before or after the picks: an item picked from each pop-up's
    // menu reaches the sender and stays through the refreshes, as the window's tick does them.
    dmxInspector->tabView->selectTabViewItemAtIndex(1);
    struct Pick {
        Ref<KXPopUpButton> popUp;
        const char* suffix;
        const char* item;
    };
    for (const Pick& p : {Pick{dmxInspector->colorModePopUp, " -> Color Mode", "HSB"},
                          Pick{dmxInspector->alphaModePopUp, " -> Alpha Mode", "Multiply"}}) {
        SCOPED_TRACE(p.suffix);
        ASSERT_TRUE(p.popUp && p.popUp->popUpButtonUIObject());
        EXPECT_EQ(p.popUp->window(), inspectorWindow.get());
        EXPECT_EQ(p.popUp->popUpButtonUIObject()->uiItemDescription(),
                  dmxInspector->uiItemDescription() + p.suffix + " Pop-Up Button");
        const int64_t item = p.popUp->indexOfItemWithTitle(p.item);
        ASSERT_EQ(item, 2);
        p.popUp->noteActivated(int(item));
    }
    EXPECT_TRUE(app->runUntil(
        [&] {
            dmxInspector->refresh();
            return dmx->colorMode() == 2 && dmx->colorAlphaMode() == 2 &&
                   dmxInspector->colorModePopUp->indexOfSelectedItem() == 2 &&
                   dmxInspector->alphaModePopUp->indexOfSelectedItem() == 2;
        },
        10));
    EXPECT_EQ(dmxInspector->firstInspectedObject(), dmx);

    // The table's add and delete buttons and the values tab's mode pop-up and buttons are item
    // controls (plain window buttons before: the casts failed, a right press showed nothing).
    const Ref<CVDSInspectorValsController>& vals = cueInspector->valsController;
    for (const Ref<ui::View>& b : {table->addButton, table->deleteButton, vals->addButton, vals->deleteButton})
        EXPECT_TRUE(dynamic_cast<KXButton*>(b.get()));
    EXPECT_TRUE(dynamic_cast<KXPopUpButton*>(vals->modeButton.get()));
    ASSERT_TRUE(add->window());
    ASSERT_TRUE(sendtablemouse::reveal(*add, add->bounds()));
    const gfx::Point at = add->convertPointToView({add->bounds().midX(), add->bounds().midY()}, nullptr);
    const std::vector<std::string> titles = shellxvfb::rightClickMenu(*add->window(), at);
    ButtonUIObject::uninspectAll();
    ASSERT_FALSE(titles.empty()) << "no item menu";
    EXPECT_EQ(titles.front(), "Use Data Source");

    CueValueDataSource::uninspectAll();
    OSCSender::uninspectAll();
    DMXSender::uninspectAll();
    c->tearDown();
}
