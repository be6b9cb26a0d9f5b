// "Control Surface Options": the add menu makes each kind under its base key (made unique), the
// table lists index, key and kind, the minus button removes the selected row's item, the toggle
// switches the surface's OSCQuery publishing, and leaving the user interface inspector leaves
// this pane too.

#include "app/effects/coreimage/UIBuilderInspector.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/plugins/controlsurface/ControlSurfaceViewInspector.h"
#include "tests/app/plugins/PluginsTestSupport.h"

using namespace pluginstest;

namespace {
using Keys = std::vector<std::string>;

class ControlSurfaceViewInspectorTest : public PluginsFixture {
protected:
    void SetUp() override {
        PluginsFixture::SetUp();
        surface = std::dynamic_pointer_cast<ControlSurface>(list_->createPluginWithName("Control Surface"));
        ASSERT_TRUE(surface);
        KXPlugin::inspectThisObject(surface);
        pane->refresh();
    }
    void TearDown() override {
        KXPlugin::uninspectAll();
        PluginsFixture::TearDown();
    }
    std::string cell(const char* column, long row) {
        auto c = pane->tableView()->tableColumnWithIdentifier(column);
        return pane->objectValueForTableColumn(pane->tableView().get(), c.get(), row).toString();
    }
    Ref<ControlSurfaceViewInspector> pane = ControlSurfaceViewInspector::shared();
    Ref<ControlSurface> surface;
};
}  // namespace

TEST_F(ControlSurfaceViewInspectorTest, TheAddMenuMakesEachKindAndTheTableListsThem) {
    EXPECT_EQ(pane->name(), "Control Surface Options");
    EXPECT_EQ(pane->inspectedObject(), surface->controlSurfaceView());
    const auto titles = pane->addMenu()->itemTitles();
    for (const std::string& title : ControlSurfaceViewInspector::addMenuTitles()) {
        const auto at = std::find(titles.begin(), titles.end(), title);
        ASSERT_NE(at, titles.end()) << title;
        pane->addMenu()->noteActivated(int(at - titles.begin()));
    }
    EXPECT_EQ(pane->menuItemChosen("Slider"), "Slider_2");
    EXPECT_EQ(pane->menuItemChosen("Banana"), "");
    const Keys keys{"Slider",     "Button",    "Multi-Button", "Multi-Slider", "PopUpButton",
                    "ColorWheel", "TextField", "2DPosition",   "Slider_2"};
    EXPECT_EQ(surface->controlSurfaceView()->keys(), keys);
    EXPECT_EQ(pane->addMenu()->indexOfSelectedItem(), 0) << "the menu shows its title again";
    pane->refresh();
    ASSERT_EQ(pane->numberOfRowsInTableView(pane->tableView().get()), 9);
    const char* kinds[] = {"Slider",      "Button", "Multi-Button", "Multi-Slider", "Pop-Up Button",
                           "Color Wheel", "String", "2D Position",  "Slider"};
    for (long row = 0; row < 9; ++row) {
        EXPECT_EQ(cell("index", row), std::to_string(row));
        EXPECT_EQ(cell("name", row), keys[size_t(row)]);
        EXPECT_EQ(cell("type", row), kinds[row]);
    }
    for (const std::string& key : keys) EXPECT_TRUE(nodeExists("/Control_Surface_1/" + key)) << key;

    pane->tableView()->selectRowIndexes({2}, false);
    pane->minusButton()->performClick();
    pane->refresh();
    EXPECT_EQ(pane->numberOfRowsInTableView(pane->tableView().get()), 8);
    EXPECT_FALSE(nodeExists("/Control_Surface_1/Multi-Button"));
}

TEST_F(ControlSurfaceViewInspectorTest, TheToggleSwitchesOSCQueryAndTheTwoPanesGoTogether) {
    EXPECT_EQ(pane->oscQueryToggle()->state(), ui::ControlState::On);
    pane->oscQueryToggle()->setState(ui::ControlState::Off);
    pane->oscQueryToggleUsed();
    EXPECT_FALSE(surface->oscQueryEnableState());

    // Another builder in the user interface inspector: the canvas leaves both panes.
    Ref<UIBuilder> other = UIBuilder::make();
    UIBuilder::inspectThisObject(other);
    EXPECT_FALSE(surface->controlSurfaceView()->inspected());
    EXPECT_EQ(pane->inspectedObject(), nullptr);
    UIBuilder::uninspectThisObject(other);
    other->prepareToBeDeleted();
}
