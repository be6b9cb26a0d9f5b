// "Control Surface Options": the add menu makes each kind under its base key (made unique), the
// table lists index, key and kind, the minus button removes the selected row's item, the toggle
// switches the surface's OSCQuery publishing, and leaving the user interface inspector leaves
// this pane too. Keys edited in the table rename their items, rows dropped onto others move
// them, and remote values dragged out of the OSCQuery browser become items sending to them.

#include "app/control/mirror/OSCQueryServerLookup.h"
#include "app/control/mirror/OSCSendDrag.h"
#include "app/control/mirror/ValueRefItemTypes.h"
#include "app/control/oscquery/OSCQueryJSON.h"
#include "app/control/senders/OSCSender.h"
#include "app/effects/coreimage/UIBuilderInspector.h"
#include "app/oscquery/OSCQueryItemTypes.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/plugins/controlsurface/ControlSurfaceViewInspector.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Log.h"
#include "tests/app/control/mirror/FakeOSCQueryServer.h"
#include "tests/app/plugins/PluginsTestSupport.h"

using namespace pluginstest;

namespace {
using Keys = std::vector<std::string>;

// Gives each test a fresh Control Surface plugin that is already inspected. The pane, by contrast,
// is the shared inspector instance, so whatever a test leaves on it carries over unless TearDown
// undoes it. Tests drive the pane through its data source methods and controls, then check the
// canvas, the published nodes and the cell text.
class ControlSurfaceViewInspectorTest : public PluginsFixture {
protected:
    void SetUp() override {
        PluginsFixture::SetUp();
        surface = std::dynamic_pointer_cast<ControlSurface>(list_->createPluginWithName("Control Surface"));
        ASSERT_TRUE(surface);
        // The surface has to be inspected before the refresh, since the pane lists the items of
        // the canvas it is inspecting.
        KXPlugin::inspectThisObject(surface);
        pane->refresh();
    }
    void TearDown() override {
        // The sort order lives on the shared table. Left in place, it would shift the row numbers
        // that other tests take to be in item order.
        pane->tableView()->setSortDescriptors({});
        KXPlugin::uninspectAll();
        PluginsFixture::TearDown();
    }
    // Asks the data source for the value as the table would, so the row is the displayed one under
    // the current sort, not the item's place in the canvas.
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
        // The menu's own title takes up entry 0, so each kind's position is looked up by its text
        // rather than counted.
        const auto at = std::find(titles.begin(), titles.end(), title);
        ASSERT_NE(at, titles.end()) << title;
        pane->addMenu()->noteActivated(int(at - titles.begin()));
    }
    // Returns the key it made. "Slider" is already taken by the loop above, so the new item
    // becomes "Slider_2". A title that names no kind gives an empty string and adds nothing, which
    // the nine keys below confirm.
    EXPECT_EQ(pane->menuItemChosen("Slider"), "Slider_2");
    EXPECT_EQ(pane->menuItemChosen("Banana"), "");
    // Keys stand in creation order. The base key is not always the kind's displayed name:
    // "TextField" is listed as "String" and "PopUpButton" as "Pop-Up Button".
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

    // Rows count from 0 and the table is unsorted, so row 2 is "Multi-Button". Removing it takes
    // the count from 9 to 8 and withdraws its node as well.
    pane->tableView()->selectRowIndexes({2}, false);
    pane->minusButton()->performClick();
    pane->refresh();
    EXPECT_EQ(pane->numberOfRowsInTableView(pane->tableView().get()), 8);
    EXPECT_FALSE(nodeExists("/Control_Surface_1/Multi-Button"));
}

