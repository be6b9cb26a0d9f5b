// The position element in a real window: an ISF shader with a point input, picked from the
// asset pop-up of the effects tab of a layer made with Output > New Test Pattern Layer, shows
// the element's pad and sliders in its parameter panel; a drag on the pad moves the shader's
// input, the pad shows the point where it was dropped, and its node menu binds both axes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/effects/core/VidFXChain.h"
#include "app/effects/isf/ISFFXObject.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/effects/views/VidFXObjectView.h"
#include "app/effects/vuo/VuoFXObject.h"
#include "app/elements/inspectors/TextItemInspector.h"
#include "app/elements/position/PositionElementControls.h"
#include "app/elements/text/StringElement.h"
#include "app/elements/text/StringElementTextFieldView.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/panels/LayerFXTab.h"
#include "app/render/services/RenderSettings.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "app/uiviews/nib/KXButton.h"
#include "kits/vuokit/VuoCache.h"
#include "platform/foundation/Paths.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Screen.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/uitoolbox/XScreenshot.h"

namespace {
namespace fs = std::filesystem;

void writeShader(const std::string& name, const std::string& inputs) {
    fs::create_directories(paths::userFolder() + "/ISF");
    std::ofstream(paths::userFolder() + "/ISF/" + name + ".fs")
        << R"(/*{"CATEGORIES": ["Element Shaders"], "INPUTS": [{"NAME": "inputImage", "TYPE": "image"}, )" << inputs
        << R"(]}*/
void main() { gl_FragColor = IMG_THIS_PIXEL(inputImage); })";
}

// The effect's parameter view once the shader picked from the effects tab's asset pop-up shows
// it; nullptr (the test told) when a step fails.
struct PickedShader {
    Ref<VidFXObject> effect;
    Ref<UIBuilderView> parameters;
    Ref<ui::Window> window;
};
PickedShader pickEffect(AppController& c, const std::string& category, const std::string& name) {
    PickedShader picked;
    Ref<ui::Application> app = ui::Application::sharedApplication();
    c.menu()->itemWithTitle("Output")->submenu()->itemWithTitle("New Test Pattern Layer")->performAction();
    Ref<Layer> layer = Canvas::mainCanvas()->layerArray()->lockObjectAtIndex(0);
    Ref<LayerPanels> panels = layer ? LayerPanels::existingPanelsForLayer(layer.get()) : nullptr;
    Ref<DragTabWindow> window = panels ? panels->fxTab()->dragTabWindow() : nullptr;
    if (!window) {
        ADD_FAILURE() << "no effects tab";
        return picked;
    }
    if (!app->runUntil(
            [&] {
                shellxvfb::clickSprite(*window, *window->tabView(), *panels->fxTab()->tabSprite());
                return window->selectedController() == panels->fxTab() && window->isExposed();
            },
            20)) {
        ADD_FAILURE() << "the effects tab did not show";
        return picked;
    }
    Ref<PopUpButtonUIObjectControl> assets = panels->fxTab()->assetPopUpControl;
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        Ref<ui::MenuItem> group = menu.itemWithTitle(category);
        if (!group || !group->submenu()) return nullptr;
        for (const Ref<ui::MenuItem>& item : group->submenu()->items())
            if (item->title().rfind(name, 0) == 0) return item;  // the name, perhaps with its extension
        return nullptr;
    });
    // The library scans the folder at its first use: pick until the shader is there.
    app->runUntil(
        [&] {
            shellxvfb::click(*window, *assets, {assets->bounds().width() / 3, assets->bounds().height() / 2});
            return layer->fxController()->chain()->count() > 0;
        },
        20);
    ui::Menu::setTestHandler(nullptr);
    picked.effect =
        std::dynamic_pointer_cast<VidFXObject>(layer->fxController()->chain()->itemArray()->lockObjectAtIndex(0));
    if (!picked.effect) {
        ADD_FAILURE() << "the shader was not appended";
        return picked;
    }
    app->runUntil(
        [&] {
            auto view = std::dynamic_pointer_cast<VidFXObjectView>(picked.effect->objectView());
            picked.parameters = view ? view->parameterView() : nullptr;
            return picked.parameters && !picked.parameters->keys().empty();
        },
        20);
    picked.window = window;
    if (!picked.parameters) ADD_FAILURE() << "no parameter view";
    return picked;
}

