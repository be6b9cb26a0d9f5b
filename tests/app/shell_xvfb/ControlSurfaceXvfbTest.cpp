// A control surface on a real X server: made from the Plugins tab's new-plug-in menu, its window
// showing the canvas and its preset strip; its window's inspect action shows "User Interface
// Inspector" and "Control Surface Options" in the workspace window; one item of each kind comes
// from the add menu (a "Color Wheel" among them), the edit box and size fields put the canvas
// into grid editing on a 24 x 40 grid; the slider is dragged three cells by the mouse and
// resized from a handle, the selection box drawn on screen around it, duplicated from the context menu, and its
// copy inspected by a double click. Then the options below the table: "Send" off for the slider,
// the button put in a "Mutex Group" by name, and the layout exported with "Export JSON" and
// brought back with "Import JSON" after an item was deleted; the button grid set to send its
// index, the colour wheel's red, green, blue and alpha published, and the button renamed by
// editing its key in the table. Last, a click on the "Key" header sorts the table (its indicator
// drawn on screen), a click in a row's send box switches the slider back on, and the slider
// grid's range typed below the table reaches its sliders' own nodes. An imported layout naming a
// stand-alone pop-up button shows it on the canvas.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/effects/coreimage/UIBuilderInspector.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/elements/presets/LocalPresetUIObjectControl.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/plugins/controlsurface/ControlSurfaceViewInspector.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/ScrollView.h"
#include "tests/app/shell_xvfb/ShellXvfbPixels.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/app/shell_xvfb/UIBuilderXvfbSupport.h"

namespace {
using gfx::Point;
using gfx::Rect;

// The colour the selection box is drawn in.
uint32_t selectionColour(const ui::View& view) {
    ui::Color c = ui::Color::deviceRGB(1, 0, 0, 1);
    if (FormatSupplier* supplier = views::nearestFormatSupplier(&view))
        if (auto attribs = supplier->tableAttribs(); attribs && attribs->selection) c = *attribs->selection;
    const auto byte = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return byte(c.red) << 16 | byte(c.green) << 8 | byte(c.blue);
}

bool near(uint32_t a, uint32_t b) {
    for (int shift : {16, 8, 0})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 24) return false;
    return true;
}

// A control surface from the Plugins tab, its window on screen and inspected, "Control Surface
// Options" shown; null when a step fails.
Ref<ControlSurface> surfaceOnScreen(AppController& c) {
    Ref<ui::Application> app = ui::Application::sharedApplication();
    auto surface =
        std::dynamic_pointer_cast<ControlSurface>(shellxvfb::newPluginFromThePluginsTab(c, "Control Surface"));
    Ref<DragTabWindow> window = surface ? surface->dragTabWindow() : nullptr;
    if (!window || !app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10)) return nullptr;
    window->inspectSelectedController();
    if (!shellxvfb::shownIn(*app, *ControlSurfaceViewInspector::shared(), c.workspaceWindow())) return nullptr;
    return surface;
}

// A layout file of that text picked by "Import JSON".
void importLayout(const std::string& json) {
    const std::string file =
        (std::filesystem::path(::testing::TempDir()) / ("cs-import-" + std::to_string(getpid()) + ".json")).string();
    std::ofstream(file) << json;
    ui::SavePanel::setTestHandler([&](const ui::SavePanel&) { return std::vector<std::string>{file}; });
    ControlSurfaceViewInspector::shared()->importJSONButton()->performClick();
    ui::SavePanel::setTestHandler(nullptr);
    std::filesystem::remove(file);
}
}  // namespace

