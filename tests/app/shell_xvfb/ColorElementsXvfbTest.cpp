// The colour elements in the running application: an ISF shader with a colour input, added to
// a layer made with Output > New Test Pattern Layer, shows the RGB colour element in its
// effect's parameter panel. The swatch draws the colour (opaque below the diagonal, with its
// alpha over white and black above); a click on a slider recolours the swatch and reaches the
// host's value; the HSV toggle renames the sliders; a click on the swatch shows "Color
// Inspector" in Windows > Inspector with its receive and send pages. A wheel takes drags (also
// one a control surface's add menu placed, whose click shows "Color Wheel Inspector"), and
// "Sample" takes the colour pressed in the windowed output.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "app/effects/core/VidFXChain.h"
#include "app/effects/core/VidFXObject.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/effects/views/VidFXObjectView.h"
#include "app/elements/color/ColorElementViews.h"
#include "app/elements/color/ColorWheelControl.h"
#include "app/elements/inspectors/ColorItemInspector.h"
#include "app/foundation/ground/ClickColorObject.h"
#include "app/outputs/setup/ProjCanvas.h"
#include "app/outputs/windows/CanvasWindow.h"
#include "app/outputs/windows/CanvasWindowGLView.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/plugins/controlsurface/ControlSurfaceViewInspector.h"
#include "app/render/canvas/Canvas.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/panels/LayerFXTab.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "app/uiviews/nib/KXButton.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/ScrollView.h"
#include "tests/app/render/TickingSource.h"
#include "tests/app/shell_xvfb/SendTableMouse.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
namespace fs = std::filesystem;

void writeTintShader() {
    fs::create_directories(paths::userFolder() + "/ISF");
    std::ofstream(paths::userFolder() + "/ISF/Tint Shader.fs")
        << R"(/*{"CATEGORIES": ["Colour Shaders"], "INPUTS": [{"NAME": "inputImage", "TYPE": "image"},
 {"NAME": "tint", "TYPE": "color", "DEFAULT": [1.0, 0.0, 0.0, 0.5]}]}*/
void main() { gl_FragColor = IMG_THIS_PIXEL(inputImage) * tint; })";
}

// The pixel of a control's last rendered image at (x, y) from its top left, as 0xRRGGBB.
uint32_t renderedAt(const KXSpriteControl& control, double x, double y) {
    Ref<ui::Image> image = control.renderedImage();
    if (!image) return 0xDEADBEEF;
    const double scale = image->width() / std::max(control.bounds().width(), 1.0);
    return image->rgbaAt(int(x * scale), int(y * scale)) >> 8;
}

bool near(uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 3) return false;
    return true;
}
}  // namespace