// The first view of that class among a view's descendants.
template <class T>
Ref<T> findView(const Ref<ui::View>& view) {
    if (!view) return nullptr;
    if (auto found = std::dynamic_pointer_cast<T>(view)) return found;
    for (const Ref<ui::View>& sub : view->subviews())
        if (Ref<T> found = findView<T>(sub)) return found;
    return nullptr;
}

// Rows from the top of the view's region on screen, 0xRRGGBB.
std::vector<uint32_t> onScreen(const ui::Window& window, const ui::View& view) {
    const gfx::Rect r = window.convertRectToScreen(view.convertRectToView(view.bounds(), nullptr));
    const gfx::Rect screen = ui::Screen::screens().front()->frame();
    return xshot::grab(int(r.origin.x), int(screen.size.height - r.maxY()), int(r.size.width), int(r.size.height));
}
int brightness(uint32_t rgb) { return int((rgb >> 16) & 0xFF) + int((rgb >> 8) & 0xFF) + int(rgb & 0xFF); }
}  // namespace

TEST(PositionTextXvfbTest, ThePadOfAPointInputDragsTheShadersPoint) {
    writeShader("Point Shader", R"({"NAME": "center", "TYPE": "point2D", "DEFAULT": [0.5, 0.5], "MIN": [0, 0],
 "MAX": [1, 1]})");
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    // The test pattern repeats its frame: the effects run on repeats too, so each change shows.
    RenderSettings::setApplyFXToDuplicateFrames(true);
    PickedShader picked = pickEffect(*c, "Element Shaders", "Point Shader");
    ASSERT_TRUE(picked.parameters);
    EXPECT_EQ(picked.parameters->keys(), std::vector<std::string>{"center"});
    Ref<ElementBoxView> box = std::dynamic_pointer_cast<ElementBoxView>(picked.parameters->controlForKey("center"));
    ASSERT_TRUE(box) << "the point is shown as an element box, not as text";
    EXPECT_EQ(box->title(), "center");
    Ref<PositionElementControls> controls = findView<PositionElementControls>(box);
    ASSERT_TRUE(controls);
    Ref<PositionUI> pad = controls->pad();
    ASSERT_EQ(pad->window(), picked.window.get());
    ASSERT_TRUE(controls->xSliderControl() && controls->ySliderControl());

    // A drag across the pad, dropped at a quarter across and three quarters up the canvas.
    const gfx::Rect canvas = pad->canvasRect();
    ASSERT_GT(canvas.width(), 4);
    auto at = [&](double fx, double fy) {
        return pad->convertPointToView({canvas.x() + fx * canvas.width(), canvas.y() + fy * canvas.height()}, nullptr);
    };
    picked.window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at(0.9, 0.1)));
    picked.window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, at(0.5, 0.5)));
    picked.window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, at(0.25, 0.75)));
    picked.window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at(0.25, 0.75)));
    const Ref<PositionElement> element = pad->posElement();
    EXPECT_NEAR(element->point().x, 0.25, 0.05);
    EXPECT_NEAR(element->point().y, 0.75, 0.05);
    // The shader's input follows at its next render.
    auto shader = std::dynamic_pointer_cast<ISFFXObject>(picked.effect);
    ASSERT_TRUE(shader);
    const Ref<ISFHolder>& holder = shader->holder();
    ASSERT_TRUE(app->runUntil(
        [&] {
            const std::optional<isf::Val> v = holder->currentValue("center");
            return v && std::abs(v->v[0] - element->point().x) < 1e-6 && std::abs(v->v[1] - element->point().y) < 1e-6;
        },
        20));
    // The render pass redraws the pad: the point's square is drawn where it was dropped, in the
    // label colour, and the canvas around it in the background colour.
    const gfx::Rect square = pad->pointRect();
    std::vector<uint32_t> shown;
    const int width = int(pad->bounds().width()), height = int(pad->bounds().height());
    auto pixel = [&](double x, double y) {
        const int px = int(x), py = height - 1 - int(y);
        return px >= 0 && py >= 0 && px < width && py < height ? shown[size_t(py * width + px)] : 0u;
    };
    EXPECT_TRUE(app->runUntil(
        [&] {
            shown = onScreen(*picked.window, *pad);
            return shown.size() == size_t(width * height) &&
                   std::abs(brightness(pixel(square.midX(), square.midY())) -
                            brightness(
                                pixel(canvas.x() + canvas.width() * 0.75, canvas.y() + canvas.height() * 0.25))) > 150;
        },
        20));

    // The pad's node menu binds the x and y sliders to one node's children.
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/OSC/xvfbpad/x", true);
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/OSC/xvfbpad/y", true);
    // The pad's menu lists point nodes only.
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/OSC/xvfbpad", false)->setNodeType(kOSCNodeType2DPoint);
    ui::Menu::setTestHandler([](ui::Menu& menu) -> Ref<ui::MenuItem> {
        Ref<ui::MenuItem> osc = menu.itemWithTitle("OSC");
        return osc && osc->submenu() ? osc->submenu()->itemWithTitle("xvfbpad") : nullptr;
    });
    picked.window->sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseDown, at(0.5, 0.5)));
    picked.window->sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseUp, at(0.5, 0.5)));
    ui::Menu::setTestHandler(nullptr);
    Ref<OSCMessage> msg = OSCMessage::createWithAddress("/OSC/xvfbpad/x");
    msg->addValue(OSCValue::createWithDouble(0.6));
    OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
    EXPECT_NEAR(element->point().x, 0.6, 1e-6);
    EXPECT_TRUE(app->runUntil(
        [&] {
            const std::optional<isf::Val> v = holder->currentValue("center");
            return v && std::abs(v->v[0] - 0.6) < 1e-6;
        },
        20))
        << picked.effect->parameterPanel()->valueForKey("center").description();
    RenderSettings::setApplyFXToDuplicateFrames(false);
    c->tearDown();
}