TEST(ControlSurfaceXvfbTest, GridEditingFromTheUserInterfaceInspectorMovesAndResizesAnItem) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    auto surface =
        std::dynamic_pointer_cast<ControlSurface>(shellxvfb::newPluginFromThePluginsTab(*c, "Control Surface"));
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->pluginName(), "Control_Surface_1");
    Ref<DragTabWindow> window = surface->dragTabWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));
    Ref<UIBuilderView> canvas = shellxvfb::findSubview<UIBuilderView>(surface->contentView());
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->panel(), surface->controlSurfaceView());
    EXPECT_EQ(canvas->window(), window.get());
    auto strip = shellxvfb::findSubview<LocalPresetUIObjectControl>(surface->contentView());
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->window(), window.get());

    // The window's inspect action (its inspect button's) shows the user interface inspector.
    window->inspectSelectedController();
    Ref<UIBuilderInspector> pane = UIBuilderInspector::shared();
    ASSERT_TRUE(shellxvfb::shownIn(*app, *pane, c->workspaceWindow()));
    EXPECT_EQ(pane->inspectedBuilder(), surface->controlSurfaceView());

    // "Control Surface Options" beside it: one item of each kind from its add menu.
    Ref<ControlSurfaceViewInspector> options = ControlSurfaceViewInspector::shared();
    ASSERT_TRUE(shellxvfb::shownIn(*app, *options, c->workspaceWindow()));
    for (const std::string& title : ControlSurfaceViewInspector::addMenuTitles()) {
        const auto titles = options->addMenu()->itemTitles();
        options->addMenu()->noteActivated(int(std::find(titles.begin(), titles.end(), title) - titles.begin()));
    }
    const Ref<ControlSurfaceView>& model = surface->controlSurfaceView();
    const std::vector<std::string> keys{"Slider",      "Button",     "Multi-Button", "Multi-Slider",
                                        "PopUpButton", "ColorWheel", "TextField",    "2DPosition"};
    ASSERT_EQ(model->keys(), keys);
    options->refresh();
    EXPECT_EQ(options->numberOfRowsInTableView(options->tableView().get()), 8);
    EXPECT_EQ(model->kindNameForKey("ColorWheel"), "ColorElementHSV");
    ASSERT_TRUE(app->runUntil([&] { return canvas->keys() == keys; }, 10));
    for (const std::string& key : keys)
        EXPECT_TRUE(canvas->controlForKey(key) && canvas->controlForKey(key)->window() == window.get()) << key;
    pane->refresh();
    ASSERT_TRUE(pane->editGridModeButton()->isEnabled()) << "the canvas is on the grid";
    pane->editGridModeButton()->performClick();  // a platform button: the window system's click
    ASSERT_TRUE(model->gridModeEditFlag());
    pane->refresh();
    ASSERT_FALSE(pane->widthItemHolder()->isHidden());
    pane->widthField()->setStringValue("24");
    pane->heightField()->setStringValue("40");
    pane->widthField()->sendAction();
    ASSERT_EQ(model->gridSize(), (gfx::Size{24, 40}));
    ASSERT_TRUE(app->runUntil([&] { return canvas->gridEditing() && canvas->frame().height() > 300; }, 10));
    // The top of the canvas in view.
    Ref<ui::ScrollView> scroll = shellxvfb::findSubview<ui::ScrollView>(surface->contentView());
    ASSERT_TRUE(scroll);
    scroll->scrollRectToVisible(gfx::Rect(0, canvas->bounds().height() - 100, 10, 100));
    shellxvfb::guideShot(*window, "guide-08-control-surface");
    const double cell = canvas->cellSize();
    ASSERT_GE(cell, 14);
    ASSERT_EQ(model->gridFrameForKey("Slider"), Rect(0, 0, 8, 2));

    // Grid points to the window; a press on the slider, three cells in thirty small moves.
    const auto at = [&](Point grid) {
        return canvas->convertPointToView({grid.x, canvas->bounds().height() - grid.y}, nullptr);
    };
    const auto send = [&](ui::EventType type, Point grid) { window->sendEvent(ui::Event::mouseEvent(type, at(grid))); };
    const Point press{4 * cell, 1 * cell};
    send(ui::EventType::LeftMouseDown, press);
    for (int i = 1; i <= 30; ++i) send(ui::EventType::LeftMouseDragged, {press.x + i * cell / 10, press.y});
    send(ui::EventType::LeftMouseUp, {press.x + 3 * cell, press.y});
    EXPECT_EQ(model->gridFrameForKey("Slider"), Rect(3, 0, 8, 2));
    EXPECT_EQ(canvas->gridEditor().selection(), (std::vector<std::string>{"Slider"}));

    // The bottom right handle two cells down and right.
    const auto handle = canvas->gridEditor().handleRect(UIBuilderGridEditor::Handle::BottomRight, cell);
    ASSERT_TRUE(handle);
    send(ui::EventType::LeftMouseDown, {handle->midX(), handle->midY()});
    send(ui::EventType::LeftMouseDragged, {handle->midX() + 2 * cell, handle->midY() + 2 * cell});
    send(ui::EventType::LeftMouseUp, {handle->midX() + 2 * cell, handle->midY() + 2 * cell});
    EXPECT_EQ(model->gridFrameForKey("Slider"), Rect(3, 0, 10, 4));

    // On screen: the selection box along the item's left edge, none where the item was. The
    // window is moved to the top of the screen, so the canvas, taller than it, stays on screen.
    const gfx::Rect visible = ui::Screen::mainScreen()->visibleFrame();
    window->setFrameOrigin({window->frame().x(), visible.maxY() - window->frame().height()});
    const uint32_t box = selectionColour(*canvas);
    ASSERT_TRUE(app->runUntil(
        [&] {
            const std::vector<uint32_t> px = shellxvfb::onScreen(*canvas);
            const int width = int(canvas->bounds().width());
            const auto pixel = [&](double x, double y) { return px.at(size_t(int(y) * width + int(x))); };
            bool edge = false;
            for (int dx = -1; dx <= 1; ++dx) edge = edge || near(pixel(3 * cell + dx, 2 * cell), box);
            return edge && !near(pixel(1.5 * cell, 1 * cell), box);
        },
        10))
        << "the selection box on screen";

    // The context menu from a right press on empty space: the item duplicated and selected.
    ui::Menu::setTestHandler([](ui::Menu& m) { return m.itemWithTitle("Duplicate Selected Items"); });
    send(ui::EventType::RightMouseDown, {20 * cell, 12 * cell});
    ui::Menu::setTestHandler(nullptr);
    EXPECT_EQ(model->keys().size(), 9u);
    EXPECT_EQ(model->keys().back(), "Slider_2");
    EXPECT_EQ(canvas->gridEditor().selection(), (std::vector<std::string>{"Slider_2"}));
    EXPECT_TRUE(canvas->controlForKey("Slider_2") && canvas->controlForKey("Slider_2")->window() == window.get());

    // A double click on the copy: its row in "Control Surface Options", its slider inspected.
    const gfx::Point onCopy = at({5 * cell, 1 * cell});
    for (int clicks : {1, 2}) {
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, onCopy, 0, clicks));
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, onCopy, 0, clicks));
    }
    EXPECT_EQ(options->tableView()->selectedRow(), 8);
    EXPECT_EQ(SliderUIObject::firstInspectedObject(), model->sliderForKey("Slider_2"));
    SliderUIObject::uninspectAll();

    // The selected row's options: the slider stops sending, the button joins a group.
    options->tableView()->selectRowIndex(0);
    ASSERT_EQ(options->selectedKey(), "Slider");
    EXPECT_TRUE(options->sendToggle()->isEnabled());
    EXPECT_FALSE(options->mutexToggle()->isEnabled()) << "only toggles are in groups";
    options->sendToggle()->performClick();
    EXPECT_FALSE(model->sendEnabled("Slider"));
    options->tableView()->selectRowIndex(1);
    ASSERT_EQ(options->selectedKey(), "Button");
    ASSERT_TRUE(options->mutexToggle()->isEnabled());
    EXPECT_EQ(options->groupField()->stringValue(), "Button Group");
    options->mutexToggle()->performClick();
    options->groupField()->setStringValue("scenes");
    options->groupField()->sendAction();
    EXPECT_TRUE(model->mutexFlag("Button"));
    EXPECT_EQ(model->mutexGroup("Button"), "scenes");

    // Export, delete an item, import: the layout is back with its options.
    const Ref<ui::View> sliderView = canvas->controlForKey("Slider");
    const std::string file =
        (std::filesystem::path(::testing::TempDir()) / ("cs-xvfb-" + std::to_string(getpid()) + ".json")).string();
    std::vector<std::string> asked;
    ui::SavePanel::setTestHandler([&](const ui::SavePanel& panel) {
        asked.push_back(panel.title());
        return std::vector<std::string>{file};
    });
    const std::vector<std::string> before = model->keys();
    options->exportJSONButton()->performClick();
    ASSERT_TRUE(std::filesystem::exists(file));
    model->deleteItem("Multi-Slider");
    options->importJSONButton()->performClick();
    ui::SavePanel::setTestHandler(nullptr);
    EXPECT_EQ(asked, (std::vector<std::string>{"Export to file:", "Import JSON Layout"}));
    EXPECT_EQ(model->keys(), before);
    EXPECT_FALSE(model->sendEnabled("Slider"));
    EXPECT_EQ(model->mutexGroup("Button"), "scenes");
    ASSERT_TRUE(
        app->runUntil([&] { return canvas->keys() == before && canvas->controlForKey("Slider") != sliderView; }, 10))
        << "the items made again are shown by views of their own";
    options->refresh();
    EXPECT_EQ(options->numberOfRowsInTableView(options->tableView().get()), long(before.size()));
    // A JSON object that is no layout is refused with an alert, and the surface keeps its items.
    std::ofstream(file, std::ios::trunc) << "{\"name\": \"not a layout\", \"items\": []}";
    ui::SavePanel::setTestHandler([&](const ui::SavePanel&) { return std::vector<std::string>{file}; });
    {
        setAlertTestAnswer(kAlertDefaultReturn);
        logging::Capture log;
        options->importJSONButton()->performClick();
        EXPECT_TRUE(log.contains("alert \"Cannot import layout\"")) << "the refusal is shown";
        clearAlertTestAnswer();
    }
    ui::SavePanel::setTestHandler(nullptr);
    EXPECT_EQ(model->keys(), before);
    std::filesystem::remove(file);

    // The button grid's row: it sends the index of its button, and OSCQuery clients send one.
    options->tableView()->selectRowIndex(2);
    ASSERT_EQ(options->selectedKey(), "Multi-Button");
    ASSERT_FALSE(options->gridSendMenu()->isHidden());
    EXPECT_TRUE(options->publishRGBButton()->isHidden());
    options->gridSendMenu()->noteActivated(1);
    options->gridOSCQueryMenu()->noteActivated(1);
    EXPECT_EQ(options->gridSendMenu()->titleOfSelectedItem(), "Send Index");
    EXPECT_EQ(model->publishTypeDS("Multi-Button"), ControlSurfaceView::kPublishIndex);
    EXPECT_EQ(model->publishTypeOSCQ("Multi-Button"), ControlSurfaceView::kPublishIndex);
    std::dynamic_pointer_cast<MultiButtonElement>(model->elementForKey("Multi-Button"))->mbg()->selectButtonAtIndex(3);
    const Ref<OSCNode> gridNode =
        OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Control_Surface_1/Multi-Button");
    ASSERT_TRUE(gridNode);
    ASSERT_TRUE(app->runUntil(
        [&] {
            const auto v = gridNode->lastReceivedValue();
            return v && v->type() == OSCValueType::Float && v->floatValue() == 3.0f;
        },
        10))
        << "the publish pass sends the index";
    // The colour wheel's row: its red, green, blue and alpha on nodes of their own.
    options->tableView()->selectRowIndex(5);
    ASSERT_EQ(options->selectedKey(), "ColorWheel");
    ASSERT_FALSE(options->publishRGBButton()->isHidden());
    EXPECT_TRUE(options->gridSendMenu()->isHidden());
    options->publishRGBButton()->performClick();
    EXPECT_TRUE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Control_Surface_1/ColorWheel/R"));

    // A key edited in place in the table: the item renamed, its node moved along.
    const Ref<OSCNode> buttonNode =
        OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Control_Surface_1/Button");
    ASSERT_TRUE(buttonNode);
    const long nameColumn = options->tableView()->columnWithIdentifier("name");
    options->tableView()->editColumn(nameColumn, 1, true);
    ASSERT_TRUE(options->tableView()->currentEditor());
    options->tableView()->currentEditor()->setStringValue("big red button");
    options->tableView()->textDidEndEditing({ui::kTextMovementReturn});
    EXPECT_EQ(model->keys().at(1), "big_red_button");
    EXPECT_EQ(model->mutexGroup("big_red_button"), "scenes");
    EXPECT_EQ(options
                  ->objectValueForTableColumn(options->tableView().get(),
                                              options->tableView()->tableColumnWithIdentifier("name").get(), 1)
                  .toString(),
              "big_red_button");
    EXPECT_EQ(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Control_Surface_1/big_red_button"), buttonNode);
    ASSERT_TRUE(app->runUntil([&] { return canvas->controlForKey("big_red_button") != nullptr; }, 10));

    // A click on the "Key" header sorts the rows by key, the header showing it on screen, the
    // index column still giving each item's place in the canvas.
    const Ref<KXNSTableView>& table = options->tableView();
    ASSERT_TRUE(table->window());
    Ref<ui::Window> paneWindow = std::static_pointer_cast<ui::Window>(table->window()->shared_from_this());
    const auto clickTable = [&](Point inTable) {
        const Point at = table->convertPointToView(inTable, nullptr);
        paneWindow->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at));
        paneWindow->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at));
    };
    table->scrollRowToVisible(0);  // the header with it
    ASSERT_EQ(table->visibleRect().minY(), 0);
    const Rect keyHeader(table->rectOfColumn(nameColumn).x(), 0, table->rectOfColumn(nameColumn).width(),
                         table->headerHeight());
    const auto headerPixels = [&] {
        const std::vector<uint32_t> px = shellxvfb::onScreen(*table);
        const int width = int(table->bounds().width());
        std::vector<uint32_t> out;
        for (int y = int(keyHeader.minY()) + 2; y < int(keyHeader.maxY()) - 2; ++y)
            for (int x = int(keyHeader.maxX()) - 14; x < int(keyHeader.maxX()) - 1; ++x)
                out.push_back(px.at(size_t(y * width + x)));
        return out;
    };
    ASSERT_TRUE(app->runUntil([&] { return !shellxvfb::onScreen(*table).empty(); }, 10));
    const std::vector<uint32_t> unsorted = headerPixels();
    clickTable({keyHeader.midX(), keyHeader.midY()});
    ASSERT_EQ(table->sortDescriptors(), (std::vector<ui::SortDescriptor>{{"key", true}}));
    std::vector<std::string> byKey = model->keys();
    std::sort(byKey.begin(), byKey.end());
    const auto shown = [&](const char* id, long row) {
        return options->objectValueForTableColumn(table.get(), table->tableColumnWithIdentifier(id).get(), row)
            .toString();
    };
    for (long row = 0; row < long(byKey.size()); ++row) {
        EXPECT_EQ(shown("name", row), byKey[size_t(row)]);
        const std::vector<std::string> order = model->keys();
        EXPECT_EQ(shown("index", row),
                  std::to_string(std::find(order.begin(), order.end(), byKey[size_t(row)]) - order.begin()));
    }
    EXPECT_TRUE(app->runUntil([&] { return headerPixels() != unsorted; }, 10)) << "the sort indicator on screen";

    // A click in the slider's send box switches it back on.
    const long sliderRow = long(std::find(byKey.begin(), byKey.end(), "Slider") - byKey.begin());
    ASSERT_FALSE(model->sendEnabled("Slider"));
    table->scrollRowToVisible(sliderRow);
    const Rect sendBox = table->frameOfCellAtColumn(table->columnWithIdentifier("enable"), sliderRow);
    clickTable({sendBox.midX(), sendBox.midY()});
    EXPECT_TRUE(model->sendEnabled("Slider"));
    EXPECT_EQ(options->selectedKey(), "Slider") << "the click selected its row";
    EXPECT_EQ(shown("enable", sliderRow), "1");

    // The slider grid's row: its display range typed in, its cells publishing in it on their
    // own nodes.
    const long gridRow = long(std::find(byKey.begin(), byKey.end(), "Multi-Slider") - byKey.begin());
    table->scrollRowToVisible(gridRow);
    const Rect gridName = table->frameOfCellAtColumn(nameColumn, gridRow);
    clickTable({gridName.midX(), gridName.midY()});
    ASSERT_EQ(options->selectedKey(), "Multi-Slider");
    ASSERT_FALSE(options->sendNormalizedToggle()->isHidden());
    EXPECT_TRUE(options->gridSendMenu()->isHidden());
    options->minRangeField()->setStringValue("-1");
    options->minRangeField()->sendAction();
    options->sendNormalizedToggle()->performClick();
    EXPECT_FALSE(model->publishNormalizedDS("Multi-Slider"));
    auto sliders = std::dynamic_pointer_cast<MultiSliderElement>(model->elementForKey("Multi-Slider"));
    ASSERT_TRUE(sliders);
    EXPECT_EQ(sliders->minRange(), -1);
    sliders->msg()->sliderAt(2)->setDoubleValue(0.75);
    const Ref<OSCNode> third =
        OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Control_Surface_1/Multi-Slider/2_0");
    ASSERT_TRUE(third) << "each slider has a node of its own";
    ASSERT_TRUE(app->runUntil(
        [&] {
            const auto v = third->lastReceivedValue();
            return v && v->type() == OSCValueType::Float && v->floatValue() == 0.5f;
        },
        10))
        << "three quarters of -1 to 1";
    int passes = 0;
    app->runUntil([&] { return ++passes > 3; }, 5);  // the panes drawn as they are now
    shellxvfb::saveScreenshot("controlsurface-options");
    table->setSortDescriptors({});

    KXPlugin::uninspectAll();
    surface->prepareToBeDeleted();
}

