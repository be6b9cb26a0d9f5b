// The DMX fixtures plug-in: its panel (a UI builder) follows the chosen mode, the fixtures
// inspector edits the definition, the preset strip recalls the panel, and the definition with the
// panel's values and presets survives the plug-in's snapshot.

#include <gtest/gtest.h>

#include "DevicesTestSupport.h"

#include "app/devices/DMXFixturesInspectors.h"
#include "app/devices/DMXFixturesPlugin.h"
#include "app/effects/coreimage/UIBuilder.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/elements/color/ColorElementRGB.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/elements/presets/LocalPresetUIObjectControl.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/windows/BottomBarPlusMinusSprocket.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/net/NetAddress.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
// A press and release on a bar's + or - sprite.
void press(const Ref<BottomBarPlusMinusSprocket>& bar, bool plus) {
    ASSERT_TRUE(bar);
    bar->updateSpritesIfNeeded();
    const Ref<KXSprite> sprite = plus ? bar->newButton() : bar->deleteButton();
    ASSERT_TRUE(sprite);
    const gfx::Rect r = sprite->rect();
    ASSERT_TRUE(bar->spriteManager()->localMouseDown({r.midX(), r.midY()}, 0));
    bar->spriteManager()->localMouseUp({r.midX(), r.midY()});
}
class DMXFixturesUITest : public ::testing::Test {
protected:
    void SetUp() override {
        manager = devtest::loopbackDMXManager();
        for (int i = 0; i < 2; ++i) manager->createNewDedicatedOutput();
        J5DMXManager::setMainManager(manager);  // the outputs the layouts table looks up
        plugin = DMXFixturesPlugin::make();
        inspector = DMXFixturesControllerInspector::shared();
        inspector->inspectThisObject(plugin->fixturesController());
        inspector->refresh();
    }
    void TearDown() override {
        plugin->prepareToBeDeleted();
        J5DMXManager::setMainManager(nullptr);
        manager->prepareToBeDeleted();
    }
    std::string cell(const Ref<KXNSTableView>& table, const char* column, long row) {
        auto c = table->tableColumnWithIdentifier(column);
        return inspector->objectValueForTableColumn(table.get(), c.get(), row).toString();
    }
    void edit(const Ref<KXNSTableView>& table, const char* column, long row, const Value& v) {
        auto c = table->tableColumnWithIdentifier(column);
        inspector->setObjectValue(table.get(), c.get(), row, v);
    }
    // The outline's rows by the item each shows, as the outline asks.
    std::string cell(const Ref<KXNSOutlineView>& outline, const char* column, long row) {
        auto c = outline->tableColumnWithIdentifier(column);
        return inspector->objectValueForTableColumnByItem(outline.get(), c.get(), outline->itemAtRow(row)).toString();
    }
    void edit(const Ref<KXNSOutlineView>& outline, const char* column, long row, const Value& v) {
        auto c = outline->tableColumnWithIdentifier(column);
        inspector->setObjectValueForTableColumnByItem(outline.get(), v, c.get(), outline->itemAtRow(row));
    }
    // The outline's rows: the name cells, a description's indented.
    std::vector<std::string> outlineRows() {
        std::vector<std::string> rows;
        const auto& outline = inspector->modesOutlineView();
        for (long r = 0; r < outline->numberOfRows(); ++r)
            rows.push_back(std::string(size_t(2 * outline->levelForRow(r)), ' ') + cell(outline, "name", r));
        return rows;
    }
    std::array<uint8_t, 512> pass(int output) {
        plugin->fixturesController()->definition()->pushValuesToPorts(manager->dedicatedOutputs());
        return manager->dedicatedOutputs()[size_t(output)]->channels();
    }
    Ref<J5DMXManager> manager;
    Ref<DMXFixturesPlugin> plugin;
    Ref<DMXFixturesControllerInspector> inspector;
};
}  // namespace