TEST(ColorElementsXvfbTest, AnISFColourInputShowsTheRGBElementAndItsInspector) {
    writeTintShader();
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const shellxvfb::CompositionTab tab = shellxvfb::openEffectsTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.window);
    const Ref<Layer>& layer = tab.layer;
    const Ref<LayerPanels>& panels = tab.panels;
    const Ref<DragTabWindow>& window = tab.window;
    ASSERT_TRUE(app->runUntil([&] { return window->isExposed(); }, 10));
    Ref<PopUpButtonUIObjectControl> assets = panels->fxTab()->assetPopUpControl;
    ASSERT_TRUE(assets);
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        Ref<ui::MenuItem> group = menu.itemWithTitle("Colour Shaders");
        return group && group->submenu() ? group->submenu()->itemWithTitle("Tint Shader") : nullptr;
    });
    shellxvfb::click(*window, *assets, {assets->bounds().width() / 3, assets->bounds().height() / 2});
    ui::Menu::setTestHandler(nullptr);
    const Ref<VidFXChain>& chain = layer->fxController()->chain();
    ASSERT_EQ(chain->count(), 1);
    auto shader = std::dynamic_pointer_cast<VidFXObject>(chain->itemArray()->lockObjectAtIndex(0));
    ASSERT_TRUE(shader);

    Ref<UIBuilderView> parameters;
    ASSERT_TRUE(app->runUntil(
        [&] {
            auto view = std::dynamic_pointer_cast<VidFXObjectView>(shader->objectView());
            parameters = view ? view->parameterView() : nullptr;
            return parameters && parameters->controlForKey("tint");
        },
        20));
    colorelementviews::RGBViews views =
        colorelementviews::rgbViewsOf(std::dynamic_pointer_cast<ElementBoxView>(parameters->controlForKey("tint")));
    ASSERT_TRUE(views.box && views.swatch && views.sample && views.hsv);
    for (const auto& s : views.sliders) ASSERT_TRUE(s);
    auto element = std::dynamic_pointer_cast<ColorElementRGB>(views.box->element());
    ASSERT_TRUE(element);
    EXPECT_EQ(views.swatch->window(), window.get());

    // The shader's default: red at half alpha.
    const ColorUIControl& swatch = *views.swatch;
    const double w = swatch.bounds().width(), h = swatch.bounds().height();
    EXPECT_TRUE(app->runUntil(
        [&] {
            return near(renderedAt(swatch, w - 3, h - 3), 0xFF0000) && near(renderedAt(swatch, 2, h / 2), 0xFF8080) &&
                   near(renderedAt(swatch, w / 2, 2), 0x800000);
        },
        20))
        << std::hex << renderedAt(swatch, w - 3, h - 3) << " " << renderedAt(swatch, 2, h / 2) << " "
        << renderedAt(swatch, w / 2, 2);

    // A click at the right end of the green slider: the swatch turns yellow and the host sees it.
    const Ref<SliderUIObjectControl>& green = views.sliders[1];
    shellxvfb::click(*window, *green, {green->bounds().width() - 1, green->bounds().height() / 2});
    EXPECT_GT(element->getColorComponents()[1], 0.9);
    EXPECT_TRUE(app->runUntil([&] { return near(renderedAt(swatch, w - 3, h - 3), 0xFFFF00); }, 20))
        << std::hex << renderedAt(swatch, w - 3, h - 3);
    // (The host's render takes the change on its own thread; the panel's value shows it.)
    EXPECT_GT(shader->parameterPanel()->valueForKey("tint").color().green(), 0.9);

    // The HSV toggle: the first three sliders show hue, saturation and value.
    shellxvfb::click(*window, *views.hsv, {views.hsv->bounds().midX(), views.hsv->bounds().midY()});
    EXPECT_TRUE(element->hsvFlag());
    EXPECT_EQ(element->sliderA()->sliderName(), "H Slider");
    EXPECT_NEAR(element->sliderA()->doubleValue(), 1.0 / 6, 0.01) << "yellow's hue";

    // A click on the swatch shows "Color Inspector" with its two pages.
    Ref<ui::Window> inspectorWindow = shellxvfb::openInspectorWindow(*c);
    ASSERT_TRUE(inspectorWindow);
    Ref<ColorUIInspector> inspector = ColorUIInspector::install();
    ASSERT_TRUE(app->runUntil(
        [&] {
            shellxvfb::click(*window, swatch, {w / 2, h / 2});
            return inspector->firstInspectedObject() == element->colorUI();
        },
        10));
    EXPECT_EQ(inspector->name(), "Color Inspector");
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (inspector->needsRefresh()) inspector->refresh();
            const Ref<ui::View> pane = inspector->objectView();
            return pane && pane->window() == inspectorWindow.get();
        },
        10));
    ASSERT_TRUE(inspector->tabView);
    EXPECT_EQ(inspector->tabView->tabViewItems().size(), 2u);
    ASSERT_TRUE(shellxvfb::pressOnMain(*app, *inspector->valueController->addButton));
    EXPECT_EQ(element->colorUI()->receiverArray()->lockCount(), 1u);
    EXPECT_TRUE(app->runUntil([&] { return inspector->valueTable->numberOfRows() == 1; }, 5));
    // The inspected swatch is framed.
    EXPECT_TRUE(app->runUntil([&] { return !near(renderedAt(swatch, 0, h / 2), 0xFF8080); }, 20));

    // Its send page's Type cell offers none, OSC and DMX, never a MIDI sender, which sends no
    // colour; each is chosen from the cell's menu by mouse. A fourth item (by code) is nothing.
    inspector->tabView->selectTabViewItemAtIndex(1);
    inspector->tabViewElementChanged();
    CellInspectorSenderController& send = *inspector->senderController;
    ASSERT_TRUE(shellxvfb::pressOnMain(*app, *std::dynamic_pointer_cast<KXButton>(send.addButton)));
    ASSERT_TRUE(app->runUntil([&] { return inspector->senderTable->numberOfRows() == 1; }, 5));
    const auto shownType = [&] {
        ui::CellAppearance cell;
        send.willDisplayCell(inspector->senderTable.get(), send.typeColumn.get(), 0, cell);
        return cell.text;
    };
    Ref<DataSender> sender = element->colorUI()->senderArray()->lockObjectAtIndex(0);
    ASSERT_TRUE(sender);
    for (const auto& [title, type] : {std::pair{"OSC", kDataSenderTypeOSC}, std::pair{"DMX", kDataSenderTypeDMX},
                                      std::pair{"None", kDataSenderTypeNone}}) {
        SCOPED_TRACE(title);
        EXPECT_EQ(sendtablemouse::choose(send, send.typeColumn, 0, title),
                  (std::vector<std::string>{"None", "OSC", "DMX"}));
        EXPECT_EQ(sender->dataSenderType(), type);
        EXPECT_EQ(shownType(), title);
        if (type == kDataSenderTypeDMX) {
            send.setObjectValue(inspector->senderTable.get(), send.typeColumn.get(), 0, 3);
            EXPECT_EQ(sender->dataSenderType(), kDataSenderTypeDMX);
        }
    }
    EXPECT_EQ(send.offeredSenderTypes(),
              (std::vector<int32_t>{kDataSenderTypeNone, kDataSenderTypeOSC, kDataSenderTypeDMX}));
    ColorUI::uninspectAll();
    c->tearDown();
}

