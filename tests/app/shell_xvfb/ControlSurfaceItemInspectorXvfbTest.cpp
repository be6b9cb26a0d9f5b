// A control surface's item inspectors on a real X server: the surface made from the Plugins
// tab's new-plug-in menu and inspected from its window, one item of each kind from the add menu
// of "Control Surface Options", each row's item shown in its own "Ctl. Surf." pane in the
// workspace window (the slider's by a double click on it on the canvas). The slider's range,
// scale and label, the button's type and the pop-up's publish type are set in their panes, and
// oscdump, behind an OSC output fed by the items' nodes, prints the published form changing.
// The 2-D position publishes on its node's "X" and "Y". With OSCQuery on, the slider's and
// the button's OSCQuery nodes are described by their labels. Saved and opened again, the
// project's surface keeps every setting its panes made. The "User Interface Inspector"'s Rotate
// and Minimize are item controls: a right press gives each a receiver that oscsend fires.

#include <gtest/gtest.h>

#include "app/devices/J5OSCManager.h"
#include "app/effects/coreimage/UIBuilderInspector.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/plugins/controlsurface/ControlSurfaceItemInspector.h"
#include "app/plugins/controlsurface/ControlSurfaceViewInspector.h"
#include "app/project/ProjectFileManager.h"
#include "app/shell/startup/ShellStartup.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Paths.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/ScrollView.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/shell_xvfb/PluginItemsXvfbSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
using Pane = ControlSurfaceItemInspector::Pane;

// Hands every message its node gets to an OSC output.
struct Forward : OSCNodeDelegateProtocol {
    explicit Forward(Ref<J5OSCOutPort> to) : out(std::move(to)) {}
    void nodeReceivedOSCMessage(const Ref<OSCNode>&, const Ref<OSCMessage>& m) override { out->sendThisMessage(m); }
    void nodeNameChanged(const Ref<OSCNode>&) override {}
    void nodeDeleted(const Ref<OSCNode>&) override {}
    Ref<J5OSCOutPort> out;
};

Ref<ControlSurfaceItemInspector> paneShowing(const std::string& key) {
    for (Pane pane :
         {Pane::Slider, Pane::Button, Pane::PopUp, Pane::ButtonGrid, Pane::SliderGrid, Pane::Position, Pane::Color})
        if (auto i = ControlSurfaceItemInspector::shared(pane); i->key() == key) return i;
    return nullptr;
}

void type(ControlSurfaceItemInspector& pane, const std::string& field, const std::string& text) {
    ASSERT_TRUE(pane.field(field)) << field;
    pane.field(field)->setStringValue(text);
    pane.field(field)->sendAction();
}
}  // namespace