// Items dragged past the canvas's left and top edges: the canvas, the document of a scroll view,
// stays where it is, and the grid grows once for each cell the items need, however many events
// the drag sends, with the user interface inspector showing each new size. The canvas is as wide
// as its scroll view shows: back to that width when the grid narrows again, wider with the
// window. A layout imported on the grid whose items have no cells gives them cells below the others.
TEST(ControlSurfaceXvfbTest, DragsPastTheEdgesGrowTheGridOncePerCellAndTheCanvasFollowsItsWindow) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ControlSurface> surface = surfaceOnScreen(*c);
    ASSERT_TRUE(surface);
    Ref<DragTabWindow> window = surface->dragTabWindow();
    Ref<UIBuilderView> canvas = shellxvfb::findSubview<UIBuilderView>(surface->contentView());
    Ref<ui::ScrollView> scroll = shellxvfb::findSubview<ui::ScrollView>(surface->contentView());
    ASSERT_TRUE(canvas && scroll);
    Ref<UIBuilderInspector> pane = UIBuilderInspector::shared();
    ASSERT_TRUE(shellxvfb::shownIn(*app, *pane, c->workspaceWindow()));
    Ref<ControlSurfaceViewInspector> options = ControlSurfaceViewInspector::shared();
    const auto add = [&](const std::string& title) {
        const auto titles = options->addMenu()->itemTitles();
        options->addMenu()->noteActivated(int(std::find(titles.begin(), titles.end(), title) - titles.begin()));
    };
    add("Slider");
    add("Button");
    const Ref<ControlSurfaceView>& model = surface->controlSurfaceView();
    ASSERT_EQ(model->keys(), (std::vector<std::string>{"Slider", "Button"}));
    pane->refresh();
    pane->editGridModeButton()->performClick();
    pane->refresh();
    const auto typeSize = [&](const char* width, const char* height) {
        pane->widthField()->setStringValue(width);
        pane->heightField()->setStringValue(height);
        pane->widthField()->sendAction();
    };
    typeSize("24", "40");
    ASSERT_TRUE(app->runUntil([&] { return canvas->keys().size() == 2 && canvas->frame().height() > 300; }, 10));
    scroll->scrollRectToVisible(gfx::Rect(0, canvas->bounds().height() - 100, 10, 100));
    ASSERT_EQ(model->gridFrameForKey("Slider"), Rect(0, 0, 8, 2));
    ASSERT_EQ(model->gridFrameForKey("Button"), Rect(0, 2, 8, 2));
    const auto shownSize = [&](const std::string& width, const std::string& height) {
        return app->runUntil(
            [&] { return pane->widthField()->stringValue() == width && pane->heightField()->stringValue() == height; },
            10);
    };

    // A press on the slider, then the mouse in small steps 1.4 cells to the left and held there:
    // the slider needs one cell more on the left.
    double cell = canvas->cellSize();
    const Point press = canvas->convertPointToView({4 * cell, canvas->bounds().height() - 1 * cell}, nullptr);
    const auto send = [&](ui::EventType type, Point inWindow) {
        window->sendEvent(ui::Event::mouseEvent(type, inWindow));
    };
    send(ui::EventType::LeftMouseDown, press);
    Point pointer = press;
    for (int i = 1; i <= 7; ++i) send(ui::EventType::LeftMouseDragged, pointer = {press.x - i * cell / 5, press.y});
    for (int i = 0; i < 10; ++i) send(ui::EventType::LeftMouseDragged, pointer);
    EXPECT_EQ(model->gridSize(), (gfx::Size{25, 40})) << "one cell, not one a mouse event";
    EXPECT_EQ(model->gridFrameForKey("Slider"), Rect(0, 0, 8, 2));
    EXPECT_EQ(model->gridFrameForKey("Button"), Rect(1, 2, 8, 2)) << "the others move right by it";
    EXPECT_TRUE(shownSize("25", "40")) << "the inspector shows the grown grid";
    // A cell further (of the narrower cells now): one more.
    cell = canvas->cellSize();
    for (int i = 1; i <= 5; ++i) send(ui::EventType::LeftMouseDragged, {pointer.x - i * cell / 5, pointer.y});
    EXPECT_EQ(model->gridSize(), (gfx::Size{26, 40}));
    EXPECT_EQ(model->gridFrameForKey("Button"), Rect(2, 2, 8, 2));
    send(ui::EventType::LeftMouseUp, pointer);

    // The same 1.4 cells up, past the top edge: one row more.
    cell = canvas->cellSize();
    const Point top = canvas->convertPointToView({4 * cell, canvas->bounds().height() - 1 * cell}, nullptr);
    send(ui::EventType::LeftMouseDown, top);
    for (int i = 1; i <= 7; ++i) send(ui::EventType::LeftMouseDragged, pointer = {top.x, top.y + i * cell / 5});
    for (int i = 0; i < 10; ++i) send(ui::EventType::LeftMouseDragged, pointer);
    send(ui::EventType::LeftMouseUp, pointer);
    EXPECT_EQ(model->gridSize(), (gfx::Size{26, 41}));
    EXPECT_EQ(model->gridFrameForKey("Slider"), Rect(0, 0, 8, 2));
    EXPECT_EQ(model->gridFrameForKey("Button"), Rect(2, 3, 8, 2));
    EXPECT_TRUE(shownSize("26", "41"));

    // Sixty columns need cells below 14 points: the canvas grows wider than shown, and is as
    // wide as shown again at 24.
    const double shown = scroll->contentSize().width;
    typeSize("60", "41");
    ASSERT_TRUE(app->runUntil([&] { return canvas->frame().width() == 60 * 14; }, 10));
    typeSize("24", "41");
    EXPECT_TRUE(app->runUntil([&] { return canvas->frame().width() == scroll->contentSize().width; }, 10))
        << canvas->frame().width() << " wide where " << scroll->contentSize().width << " show";
    // A wider window: a wider canvas, its cells wider with it.
    const double before = canvas->cellSize();
    gfx::Rect frame = window->frame();
    window->setFrame(gfx::Rect(frame.x(), frame.y(), frame.width() + 240, frame.height()));
    EXPECT_TRUE(app->runUntil(
        [&] {
            return scroll->contentSize().width > shown + 200 && canvas->frame().width() == scroll->contentSize().width;
        },
        10))
        << canvas->frame().width() << " wide where " << scroll->contentSize().width << " show";
    EXPECT_GT(canvas->cellSize(), before);

    // A layout for the grid whose items have no cells: each takes cells below the others, in view.
    importLayout(R"({"classArray": ["Slider", "Button"], "keyArray": ["fader", "go"],
        "uiBuilder": {"KXGridMode": true, "KXGridSize": "{24, 10}",
                      "items": {"fader": {"sendEnabled": true}, "go": {"sendEnabled": true}}}})");
    ASSERT_EQ(model->keys(), (std::vector<std::string>{"fader", "go"}));
    EXPECT_EQ(model->gridFrameForKey("fader"), Rect(0, 0, 8, 2));
    EXPECT_EQ(model->gridFrameForKey("go"), Rect(0, 2, 8, 2));
    ASSERT_TRUE(app->runUntil([&] { return canvas->keys() == model->keys(); }, 10));
    dispatch::drainMainQueue();
    for (const std::string& key : model->keys()) {
        const Ref<ui::View> view = canvas->controlForKey(key);
        ASSERT_TRUE(view) << key;
        EXPECT_TRUE(canvas->bounds().containsRect(view->frame())) << key << " in the canvas";
        EXPECT_GT(view->frame().height(), canvas->cellSize()) << key << " two cells high";
    }
    c->tearDown();
}