// The HSV element's wheel in a window of its own: a drag sets hue and saturation and the sliders follow,
// the marker is drawn in the colour, a colour received while the button is down is dropped,
// and a Shift-click shows "Color Wheel Inspector" without changing the colour.
TEST(ColorElementsXvfbTest, DragsOnTheWheelSetTheColourAndShiftClickInspects) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> window = ui::Window::initWithContentRect(gfx::Rect(100, 100, 240, 240), ui::kTitledWindowMask);
    window->setContentView(ui::View::make());
    Ref<ColorElementHSV> element = ColorElementHSV::make();
    element->setTitle("Wheel");
    colorelementviews::HSVViews views = colorelementviews::makeHSVView(gfx::Rect(10, 10, 220, 220), element);
    ASSERT_TRUE(views.box && views.wheel && views.xy);
    window->contentView()->addSubview(views.box);
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(app->runUntil([&] { return window->isExposed(); }, 20));
    const ColorWheelControl& wheel = *views.wheel;
    const double w = wheel.bounds().width(), h = wheel.bounds().height();
    auto at = [&](double x, double y) {  // a point of the wheel, y up, in the window
        return wheel.convertPointToView({x, wheel.isFlipped() ? h - y : y}, nullptr);
    };

    // Down at 3 o'clock half way out, dragged to 12 o'clock half way out.
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at(w * 0.75, h / 2)));
    EXPECT_NEAR(element->colorUI()->rawHSVColors()[0], 0, 0.01);
    EXPECT_NEAR(element->colorUI()->rawHSVColors()[1], 0.5, 0.02);
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, at(w / 2, h * 0.75)));
    EXPECT_NEAR(element->colorUI()->rawHSVColors()[0], 0.25, 0.01);
    EXPECT_NEAR(element->sliderA()->doubleValue(), 0.25, 0.01) << "the hue slider followed";
    EXPECT_NEAR(element->sliderB()->doubleValue(), 0.5, 0.02);
    element->colorUI()->colorReceiverValueReceived(nullptr, OSCColor{0, 0, 1, 1});
    EXPECT_NEAR(element->colorUI()->rawHSVColors()[0], 0.25, 0.01) << "dropped while the button is down";
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at(w / 2, h * 0.75)));
    EXPECT_TRUE(ColorWheel::firstInspectedObject() == element->colorUI()) << "a click inspects the wheel";

    // The marker, filled with the colour: a quarter turn at half saturation.
    const gfx::Rect marker = ColorWheel::reticleFor(0.25, 0.5, gfx::Rect(0, 0, w, h));
    EXPECT_TRUE(app->runUntil(
        [&] {
            ColorWheel::_renderAllWheels();
            return near(renderedAt(wheel, marker.midX(), h - marker.midY()), 0xBFFF80);
        },
        20))
        << std::hex << renderedAt(wheel, marker.midX(), h - marker.midY());
    // The value slider fades the wheel: its middle goes black at value 0.
    const Ref<SliderUIObjectControl>& value = views.sliders[2];
    EXPECT_FALSE(near(renderedAt(wheel, w * 0.75, h / 2), 0x000000));
    element->sliderC()->setDoubleValueAndOutput(0.0, true, true);
    EXPECT_TRUE(app->runUntil(
        [&] {
            ColorWheel::_renderAllWheels();
            return near(renderedAt(wheel, w * 0.75, h / 2), 0x000000);
        },
        20));
    EXPECT_TRUE(value);

    // Shift-click: the inspector shows the wheel; the colour stays.
    ColorWheel::uninspectAll();
    Ref<ColorWheelInspector> inspector = ColorWheelInspector::install();
    const ColorWheel::HSVA before = element->colorUI()->rawHSVColors();
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at(w / 4, h / 4), ui::kShiftKeyMask));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at(w / 4, h / 4), ui::kShiftKeyMask));
    EXPECT_EQ(inspector->firstInspectedObject(), element->colorUI());
    EXPECT_EQ(inspector->name(), "Color Wheel Inspector");
    EXPECT_EQ(element->colorUI()->rawHSVColors(), before);
    ColorWheel::uninspectAll();
    window->close();
    element->prepareToBeDeleted();
    c->tearDown();
}

