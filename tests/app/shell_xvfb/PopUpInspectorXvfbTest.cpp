// The pop-up element and its inspector in the running application: an ISF filter with a long
// input of labelled values, added to a layer made with Output > New Test Pattern Layer from the
// effects tab's asset pop-up, shows a pop-up element in its parameter panel; a Shift-click on
// the pop-up shows "Pop-Up Button Inspector" in Windows > Inspector with the labels as rows;
// an item learns an OSC address from liblo's oscsend on 127.0.0.1, and the next message to that
// address chooses the item, which the control shows and the filter reads as the item's value.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/devices/J5OSCManager.h"
#include "app/effects/core/VidFXChain.h"
#include "app/effects/isf/ISFFXObject.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/effects/views/VidFXObjectView.h"
#include "app/elements/inspectors/PUBInspector.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/containers/KXSafeString.h"
#include "app/render/controllers/LayerFXController.h"
#include "platform/foundation/Paths.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbPixels.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
using shellxvfb::grey;
using shellxvfb::onScreen;
namespace fs = std::filesystem;

void writeShader() {
    fs::create_directories(paths::userFolder() + "/ISF");
    std::ofstream(paths::userFolder() + "/ISF/PopUp Shader.fs")
        << R"(/*{"CATEGORIES": ["PopUp Shaders"], "INPUTS": [{"NAME": "inputImage", "TYPE": "image"},
 {"NAME": "mode", "TYPE": "long", "VALUES": [3, 7, 9], "LABELS": ["Red", "Green", "Blue"], "DEFAULT": 7}]}*/
void main() { vec4 c = IMG_THIS_PIXEL(inputImage); gl_FragColor = vec4(c.rgb * float(mode) / 9.0, c.a); })";
}
}  // namespace