TEST_F(ControlSurfaceViewInspectorTest, TheToggleSwitchesOSCQueryAndTheTwoPanesGoTogether) {
    EXPECT_EQ(pane->oscQueryToggle()->state(), ui::ControlState::On);
    // The state is set first and the handler then called by hand, in place of a click.
    pane->oscQueryToggle()->setState(ui::ControlState::Off);
    pane->oscQueryToggleUsed();
    EXPECT_FALSE(surface->oscQueryEnableState());

    // Another builder in the user interface inspector: the canvas leaves both panes.
    Ref<UIBuilder> other = UIBuilder::make();
    // Inspecting a second builder displaces the canvas. The pane is left with nothing rather than
    // taking up the new builder, which belongs to no control surface.
    UIBuilder::inspectThisObject(other);
    EXPECT_FALSE(surface->controlSurfaceView()->inspected());
    EXPECT_EQ(pane->inspectedObject(), nullptr);
    // Taken out of the inspector before it is prepared for deletion, so it is not still inspected
    // while being torn down.
    UIBuilder::uninspectThisObject(other);
    other->prepareToBeDeleted();
}

TEST_F(ControlSurfaceViewInspectorTest, KeysEditedInTheTableRenameAndDroppedRowsMove) {
    const Ref<ControlSurfaceView>& canvas = surface->controlSurfaceView();
    for (const char* key : {"a", "b", "c", "d", "e"}) ASSERT_TRUE(canvas->createItemOfKind("Slider", key));
    pane->refresh();
    auto name = pane->tableView()->tableColumnWithIdentifier("name");
    ASSERT_TRUE(name && name->isEditable());
    EXPECT_FALSE(pane->tableView()->tableColumnWithIdentifier("type")->isEditable());
    // Hands the typed text to the data source setter, the route an edited cell takes.
    const auto rename = [&](long row, const char* typed) {
        pane->setObjectValue(pane->tableView().get(), name.get(), row, Value(typed));
    };
    // Typed text is turned into a usable key: both spaces become underscores and "#" is dropped,
    // giving "my_fader_1".
    rename(0, "my fader #1");
    // Row 1 keeps its key "b" through all four: its own key again, text with no usable character,
    // empty text, and "c", which another item holds. A taken key is refused here, not made unique
    // as the add menu does.
    for (const char* refused : {"b", "#?/", "", "c"}) rename(1, refused);
    EXPECT_EQ(canvas->keys(), (Keys{"my_fader_1", "b", "c", "d", "e"}));
    EXPECT_EQ(cell("name", 0), "my_fader_1");

    // Both rows are numbered as they stand before the move. The uniquely named pasteboard keeps
    // each drag apart from the others and from the general one.
    const auto drop = [&](long from, long onto) {
        auto pb = ui::Pasteboard::pasteboardWithUniqueName();
        EXPECT_TRUE(pane->writeRowsToPasteboard({from}, *pb));
        return pane->acceptDrop(*pb, onto);
    };
    // The moved item goes in front of the row it is dropped on. Taking row 0 out shifts the later
    // rows up by one, so a drop onto row 3 ends at row 2, and the selection goes with it.
    ASSERT_TRUE(drop(0, 3));
    EXPECT_EQ(canvas->keys(), (Keys{"b", "c", "my_fader_1", "d", "e"})) << "between the old rows 2 and 3";
    EXPECT_EQ(pane->tableView()->selectedRow(), 2);
    EXPECT_FALSE(drop(4, 4)) << "onto its own row";
    // Moving upwards shifts nothing ahead of the target, so the item lands on row 0 itself.
    ASSERT_TRUE(drop(4, 0));
    EXPECT_EQ(canvas->keys(), (Keys{"e", "b", "c", "my_fader_1", "d"}));
    EXPECT_EQ(cell("index", 0), "0");
    EXPECT_EQ(cell("name", 0), "e");
}

