// Button and slider grids in the running application. No effect host of this build has inputs
// that are lists of values, so the test stands in for one: the parameter panel of an ISF effect
// added to a layer made with Output > New Test Pattern Layer gets a 4 x 2 button grid and a
// 3 x 1 slider grid beside the shader's own input, as a host with list inputs would ask for.
// A click on a pad lights it, the host reads the cells as an array, the grid's gaps show the
// inspection highlight, and Windows > Inspector shows "Multi-Button" with its four pages; a
// Shift-click stops the inspection; a click on a fader shows "Multi-Slider".

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/devices/J5OSCManager.h"
#include "app/effects/core/VidFXChain.h"
#include "app/effects/core/VidFXObject.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/effects/views/VidFXObjectView.h"
#include "app/elements/base/ElementBoxView.h"
#include "app/elements/inspectors/MBGInspector.h"
#include "app/elements/inspectors/MSGInspector.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/panels/LayerFXTab.h"
#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "app/uiviews/groups/CellGroupView.h"
#include "app/uiviews/nib/KXButton.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/shell_xvfb/SendTableMouse.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/app/uiviews/CellGroupTestSupport.h"

namespace {
namespace fs = std::filesystem;
using K = UIBuilder::Kind;

void writeShader() {
    fs::create_directories(paths::userFolder() + "/ISF");
    std::ofstream(paths::userFolder() + "/ISF/Grid Host.fs")
        << R"(/*{"CATEGORIES": ["Grid Shaders"], "INPUTS": [{"NAME": "inputImage", "TYPE": "image"},
 {"NAME": "amount", "TYPE": "float", "DEFAULT": 1.0}]}*/
void main() { gl_FragColor = IMG_THIS_PIXEL(inputImage) * amount; })";
}

// Scrolls the enclosing scroll view until the view shows, as a user would.
bool bringIntoView(ui::Application& app, ui::View& v) {
    ui::ScrollView* scroll = nullptr;
    for (ui::View* s = v.superview(); s && !scroll; s = s->superview()) scroll = dynamic_cast<ui::ScrollView*>(s);
    if (scroll && scroll->documentView())
        scroll->scrollRectToVisible(v.convertRectToView(v.bounds(), scroll->documentView().get()));
    return app.runUntil([&] { return v.visibleRect().size == v.bounds().size; }, 5);
}

void clickCell(ui::Window& window, const ui::View& cell, unsigned modifiers = 0) {
    const gfx::Point at = cell.convertPointToView({cell.bounds().midX(), cell.bounds().midY()}, nullptr);
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, modifiers, 1));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at, modifiers, 1));
}
}  // namespace