TEST(PositionTextXvfbTest, TextTypedIntoAStringElementReachesTheComposition) {
    shellxvfb::writeCaptionFilter();
    // The shell makes no build cache for compositions (they do not run in it yet): the test
    // makes one, as the host's tests do, so the filter renders.
    VuoCache::configGlobalCacheWithSavePath(paths::userFolder() + "/VuoBuilds");
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    RenderSettings::setApplyFXToDuplicateFrames(true);
    PickedShader picked = pickEffect(*c, "Vuo", "Caption Filter");
    ASSERT_TRUE(picked.parameters);
    auto vuo = std::dynamic_pointer_cast<VuoFXObject>(picked.effect);
    ASSERT_TRUE(vuo);
    EXPECT_EQ(picked.parameters->keys(), std::vector<std::string>{"caption"});
    Ref<ElementBoxView> box = std::dynamic_pointer_cast<ElementBoxView>(picked.parameters->controlForKey("caption"));
    ASSERT_TRUE(box) << "the text input is shown as a string element";
    Ref<StringElementTextFieldView> field = findView<StringElementTextFieldView>(box);
    ASSERT_TRUE(field);
    ASSERT_EQ(field->window(), picked.window.get());
    EXPECT_EQ(field->stringValue(), "hello") << "the composition's default";

    // Editing the field inspects it: Windows > Inspector shows the "String Field Inspector" with
    // its receive page; "+" there gives the field a string receiver, the send page a sender.
    Ref<ui::Window> inspectorWindow = shellxvfb::openInspectorWindow(*c);
    ASSERT_TRUE(inspectorWindow);
    field->noteFocusIn();  // as the line edit reports the focus it took
    Ref<TextItemInspector> inspector = TextItemInspector::install();
    ASSERT_TRUE(app->runUntil(
        [&] {
            if (inspector->needsRefresh()) inspector->refresh();
            const Ref<ui::View> pane = inspector->objectView();
            return inspector->firstInspectedObject() == field->item() && pane &&
                   pane->window() == inspectorWindow.get();
        },
        10));
    EXPECT_EQ(inspector->name(), "String Field Inspector");
    ASSERT_TRUE(inspector->tabView && inspector->valueController && inspector->senderController);
    EXPECT_EQ(inspector->tabView->selectedTabViewIndex(), TextItemInspector::kReceivers);
    EXPECT_EQ(inspector->valueTable->numberOfRows(), 0);
    ASSERT_TRUE(shellxvfb::pressOnMain(*app, *inspector->valueController->addButton));
    ASSERT_TRUE(app->runUntil([&] { return inspector->valueTable->numberOfRows() == 1; }, 10));
    EXPECT_TRUE(std::dynamic_pointer_cast<StringNodeReceiver>(field->item()->receiverArray()->lockObjectAtIndex(0)));
    inspector->tabView->selectTabViewItemAtIndex(TextItemInspector::kSenders);
    EXPECT_FALSE(field->item()->receiverArray()->lockObjectAtIndex(0)->inspected()) << "the other page is cleared";
    ASSERT_TRUE(
        shellxvfb::pressOnMain(*app, *std::dynamic_pointer_cast<KXButton>(inspector->senderController->addButton)));
    ASSERT_TRUE(app->runUntil([&] { return inspector->senderTable->numberOfRows() == 1; }, 10));
    Ref<DataSender> sender = field->item()->senderArray()->lockObjectAtIndex(0);
    ASSERT_TRUE(sender && sender->oscSender());
    EXPECT_EQ(sender->oscSender()->oscType(), OSCSenderType::String);
    // Its send page keeps the protocol: OSC for every sender, a type chosen changes nothing.
    CellInspectorSenderController& send = *inspector->senderController;
    EXPECT_EQ(send.offeredSenderTypes(), std::vector<int32_t>{kDataSenderTypeOSC});
    for (int item : {0, 2, 3}) {
        send.setObjectValue(inspector->senderTable.get(), send.typeColumn.get(), 0, item);
        EXPECT_EQ(sender->dataSenderType(), kDataSenderTypeOSC) << item;
    }
    ui::CellAppearance shown;
    send.willDisplayCell(inspector->senderTable.get(), send.typeColumn.get(), 0, shown);
    EXPECT_EQ(shown.text, "OSC");

    // "abc" typed into the field and Return pressed, as its line edit reports them (the window
    // of the X server without a window manager does not take the keyboard focus).
    field->setStringValue("abc");
    EXPECT_EQ(vuo->holder()->stringForKey("caption"), "hello") << "nothing is sent before the commit";
    field->noteReturnPressed();
    const Ref<VuoCompHolder>& holder = vuo->holder();
    EXPECT_TRUE(app->runUntil([&] { return holder->stringForKey("caption") == "abc"; }, 20))
        << holder->stringForKey("caption").value_or("<none>");
    EXPECT_EQ(std::get<std::string>(holder->scene()->runnerInputValues().at("caption")), "abc");
    // The inspector is made once a process and keeps the page shown last: back on its first.
    inspector->tabView->selectTabViewItemAtIndex(TextItemInspector::kReceivers);
    RenderSettings::setApplyFXToDuplicateFrames(false);
    c->tearDown();
    VuoCache::resetGlobalCacheForTesting();
}
