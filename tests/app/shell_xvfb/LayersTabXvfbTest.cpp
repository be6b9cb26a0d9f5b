// The workspace inspector's Layers tab on a real X server: two test-pattern layers made from the
// Output menu show in its outline; a double click renames one in place, the master fader fades
// "Main Output" in the main window's preview, the outline's context menu copies and pastes one
// and the list's minus button deletes one.

#include <gtest/gtest.h>

#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/windows/BottomBarPlusMinus.h"
#include "app/project/ProjLayers.h"
#include "app/render/services/RenderContext.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/startup/MainWindow.h"
#include "app/shell/workspace/WorkspaceInspector.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/basics/MutLockArray.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/platform/uitoolbox/XScreenshot.h"

namespace {
void click(ui::Window& window, const ui::View& view, gfx::Point inView, int count = 1) {
    const gfx::Point at = view.convertPointToView(inView, nullptr);
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, 0, count));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at, 0, count));
}

std::vector<std::string> rows(ProjLayers& list) {
    std::vector<std::string> out;
    const Ref<KXNSOutlineView>& outline = list.outlineView();
    for (long row = 0; row < outline->numberOfRows(); ++row)
        out.push_back(list.objectValueForTableColumnByItem(outline.get(), nullptr, outline->itemAtRow(row)).toString());
    return out;
}

// The mean brightness (0..765) of the preview's image on screen.
double previewBrightness(AppController& c) {
    const Ref<ui::ImageView>& preview = c.mainWindow()->preview();
    const gfx::Rect inWindow = preview->convertRectToView(preview->imageRect(), nullptr);
    const gfx::Rect onScreen = c.mainWindow()->convertRectToScreen(inWindow);
    const gfx::Rect screen = ui::Screen::screens().front()->frame();
    const int x = int(onScreen.origin.x) + 4, w = int(onScreen.size.width) - 8;
    const int y = int(screen.size.height - onScreen.origin.y - onScreen.size.height) + 4,
              h = int(onScreen.size.height) - 8;
    if (w <= 16 || h <= 16) return -1;
    const std::vector<uint32_t> pixels = xshot::grab(x, y, w, h);
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < pixels.size(); i += 31, ++n)
        sum += double((pixels[i] >> 16) & 0xFF) + double((pixels[i] >> 8) & 0xFF) + double(pixels[i] & 0xFF);
    return n ? sum / double(n) : -1;
}
}  // namespace

