// The output-setup window's controls drive the tabs: the tab buttons select the output mode
// and the window level, the display toggles turn full screen on and off, plus and minus edit
// the window table, and table edits apply to the row they were made in.

#include <gtest/gtest.h>

#include <functional>

#include "app/outputs/setup/ProjCanvas.h"
#include "app/outputs/setup/ProjCanvasMapView.h"
#include "app/render/taps/KXTapSend.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace {

// Searches depth first, testing a view before its subviews, and returns the first one that has the
// wanted type and satisfies the match, or null when there is none. The root must not be null.
template <class T>
Ref<T> findView(const Ref<ui::View>& root, const std::function<bool(T&)>& match) {
    if (auto t = std::dynamic_pointer_cast<T>(root); t && match(*t)) return t;
    for (const auto& sub : root->subviews())
        if (auto found = findView<T>(sub, match)) return found;
    return nullptr;
}

// Matches the whole title and returns null if no button has it, so a test checks the result
// wherever a missing button should give a readable failure.
Ref<ui::Button> button(const Ref<ui::Window>& w, const std::string& title) {
    return findView<ui::Button>(w->contentView(), [&](ui::Button& b) { return b.title() == title; });
}

class OutputSetupWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These settings live in the process-wide defaults and would carry over from one test to
        // the next, so they are removed before the set-up is made.
        for (const char* key : {"ProjFullscreenFullscreenFlags", "ProjFullscreenAdvWindows", "selectedFullscreenTab"})
            UserDefaults::standard().removeObjectForKey(key);
        // Two made-up displays of equal size, the second directly to the right of the first,
        // replace the machine's own, so the results do not depend on where the test runs. The
        // source has to be in place before make().
        ProjCanvas::setScreenSource([] {
            return std::vector<gl::ScreenInfo>{{11, 0, 0, 1920, 1080, 60, "A", true},
                                               {12, 1920, 0, 1920, 1080, 60, "B", false}};
        });
        // Answers each alert at once with a default answer, so no test waits for somebody to close
        // a panel.
        alertpanel::presenter.install([](const KXAlertRequest&) { return KXAlertAnswer{}; });
        setup = ProjCanvas::make();
        window = setup->window();
        ASSERT_TRUE(window);
    }
    // Puts back the static hooks that SetUp installed, so later tests in the process do not see
    // the made-up displays.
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
    // The numbers are the tab's index and the expected window level. Windowed comes last on
    // purpose: the level then has to come down from 1011 to 3, which shows that it is lowered
    // again and not only raised.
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
    // The titles count from zero, so this is the second display, at index 1 of the display array.
    Ref<ui::Button> second = button(window, "Display 1");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->state(), ui::ControlState::On) << "every display but the first starts full-screen";
    second->performClick();
    const auto& tab = setup->fullscreenController();
    EXPECT_FALSE(tab->displayArray()->lockObjectAtIndex(1)->fullscreenFlag());
    // Clearing the flag alone is not enough: the display must also lose the window that filled it.
    EXPECT_EQ(tab->displayArray()->lockObjectAtIndex(1)->windowArray()->lockCount(), 0u);
    // Compares the objects, not the titles: a click that rebuilt the row of toggles would leave a
    // different button with the same title.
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
    // Row 1 is selected while row 0 is edited below, so an edit that went to the selected row
    // instead of the one passed in would be caught.
    table->selectRowIndexes({1}, false);
    auto frameColumn = table->tableColumns()[size_t(table->columnWithIdentifier("winFrame"))];
    // The text is parsed into a rectangle, origin first and then size, and reading the cell back
    // must give the same text.
    source->setObjectValue(table.get(), frameColumn.get(), 0, Value("(100, 50) : 800 x 600"));
    const auto& adv = setup->advancedController();
    EXPECT_EQ(adv->windArray()->lockObjectAtIndex(0)->displayFrame(), gfx::Rect(100, 50, 800, 600));
    EXPECT_EQ(source->objectValueForTableColumn(table.get(), frameColumn.get(), 0).asString(), "(100, 50) : 800 x 600");
    button(window, "-")->performClick();
    EXPECT_EQ(table->numberOfRows(), 1) << "minus removes the selected row";
    // Row 1 was the selected one, so the frame set on row 0 must still be there after the removal.
    EXPECT_EQ(adv->windArray()->lockObjectAtIndex(0)->displayFrame(), gfx::Rect(100, 50, 800, 600));
}