// A layout imported with "Import JSON" that names a stand-alone pop-up button: the canvas shows
// its control in the surface's window; an entry picked there is the item's value
// and is published on the item's node.
TEST(ControlSurfaceXvfbTest, AnImportedPopUpButtonShowsInTheCanvasAndPublishesItsChoice) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ControlSurface> surface = surfaceOnScreen(*c);
    ASSERT_TRUE(surface);
    Ref<DragTabWindow> window = surface->dragTabWindow();
    importLayout(R"({"classArray": ["PopUpButton"], "keyArray": ["scene"],
        "uiBuilder": {"items": {"scene": {"sendEnabled": true, "itemNames": ["Intro", "Verse", "Outro"]}}}})");
    const Ref<ControlSurfaceView>& model = surface->controlSurfaceView();
    ASSERT_EQ(model->keys(), (std::vector<std::string>{"scene"}));

    Ref<UIBuilderView> canvas = shellxvfb::findSubview<UIBuilderView>(surface->contentView());
    ASSERT_TRUE(canvas);
    Ref<PopUpButtonUIObjectControl> control;
    ASSERT_TRUE(app->runUntil([&] { return (control = canvas->popUpForKey("scene")) && control->window(); }, 10))
        << "the canvas shows no pop-up button";
    EXPECT_EQ(control->popUp(), model->popUpButtonForKey("scene"));
    builderxvfb::choose(*window, *control, "", "Outro");
    EXPECT_EQ(model->valueForKey("scene").number(), 2);
    ControlSurface::publishCallbackForAll();
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/" + surface->pluginName() + "/scene");
    ASSERT_TRUE(node && node->lastReceivedValue());
    EXPECT_EQ(node->lastReceivedValue()->intValue(), 2);
    c->tearDown();
}