TEST(GridElementsXvfbTest, GridsInAnEffectsPanelPlayAndOpenTheirInspectors) {
    writeShader();
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> inspectorWindow = shellxvfb::openInspectorWindow(*c);
    ASSERT_TRUE(inspectorWindow);
    const shellxvfb::CompositionTab tab = shellxvfb::openEffectsTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.window);
    const Ref<Layer>& layer = tab.layer;
    const Ref<DragTabWindow>& window = tab.window;
    const Ref<LayerPanels>& panels = tab.panels;
    Ref<PopUpButtonUIObjectControl> assets = panels->fxTab()->assetPopUpControl;
    ASSERT_TRUE(assets);
    ui::Menu::setTestHandler([](ui::Menu& menu) -> Ref<ui::MenuItem> {
        Ref<ui::MenuItem> group = menu.itemWithTitle("Grid Shaders");
        return group && group->submenu() ? group->submenu()->itemWithTitle("Grid Host") : nullptr;
    });
    shellxvfb::click(*window, *assets, {assets->bounds().width() / 3, assets->bounds().height() / 2});
    ui::Menu::setTestHandler(nullptr);
    const Ref<VidFXChain>& chain = layer->fxController()->chain();
    ASSERT_EQ(chain->count(), 1);
    auto shader = std::dynamic_pointer_cast<VidFXObject>(chain->itemArray()->lockObjectAtIndex(0));
    ASSERT_TRUE(shader && shader->parameterPanel());

    // The stand-in host's list inputs.
    Ref<UIBuilder> panel = shader->parameterPanel();
    ASSERT_TRUE(app->runUntil([&] { return !panel->rebuildPending() && !panel->keys().empty(); }, 20));
    panel->rebuildInterface({{"amount", K::Slider, 0, 1, CIValue(1.0)},
                             {"pads", K::ButtonGrid, 0, 1, CIValue(CIVector::vectorWithXY(4, 2))},
                             {"faders", K::SliderGrid, 0, 1, CIValue(CIVector::vectorWithXY(3, 1))}});
    Ref<UIBuilderView> parameters;
    Ref<CellGroupView> pads, faders;
    ASSERT_TRUE(app->runUntil(
        [&] {
            auto view = std::dynamic_pointer_cast<VidFXObjectView>(shader->objectView());
            parameters = view ? view->parameterView() : nullptr;
            if (!parameters) return false;
            pads = gridtest::cellsOf(parameters->controlForKey("pads"));
            faders = gridtest::cellsOf(parameters->controlForKey("faders"));
            return pads && faders && pads->cellControls().size() == 8 && faders->cellControls().size() == 3;
        },
        20));
    ASSERT_EQ(pads->window(), window.get());
    ASSERT_TRUE(bringIntoView(*app, *pads)) << "the grid can be scrolled into view";

    // A click on pad 2 lights it, the host reads it, and the grid is inspected.
    Ref<MBGInspector> buttons = MBGInspector::install();
    // The host's render pass drains the marked keys every frame, so the test reads the values
    // kept for it instead, which no host takes.
    panel->setStoreAllVals(true);
    clickCell(*window, *pads->cellControls()[2]);
    EXPECT_EQ(panel->normalizedValArrayForKey("pads"), (std::vector<double>{0, 0, 1, 0, 0, 0, 0, 0}));
    const auto kept = panel->takeTriggeredItemVals();
    ASSERT_EQ(kept.count("pads"), 1u);
    ASSERT_FALSE(kept.at("pads").empty());
    const Value& cells = kept.at("pads").back();
    ASSERT_EQ(cells.size(), 8u);
    EXPECT_EQ(cells.at(2).toDouble(), 1.0) << "the host is handed the lit pad";
    panel->setStoreAllVals(false);
    Ref<CellGroup> padGroup = pads->group();
    EXPECT_EQ(buttons->firstInspectedObject(), padGroup);
    ASSERT_TRUE(shellxvfb::shownIn(*app, *buttons, inspectorWindow));
    EXPECT_EQ(buttons->name(), "Multi-Button");
    ASSERT_TRUE(buttons->tabView);
    EXPECT_EQ(buttons->tabView->tabViewItems().size(), 4u);
    ASSERT_TRUE(buttons->titleButton && buttons->echoItemsButton);
    EXPECT_EQ(buttons->titleButton->window(), inspectorWindow.get());

    // The inspected grid's gaps show the highlight (the 1-point edge left of the first pad).
    ASSERT_TRUE(app->runUntil([&] { return !pads->needsDisplay(); }, 5));
    Ref<ui::Image> shot = pads->grab();
    ASSERT_TRUE(shot);
    auto colors = ButtonUIObject::_buttonColorDict();
    const auto highlight = colors ? colors->colorAt({"selected", "unsync", "onStrokeColor"}) : std::nullopt;
    ASSERT_TRUE(highlight);
    const ui::Color edge = shot->colorAt(0, int(pads->bounds().height() / 2));
    EXPECT_NEAR(edge.red, highlight->red, 0.02);
    EXPECT_NEAR(edge.green, highlight->green, 0.02);
    EXPECT_NEAR(edge.blue, highlight->blue, 0.02);

    // A range learn from two presses sent by oscsend makes the receivers of the block, which then
    // drive their pads.
    J5OSCManager::Options o;
    o.bindAddress = net::kLoopback;
    o.oscQueryInPortBase = devtest::freeUDPPort();
    Ref<J5OSCManager> manager = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
    Ref<J5OSCInPort> input;
    for (int i = 0; i < 20 && !input; ++i) input = manager->createNewInputForPort(devtest::freeUDPPort(), "pads");
    ASSERT_TRUE(input);
    Ref<MBGInspectorReceiverController> learn = buttons->receiverController;
    ASSERT_TRUE(learn && learn->detectButton && learn->detectStylePUB && learn->detectKindButton);
    learn->detectStylePUB->selectItemAtIndex(DetectRun::kRange);
    learn->detectKindButton->selectItemAtIndex(int(ReceiverDetectKind::OSC));
    learn->detectButton->toggle();
    ASSERT_TRUE(app->runUntil([&] { return learn->detectRun()->detectingRange(); }, 10)) << "Detect is on";
    ASSERT_EQ(devtest::oscsend(input->port(), "/pad/1/key/60", "f", "1"), 0);
    ASSERT_TRUE(app->runUntil([&] { return learn->detectRun()->lastDetectedAddress().has_value(); }, 20));
    ASSERT_EQ(devtest::oscsend(input->port(), "/pad/2/key/61", "f", "1"), 0);
    ASSERT_TRUE(app->runUntil([&] { return padGroup->receiverArray()->lockCount() == 4; }, 20));
    std::vector<std::string> sources;
    padGroup->receiverArray()->lockForEach([&](const Ref<KXNodeReceiver>& r) { sources.push_back(r->srcString()); });
    EXPECT_EQ(sources, (std::vector<std::string>{"/OSC/pad/1/key/60", "/OSC/pad/2/key/60", "/OSC/pad/1/key/61",
                                                 "/OSC/pad/2/key/61"}));
    EXPECT_TRUE(app->runUntil([&] { return !learn->detectButton->boolValue(); }, 10));
    ASSERT_EQ(devtest::oscsend(input->port(), "/pad/2/key/61", "f", "1"), 0);
    EXPECT_TRUE(app->runUntil([&] { return panel->normalizedValArrayForKey("pads").at(3) == 1.0; }, 20))
        << "receiver 3 drives pad 3";
    // The input tells learns of a message after its receivers ran: that notice must be past
    // before the learn below starts, or the learn takes that message.
    ASSERT_TRUE(app->runUntil([&] { return input->receivedMessages() == 3; }, 20));

    // A learn on the chosen receiver waits through a refresh of the inspector's tables.
    tableviews::selectRowIndex(*buttons->valueTable, 0);
    const Ref<KXNodeReceiver> first = padGroup->receiverArray()->lockObjectAtIndex(0);
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (buttons->needsRefresh()) buttons->refresh();
            return first->inspected();
        },
        5));
    first->startOSCDetect();
    buttons->setTablesNeedRefresh(true);
    buttons->refresh();
    EXPECT_TRUE(first->detectWaiting()) << "a refresh of the tables ended the learn";
    first->stopAllDetects();

    // The triggers page's table and learning controls are item controls: a right press on a
    // button shows its item menu.
    for (const auto& [name, view] :
         std::initializer_list<std::pair<const char*, Ref<ui::View>>>{{"add", learn->addButton},
                                                                      {"delete", learn->deleteButton},
                                                                      {"clear", learn->clearButton},
                                                                      {"Detect", learn->detectButton},
                                                                      {"kind", learn->detectKindButton},
                                                                      {"style", learn->detectStylePUB}}) {
        SCOPED_TRACE(name);
        auto* control = dynamic_cast<KXUIObjectControl*>(view.get());
        ASSERT_TRUE(control) << "a plain window-system control";
        if (!dynamic_cast<KXButton*>(control)) continue;
        ASSERT_TRUE(sendtablemouse::reveal(*control, control->bounds()));
        const std::vector<std::string> titles = shellxvfb::rightClickMenu(
            *inspectorWindow,
            control->convertPointToView({control->bounds().midX(), control->bounds().midY()}, nullptr));
        EXPECT_TRUE(!titles.empty() && titles.front() == "Use Data Source") << titles.size() << " menu items";
    }

    // Shift-click stops the inspection and changes no pad.
    const std::vector<double> before = panel->normalizedValArrayForKey("pads");
    clickCell(*window, *pads->cellControls()[5], ui::kShiftKeyMask);
    EXPECT_FALSE(padGroup->inspected());
    EXPECT_EQ(panel->normalizedValArrayForKey("pads"), before);

    // A fader click shows the slider grid's inspector.
    ASSERT_TRUE(bringIntoView(*app, *faders));
    Ref<MSGInspector> sliders = MSGInspector::install();
    clickCell(*window, *faders->cellControls()[1]);
    EXPECT_EQ(sliders->firstInspectedObject(), faders->group());
    ASSERT_TRUE(shellxvfb::shownIn(*app, *sliders, inspectorWindow));
    EXPECT_EQ(sliders->name(), "Multi-Slider");
    EXPECT_EQ(panel->normalizedValArrayForKey("faders").size(), 3u);
    // Its learn, too, waits through a refresh of the tables.
    Ref<CellGroup> faderGroup = faders->group();
    const Ref<KXNodeReceiver> fader = faderGroup->createNewReceiver();
    ASSERT_TRUE(fader);
    sliders->setTablesNeedRefresh(true);
    tableviews::selectRowIndex(*sliders->valueTable, 0);
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (sliders->needsRefresh()) sliders->refresh();
            return fader->inspected();
        },
        5));
    fader->startOSCDetect();
    sliders->setTablesNeedRefresh(true);
    sliders->refresh();
    EXPECT_TRUE(fader->detectWaiting()) << "a refresh of the slider grid's tables ended the learn";
    fader->stopAllDetects();
    c->tearDown();
}