TEST_F(ControlSurfaceViewInspectorTest, SortedRowsKeepTheirItemsIndexSwitchSendingAndRefuseDrags) {
    const Ref<ControlSurfaceView>& canvas = surface->controlSurfaceView();
    // Naming std::pair in the first element fixes the list's element type, and the other braces
    // are converted to it. The keys are out of alphabetical order so that sorting by key visibly
    // changes the rows.
    for (auto [kind, key] : {std::pair{"Slider", "m"}, {"Button", "z"}, {"ColorElementHSV", "a"}, {"Slider", "q"}})
        ASSERT_TRUE(canvas->createItemOfKind(kind, key));
    // One item with sending off gives the sort by sendEnabled something to separate.
    canvas->setSendEnabled("q", false);
    pane->refresh();
    const auto column = [&](const char* id) {
        std::vector<std::string> out;
        for (long row = 0; row < pane->numberOfRowsInTableView(pane->tableView().get()); ++row)
            out.push_back(cell(id, row));
        return out;
    };
    // Reports whether row 0 may be dragged at all. Moving rows only makes sense while the table
    // shows item order, so every sort except ascending index refuses.
    const auto drags = [&] {
        auto pb = ui::Pasteboard::pasteboardWithUniqueName();
        return pane->writeRowsToPasteboard({0}, *pb);
    };
    EXPECT_EQ(column("enable"), (Keys{"1", "1", "1", "0"}));
    // The index column keeps showing the item's place in the canvas: sorted by descending key, "z"
    // comes first yet still reads 1. Rows that compare equal stay in item order, so by type the
    // sliders "m" (0) and "q" (3) follow the button and the colour wheel in that order.
    struct Case {
        std::vector<ui::SortDescriptor> by;
        Keys names, indexes;
        bool drags;
    } cases[] = {
        {{}, {"m", "z", "a", "q"}, {"0", "1", "2", "3"}, true},
        {{{"index", true}}, {"m", "z", "a", "q"}, {"0", "1", "2", "3"}, true},
        {{{"index", false}}, {"q", "a", "z", "m"}, {"3", "2", "1", "0"}, false},
        {{{"key", true}}, {"a", "m", "q", "z"}, {"2", "0", "3", "1"}, false},
        {{{"key", false}}, {"z", "q", "m", "a"}, {"1", "3", "0", "2"}, false},
        {{{"sendEnabled", true}}, {"q", "m", "z", "a"}, {"3", "0", "1", "2"}, false},
        {{{"itemTypeString", true}}, {"z", "a", "m", "q"}, {"1", "2", "0", "3"}, false},
    };
    for (const Case& c : cases) {
        pane->tableView()->setSortDescriptors(c.by);
        EXPECT_EQ(column("name"), c.names) << (c.by.empty() ? "unsorted" : c.by[0].key);
        EXPECT_EQ(column("index"), c.indexes);
        EXPECT_EQ(drags(), c.drags);
    }

    // Sorted by key: a double click on an item selects its row; a click on a row's send box
    // switches that item, which stays selected.
    pane->tableView()->setSortDescriptors({{"key", true}});
    // By key the rows are a, m, q, z, which puts "q" on row 2 although it is item 3.
    pane->scrollToAndSelectItemWithKey("q");
    EXPECT_EQ(pane->tableView()->selectedRow(), 2);
    EXPECT_EQ(pane->selectedKey(), "q");
    // The clicked row must be mapped through the sort to its item. Row 2 switches "q" on and its
    // node appears; row 0 switches "a" off and its node goes.
    pane->sendCellClicked(2);
    EXPECT_TRUE(canvas->sendEnabled("q"));
    EXPECT_TRUE(nodeExists("/Control_Surface_1/q"));
    pane->sendCellClicked(0);
    EXPECT_FALSE(canvas->sendEnabled("a"));
    EXPECT_FALSE(nodeExists("/Control_Surface_1/a"));
    // Now "a" is the only item not sending, so it sorts first and "q" moves from row 2 to row 3.
    // The selection is therefore kept by key, not by row number.
    pane->tableView()->setSortDescriptors({{"sendEnabled", true}});
    EXPECT_EQ(column("name"), (Keys{"a", "m", "z", "q"}));
    EXPECT_EQ(pane->selectedKey(), "q") << "the selection follows its item";
}