// The source and sizing cells are pop-ups: a click shows the taps (resp. the modes) with the
// row's own ticked, and the item chosen becomes that row's source (resp. mode).
TEST_F(OutputSetupWindowTest, TheSourceAndSizingCellsArePopUps) {
    // The tap has to exist before the source cell is clicked, as the pop-up lists the taps by
    // name.
    Ref<KXTapSend> feed = KXTapSend::initWithName("Window Feed", 2);
    button(window, "Advanced")->performClick();
    auto table = findView<ui::TableView>(window->contentView(), [](ui::TableView&) { return true; });
    ASSERT_TRUE(table);
    button(window, "+")->performClick();
    button(window, "+")->performClick();
    std::string pick;
    std::vector<std::string> shown, ticked;
    // Takes the user's place when a pop-up opens: it notes the titles and the ticked ones, then
    // returns the item named by pick. It captures locals by reference, so it is removed before the
    // test ends.
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        // Cleared at each opening, so the lists describe the last menu only.
        shown.clear();
        ticked.clear();
        for (const auto& item : menu.items()) {
            shown.push_back(item->title());
            if (item->state() == ui::ControlState::On) ticked.push_back(item->title());
        }
        return menu.itemWithTitle(pick);
    });
    // Works out the middle of the cell and converts it from the table's coordinates before it goes
    // into the event, so the click passes through the table's own hit-testing for column and row.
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
    // The ticks are noted before the choice is applied, so it takes a second opening to see the
    // first choice ticked.
    click("src", 1);
    EXPECT_EQ(ticked, std::vector<std::string>{"Window Feed"});

    pick = "Fill";
    click("winSizeMode", 0);
    EXPECT_EQ(shown, (std::vector<std::string>{"Fit", "Fill", "Stretch", "Copy"}));
    EXPECT_EQ(ticked, std::vector<std::string>{"Stretch"}) << "a new window stretches";
    // Fill is second in the list and is stored as 1, while the ticks above still show the mode
    // from before this click.
    EXPECT_EQ(adv->windArray()->lockObjectAtIndex(0)->canvasSizingMode(), 1);
    pick = "";
    click("winSizeMode", 0);
    EXPECT_EQ(adv->windArray()->lockObjectAtIndex(0)->canvasSizingMode(), 1) << "no choice changes nothing";
    ui::Menu::setTestHandler(nullptr);
    feed->prepareToBeDeleted();
}

// The full-screen map: every display a white box, the full-screen display's window tinted
// half-transparent red, the fitted canvas outlined in blue.
TEST_F(OutputSetupWindowTest, TheFullscreenMapShowsDisplaysWindowsAndTheFittedCanvas) {
    button(window, "Fullscreen")->performClick();
    // Hidden maps are passed over, so the one found is that of the tab just selected.
    auto map = findView<ProjCanvasMapView>(window->contentView(),
                                           [](ProjCanvasMapView& v) { return !v.isHiddenOrHasHiddenAncestor(); });
    ASSERT_TRUE(map);
    // Both screens are 1920 x 1080 side by side: 3840 x 1080 fitted into the map, centred.
    const double scale = map->bounds().width() / 3840, top = (map->bounds().height() - 1080 * scale) / 2;
    auto at = [&](double x, double y) {  // a screen point, as image pixel (rows from the top)
        return std::pair{int(x * scale), int(top + (1080 - y) * scale)};
    };
    auto colour = [&](const Ref<ui::Image>& image, double x, double y) {
        const auto [px, py] = at(x, y);
        return image->rgbaAt(px, py);
    };
    // Bluer than it is red or green (the 1-point outline is blended with what it crosses).
    auto isBlue = [](uint32_t c) {
        const int r = int(c >> 24), g = int((c >> 16) & 0xFF), b = int((c >> 8) & 0xFF);
        return b > r + 0x30 && b > g + 0x30;
    };
    Ref<ui::Image> shot = map->grab();
    ASSERT_TRUE(shot);
    EXPECT_EQ(colour(shot, 400, 300), 0xFFFFFFFFu) << "display 0: no window";
    // x 2000 is 80 points into the second display, clear of its left edge.
    const uint32_t tinted = colour(shot, 2000, 300);
    EXPECT_EQ(tinted >> 24, 0xFFu) << std::hex << tinted;
    // Green is 255 in white and 0 in red, so an even blend gives about 128.
    EXPECT_NEAR(double((tinted >> 16) & 0xFF), 128, 8) << std::hex << tinted << ": half red over white";
    int blue = 0;
    // Walks along the row at half the displays' height, which crosses the outline's left and right
    // sides but not its top or bottom.
    for (int x = 0; x < int(shot->size().width); ++x)
        if (isBlue(shot->rgbaAt(x, at(0, 540).second))) ++blue;
    EXPECT_GE(blue, 2) << "the fitted canvas's two sides";

    button(window, "Display 1")->performClick();
    // An image shows the map as it was when grabbed, so the change needs a new one.
    shot = map->grab();
    EXPECT_EQ(colour(shot, 2000, 300), 0xFFFFFFFFu) << "no window once display 1 is off";
}

}  // namespace