TEST_F(DMXFixturesUITest, ANewPlugInShowsTheDefaultFixture) {
    EXPECT_EQ(plugin->fixturesController()->modesButton()->allItemNames(), std::vector<std::string>{"Default Mode"});
    EXPECT_TRUE(plugin->controlViews().empty());
    EXPECT_EQ(inspector->channelCountTextField()->stringValue(), "4");
    const auto& modes = inspector->modesOutlineView();
    EXPECT_EQ(outlineRows(),
              (std::vector<std::string>{"Default Mode", "  Element 1", "  Element 2", "  Element 3", "  Element 4"}));
    for (long row = 1; row <= 4; ++row) {
        EXPECT_EQ(cell(modes, "range", row), "1");
        EXPECT_EQ(cell(modes, "repeats", row), "1");
    }
    const auto& layouts = inspector->universesTable();
    ASSERT_EQ(layouts->numberOfRows(), 1);
    const char* expect[][2] = {
        {"universeID", "0"}, {"startChannel", "0"}, {"fixtureCount", "2"}, {"endChannel", "8"}, {"enabled", "1"}};
    for (auto& [column, value] : expect) EXPECT_EQ(cell(layouts, column, 0), value) << column;
}

// Only modes expand; they open when shown unless the user closed them, and stay closed through
// the reloads of an edit and of another inspection. Nothing inspected: no rows.
TEST_F(DMXFixturesUITest, TheModesOutlineHoldsTheDescriptionsThatFit) {
    const auto& modes = inspector->modesOutlineView();
    EXPECT_TRUE(modes->isExpandable(modes->itemAtRow(0)));
    EXPECT_FALSE(modes->isExpandable(modes->itemAtRow(1))) << "a description expands";
    EXPECT_EQ(modes->itemAtRow(1),
              plugin->fixturesController()->definition()->fixtureModes()[0]->channelDescriptions()[0]);
    press(inspector->modesPlusMinusBar(), true);
    EXPECT_EQ(outlineRows(),
              (std::vector<std::string>{"Default Mode", "  Element 1", "  Element 2", "  Element 3", "  Element 4",
                                        "Mode", "  Element 1", "  Element 2", "  Element 3", "  Element 4"}));
    modes->collapseItem(modes->itemAtRow(0));
    edit(modes, "dataType", 2, Value(6));  // the new mode's Element 1, two channels wide: Element 4 is out
    inspector->uninspectAll();
    inspector->refresh();
    EXPECT_EQ(modes->numberOfRows(), 0);
    inspector->inspectThisObject(plugin->fixturesController());
    inspector->refresh();
    EXPECT_EQ(outlineRows(),
              (std::vector<std::string>{"Default Mode", "Mode", "  Element 1", "  Element 2", "  Element 3"}));
    modes->expandItem(modes->itemAtRow(0));
    EXPECT_EQ(modes->numberOfRows(), 9);
}

// The Universes and Fixture pages end the inspection of a description chosen in the outline;
// any page chosen clears tablesNeedRefresh, which an inspection sets. The tab view is described
// after the inspector.
TEST_F(DMXFixturesUITest, ChoosingAPageEndsTheDescriptionInspection) {
    const auto& tabs = inspector->tabView();
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->tabViewItems().size(), 3u);
    EXPECT_EQ(tabs->uiItemDescription(), inspector->uiItemDescription() + ", Tab View");
    const auto& modes = inspector->modesOutlineView();
    auto description = DMXChannelDescriptionInspector::shared();
    struct Case {
        int from, to;
        bool uninspects;
    };
    for (const Case& k : {Case{0, 1, true}, Case{0, 2, true}, Case{1, 0, false}, Case{2, 0, false}}) {
        SCOPED_TRACE(std::to_string(k.from) + " to " + std::to_string(k.to));
        tabs->selectTabViewItemAtIndex(k.from);
        inspector->inspectThisObject(plugin->fixturesController());
        EXPECT_TRUE(inspector->tablesNeedRefresh());
        modes->selectRowIndex(2);
        ASSERT_EQ(description->inspectedObject(), modes->itemAtRow(2));
        tabs->selectTabViewItemAtIndex(k.to);
        EXPECT_EQ(description->inspectedObject() == nullptr, k.uninspects);
        EXPECT_FALSE(inspector->tablesNeedRefresh());
        modes->selectRowIndex(0);
        EXPECT_FALSE(description->inspectedObject()) << "a mode row is chosen";
    }
    tabs->selectTabViewItemAtIndex(0);
}