TEST_F(ControlSurfaceViewInspectorTest, ASliderGridsRangeFillAndScalesAreSetBelowTheTable) {
    const Ref<ControlSurfaceView>& canvas = surface->controlSurfaceView();
    // The plain slider on row 0 shows that the grid controls stay hidden or disabled for other
    // kinds; the grid itself is on row 1.
    ASSERT_TRUE(canvas->createItemOfKind("Slider", "gain"));
    ASSERT_TRUE(canvas->createItemOfKind("MultiSliderElement", "faders"));
    auto grid = std::dynamic_pointer_cast<MultiSliderElement>(canvas->elementForKey("faders"));
    pane->refresh();
    pane->tableView()->selectRowIndex(0);
    EXPECT_TRUE(pane->sendNormalizedToggle()->isHidden());
    EXPECT_FALSE(pane->minRangeField()->isEnabled());
    pane->tableView()->selectRowIndex(1);
    ASSERT_FALSE(pane->sendNormalizedToggle()->isHidden());
    EXPECT_TRUE(pane->gridSendMenu()->isHidden());
    EXPECT_EQ(pane->sendNormalizedToggle()->state(), ui::ControlState::On);
    EXPECT_EQ(pane->minRangeField()->stringValue(), "0");
    EXPECT_EQ(pane->maxRangeField()->stringValue(), "1");
    logging::Capture log;
    // Setting the text alone does not commit it; sending the field's action does.
    const auto type = [&](const Ref<ui::TextField>& field, const char* text) {
        field->setStringValue(text);
        field->sendAction();
    };
    // Each edit, then the range and the fields as they show it.
    struct Case {
        // Points at the field reference held by the pane. The cases build on each other: the first
        // two set the range to -2 to 4, and the five that follow must leave it there and put the
        // stored number back in the field.
        const Ref<ui::TextField>* field;
        const char* text;
        double min, max;
        const char *shownMin, *shownMax;
    } cases[] = {
        {&pane->minRangeField(), "-2", -2, 1, "-2", "1"},  {&pane->maxRangeField(), "4", -2, 4, "-2", "4"},
        {&pane->minRangeField(), "4", -2, 4, "-2", "4"},    // not below the maximum
        {&pane->maxRangeField(), "-3", -2, 4, "-2", "4"},   // not above the minimum
        {&pane->minRangeField(), "low", -2, 4, "-2", "4"},  // no number
        {&pane->maxRangeField(), "nan", -2, 4, "-2", "4"},  // not finite
        {&pane->maxRangeField(), "8 x", -2, 4, "-2", "4"},  // more than a number
    };
    for (const Case& c : cases) {
        type(*c.field, c.text);
        EXPECT_EQ(grid->minRange(), c.min) << c.text;
        EXPECT_EQ(grid->maxRange(), c.max) << c.text;
        EXPECT_EQ(pane->minRangeField()->stringValue(), c.shownMin) << c.text;
        EXPECT_EQ(pane->maxRangeField()->stringValue(), c.shownMax) << c.text;
    }
    // Only "low", "nan" and "8 x" are logged. The 4 and the -3 parse as numbers and are turned
    // down for their order instead.
    EXPECT_EQ(log.count("couldnt parse string"), 3u);
    // The fill is typed in range units but stored from 0 to 1: (1 - -2) / (4 - -2) = 0.5. A 9 is
    // held to the maximum, so 1 is stored and the field shows 4.
    type(pane->fillField(), "1");
    EXPECT_DOUBLE_EQ(grid->msg()->fillValue(), 0.5) << "1 is the middle of -2 to 4";
    EXPECT_EQ(pane->fillField()->stringValue(), "1");
    type(pane->fillField(), "9");
    EXPECT_DOUBLE_EQ(grid->msg()->fillValue(), 1);
    EXPECT_EQ(pane->fillField()->stringValue(), "4");
    // The two normalized settings are independent: the first click clears the direct sending one
    // and leaves OSCQuery's on until its own toggle is clicked.
    pane->sendNormalizedToggle()->performClick();
    EXPECT_FALSE(canvas->publishNormalizedDS("faders"));
    EXPECT_TRUE(canvas->publishNormalizedOSCQ("faders"));
    pane->oscQueryNormalizedToggle()->performClick();
    EXPECT_FALSE(canvas->publishNormalizedOSCQ("faders"));
}