TEST(ControlSurfaceItemInspectorXvfbTest, EachItemOpensItsPaneWhoseEditsReachOSCAndTheSavedProject) {
    shell::installProjectProviders();
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    auto surface =
        std::dynamic_pointer_cast<ControlSurface>(shellxvfb::newPluginFromThePluginsTab(*c, "Control Surface"));
    ASSERT_TRUE(surface);
    Ref<DragTabWindow> window = surface->dragTabWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));
    window->inspectSelectedController();
    Ref<ControlSurfaceViewInspector> options = ControlSurfaceViewInspector::shared();
    ASSERT_TRUE(shellxvfb::shownIn(*app, *options, c->workspaceWindow()));
    const Ref<ControlSurfaceView>& model = surface->controlSurfaceView();

    // Each kind from the add menu; its row shows it in its own pane (the text field in none).
    const std::pair<const char*, const char*> kinds[] = {
        {"Slider", "Ctl. Surf. Slider"},
        {"Button", "Ctl. Surf. Button"},
        {"Multi-Button", "Ctl. Surf. Multi-Button"},
        {"Multi-Slider", "Ctl. Surf. Multi-Slider"},
        {"Pop-Up Button", "Ctl. Surf. PopUp Button"},
        {"Color Wheel", "Ctl. Surf. Color Wheel"},
        {"Text Field", ""},
        {"2D Position", "Ctl. Surf. Position"},
    };
    for (const auto& [title, name] : kinds) {
        SCOPED_TRACE(title);
        const auto titles = options->addMenu()->itemTitles();
        options->addMenu()->noteActivated(int(std::find(titles.begin(), titles.end(), title) - titles.begin()));
        options->refresh();
        const long row = long(model->keys().size()) - 1;
        options->tableView()->selectRowIndex(row);
        const std::string key = model->keys().back();
        Ref<ControlSurfaceItemInspector> pane = paneShowing(key);
        if (!*name) {
            EXPECT_FALSE(pane);
            continue;
        }
        ASSERT_TRUE(pane);
        EXPECT_EQ(pane->name(), name);
        ASSERT_TRUE(shellxvfb::shownIn(*app, *pane, c->workspaceWindow()));
        EXPECT_EQ(pane->title(), "(" + key + ")");
    }

    // OSCQuery, on for a new surface as its options pane shows: the slider's and the button's
    // nodes are described by their names, which their labels give.
    ASSERT_TRUE(surface->oscQueryEnableState());
    EXPECT_EQ(options->oscQueryToggle()->state(), ui::ControlState::On);
    const auto described = [&](const char* key) {
        Ref<OSCNode> node = ControlSurface::oscQueryAddressSpace()->findNodeForAddress(
            std::string("/OSCQUERY/Control_Surface_1/") + key);
        return node ? node->oscDescription() : std::string("(no node)");
    };
    EXPECT_EQ(described("Slider"), "Slider Slider");
    EXPECT_EQ(described("Button"), "Toggle Button");

    // A double click on the slider in grid editing shows it in the slider's pane.
    Ref<UIBuilderView> canvas = shellxvfb::findSubview<UIBuilderView>(surface->contentView());
    ASSERT_TRUE(canvas);
    Ref<UIBuilderInspector> layout = UIBuilderInspector::shared();
    ASSERT_TRUE(shellxvfb::shownIn(*app, *layout, c->workspaceWindow()));
    ASSERT_TRUE(layout->editGridModeButton()->isEnabled());
    layout->editGridModeButton()->performClick();
    ASSERT_TRUE(app->runUntil([&] { return canvas->gridEditing() && canvas->controlForKey("Slider"); }, 10));
    Ref<ui::ScrollView> scroll = shellxvfb::findSubview<ui::ScrollView>(surface->contentView());
    ASSERT_TRUE(scroll);
    scroll->scrollRectToVisible(gfx::Rect(0, canvas->bounds().height() - 100, 10, 100));
    const double cell = canvas->cellSize();
    const gfx::Rect frame = model->gridFrameForKey("Slider");
    const gfx::Point onSlider = canvas->convertPointToView(
        {(frame.x() + 1) * cell, canvas->bounds().height() - (frame.y() + 1) * cell}, nullptr);
    for (int clicks : {1, 2}) {
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, onSlider, 0, clicks));
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, onSlider, 0, clicks));
    }
    Ref<ControlSurfaceItemInspector> slider = ControlSurfaceItemInspector::shared(Pane::Slider);
    EXPECT_EQ(options->selectedKey(), "Slider");
    ASSERT_EQ(slider->key(), "Slider");
    ASSERT_TRUE(shellxvfb::shownIn(*app, *slider, c->workspaceWindow()));
    SliderUIObject::uninspectAll();

    // oscdump behind an output that the items' nodes feed.
    J5OSCManager::Options o;
    o.bindAddress = net::kLoopback;
    o.oscQueryInPortBase = devtest::freeUDPPort();
    Ref<J5OSCManager> manager = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
    devtest::OscDump dump(::testing::TempDir() + "/cs-items-oscdump-" + std::to_string(getpid()) + ".txt");
    const uint16_t dumpPort = dump.port();
    ASSERT_TRUE(dump.started());
    Ref<J5OSCOutPort> out = manager->createNewOutputToAddress("127.0.0.1", dumpPort, "dump");
    ASSERT_TRUE(out);
    ASSERT_TRUE(
        dump.sendUntilPrinted([&] { out->sendThisMessage(OSCMessage::createWithAddress("/hello")); }, "/hello"));
    auto forward = std::make_shared<Forward>(out);
    // The position's node is the parent of "X" and "Y", made with the item.
    const char* const axes[] = {"/Control_Surface_1/2DPosition/X", "/Control_Surface_1/2DPosition/Y"};
    for (const char* path : axes) ASSERT_TRUE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(path)) << path;
    for (const char* path : {"/Control_Surface_1/Slider", "/Control_Surface_1/PopUpButton", axes[0], axes[1]})
        OSCAddressSpace::mainAddressSpace()->findNodeForAddress(path, true)->addDelegate(forward);
    const auto printed = [&](const std::string& text) {
        return app->runUntil([&] { return dump.contents().find(text) != std::string::npos; }, 20);
    };

    // The position: the point goes out on "X" and "Y", one number each.
    model->setValueForKey(CIValue(CIVector::vectorWithXY(0.25, 0.75)), "2DPosition");
    EXPECT_TRUE(printed("/Control_Surface_1/2DPosition/X f 0.25")) << dump.contents();
    EXPECT_TRUE(printed("/Control_Surface_1/2DPosition/Y f 0.75")) << dump.contents();

    // The slider: normalised first, then in the range typed into its pane; a label titles it.
    model->sliderForKey("Slider")->setDoubleValue(0.75);
    EXPECT_TRUE(printed("/Control_Surface_1/Slider f 0.75")) << dump.contents();
    type(*slider, "Max", "10");
    type(*slider, "Min", "-10");
    slider->checkBox("Normalized")->performClick();
    model->sliderForKey("Slider")->setDoubleValue(0.25);
    EXPECT_TRUE(printed("/Control_Surface_1/Slider f -5")) << dump.contents();
    slider->checkBox("Label")->performClick();
    type(*slider, "Label Text", "Fader");
    EXPECT_EQ(model->sliderForKey("Slider")->sliderName(), "Fader");
    EXPECT_EQ(described("Slider"), "Slider Fader");

    // The button made momentary in its pane.
    options->tableView()->selectRowIndex(1);
    Ref<ControlSurfaceItemInspector> button = ControlSurfaceItemInspector::shared(Pane::Button);
    ASSERT_EQ(button->key(), "Button");
    ASSERT_TRUE(shellxvfb::shownIn(*app, *button, c->workspaceWindow()));
    button->checkBox("Toggle")->performClick();
    EXPECT_EQ(model->kindForKey("Button"), UIBuilder::Kind::Momentary);
    button->refresh();
    button->checkBox("Label")->performClick();
    type(*button, "Label Text", "Go");
    EXPECT_EQ(model->buttonForKey("Button")->title(), "Go");
    EXPECT_EQ(described("Button"), "Event Go");

    // The pop-up publishes its index, then its title.
    Ref<PopUpButtonUIObject> menu = model->menuForKey("PopUpButton");
    ASSERT_TRUE(menu);
    menu->removeAllItems();
    menu->addItemsWithTitles({"red", "green", "blue"});
    options->tableView()->selectRowIndex(4);
    Ref<ControlSurfaceItemInspector> popUp = ControlSurfaceItemInspector::shared(Pane::PopUp);
    ASSERT_EQ(popUp->key(), "PopUpButton");
    ASSERT_TRUE(shellxvfb::shownIn(*app, *popUp, c->workspaceWindow()));
    model->setValueForKey(CIValue(2.0), "PopUpButton");
    EXPECT_TRUE(printed("/Control_Surface_1/PopUpButton i 2")) << dump.contents();
    popUp->menu("Send")->selectItemAtIndex(2);
    popUp->menu("Send")->sendAction();
    model->setValueForKey(CIValue(1.0), "PopUpButton");
    EXPECT_TRUE(printed("/Control_Surface_1/PopUpButton s \"green\"")) << dump.contents();
    for (const char* path : {"/Control_Surface_1/Slider", "/Control_Surface_1/PopUpButton", axes[0], axes[1]})
        if (Ref<OSCNode> node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(path))
            node->removeDelegate(forward.get());
    manager->prepareToBeDeleted();

    // Saved and opened again: the settings the panes made are back.
    const std::string saved = paths::temporaryFolder() + "/cs-item-inspectors";
    Ref<ProjectFileManager> projects = ProjectFileManager::mainInstance();
    ASSERT_TRUE(projects->saveProject(saved));
    projects->newProject();
    EXPECT_FALSE(ProjPlugins::findPluginNamed("Control_Surface_1")) << "a new project has no surface";
    ASSERT_TRUE(projects->openProject(saved + ".jexo5"));
    Ref<ControlSurface> reopened;
    ASSERT_TRUE(app->runUntil(
        [&] {
            reopened = std::dynamic_pointer_cast<ControlSurface>(ProjPlugins::findPluginNamed("Control_Surface_1"));
            return reopened && reopened != surface && reopened->controlSurfaceView()->sliderForKey("Slider");
        },
        20))
        << "the surface did not come back";
    const Ref<ControlSurfaceView>& again = reopened->controlSurfaceView();
    EXPECT_EQ(again->sliderForKey("Slider")->minRange(), -10);
    EXPECT_EQ(again->sliderForKey("Slider")->maxRange(), 10);
    EXPECT_FALSE(again->publishNormalizedDS("Slider"));
    EXPECT_EQ(again->itemLabel("Slider"), "Fader");
    EXPECT_EQ(again->kindForKey("Button"), UIBuilder::Kind::Momentary);
    EXPECT_EQ(again->menuPublishTypeDS("PopUpButton"), ControlSurfaceView::kMenuTitle);
    for (const char* path : axes) EXPECT_TRUE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(path)) << path;
    c->tearDown();
}