TEST_F(DMXFixturesUITest, InspectorEditsRebuildThePanelAndDriveTheOutputs) {
    const auto& modes = inspector->modesOutlineView();
    edit(modes, "dataType", 1, Value("5"));  // Element 1 becomes an RGB colour
    EXPECT_EQ(cell(modes, "range", 1), "3");
    ASSERT_EQ(modes->numberOfRows(), 3) << "only the descriptions that start below N = 4";
    edit(modes, "dataType", 2, Value(3));  // Element 2 (channel 4) a button
    edit(modes, "name", 2, Value("Strobe"));
    ASSERT_EQ(plugin->controlViews().size(), 2u);
    auto button = std::dynamic_pointer_cast<ButtonUIObject>(plugin->fixturesController()->controlForKey("Strobe"));
    ASSERT_TRUE(button);

    // A layout on output 1 from channel 100 with 3 fixtures; the button writes every fixture.
    press(inspector->universesPlusMinusBar(), true);
    const auto& layouts = inspector->universesTable();
    ASSERT_EQ(layouts->numberOfRows(), 2);
    EXPECT_EQ(cell(layouts, "enabled", 1), "0");
    edit(layouts, "universeID", 1, Value("1"));
    edit(layouts, "startChannel", 1, Value("100"));
    edit(layouts, "fixtureCount", 1, Value("3"));
    edit(layouts, "enabled", 1, Value("1"));
    button->setBoolValueAndOutput(true, true);
    auto bytes = pass(1);
    for (int f = 0; f < 3; ++f) EXPECT_EQ(bytes[size_t(100 + f * 4 + 3)], 255) << f;
    EXPECT_EQ(bytes[100], 0) << "the colour was not used";

    // Bad edits are bounded or refused.
    edit(layouts, "startChannel", 1, Value("600"));
    EXPECT_EQ(cell(layouts, "startChannel", 1), "511");
    edit(layouts, "universeID", 1, Value("-2"));
    EXPECT_EQ(cell(layouts, "universeID", 1), "1");
    edit(layouts, "fixtureCount", 1, Value("abc"));
    EXPECT_EQ(cell(layouts, "fixtureCount", 1), "3");
    inspector->channelCountTextField()->setStringValue("2000000000");
    inspector->channelCountTextFieldUsed();
    EXPECT_EQ(inspector->channelCountTextField()->stringValue(), "4");

    // A second mode, chosen in the pop-up, rebuilds the panel from its own map.
    press(inspector->modesPlusMinusBar(), true);
    EXPECT_EQ(plugin->fixturesController()->modesButton()->allItemNames(),
              (std::vector<std::string>{"Default Mode", "Mode"}));
    plugin->fixturesController()->modesButton()->selectItemAtIndex(1, true);
    EXPECT_TRUE(plugin->controlViews().empty());
}