// A "Color Wheel" from the add menu of a control surface made in the Plugins tab: the HSV
// element shows on the surface's canvas, a drag on its wheel sets hue and saturation, and the
// click shows "Color Wheel Inspector" in Windows > Inspector.
TEST(ColorElementsXvfbTest, AControlSurfacesColourWheelTakesDragsAndShowsItsInspector) {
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
    const auto titles = options->addMenu()->itemTitles();
    const auto entry = std::find(titles.begin(), titles.end(), "Color Wheel");
    ASSERT_NE(entry, titles.end());
    options->addMenu()->noteActivated(int(entry - titles.begin()));
    auto element =
        std::dynamic_pointer_cast<ColorElementHSV>(surface->controlSurfaceView()->elementForKey("ColorWheel"));
    ASSERT_TRUE(element);
    Ref<ColorWheelControl> wheel;
    ASSERT_TRUE(app->runUntil(
        [&] {
            wheel = shellxvfb::findSubview<ColorWheelControl>(surface->contentView());
            return wheel && wheel->window() == window.get() && wheel->bounds().width() > 40;
        },
        10));
    Ref<ui::Window> inspectorWindow = shellxvfb::openInspectorWindow(*c);
    ASSERT_TRUE(inspectorWindow);
    ColorWheel::uninspectAll();
    const double w = wheel->bounds().width(), h = wheel->bounds().height();
    auto at = [&](double x, double y) {  // a point of the wheel, y up, in the window
        return wheel->convertPointToView({x, wheel->isFlipped() ? h - y : y}, nullptr);
    };
    // The canvas scrolled to the wheel (new items go below the first ones).
    Ref<ui::ScrollView> scroll = shellxvfb::findSubview<ui::ScrollView>(surface->contentView());
    ASSERT_TRUE(scroll && scroll->documentView());
    scroll->scrollRectToVisible(wheel->convertRectToView(wheel->bounds(), scroll->documentView().get()));
    ASSERT_EQ(window->contentView()->hitTest(at(w * 0.75, h / 2)), wheel.get()) << "the wheel is in view";
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at(w * 0.75, h / 2)));
    EXPECT_NEAR(element->colorUI()->rawHSVColors()[0], 0, 0.01);
    EXPECT_NEAR(element->colorUI()->rawHSVColors()[1], 0.5, 0.03);
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, at(w / 2, h * 0.75)));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at(w / 2, h * 0.75)));
    EXPECT_NEAR(element->colorUI()->rawHSVColors()[0], 0.25, 0.01);
    EXPECT_NEAR(element->sliderA()->doubleValue(), 0.25, 0.01) << "the hue slider followed";

    Ref<ColorWheelInspector> inspector = ColorWheelInspector::install();
    ASSERT_TRUE(shellxvfb::shownIn(*app, *inspector, inspectorWindow));
    EXPECT_EQ(inspector->name(), "Color Wheel Inspector");
    EXPECT_EQ(inspector->firstInspectedObject(), element->colorUI());
    ColorWheel::uninspectAll();
    c->tearDown();
}