TEST(LayersTabXvfbTest, OutlineRenameMasterFaderAndDelete) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::MenuItem> output = c->menu()->itemWithTitle("Output");
    ASSERT_TRUE(output && output->submenu());
    Ref<ui::MenuItem> pattern = output->submenu()->itemWithTitle("New Test Pattern Layer");
    ASSERT_TRUE(pattern && pattern->isEnabled());
    pattern->performAction();
    pattern->performAction();
    Ref<ui::MenuItem> windows = c->menu()->itemWithTitle("Windows");
    ASSERT_TRUE(windows && windows->submenu());
    Ref<ui::MenuItem> inspectorItem = windows->submenu()->itemWithTitle("Workspace Inspector");
    ASSERT_TRUE(inspectorItem && inspectorItem->isEnabled());
    Ref<WorkspaceInspector> inspector = WorkspaceInspector::mainInstance();
    ASSERT_TRUE(inspector && inspector->projLayers());
    Ref<ui::Window> window = c->workspaceWindow();
    ASSERT_TRUE(window);
    // The item toggles the window: open it when the launch left it closed.
    if (!window->isVisible()) inspectorItem->performAction();
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 20));

    // The Layers tab, chosen with its button.
    Ref<ui::View> tabButton = inspector->tabView()->buttonArray()->lockObjectAtIndex(WorkspaceInspector::kLayersTab);
    ASSERT_TRUE(tabButton);
    click(*window, *tabButton, {tabButton->frame().width() / 2, tabButton->frame().height() / 2});
    ASSERT_TRUE(app->runUntil(
        [&] { return inspector->tabView()->selectedTabViewIndex() == WorkspaceInspector::kLayersTab; }, 10));
    Ref<ProjLayers> list = inspector->projLayers();
    ASSERT_TRUE(list->view()->window() == window.get());
    ASSERT_TRUE(app->runUntil([&] { return rows(*list).size() == 3; }, 10));
    EXPECT_EQ(rows(*list), (std::vector<std::string>{"Canvas/Main Output", "Layer 2", "Layer 1"}));

    // A double click on "Layer 1" edits its name in place; Return commits it.
    const Ref<KXNSOutlineView>& outline = list->outlineView();
    const gfx::Rect row2 = outline->rectOfRow(2);
    click(*window, *outline, {row2.midX(), row2.midY()}, 2);
    Ref<ui::TextField> editor = outline->currentEditor();
    ASSERT_TRUE(editor) << "no edit in place";
    editor->setStringValue("Pattern B");
    window->sendEvent(ui::Event::keyEvent(ui::EventType::KeyDown, 36, "\r"));
    ASSERT_TRUE(app->runUntil([&] { return rows(*list).size() == 3 && rows(*list)[2] == "Pattern B"; }, 10))
        << rows(*list)[2];
    EXPECT_TRUE(RenderContext::current()->findLayerNamed("Pattern B"));

    // The master fader fades "Main Output".
    ASSERT_TRUE(app->runUntil([&] { return previewBrightness(*c) > 60; }, 20)) << "the preview shows no pattern";
    const double bright = previewBrightness(*c);
    // The preview's mean brightness does not scale with the fader (at 0.2 it was seen settling near
    // 0.42 of its full value), so the check asks for a clear drop, not the factor.
    list->masterFaderControl()->noteMoved(0.2, true);
    EXPECT_NEAR(RenderContext::current()->masterOpacity(), 0.2, 1e-6);
    EXPECT_TRUE(app->runUntil([&] { return previewBrightness(*c) < bright * 0.6; }, 20))
        << "from " << bright << " to " << previewBrightness(*c);
    list->masterFaderControl()->noteMoved(1.0, true);
    EXPECT_TRUE(app->runUntil([&] { return previewBrightness(*c) > bright * 0.8; }, 20));

    // The outline's context menu copies "Pattern B" and pastes it under a free name.
    auto contextMenu = [&](const std::string& title, long row) {
        ui::Menu::setTestHandler([title](ui::Menu& menu) { return menu.itemWithTitle(title); });
        const gfx::Rect r = outline->rectOfRow(row);
        const gfx::Point at = outline->convertPointToView({r.midX(), r.midY()}, nullptr);
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseDown, at));
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::RightMouseUp, at));
        ui::Menu::setTestHandler(nullptr);
    };
    // The theme sets the rows' height from its font once it is applied, which a loaded machine can
    // delay past the rename: the row is looked up again rather than clicked where it was.
    const gfx::Rect copied = outline->rectOfRow(2);
    click(*window, *outline, {copied.midX(), copied.midY()});
    ASSERT_EQ(outline->selectedRowIndexes(), (std::set<long>{2}));
    contextMenu("Copy", 2);
    contextMenu("Paste", 2);
    ASSERT_TRUE(app->runUntil([&] { return rows(*list).size() == 4; }, 10));
    EXPECT_EQ(rows(*list), (std::vector<std::string>{"Canvas/Main Output", "Layer 2", "Pattern B", "Layer 1"}));

    // A click selects "Layer 2"; the bar's minus button deletes it.
    const gfx::Rect row1 = outline->rectOfRow(1);
    click(*window, *outline, {row1.midX(), row1.midY()});
    ASSERT_EQ(outline->selectedRowIndexes(), (std::set<long>{1}));
    const Ref<BottomBarPlusMinus>& bar = list->bottomBar();
    bar->updateSprites();
    Ref<KXSprite> minus = bar->deleteButton();
    ASSERT_TRUE(minus);
    click(*window, *bar, {minus->rect().midX(), minus->rect().midY()});
    ASSERT_TRUE(app->runUntil([&] { return rows(*list).size() == 3; }, 10));
    EXPECT_EQ(rows(*list), (std::vector<std::string>{"Canvas/Main Output", "Pattern B", "Layer 1"}));
    EXPECT_FALSE(RenderContext::current()->findLayerNamed("Layer 2"));
    c->tearDown();
}