// The minus buttons remove the selected mode (never the last one) and the selected layout; the
// mode shown stays shown while another is removed.
TEST_F(DMXFixturesUITest, MinusRemovesTheSelectedModeOrLayout) {
    auto controller = plugin->fixturesController();
    const auto& modes = inspector->modesOutlineView();
    const auto modeRow = [&](const std::string& label) {
        for (long r = 0; r < modes->numberOfRows(); ++r)
            if (cell(modes, "name", r) == label && cell(modes, "range", r).empty()) return r;
        return -1L;
    };
    const auto minusOn = [&](const std::string& label) {
        modes->selectRowIndex(modeRow(label));
        press(inspector->modesPlusMinusBar(), false);
    };
    for (const char* label : {"Second", "Third"}) {
        press(inspector->modesPlusMinusBar(), true);
        edit(modes, "name", modeRow("Mode"), Value(label));
    }
    edit(modes, "dataType", modeRow("Second") + 1, Value(3));
    edit(modes, "name", modeRow("Second") + 1, Value("Strobe"));
    controller->modesButton()->selectItemAtIndex(1, true);
    ASSERT_TRUE(plugin->builderView()->buttonForKey("Strobe"));

    struct Step {
        const char* removed;
        std::vector<std::string> left;
        const char* shown;
    };
    for (const Step& step : {Step{"Default Mode", {"Second", "Third"}, "Second"},  // another mode: kept
                             Step{"Second", {"Third"}, "Third"},                   // the shown one: the next one
                             Step{"Third", {"Third"}, "Third"}}) {                 // the last one stays
        minusOn(step.removed);
        EXPECT_EQ(controller->modesButton()->allItemNames(), step.left) << step.removed;
        EXPECT_EQ(controller->definition()->selectedMode()->label(), step.shown) << step.removed;
        const auto names = controller->modesButton()->allItemNames();
        const int32_t at = controller->modesButton()->selectedItemIndex();
        ASSERT_TRUE(at >= 0 && size_t(at) < names.size()) << step.removed;
        EXPECT_EQ(names[size_t(at)], step.shown) << step.removed;
        EXPECT_EQ(bool(plugin->builderView()->buttonForKey("Strobe")), std::string(step.shown) == "Second")
            << step.removed;
    }

    // A layout on output 1 writes there until its row is removed.
    const auto& layouts = inspector->universesTable();
    press(inspector->universesPlusMinusBar(), true);
    edit(layouts, "universeID", 1, Value("1"));
    edit(layouts, "enabled", 1, Value("1"));
    edit(modes, "dataType", 1, Value(3));
    controller->uiBuilder()->buttonForKey("Element 1")->setBoolValueAndOutput(true, true);
    EXPECT_EQ(pass(1)[0], 255);
    layouts->selectRowIndex(1);
    press(inspector->universesPlusMinusBar(), false);
    ASSERT_EQ(layouts->numberOfRows(), 1);
    controller->uiBuilder()->buttonForKey("Element 1")->setBoolValueAndOutput(false, true);
    EXPECT_EQ(pass(1)[0], 255) << "the removed layout still writes";
    EXPECT_EQ(pass(0)[0], 0) << "the default layout on output 0";
}

// One item per description that starts below N, by data type; an item made again under the same
// key (its type edited) gets a view of its own kind.
TEST_F(DMXFixturesUITest, ThePanelIsAUIBuilderOfTheChosenMode) {
    auto controller = plugin->fixturesController();
    const Ref<UIBuilder>& builder = controller->uiBuilder();
    const auto& modes = inspector->modesOutlineView();
    edit(modes, "dataType", 1, Value(3));
    const Ref<UIBuilderView>& view = plugin->builderView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->buttonForKey("Element 1"));
    edit(modes, "dataType", 1, Value(4));  // Element 1 again, a pop-up now
    EXPECT_FALSE(view->buttonForKey("Element 1")) << "the view still shows the button made before";
    ASSERT_TRUE(view->popUpForKey("Element 1"));
    edit(modes, "dataType", 2, Value(3));
    edit(modes, "dataType", 3, Value(5));  // Element 4 then starts at channel 5: past N = 4
    using K = UIBuilder::Kind;
    EXPECT_EQ(builder->keys(), (std::vector<std::string>{"Element 1", "Element 2", "Element 3"}));
    EXPECT_EQ(builder->kindForKey("Element 1"), K::PopUp);
    EXPECT_EQ(builder->kindForKey("Element 2"), K::Toggle);
    EXPECT_EQ(builder->kindForKey("Element 3"), K::Color);
    EXPECT_EQ(plugin->controlViews().size(), 3u);
    EXPECT_EQ(builder->buttonForKey("Element 2")->title(), "Element 2");

    // The pop-up's third item writes 2 at every fixture; no selection writes nothing.
    auto popUp = builder->popUpElementForKey("Element 1")->popUpButton();
    popUp->addItemsWithTitles({"open", "gobo", "prism"});
    popUp->selectItemAtIndex(2, true);
    builder->buttonForKey("Element 2")->setBoolValueAndOutput(true, true);
    auto bytes = pass(0);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[4], 2);
    EXPECT_EQ(bytes[1], 255);
    EXPECT_EQ(bytes[5], 255);
    popUp->selectItemAtIndex(-1, true);
    bytes = pass(0);
    EXPECT_EQ(bytes[0], 2) << "an empty selection writes nothing";
}

