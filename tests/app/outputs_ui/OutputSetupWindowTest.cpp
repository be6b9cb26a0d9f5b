// The output-setup window's controls drive the tabs: the tab buttons select the output mode
// and the window level, the display toggles turn full screen on and off, plus and minus edit
// the window table, and table edits apply to the row they were made in.

#include <gtest/gtest.h>

#include <functional>

#include "app/outputs/setup/ProjCanvas.h"
#include "app/render/taps/KXTapSend.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace {

template <class T>
Ref<T> findView(const Ref<ui::View>& root, const std::function<bool(T&)>& match) {
    if (auto t = std::dynamic_pointer_cast<T>(root); t && match(*t)) return t;
    for (const auto& sub : root->subviews())
        if (auto found = findView<T>(sub, match)) return found;
    return nullptr;
}

Ref<ui::Button> button(const Ref<ui::Window>& w, const std::string& title) {
    return findView<ui::Button>(w->contentView(), [&](ui::Button& b) { return b.title() == title; });
}

class OutputSetupWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* key : {"ProjFullscreenFullscreenFlags", "ProjFullscreenAdvWindows", "selectedFullscreenTab"})
            UserDefaults::standard().removeObjectForKey(key);
        ProjCanvas::setScreenSource([] {
            return std::vector<gl::ScreenInfo>{{11, 0, 0, 1920, 1080, 60, "A", true},
                                               {12, 1920, 0, 1920, 1080, 60, "B", false}};
        });
        alertpanel::presenter.install([](const KXAlertRequest&) { return KXAlertAnswer{}; });
        setup = ProjCanvas::make();
        window = setup->window();
        ASSERT_TRUE(window);
    }
    void TearDown() override {
        alertpanel::presenter.reset();
        ProjCanvas::setScreenSource({});
        setup->prepareToBeDeleted();
    }
    Ref<ProjCanvas> setup;
    Ref<ui::Window> window;
};

TEST_F(OutputSetupWindowTest, TabButtonsSelectTheOutputModeAndTheWindowLevel) {
    EXPECT_EQ(window->title(), "Output Setup");
    for (auto [title, tab, level] :
         {std::tuple{"Fullscreen", 1, 1011}, std::tuple{"Advanced", 2, 1011}, std::tuple{"Windowed", 0, 3}}) {
        Ref<ui::Button> b = button(window, title);
        ASSERT_TRUE(b) << title;
        b->performClick();
        EXPECT_EQ(setup->selectedTabViewIndex(), tab) << title;
        EXPECT_EQ(window->level(), level) << title;
        EXPECT_EQ(b->state(), ui::ControlState::On) << title;
    }
}

TEST_F(OutputSetupWindowTest, DisplayTogglesTurnFullscreenOnAndOff) {
    button(window, "Fullscreen")->performClick();
    Ref<ui::Button> second = button(window, "Display 1");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->state(), ui::ControlState::On) << "every display but the first starts full-screen";
    second->performClick();
    const auto& tab = setup->fullscreenController();
    EXPECT_FALSE(tab->displayArray()->lockObjectAtIndex(1)->fullscreenFlag());
    EXPECT_EQ(tab->displayArray()->lockObjectAtIndex(1)->windowArray()->lockCount(), 0u);
    EXPECT_EQ(button(window, "Display 1"), second) << "the toggle survives its own click";
    EXPECT_EQ(second->state(), ui::ControlState::Off);
}

TEST_F(OutputSetupWindowTest, PlusMinusAndEditsChangeTheWindowTable) {
    button(window, "Advanced")->performClick();
    auto table = findView<ui::TableView>(window->contentView(), [](ui::TableView&) { return true; });
    ASSERT_TRUE(table);
    button(window, "+")->performClick();
    button(window, "+")->performClick();
    EXPECT_EQ(table->numberOfRows(), 2);
    auto source = table->dataSource();
    ASSERT_TRUE(source);
    table->selectRowIndexes({1}, false);
    auto frameColumn = table->tableColumns()[size_t(table->columnWithIdentifier("winFrame"))];
    source->setObjectValue(table.get(), frameColumn.get(), 0, Value("(100, 50) : 800 x 600"));
    const auto& adv = setup->advancedController();
    EXPECT_EQ(adv->windArray()->lockObjectAtIndex(0)->displayFrame(), gfx::Rect(100, 50, 800, 600));
    EXPECT_EQ(source->objectValueForTableColumn(table.get(), frameColumn.get(), 0).asString(), "(100, 50) : 800 x 600");
    button(window, "-")->performClick();
    EXPECT_EQ(table->numberOfRows(), 1) << "minus removes the selected row";
    EXPECT_EQ(adv->windArray()->lockObjectAtIndex(0)->displayFrame(), gfx::Rect(100, 50, 800, 600));
}

// The source and sizing cells are pop-ups: a click shows the taps (resp. the modes) with the
// row's own ticked, and the item chosen becomes that row's source (resp. mode).
TEST_F(OutputSetupWindowTest, TheSourceAndSizingCellsArePopUps) {
    Ref<KXTapSend> feed = KXTapSend::initWithName("Window Feed", 2);
    button(window, "Advanced")->performClick();
    auto table = findView<ui::TableView>(window->contentView(), [](ui::TableView&) { return true; });
    ASSERT_TRUE(table);
    button(window, "+")->performClick();
    button(window, "+")->performClick();
    std::string pick;
    std::vector<std::string> shown, ticked;
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        shown.clear();
        ticked.clear();
        for (const auto& item : menu.items()) {
            shown.push_back(item->title());
            if (item->state() == ui::ControlState::On) ticked.push_back(item->title());
        }
        return menu.itemWithTitle(pick);
    });
    auto click = [&](const char* column, long row) {
        const gfx::Rect cell = table->frameOfCellAtColumn(table->columnWithIdentifier(column), row);
        const gfx::Point at = table->convertPointToView({cell.midX(), cell.midY()}, nullptr);
        table->mouseDown(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at));
    };
    const auto& adv = setup->advancedController();
    pick = "Window Feed";
    click("src", 1);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Window Feed"), shown.end());
    EXPECT_EQ(adv->windArray()->lockObjectAtIndex(1)->source(), std::optional<std::string>("Window Feed"));
    EXPECT_FALSE(adv->windArray()->lockObjectAtIndex(0)->source()) << "only the clicked row";
    click("src", 1);
    EXPECT_EQ(ticked, std::vector<std::string>{"Window Feed"});

    pick = "Fill";
    click("winSizeMode", 0);
    EXPECT_EQ(shown, (std::vector<std::string>{"Fit", "Fill", "Stretch", "Copy"}));
    EXPECT_EQ(ticked, std::vector<std::string>{"Stretch"}) << "a new window stretches";
    EXPECT_EQ(adv->windArray()->lockObjectAtIndex(0)->canvasSizingMode(), 1);
    pick = "";
    click("winSizeMode", 0);
    EXPECT_EQ(adv->windArray()->lockObjectAtIndex(0)->canvasSizingMode(), 1) << "no choice changes nothing";
    ui::Menu::setTestHandler(nullptr);
    feed->prepareToBeDeleted();
}

}  // namespace