TEST(PopUpInspectorXvfbTest, AShaderMenuIsAPopUpWhoseItemsLearnAndChooseOverOSC) {
    writeShader();
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> inspectorWindow = shellxvfb::openInspectorWindow(*c);
    ASSERT_TRUE(inspectorWindow);
    const shellxvfb::CompositionTab tab = shellxvfb::openEffectsTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.window);
    const Ref<Layer>& layer = tab.layer;
    const Ref<DragTabWindow>& window = tab.window;
    Ref<PopUpButtonUIObjectControl> assets = tab.panels->fxTab()->assetPopUpControl;
    ASSERT_TRUE(assets);
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        Ref<ui::MenuItem> group = menu.itemWithTitle("PopUp Shaders");
        return group && group->submenu() ? group->submenu()->itemWithTitle("PopUp Shader") : nullptr;
    });
    ASSERT_TRUE(app->runUntil(
        [&] {
            shellxvfb::click(*window, *assets, {assets->bounds().width() / 3, assets->bounds().height() / 2});
            return layer->fxController()->chain()->count() == 1;
        },
        20));
    ui::Menu::setTestHandler(nullptr);
    auto shader =
        std::dynamic_pointer_cast<ISFFXObject>(layer->fxController()->chain()->itemArray()->lockObjectAtIndex(0));
    ASSERT_TRUE(shader);

    // The parameter panel shows the pop-up element with the labels.
    Ref<UIBuilderView> parameters;
    ASSERT_TRUE(app->runUntil(
        [&] {
            auto view = std::dynamic_pointer_cast<VidFXObjectView>(shader->objectView());
            parameters = view ? view->parameterView() : nullptr;
            return parameters && parameters->popUpForKey("mode");
        },
        20));
    Ref<PopUpButtonUIObjectControl> control = parameters->popUpForKey("mode");
    Ref<PopUpButtonUIObject> popUp = control->popUp();
    ASSERT_TRUE(popUp && control->window() == window.get());
    EXPECT_EQ(popUp->allItemNames(), (std::vector<std::string>{"Red", "Green", "Blue"}));
    EXPECT_EQ(popUp->displayString(), "Green");
    // Drawn by the render loop in the theme's off fill (grey 114).
    const int w = int(control->bounds().width()), h = int(control->bounds().height());
    std::vector<uint32_t> px;
    auto face = [&] { return px.size() == size_t(w * h) ? px[size_t(h / 2 * w + w / 2)] : 0u; };
    ASSERT_TRUE(app->runUntil([&] { return (px = onScreen(*control), grey(face(), 114)); }, 20))
        << std::hex << face() << std::dec << " at "
        << shellxvfb::describe(
               control->window()->convertRectToScreen(control->convertRectToView(control->bounds(), nullptr)))
        << (control->isHiddenOrHasHiddenAncestor() ? " hidden" : "") << (control->needsRender() ? " to render" : "")
        << "\n"
        << xshot::stacking();
    const std::vector<uint32_t> green = px;

    // A Shift-click inspects it in the Inspector window.
    Ref<PUBInspector> inspector = PUBInspector::install();
    ASSERT_TRUE(app->runUntil(
        [&] {
            const gfx::Point at =
                control->convertPointToView({control->bounds().midX(), control->bounds().midY()}, nullptr);
            window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, ui::kShiftKeyMask, 1));
            window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at, ui::kShiftKeyMask, 1));
            return inspector->firstInspectedObject() == popUp;
        },
        10));
    EXPECT_EQ(inspector->name(), "Pop-Up Button Inspector");
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (inspector->needsRefresh()) inspector->refresh();
            const Ref<ui::View> pane = inspector->objectView();
            return pane && pane->window() == inspectorWindow.get();
        },
        10));
    auto title = std::dynamic_pointer_cast<ObjectChainObjectView>(inspector->objectView());
    ASSERT_TRUE(title && title->rightJustifiedString());
    EXPECT_EQ(title->rightJustifiedString()->string(), "Green");
    EXPECT_EQ(inspector->tabView->tabViewItems().size(), 5u);
    // The inspector outlives a shell, on the page an earlier case left it: the learn below is
    // started from the items page, as a user's is.
    inspector->tabView->selectTabViewItemAtIndex(PUBInspector::kItems);
    KXNSOutlineView& items = *inspector->itemTable;
    ASSERT_TRUE(app->runUntil([&] { return items.numberOfRows() == 3; }, 5));

    // "Blue" learns the address of the next OSC message.
    J5OSCManager::Options o;
    o.bindAddress = net::kLoopback;
    o.oscQueryInPortBase = devtest::freeUDPPort();
    Ref<J5OSCManager> manager = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
    Ref<J5OSCInPort> input;
    for (int i = 0; i < 20 && !input; ++i) input = manager->createNewInputForPort(devtest::freeUDPPort(), "pub48");
    ASSERT_TRUE(input);
    PUBInspectorItemController& rows = *inspector->itemController;
    outlineviews::selectRowIndex(items, 2);
    rows.detectKindButton->selectItemAtIndex(int(ReceiverDetectKind::OSC));
    rows.detectButton->setBoolValueAndOutput(true, false);
    rows.detectButtonUsed(nullptr);
    auto blue = std::dynamic_pointer_cast<PUBMenuItem>(items.itemAtRow(2));
    ASSERT_TRUE(blue && blue->boolReceiver());
    // The inspector's tables refresh before the message comes (the learn's own change marks
    // them): the learn waits on.
    inspector->setTablesNeedRefresh(true);
    inspector->refresh();
    ASSERT_TRUE(blue->boolReceiver() && blue->boolReceiver()->detectWaiting())
        << "a refresh of the tables ended the learn";
    const std::string send = "oscsend 127.0.0.1 " + std::to_string(input->port()) + " /pub48/blue f 1";
    ASSERT_EQ(std::system(send.c_str()), 0);
    ASSERT_TRUE(app->runUntil([&] { return blue->boolReceiver()->enabled(); }, 20));
    const std::string learnt = blue->boolReceiver()->srcString();
    EXPECT_NE(learnt.find("pub48/blue"), std::string::npos) << learnt;
    EXPECT_TRUE(app->runUntil(
        [&] {
            items.reloadData();
            return rows.objectValueForTableColumnByItem(&items, rows.pathColumn.get(), blue).toString() == learnt;
        },
        5));

    // The next message chooses "Blue"; the filter reads its value.
    ASSERT_EQ(std::system(send.c_str()), 0);
    EXPECT_TRUE(app->runUntil([&] { return popUp->displayString() == "Blue"; }, 20)) << popUp->displayString();
    EXPECT_TRUE(app->runUntil([&] { return onScreen(*control) != green; }, 20)) << "the control shows the new title";
    // The panel hands the filter the chosen position at its next pass (a render runs it).
    EXPECT_EQ(shader->parameterPanel()->valueForKey("mode").number(), 2);
    EXPECT_TRUE(app->runUntil(
        [&] {
            auto v = shader->holder()->currentValue("mode");
            return (v && v->l == 9) || shader->parameterPanel()->triggeredCount() > 0;
        },
        20));
    shader->holder()->popUIItemsToFilter();
    auto value = shader->holder()->currentValue("mode");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->l, 9);

    // A learn on the navigation page's index receiver waits through a refresh of the tables too.
    inspector->tabView->selectTabViewItemAtIndex(PUBInspector::kNavigation);
    KXNSTableView& nav = *inspector->navTable;
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (inspector->needsRefresh()) inspector->refresh();
            return nav.numberOfRows() == 6;
        },
        5));
    tableviews::selectRowIndex(nav, 4);
    const Ref<KXNodeReceiver> index = popUp->indexReceiver();
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (inspector->needsRefresh()) inspector->refresh();
            return index->inspected();
        },
        5));
    index->startOSCDetect();
    inspector->setTablesNeedRefresh(true);
    inspector->refresh();
    EXPECT_TRUE(index->detectWaiting()) << "a refresh of the tables ended the navigation learn";
    index->stopAllDetects();
    manager->prepareToBeDeleted();
    PopUpButtonUIObject::uninspectAll();
    c->tearDown();
}
