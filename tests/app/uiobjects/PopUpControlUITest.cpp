// The pop-up control in a window: rendered by the UI-item render pass in the theme's colours,
// chosen from with a click on its real menu, flashing one frame in the transition colours.

#include <cmath>
#include <thread>

#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "platform/uitoolbox/KXSprite.h"
#include "tests/app/uiobjects/PopUpTestSupport.h"

namespace {
using namespace uitest;

bool near(const ui::Color& c, double grey, double tolerance = 0.04) {
    return std::fabs(c.red - grey) < tolerance && std::fabs(c.green - grey) < tolerance &&
           std::fabs(c.blue - grey) < tolerance;
}

class PopUpControlTest : public PopUpFixture {
protected:
    void SetUp() override {
        PopUpFixture::SetUp();
        app = ui::Application::sharedApplication();
        window = ui::Window::initWithContentRect(gfx::Rect(50, 50, 200, 60), ui::kTitledWindowMask);
        window->setContentView(ui::View::make());
        control = PopUpButtonUIObjectControl::initWithFrame(gfx::Rect(10, 10, 120, 24));
        window->contentView()->addSubview(control);
        model = popUp({"A", "B", "C"});
        control->showModel(model);
        dispatch::drainMainQueue();
    }
    void TearDown() override {
        ui::Menu::setTestHandler(nullptr);
        control->prepareToBeDeleted();
        model->prepareToBeDeleted();
        window->close();
        dispatch::drainMainQueue();
        PopUpFixture::TearDown();
    }
    // One pass of the render loop, then the main thread's display.
    Ref<ui::Image> render() {
        dispatch::drainMainQueue();
        control->layOutSpritesIfNeeded();
        std::thread([] { PopUpButtonUIObject::_renderAllPopUpButtons(); }).join();  // the loop's thread
        dispatch::drainMainQueue();
        return control->renderedImage();
    }
    void click(uint32_t modifiers = 0) {
        const gfx::Point at = control->convertPointToView({60, 12}, nullptr);
        control->mouseDown(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, modifiers));
        control->mouseUp(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at, modifiers));
    }

    Ref<ui::Application> app;
    Ref<ui::Window> window;
    Ref<PopUpButtonUIObjectControl> control;
    Ref<PopUpButtonUIObject> model;
};

TEST_F(PopUpControlTest, TheRenderPassDrawsTheFaceArrowAndDisabledVeil) {
    Ref<ui::Image> image = render();
    ASSERT_TRUE(image);
    EXPECT_FALSE(PopUpButtonUIObjectControl::gPopUpControlRenderList()->contains(control.get()));
    // The face in the unselected, unsynced off fill; the arrow in the fill over its circle in
    // the text colour (rows from the top: the circle shows above the arrow's top edge).
    EXPECT_TRUE(near(image->colorAt(70, 12), 0.4476));
    EXPECT_TRUE(near(image->colorAt(108, 11), 0.4476));
    EXPECT_TRUE(near(image->colorAt(108, 6), 0.0, 0.15));
    const ui::Color face = image->colorAt(70, 12);

    // A custom arrow image replaces the arrow and its circle.
    Ref<ui::Image> white = ui::Image::make(8, 8);
    for (auto& b : white->mutablePixels()) b = 255;
    control->setCustomArrowImage(white);
    image = render();
    EXPECT_TRUE(near(image->colorAt(108, 11), 1.0, 0.1));
    EXPECT_TRUE(near(image->colorAt(108, 6), 1.0, 0.1));
    control->setCustomArrowImage(nullptr);

    // Disabled: veiled in the clear colour.
    control->setClearColor(ui::Color{1, 0, 0, 1});
    model->setEnabled(false);
    control->setNeedsRender(true);
    image = render();
    const ui::Color veiled = image->colorAt(70, 12);
    EXPECT_GT(veiled.red, face.red + 0.3);
    EXPECT_LT(veiled.green, face.green);

    // Too small to draw: nothing rendered, the control waits on the list for the next pass.
    control->setFrame(gfx::Rect(10, 10, 0, 24));
    control->setNeedsRender(true);
    render();
    EXPECT_TRUE(control->needsRender());
    EXPECT_TRUE(PopUpButtonUIObjectControl::gPopUpControlRenderList()->contains(control.get()));
}

TEST_F(PopUpControlTest, AClickPopsUpTheRealMenuAndTheChoiceFlashesOneFrame) {
    render();
    std::vector<std::string> shown;
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        for (const auto& item : menu.items()) shown.push_back(item->title());
        return menu.itemWithTitle("B");
    });
    click();
    EXPECT_EQ(shown, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(model->displayString(), "B");
    EXPECT_EQ(model->selectedItemIndex(), 1);
    EXPECT_EQ(choices.fired(), 1);

    // The flash frame in the transition fill, then the off fill again.
    EXPECT_TRUE(control->needsExtraRedraw());
    Ref<ui::Image> flash = render();
    EXPECT_TRUE(near(flash->colorAt(70, 12), 0.8508));
    control->grab();  // the flash frame shown
    EXPECT_FALSE(control->needsExtraRedraw());
    Ref<ui::Image> after = render();
    EXPECT_FALSE(near(after->colorAt(70, 12), 0.8508));

    // Shift-click only toggles the inspection: no menu.
    shown.clear();
    click(ui::kShiftKeyMask);
    EXPECT_TRUE(shown.empty());

    // Without a model nothing opens.
    control->showModel(nullptr);
    click();
    EXPECT_TRUE(shown.empty());
}

TEST_F(PopUpControlTest, NavigationReceiversSkipNothingAfterTheMenuClosed) {
    render();
    ui::Menu::setTestHandler([](ui::Menu& menu) { return menu.itemWithTitle("C"); });
    click();
    ASSERT_EQ(model->selectedItemIndex(), 2);
    EXPECT_FALSE(control->mouseIsDown());
    std::string path = bind(model->moveUpReceiver());
    press(path);
    EXPECT_EQ(model->selectedItemIndex(), 1);
}
}  // namespace