// The strip's presets (type "DMXF") hold the panel: a recall brings the values and their bytes
// back, and the presets are kept under "lclPrsts" in the plug-in's snapshot.
TEST_F(DMXFixturesUITest, ThePresetStripRecallsThePanel) {
    auto controller = plugin->fixturesController();
    edit(inspector->modesOutlineView(), "dataType", 1, Value(3));
    const Ref<LocalPresetUIObject>& list = controller->localPresetControl();
    EXPECT_EQ(list->presetTypeString(), "DMXF");
    ASSERT_TRUE(plugin->presetStrip());
    EXPECT_EQ(plugin->presetStrip()->list(), list);
    auto button = [&] { return controller->uiBuilder()->buttonForKey("Element 1"); };
    button()->setBoolValueAndOutput(true, true);
    ASSERT_TRUE(list->plusButtonUsed());
    button()->setBoolValueAndOutput(false, true);
    EXPECT_EQ(pass(0)[0], 0);
    list->presetTriggered(list->presetAtIndex(0));
    EXPECT_TRUE(button()->boolValue());
    EXPECT_EQ(pass(0)[0], 255) << "the recalled value is written";

    const Value snap = plugin->createSnapshot();
    ASSERT_TRUE(snap["fixturesController"]["lclPrsts"].isDictionary());
    auto reopened = DMXFixturesPlugin::make();
    reopened->loadSnapshot(snap);
    const Ref<LocalPresetUIObject>& again = reopened->fixturesController()->localPresetControl();
    ASSERT_EQ(again->presetNames(), list->presetNames());
    EXPECT_EQ(again->presetTypeString(), "DMXF");
    auto reopenedButton = reopened->fixturesController()->uiBuilder()->buttonForKey("Element 1");
    ASSERT_TRUE(reopenedButton);
    reopenedButton->setBoolValueAndOutput(false, true);
    again->presetTriggered(again->presetAtIndex(0));
    EXPECT_TRUE(reopenedButton->boolValue());
    reopened->prepareToBeDeleted();
}

TEST_F(DMXFixturesUITest, TheDefinitionAndPanelValuesSurviveTheSnapshot) {
    auto controller = plugin->fixturesController();
    ASSERT_TRUE(controller->setNumberOfChannels(6));
    auto second = DMXFixtureMode::createWithLabel("Wash");
    second->resetToDefault(6);
    auto map = second->channelDescriptions();
    map[0]->setDataType(3);
    map[0]->setKey("Shutter");
    map[1]->setDataType(5);
    map[1]->setKey("Colour");
    controller->definition()->addFixtureMode(second);
    controller->definition()->addUniverseLayout(DMXUniverseLayout::createLayoutWithID(1, 100, 3));
    controller->populateModesMenu();
    controller->modesButton()->selectItemAtIndex(1, true);
    auto shutter = std::dynamic_pointer_cast<ButtonUIObject>(controller->controlForKey("Shutter"));
    ASSERT_TRUE(shutter);
    shutter->setBoolValueAndOutput(true, true);
    auto colour = std::dynamic_pointer_cast<ColorElementRGB>(controller->controlForKey("Colour"));
    ASSERT_TRUE(colour);
    colour->setRawRGBColor(1, 0.2, 0.6, 1);
    const auto before = pass(1);
    const uint8_t fixture[] = {255, 255, 51, 153, 0};
    for (int f = 0; f < 3; ++f)
        for (int k = 0; k < 5; ++k) EXPECT_EQ(before[size_t(100 + 6 * f + k)], fixture[k]) << f << "/" << k;
    const Value snap = plugin->createSnapshot();

    manager->dedicatedOutputs()[1]->writeChannels(1, std::vector<uint8_t>(512, 0).data(), 512);
    auto reopened = DMXFixturesPlugin::make();
    reopened->loadSnapshot(snap);
    auto again = reopened->fixturesController();
    EXPECT_EQ(again->numberOfChannels(), 6);
    EXPECT_EQ(again->modesButton()->indexOfSelectedItem(), 1);
    EXPECT_EQ(again->definition()->createSnapshot(), controller->definition()->createSnapshot());
    EXPECT_EQ(reopened->controlViews().size(), 2u);
    plugin->fixturesController()->definition()->prepareToBeDeleted();  // only the reopened one writes
    again->definition()->pushValuesToPorts(manager->dedicatedOutputs());
    EXPECT_EQ(manager->dedicatedOutputs()[1]->channels(), before);
    reopened->prepareToBeDeleted();
}