TEST_F(ControlSurfaceViewInspectorTest, RemoteValuesDroppedOnTheTableBecomeItemsSendingToThem) {
    auto server = std::make_shared<mirrortest::FakeOSCQueryServer>();
    // Any name other than the fake server's finds nothing, which is what the "Elsewhere" drop
    // below relies on.
    oscqueryservers::finder.install([server](const std::string& n) {
        return n == server->fullName() ? server : std::shared_ptr<mirrortest::FakeOSCQueryServer>();
    });
    oscqitems::installClassifier();
    // Each node leads to a different choice of item, by its type tag and by how much of a range it
    // gives: none, only a minimum, both ends, or a list of values.
    server->space->populateWithOSCQueryJSON(*oscqueryjson::valueFromString(R"({"FULL_PATH": "/", "CONTENTS": {
        "freq": {"FULL_PATH": "/freq", "TYPE": "f", "RANGE": [{"MIN": 20, "MAX": 20000}]},
        "pad":  {"FULL_PATH": "/pad", "TYPE": "ff"},
        "step": {"FULL_PATH": "/step", "TYPE": "i"},
        "bank": {"FULL_PATH": "/bank", "TYPE": "i", "RANGE": [{"MIN": 100}]},
        "far":  {"FULL_PATH": "/far", "TYPE": "h", "VALUE": [9223372036854775806],
                 "RANGE": [{"MIN": 9223372036854775804, "MAX": 9223372036854775807}]},
        "mode": {"FULL_PATH": "/mode", "TYPE": "s", "RANGE": [{"VALS": ["off", "on", "auto"]}], "VALUE": ["on"]},
        "on":   {"FULL_PATH": "/on", "TYPE": "i", "RANGE": [{"MIN": 0, "MAX": 1}]},
        "hit":  {"FULL_PATH": "/hit", "TYPE": "T"},
        "tint": {"FULL_PATH": "/tint", "TYPE": "r"},
        "name": {"FULL_PATH": "/name", "TYPE": "s"},
        "wide": {"FULL_PATH": "/wide", "TYPE": "i", "RANGE": [{"MIN": 0, "MAX": 1000}]}}})"));
    const Ref<ControlSurfaceView>& canvas = surface->controlSurfaceView();
    // Occupies the key the first drop would get. Keys are the node's name and the value's index,
    // so "/freq" at index 0 wants "freq_0" and has to settle for "freq_0_2".
    ASSERT_TRUE(canvas->createItemOfKind("Slider", "freq_0"));
    // Builds the payload of a browser drag: the address, which of the node's values is meant, and
    // the server's name. acceptDrop also takes the table's own row drags, so this type on the
    // pasteboard is what marks a remote value.
    const auto drop = [&](const char* address, int index = 0, const char* serverName = "remote") {
        auto pb = ui::Pasteboard::pasteboardWithUniqueName();
        pb->declareTypes({kOSCSendDragValueType});
        pb->setData(oscsenddrag::dataForDragDict(
                        oscsenddrag::valueDragDict(Value::dictionary({{"a", address}, {"i", index}}), serverName)),
                    kOSCSendDragValueType);
        return pane->acceptDrop(*pb, 0);
    };
    // Gives an empty string when the control, its sender or the OSC sender is absent, so a broken
    // link shows up as a failed comparison rather than a crash.
    const auto sentTo = [](const Ref<KXUIObject>& control) {
        auto sender = control ? control->senderArray()->lockFirstObject() : nullptr;
        return sender && sender->oscSender() ? sender->oscSender()->msgAddress() : std::string();
    };
    // Only for keys known to be pop-up items, as the element is used without a check.
    const auto menu = [&](const std::string& key) {
        return canvas->popUpElementForKey(key)->popUpButton()->allItemNames();
    };

    ASSERT_TRUE(drop("/freq"));
    EXPECT_EQ(canvas->kindForKey("freq_0_2"), UIBuilder::Kind::Slider) << "keyed after the value, made unique";
    EXPECT_EQ(sentTo(canvas->sliderForKey("freq_0_2")), "/freq");
    // An integer with no range gets a menu of 16 entries from 0. With only a minimum, as in
    // "/bank", the 16 are counted from there: 100 to 115.
    ASSERT_TRUE(drop("/step"));
    EXPECT_EQ(menu("step_0"),
              (Keys{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"}));
    EXPECT_EQ(sentTo(canvas->popUpElementForKey("step_0")->popUpButton()), "/step");
    ASSERT_TRUE(drop("/bank"));
    EXPECT_EQ(menu("bank_0").front(), "100");
    EXPECT_EQ(menu("bank_0").back(), "115");
    // The maximum is the largest 64-bit integer, so a loop that steps past it before testing would
    // overflow. These neighbours would also collapse into one if they went through a double.
    ASSERT_TRUE(drop("/far"));
    EXPECT_EQ(menu("far_0"),
              (Keys{"9223372036854775804", "9223372036854775805", "9223372036854775806", "9223372036854775807"}))
        << "a range up to the largest integer ends";
    // A pop-up's value is the index of the chosen entry, not its number: the remote's ...806 is
    // third in the list, hence 2. Likewise "on" gives 1 for "/mode".
    EXPECT_EQ(canvas->valueForKey("far_0").number(), 2) << "the remote's value chosen";
    ASSERT_TRUE(drop("/mode"));
    EXPECT_EQ(menu("mode_0"), (Keys{"off", "on", "auto"}));
    EXPECT_EQ(canvas->valueForKey("mode_0").number(), 1);
    // A range of exactly 0 to 1 makes a toggle instead of a two-entry menu.
    ASSERT_TRUE(drop("/on"));
    EXPECT_EQ(canvas->kindForKey("on_0"), UIBuilder::Kind::Toggle);
    ASSERT_TRUE(drop("/hit"));
    EXPECT_EQ(canvas->kindForKey("hit_0"), UIBuilder::Kind::Momentary);
    EXPECT_EQ(sentTo(canvas->buttonForKey("hit_0")), "/hit");
    ASSERT_TRUE(drop("/tint"));
    EXPECT_EQ(canvas->kindNameForKey("tint_0"), "ColorElementHSV");
    ASSERT_TRUE(drop("/name"));
    EXPECT_EQ(canvas->kindNameForKey("name_0"), "StringElement");
    // Counted before the "/wide" drop, so the comparison further down proves that neither this
    // accepted drop nor the refused ones added an item.
    const size_t made = canvas->keys().size();
    EXPECT_TRUE(drop("/wide")) << "taken, though an integer of that span has no item here";

    logging::Capture log;
    // Refused because its type "ff" holds two values, while an item sends one. The next drop fails
    // for asking for index 1, and the last two because the node or the server cannot be found.
    EXPECT_FALSE(drop("/pad"));
    EXPECT_TRUE(log.contains("dragged node value requires a list"));
    EXPECT_FALSE(drop("/freq", 1));
    EXPECT_TRUE(log.contains("dragged node value isn't the first item"));
    EXPECT_FALSE(drop("/gone"));
    EXPECT_FALSE(drop("/freq", 0, "Elsewhere"));
    EXPECT_EQ(canvas->keys().size(), made);
    pane->refresh();
    EXPECT_EQ(pane->numberOfRowsInTableView(pane->tableView().get()), long(made));
    // The classifier and the finder are global hooks; clearing them keeps the fake server out of
    // later tests.
    valrefitems::classifier.reset();
    oscqueryservers::finder.reset();
}