// "Sample": with the toggle on, a press in the windowed output (Output > Output Setup, showing
// "Main Output" with a test pattern) gives the element the opaque colour under the press.
TEST(ColorElementsXvfbTest, SamplingTakesTheColourPressedInTheMainOutput) {
    writeTintShader();
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const shellxvfb::CompositionTab tab = shellxvfb::openEffectsTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.window);
    auto element = ColorElementRGB::make();
    element->setRawRGBColor(0.1, 0.2, 0.3, 0.4);
    element->sampleButton()->setBoolValueAndOutput(true, true);
    // The pattern's frames keep coming, for the window to draw frame after frame.
    Ref<Layer> layer = Canvas::mainCanvas()->layerArray()->lockFirstObject();
    ASSERT_TRUE(layer);
    layer->srcController()->setFilePlayer(
        TickingSource::wrap(ColorFrameSource::makeTestPattern(Canvas::mainCanvas()->size())));

    Ref<ui::MenuItem> output = c->menu()->itemWithTitle("Output");
    ASSERT_TRUE(output && output->submenu());
    output->submenu()->itemWithTitle("Output Setup")->performAction();
    Ref<ProjCanvas> setup = ProjCanvas::mainInstance();
    ASSERT_TRUE(setup);
    setup->selectTabViewItemAtIndex(ProjCanvas::kWindowedTab);
    // The view of the output window shown now.
    const auto shownView = [] {
        Ref<CanvasWindowGLView> view;
        Canvas::mainCanvas()->displayArray()->lockForEach([&](const Ref<CanvasDisplayPtr>& d) {
            if (auto w = d->windowArray()->lockFirstObject())
                if (auto win = std::dynamic_pointer_cast<CanvasWindow>(w->window())) view = win->canvasView();
        });
        return view;
    };
    ASSERT_TRUE(app->runUntil(
        [&] {
            Ref<CanvasWindowGLView> view = shownView();
            return view && view->framesDrawn() > 2;
        },
        20));
    std::mutex lock;
    std::optional<ui::Color> posted;
    NotificationToken token = NotificationCenter::defaultCenter().addObserver(
        ColorElementRGB::kClickColorNotification, nullptr, [&](const Notification& n) {
            if (auto cc = std::dynamic_pointer_cast<ClickColorObject>(n.object)) {
                std::lock_guard g(lock);
                posted = cc->color();
            }
        });
    // Each push of the setup's displays opens the output window anew, and one can come after
    // the view was found: a press on a view no longer shown samples nothing, so the shown one is pressed.
    Ref<CanvasWindowGLView> pressed;
    const auto centre = [](const CanvasWindowGLView& view) {
        return view.convertPointToView({view.bounds().midX(), view.bounds().midY()}, nullptr);
    };
    EXPECT_TRUE(app->runUntil(
        [&] {
            if (Ref<CanvasWindowGLView> shown = shownView(); shown && shown != pressed) {
                if (pressed) pressed->mouseUp(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, centre(*pressed)));
                pressed = shown;
                pressed->mouseDown(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, centre(*pressed)));
            }
            std::lock_guard g(lock);
            const ColorUI::RGBA now = element->getColorComponents();
            return posted && now[3] == 1 && std::abs(now[0] - posted->red) < 1e-6 &&
                   std::abs(now[1] - posted->green) < 1e-6 && std::abs(now[2] - posted->blue) < 1e-6;
        },
        20));
    if (pressed) pressed->mouseUp(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, centre(*pressed)));
    token = nullptr;
    element->prepareToBeDeleted();
    setup->selectTabViewItemAtIndex(ProjCanvas::kAdvancedTab);
    c->tearDown();
}
