// A pop-up control of a control model in the running application: the composition tab of a
// layer made with Output > New Test Pattern Layer shows its Size mode as a pop-up control,
// drawn by the UI-item render loop in the theme's colours; a click opens its menu, the entry
// picked there sets the layer's size mode and the control shows the new title.

#include <gtest/gtest.h>

#include "app/foundation/windows/DragTabWindow.h"
#include "app/render/controllers/CompositeeControllerView.h"
#include "app/render/panels/LayerPanels.h"
#include "app/shell/startup/AppController.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/uitoolbox/KXSprite.h"
#include "tests/app/render/RenderTestSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbPixels.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
using shellxvfb::grey;
using shellxvfb::onScreen;
}  // namespace

TEST(PopUpControlXvfbTest, ACompositionTabsSizePopUpChoosesFromItsMenu) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const shellxvfb::CompositionTab tab = shellxvfb::openCompositionTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.view);
    const Ref<LayerPanels>& panels = tab.panels;
    const Ref<DragTabWindow>& window = tab.window;
    const Ref<CompositeeControllerView>& comp = tab.view;
    comp->compCropSizePosTabView()->selectTabViewItemAtIndex(2);
    const Ref<PopUpButtonUIObjectControl>& size = comp->sizeModePopUpButton();
    ASSERT_TRUE(size && size->window() == window.get());
    Ref<PopUpButtonUIObject> model = size->popUp();
    ASSERT_EQ(model, panels->compositeeTab()->controller()->sizeModePopUpButton());

    // Drawn by the render loop: the face in the off fill of the theme (grey 114).
    std::vector<uint32_t> px;
    const int w = int(size->bounds().width()), h = int(size->bounds().height());
    auto face = [&] { return px.size() == size_t(w * h) ? px[size_t(h / 2 * w + w / 2)] : 0u; };
    ASSERT_TRUE(app->runUntil([&] { return grey(face(), 114) || (px = onScreen(*size), grey(face(), 114)); }, 20))
        << std::hex << face();
    const std::vector<uint32_t> before = px;

    // A click opens the menu; the entry picked there sets the size mode.
    std::vector<std::string> titles;
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        for (const auto& item : menu.items()) titles.push_back(item->title());
        return menu.itemWithTitle("Stretch");
    });
    const gfx::Point at = size->convertPointToView({double(w) / 3, double(h) / 2}, nullptr);
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at));
    ui::Menu::setTestHandler(nullptr);
    EXPECT_EQ(titles, (std::vector<std::string>{"Fit", "Fill", "Stretch", "Copy"}));
    EXPECT_EQ(model->displayString(), "Stretch");
    EXPECT_EQ(panels->compositeeTab()->controller()->compositee()->sizeMode(), 2);

    // The control shows the new title (the text pixels changed), back in the off fill.
    EXPECT_TRUE(app->runUntil(
        [&] {
            px = onScreen(*size);
            return px != before && grey(face(), 114) && !size->needsExtraRedraw();
        },
        20));

    PopUpButtonUIObject::uninspectAll();
    const std::vector<std::string> menu = shellxvfb::rightClickMenu(*window, at);
    EXPECT_TRUE(menu.empty()) << menu.front();
    EXPECT_EQ(PopUpButtonUIObject::firstInspectedObject(), model) << "a right press inspects";
    EXPECT_EQ(model->displayString(), "Stretch");
    EXPECT_EQ(panels->compositeeTab()->controller()->compositee()->sizeMode(), 2);
    PopUpButtonUIObject::uninspectAll();
    c->tearDown();
}