// Before, Rotate and Minimize were plain window-system buttons: no item control showed a button
// model, so no right press gave them a receiver.
TEST(ControlSurfaceItemInspectorXvfbTest, TheUserInterfaceInspectorsRotateAndMinimizeAreItemControlsFiredOverOSC) {
    pluginitems::Session s;
    ASSERT_TRUE(s.ready());
    Ref<ControlSurface> surface = pluginitems::openPlugIn<ControlSurface>(s, "Control Surface");
    ASSERT_TRUE(surface && surface->dragTabWindow());
    surface->dragTabWindow()->inspectSelectedController();
    // A slider from the options' add menu gives the grid something to turn and shrink to.
    Ref<ControlSurfaceViewInspector> options = ControlSurfaceViewInspector::shared();
    ASSERT_TRUE(shellxvfb::shownIn(*s.app, *options, s.c->workspaceWindow()));
    const auto kinds = options->addMenu()->itemTitles();
    options->addMenu()->noteActivated(int(std::find(kinds.begin(), kinds.end(), "Slider") - kinds.begin()));
    Ref<UIBuilderInspector> pane = UIBuilderInspector::shared();
    ASSERT_TRUE(shellxvfb::shownIn(*s.app, *pane, s.c->workspaceWindow()));
    Ref<UIBuilder> builder = surface->controlSurfaceView();
    ASSERT_EQ(pane->inspectedBuilder(), builder);
    ASSERT_EQ(surface->controlSurfaceView()->keys().size(), 1u);
    // Minimize shows with grid editing.
    builder->setGridMode(true);
    builder->setGridModeEditFlag(true);
    pane->refresh();
    ASSERT_FALSE(pane->widthItemHolder()->isHidden());
    builder->setGridSize({20, 10});

    const pluginitems::Row rotate{"uirotate", nullptr, "", "f 1", true, false};
    const pluginitems::Row minimize{"uiminimize", nullptr, "", "f 1", true, false};
    for (const auto& [row, button] : {std::pair{rotate, pane->rotateButton()}, {minimize, pane->minimizeButton()}}) {
        SCOPED_TRACE(row.name);
        Ref<ButtonUIObject> model = button ? button->buttonUIObject() : nullptr;
        ASSERT_TRUE(model) << "no button model";
        EXPECT_EQ(model->uiItemDescription().rfind(pane->uiItemDescription(), 0), 0u) << model->uiItemDescription();
        const int32_t turns = builder->gridRotate();
        const gfx::Size size = builder->gridSize();
        pluginitems::driveRow(*s.app, s.osc, pane->objectView(), row, model);
        if (row.name == rotate.name) {
            EXPECT_TRUE(s.app->runUntil([&] { return builder->gridRotate() != turns; }, 20)) << "OSC did not rotate";
        } else {
            EXPECT_TRUE(s.app->runUntil([&] { return builder->gridSize() != size; }, 20)) << "OSC did not minimise";
        }
    }
    UIBuilderInspector::shared()->uninspectAll();
    ProjPlugins::singleton()->deleteAllPlugins();
    s.c->tearDown();
}
