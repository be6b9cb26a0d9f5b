// The pop-up control in a window: rendered by the UI-item render pass in the theme's colours,
// chosen from with a click on its real menu, flashing one frame in the transition colours only
// while it shows, whatever thread chose; whatever faces it kept, every render gives the bytes
// of a fresh control in that state.

#include <cmath>
#include <functional>
#include <thread>

#include "app/foundation/controls/ButtonColorTheme.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "platform/uitoolbox/KXSprite.h"
#include "tests/app/uiobjects/PopUpTestSupport.h"
#include "tests/app/uiobjects/ShownStateTestSupport.h"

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

    // Out of a window a choice flashes nothing.
    control->removeFromSuperview();
    dispatch::drainMainQueue();
    model->selectItemWithTitle("A");
    EXPECT_FALSE(control->needsExtraRedraw());
    window->contentView()->addSubview(control);
    dispatch::drainMainQueue();

    // Shift-click only toggles the inspection: no menu.
    shown.clear();
    click(ui::kShiftKeyMask);
    EXPECT_TRUE(shown.empty());

    // Without a model nothing opens.
    control->showModel(nullptr);
    click();
    EXPECT_TRUE(shown.empty());
}

// Index values arrive on a receiver's thread while the main thread takes the control out of its
// window and back and hides it: the flash and the visibility rule read only what the main
// thread recorded (the thread checker's run stays clean), and a control that shows nothing
// flashes nothing.
TEST_F(PopUpControlTest, ReceiverThreadChoicesFlashOnlyWhatTheMainThreadShows) {
    model->setIgnoreReceiversIfNotVisible(true);
    checkFlashesOnlyWhileShown(
        *window->contentView(), control,
        [&] {  // always another item
            model->floatReceiverValueReceived(model->indexReceiver().get(), (model->selectedItemIndex() + 1) % 3);
        },
        [&] { control->setNeedsExtraRedraw(false); }, [&] { return control->needsExtraRedraw(); });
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
TEST_F(PopUpControlTest, DropsOfTheReceiverKindsAPopUpTakesAreAcceptedAndLand) {
    auto drag = [](const char* kind, const std::string& src) {
        auto pb = ui::Pasteboard::pasteboardWithUniqueName();
        pb->setData(*keyedarchive::archive(Value::dictionary({{kind, Value::dictionary({{"src", src}})}})),
                    kKXDataSourceDragType);
        ui::DraggingInfo info;
        info.pasteboard = pb;
        return info;
    };
    struct Case {
        const char* kind;
        bool accepted;
    };
    for (const Case& c :
         {Case{"IndexNodeReceiver", true}, Case{"StringNodeReceiver", true}, Case{"FloatNodeReceiver", true},
          Case{"ColorNodeReceiver", false}, Case{"BoolNodeReceiver", false}}) {
        EXPECT_EQ(control->draggingEntered(drag(c.kind, "/OSC/x")) != ui::kDragOperationNone, c.accepted) << c.kind;
        control->draggingExited();
    }
    // While clicks do not inspect, nothing is taken.
    control->setPreventClickInspect(true);
    EXPECT_EQ(control->draggingEntered(drag("IndexNodeReceiver", "/OSC/x")), ui::kDragOperationNone);
    control->setPreventClickInspect(false);

    // An accepted drop loads the receiver of its kind.
    const ui::DraggingInfo info = drag("IndexNodeReceiver", "/OSC/dropped/index");
    ASSERT_NE(control->draggingEntered(info), ui::kDragOperationNone);
    EXPECT_TRUE(control->targetOfDataSourceDrop());
    control->concludeDragOperation(info);
    EXPECT_EQ(model->indexReceiver()->srcString(), "/OSC/dropped/index");
    EXPECT_FALSE(control->targetOfDataSourceDrop());
}
TEST_F(PopUpControlTest, PresetButtonsAreRoundedAtTheOuterEnds) {
    control->setFrame(gfx::Rect(10, 10, 120, 14));  // one row of preset buttons
    for (int i = 0; i < 3; ++i) model->createNewPreset();
    dispatch::drainMainQueue();
    Ref<ui::Image> image = render();
    ASSERT_TRUE(image);
    const std::vector<Ref<KXSprite>> sprites = control->presetSprites();
    ASSERT_EQ(sprites.size(), 3u);
    // Whether the pixel just inside a corner of the sprite is painted (rows from the top).
    auto painted = [&](const Ref<KXSprite>& s, bool left, bool top) {
        const gfx::Rect r = s->rect();
        const int x = int(left ? r.minX() : r.maxX() - 1);
        const int y = image->height() - 1 - int(top ? r.maxY() - 1 : r.minY());
        return image->colorAt(x, y).alpha > 0.5;
    };
    struct Case {
        size_t index;
        bool leftRounded, rightRounded;
    };
    for (const Case& c : {Case{0, true, false}, Case{1, false, false}, Case{2, false, true}}) {
        for (bool top : {true, false}) {
            EXPECT_EQ(painted(sprites[c.index], true, top), !c.leftRounded) << c.index << " left";
            EXPECT_EQ(painted(sprites[c.index], false, top), !c.rightRounded) << c.index << " right";
        }
    }
}

TEST_F(PopUpControlTest, EveryRenderGivesTheLookOfItsStateWhateverWasKept) {
    // The control renders each step after the ones before (its kept faces meet some steps
    // again); a new control of the same model renders the step alone. Same bytes each time.
    control->setPreventClickInspect(true);
    Ref<ColorDict> dict = buttontheme::colorDict();
    const ColorDict::Path fillPath{"unselected", "unsync", "offFillColor"};
    const Value originalFill = dict->valueAt(fillPath);
    Ref<ui::Image> white = ui::Image::make(8, 8);
    for (auto& b : white->mutablePixels()) b = 255;
    struct Step {
        const char* what;
        std::function<void()> edit;
    };
    const Step steps[] = {
        {"A", [] {}},
        {"B", [&] { model->selectItemAtIndex(1, false); }},
        {"A again", [&] { model->selectItemAtIndex(0, false); }},
        {"B again", [&] { model->selectItemAtIndex(1, false); }},
        {"flash", [&] { control->setNeedsExtraRedraw(true); }},
        {"B after the flash", [&] { control->setNeedsExtraRedraw(false); }},
        {"other fill", [&] { dict->setValueAt(fillPath, keyedarchive::colorValue(ui::Color::redColor())); }},
        {"other clear colour", [&] { control->setClearColor(ui::Color::blueColor()); }},
        {"A over the new clear colour", [&] { model->selectItemAtIndex(0, false); }},
        {"caution sign", [&] { model->setCustomArrowImage("missing"); }},
        {"A without it", [&] { model->setCustomArrowImage(""); }},
        {"arrow image", [&] { control->setCustomArrowImage(white); }},
        {"the image repainted", [&] { white->mutablePixels()[0] = 0; }},
        {"A without the image", [&] { control->setCustomArrowImage(nullptr); }},
        {"wider", [&] { control->setFrame(gfx::Rect(10, 10, 150, 24)); }},
        {"disabled", [&] { model->setEnabled(false); }},
        {"enabled", [&] { model->setEnabled(true); }},
    };
    for (const Step& step : steps) {
        step.edit();
        control->setNeedsRender(true);
        Ref<ui::Image> kept = render();
        auto fresh = PopUpButtonUIObjectControl::initWithFrame(control->frame());
        fresh->setPreventClickInspect(true);
        fresh->setClearColor(control->clearColor());
        fresh->setCustomArrowImage(control->customArrowImage());
        window->contentView()->addSubview(fresh);
        fresh->showModel(model);
        dispatch::drainMainQueue();
        if (control->needsExtraRedraw()) fresh->setNeedsExtraRedraw(true);  // only in a window
        fresh->layOutSpritesIfNeeded();
        std::thread([] { PopUpButtonUIObject::_renderAllPopUpButtons(); }).join();
        Ref<ui::Image> alone = fresh->renderedImage();
        ASSERT_TRUE(kept && alone) << step.what;
        EXPECT_EQ(kept->pixels(), alone->pixels()) << step.what;
        fresh->removeFromSuperview();
        fresh->prepareToBeDeleted();
    }
    dict->setValueAt(fillPath, originalFill);
}
}  // namespace
