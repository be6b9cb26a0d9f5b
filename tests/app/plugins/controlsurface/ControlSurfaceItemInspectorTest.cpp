// The item inspectors of a control surface: selecting an item's row in "Control Surface
// Options" shows it in its kind's pane (a text field in none) with that kind's controls; each
// pane's edits reach the item and what it publishes (a slider's range and scale, a button made
// momentary, a pop-up's title or per-item booleans, a position's size), a label set from the
// pane titles the item, refused texts show the stored value again, and a saved layout keeps
// every setting.

#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/elements/color/ColorElementHSV.h"
#include "app/elements/grids/GridElements.h"
#include "app/elements/position/PositionElement.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/plugins/controlsurface/ControlSurfaceItemInspector.h"
#include "app/plugins/controlsurface/ControlSurfaceLayoutFile.h"
#include "app/plugins/controlsurface/ControlSurfaceViewInspector.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCMessage.h"
#include "tests/app/plugins/PluginsTestSupport.h"

using namespace pluginstest;

namespace {
using Pane = ControlSurfaceItemInspector::Pane;
using Titles = std::vector<std::string>;

// Keeps the last message its node gets.
struct Last : OSCNodeDelegateProtocol {
    int count = 0;
    Ref<OSCMessage> message;
    void nodeReceivedOSCMessage(const Ref<OSCNode>&, const Ref<OSCMessage>& m) override {
        ++count;
        message = m;
    }
    void nodeNameChanged(const Ref<OSCNode>&) override {}
    void nodeDeleted(const Ref<OSCNode>&) override {}
};

class ControlSurfaceItemInspectorTest : public PluginsFixture {
protected:
    void SetUp() override {
        PluginsFixture::SetUp();
        surface = std::dynamic_pointer_cast<ControlSurface>(list_->createPluginWithName("Control Surface"));
        ASSERT_TRUE(surface);
        KXPlugin::inspectThisObject(surface);
        options->refresh();
    }
    void TearDown() override {
        ControlSurfaceItemInspector::uninspectCSItems();
        KXPlugin::uninspectAll();
        PluginsFixture::TearDown();
    }
    // The add menu's entry, then the new item's row selected: the pane showing it.
    Ref<ControlSurfaceItemInspector> addAndSelect(const std::string& title) {
        const std::string key = options->menuItemChosen(title);
        options->refresh();
        const std::vector<std::string> keys = canvas()->keys();
        options->tableView()->selectRowIndex(long(std::find(keys.begin(), keys.end(), key) - keys.begin()));
        EXPECT_EQ(options->selectedKey(), key);
        for (Pane pane :
             {Pane::Slider, Pane::Button, Pane::PopUp, Pane::ButtonGrid, Pane::SliderGrid, Pane::Position, Pane::Color})
            if (auto i = ControlSurfaceItemInspector::shared(pane); i->key() == key) {
                i->refresh();
                return i;
            }
        return nullptr;
    }
    const Ref<ControlSurfaceView>& canvas() const { return surface->controlSurfaceView(); }
    static std::shared_ptr<Last> listen(const std::string& path) {
        auto last = std::make_shared<Last>();
        OSCAddressSpace::mainAddressSpace()->findNodeForAddress(path, true)->addDelegate(last);
        return last;
    }
    static void type(ControlSurfaceItemInspector& pane, const std::string& field, const std::string& text) {
        ASSERT_TRUE(pane.field(field)) << field;
        pane.field(field)->setStringValue(text);
        pane.field(field)->sendAction();
    }
    static void click(ControlSurfaceItemInspector& pane, const std::string& box) {
        ASSERT_TRUE(pane.checkBox(box)) << box;
        pane.checkBox(box)->performClick();
    }
    Ref<ControlSurfaceViewInspector> options = ControlSurfaceViewInspector::shared();
    Ref<ControlSurface> surface;
};
}  // namespace

// Each kind of the add menu in its own pane, with its controls; the text field in none.
TEST_F(ControlSurfaceItemInspectorTest, EachKindsRowShowsItInItsOwnPaneWithItsControls) {
    const struct Case {
        const char* title;
        const char* pane;  // "" for none
        Titles controls;
    } cases[] = {
        {"Slider", "Ctl. Surf. Slider", {"Min", "Max", "Normalized", "OSCQuery Normalized", "Label", "Label Text"}},
        {"Button", "Ctl. Surf. Button", {"Toggle", "Mutex Group", "Group", "Label", "Label Text"}},
        {"Pop-Up Button", "Ctl. Surf. PopUp Button", {"Send", "OSCQuery", "Label", "Label Text"}},
        {"Multi-Button",
         "Ctl. Surf. Multi-Button",
         {"Toggle", "Mutex", "Columns", "Rows", "Send", "OSCQuery", "Label", "Label Text"}},
        {"Multi-Slider",
         "Ctl. Surf. Multi-Slider",
         {"Columns", "Rows", "Min", "Max", "Fill", "Normalized", "OSCQuery Normalized", "Label", "Label Text"}},
        {"2D Position",
         "Ctl. Surf. Position",
         {"Width", "Height", "Normalized", "OSCQuery Normalized", "Label", "Label Text"}},
        {"Color Wheel", "Ctl. Surf. Color Wheel", {"Publish RGB", "Publish HSV", "Label", "Label Text"}},
        {"Text Field", "", {}},
    };
    Ref<ControlSurfaceItemInspector> previous;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Ref<ControlSurfaceItemInspector> pane = addAndSelect(c.title);
        if (previous) {
            EXPECT_EQ(previous->countOfObjectsInInspector(), 0) << "one item inspected at a time";
        }
        if (!*c.pane) {
            EXPECT_FALSE(pane);
            continue;
        }
        ASSERT_TRUE(pane);
        EXPECT_EQ(pane->name(), c.pane);
        EXPECT_EQ(pane->title(), "(" + options->selectedKey() + ")");
        EXPECT_EQ(pane->controlTitles(), c.controls);
        EXPECT_EQ(pane->countOfObjectsInInspector(), 1);
        previous = pane;
    }
    // No row selected: no item inspected.
    options->tableView()->selectRowIndexes({}, false);
    options->tableViewSelectionDidChange(options->tableView().get());
    EXPECT_EQ(previous->countOfObjectsInInspector(), 0);
}

// A slider's range and scale from its pane reach what it publishes and what a drag of it binds;
// a refused text shows the stored value again, and a label titles the slider.
TEST_F(ControlSurfaceItemInspectorTest, TheSliderPaneSetsItsRangeScaleAndLabel) {
    Ref<ControlSurfaceItemInspector> pane = addAndSelect("Slider");
    ASSERT_TRUE(pane);
    auto node = listen("/Control_Surface_1/Slider");
    type(*pane, "Max", "10");
    type(*pane, "Min", "-10");
    {
        logging::Capture log;
        type(*pane, "Min", "ten");
        EXPECT_TRUE(log.contains("couldnt evaluate string ten, bailing"));
    }
    EXPECT_EQ(pane->field("Min")->stringValue(), "-10");
    type(*pane, "Min", "10");  // not below the maximum: refused
    EXPECT_EQ(pane->field("Min")->stringValue(), "-10");
    // Dragged out, it makes a receiver of its node: normalised, then in its range too.
    const auto drags = [&] { return canvas()->sliderForKey("Slider")->dsDragSourceSnapshotsDict(); };
    EXPECT_EQ(drags()["FloatNodeReceiver"]["src"].toString(), "/Control_Surface_1/Slider");
    EXPECT_FALSE(drags().has("IndexNodeReceiver"));
    click(*pane, "Normalized");
    EXPECT_FALSE(canvas()->publishNormalizedDS("Slider"));
    EXPECT_EQ(drags()["IndexNodeReceiver"]["src"].toString(), "/Control_Surface_1/Slider");
    canvas()->sliderForKey("Slider")->setDoubleValue(0.75);
    ControlSurface::publishCallbackForAll();
    ASSERT_TRUE(node->message);
    EXPECT_FLOAT_EQ(node->message->calculateFloatValue(), 5.0f) << "in its range";

    EXPECT_FALSE(pane->field("Label Text")->isEnabled());
    click(*pane, "Label");
    EXPECT_TRUE(pane->field("Label Text")->isEnabled());
    type(*pane, "Label Text", "Fader");
    EXPECT_EQ(canvas()->sliderForKey("Slider")->sliderName(), "Fader");
    click(*pane, "Label");
    EXPECT_EQ(canvas()->sliderForKey("Slider")->sliderName(), "Slider");
    EXPECT_EQ(pane->field("Label Text")->stringValue(), "");
    canvas()->setSendEnabled("Slider", false);
    EXPECT_TRUE(drags().empty()) << "nothing to bind to while it sends nothing";
}

// A button made momentary from its pane publishes true on every press and loses its group
// controls; a layout keeps it momentary.
TEST_F(ControlSurfaceItemInspectorTest, TheButtonPaneMakesAMomentaryButtonThatALayoutKeeps) {
    Ref<ControlSurfaceItemInspector> pane = addAndSelect("Button");
    ASSERT_TRUE(pane);
    canvas()->buttonForKey("Button")->setBoolValue(true);
    EXPECT_TRUE(pane->checkBox("Mutex Group")->isEnabled());
    click(*pane, "Toggle");
    EXPECT_EQ(canvas()->kindForKey("Button"), UIBuilder::Kind::Momentary);
    EXPECT_FALSE(canvas()->buttonForKey("Button")->boolValue()) << "an active toggle made momentary goes off";
    EXPECT_EQ(pane->key(), "Button") << "still inspected";
    EXPECT_FALSE(pane->checkBox("Mutex Group")->isEnabled());
    EXPECT_FALSE(pane->field("Group")->isEnabled());
    // Dragged out, the momentary button makes a receiver toggling on every rise of its node.
    Value rises = BoolNodeReceiver::createGenericToggleOnAllRisesSnapshot();
    rises.set("src", "/Control_Surface_1/Button");
    EXPECT_EQ(canvas()->buttonForKey("Button")->dsDragSourceSnapshotsDict()["BoolNodeReceiver"], rises);

    const Value layout = canvas()->createLocalPresetSnapshot();
    EXPECT_EQ(layout["uiBuilder"]["Button"]["toggle"].toBool(true), false);
    canvas()->deleteItem("Button");
    canvas()->loadLocalPresetSnapshot(layout);
    EXPECT_EQ(canvas()->kindForKey("Button"), UIBuilder::Kind::Momentary);
    canvas()->setButtonToggle("Button", true);
    EXPECT_EQ(canvas()->kindForKey("Button"), UIBuilder::Kind::Toggle);
}

// A pop-up publishes its index, one boolean per item below its node, or its title; over
// OSCQuery its index or its title.
TEST_F(ControlSurfaceItemInspectorTest, ThePopUpPanePicksWhatThePopUpPublishes) {
    Ref<ControlSurfaceItemInspector> pane = addAndSelect("Pop-Up Button");
    ASSERT_TRUE(pane);
    Ref<PopUpButtonUIObject> menu = canvas()->menuForKey("PopUpButton");
    ASSERT_TRUE(menu);
    menu->removeAllItems();
    menu->addItemsWithTitles({"red", "green", "blue"});
    menu->selectItemAtIndex(1);
    auto node = listen("/Control_Surface_1/PopUpButton");
    const auto choose = [&](const char* menuTitle, int index) {
        pane->menu(menuTitle)->selectItemAtIndex(index);
        pane->menu(menuTitle)->sendAction();
    };
    choose("Send", 2);
    EXPECT_EQ(canvas()->menuPublishTypeDS("PopUpButton"), ControlSurfaceView::kMenuTitle);
    ControlSurface::publishCallbackForAll();
    ASSERT_TRUE(node->message);
    ASSERT_EQ(node->message->valueCount(), 1);
    EXPECT_EQ(node->message->valueAtIndex(0)->stringValue(), "green");
    const auto drags = [&] { return menu->dsDragSourceSnapshotsDict(); };
    EXPECT_EQ(drags().keys(), std::vector<std::string>{"StringNodeReceiver"}) << "its title binds a text receiver";

    choose("Send", 1);
    auto red = listen("/Control_Surface_1/PopUpButton/red");
    auto green = listen("/Control_Surface_1/PopUpButton/green");
    const int before = node->count;
    menu->selectItemAtIndex(0);
    ControlSurface::publishCallbackForAll();
    ASSERT_TRUE(red->message && green->message);
    EXPECT_TRUE(red->message->valueAtIndex(0)->boolValue());
    EXPECT_FALSE(green->message->valueAtIndex(0)->boolValue());
    EXPECT_EQ(node->count, before) << "nothing on the pop-up's own node";
    EXPECT_TRUE(drags().empty()) << "per item it offers no receiver";

    choose("OSCQuery", 1);
    EXPECT_EQ(canvas()->menuPublishTypeOSCQ("PopUpButton"), ControlSurfaceView::kMenuOSCQTitle);
    const Value layout = canvas()->createLocalPresetSnapshot();
    EXPECT_EQ(layout["uiBuilder"]["PopUpButton"]["pubType"].toInt(-1), 1);
    EXPECT_EQ(layout["uiBuilder"]["PopUpButton"]["pubTypeOSCQ"].toInt(-1), 1);
}

// A position's size from its pane: unnormalised it publishes the point in that size, and a
// layout keeps size and scales.
TEST_F(ControlSurfaceItemInspectorTest, ThePositionPaneSetsItsSizeAndScales) {
    Ref<ControlSurfaceItemInspector> pane = addAndSelect("2D Position");
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->field("Width")->stringValue(), "1");
    type(*pane, "Width", "640");
    type(*pane, "Height", "480");
    type(*pane, "Height", "-4");  // not positive: refused
    EXPECT_EQ(pane->field("Height")->stringValue(), "480");
    EXPECT_EQ(canvas()->positionSize("2DPosition"), (gfx::Size{640, 480}));
    // The point goes out on the node's "X" and "Y", one number each; the node carries nothing.
    auto node = listen("/Control_Surface_1/2DPosition");
    auto x = listen("/Control_Surface_1/2DPosition/X");
    auto y = listen("/Control_Surface_1/2DPosition/Y");
    // Neither the scale nor the size publishes by itself; the next use does.
    click(*pane, "Normalized");
    ControlSurface::publishCallbackForAll();
    type(*pane, "Width", "320");
    ControlSurface::publishCallbackForAll();
    type(*pane, "Width", "640");
    ControlSurface::publishCallbackForAll();
    EXPECT_FALSE(x->message);
    canvas()->positionElementForKey("2DPosition")->setPoint({0.25, 0.5});
    canvas()->setValueForKey(CIValue(CIVector::vectorWithXY(0.25, 0.5)), "2DPosition");
    ControlSurface::publishCallbackForAll();
    EXPECT_FALSE(node->message);
    ASSERT_TRUE(x->message && y->message);
    ASSERT_EQ(x->message->valueCount(), 1);
    ASSERT_EQ(y->message->valueCount(), 1);
    EXPECT_FLOAT_EQ(x->message->valueAtIndex(0)->floatValue(), 160.0f);
    EXPECT_FLOAT_EQ(y->message->valueAtIndex(0)->floatValue(), 240.0f);
    EXPECT_EQ(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Control_Surface_1/2DPosition")->nodeType(),
              kOSCNodeType2DPoint);

    const Value layout = canvas()->createLocalPresetSnapshot();
    canvas()->deleteItem("2DPosition");
    canvas()->loadLocalPresetSnapshot(layout);
    EXPECT_EQ(canvas()->positionSize("2DPosition"), (gfx::Size{640, 480}));
    EXPECT_FALSE(canvas()->publishNormalizedDS("2DPosition"));
    EXPECT_TRUE(canvas()->publishNormalizedOSCQ("2DPosition"));
}

// The grids' and the colour wheel's panes set what their rows below the table set; the wheel
// is a data source for colour receivers.
TEST_F(ControlSurfaceItemInspectorTest, TheGridAndColourPanesSetCountsRangesAndParts) {
    Ref<ControlSurfaceItemInspector> buttons = addAndSelect("Multi-Button");
    ASSERT_TRUE(buttons);
    type(*buttons, "Columns", "3");
    type(*buttons, "Rows", "2");
    auto grid = std::dynamic_pointer_cast<MultiButtonElement>(canvas()->elementForKey("Multi-Button"));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->counts(), (CellGroup::Counts{3, 2}));
    // The counts' steppers show them and step them by one, in the field too.
    buttons->refresh();
    ASSERT_TRUE(buttons->stepper("Columns") && buttons->stepper("Rows"));
    EXPECT_EQ(buttons->stepper("Rows")->intValue(), 2);
    buttons->stepper("Columns")->step(1);
    EXPECT_EQ(grid->counts(), (CellGroup::Counts{4, 2}));
    EXPECT_EQ(buttons->field("Columns")->stringValue(), "4");
    buttons->stepper("Rows")->step(-1);
    EXPECT_EQ(grid->counts(), (CellGroup::Counts{4, 1}));
    buttons->stepper("Rows")->step(-1);
    EXPECT_EQ(grid->counts(), (CellGroup::Counts{4, 1})) << "at least one row";
    buttons->menu("Send")->selectItemAtIndex(1);
    buttons->menu("Send")->sendAction();
    EXPECT_EQ(canvas()->publishTypeDS("Multi-Button"), ControlSurfaceView::kPublishIndex);

    Ref<ControlSurfaceItemInspector> sliders = addAndSelect("Multi-Slider");
    ASSERT_TRUE(sliders);
    sliders->refresh();
    ASSERT_TRUE(sliders->stepper("Columns"));
    sliders->stepper("Columns")->step(1);
    EXPECT_EQ(
        std::dynamic_pointer_cast<MultiSliderElement>(canvas()->elementForKey("Multi-Slider"))->msg()->counts().columns,
        sliders->stepper("Columns")->intValue());
    type(*sliders, "Max", "4");
    type(*sliders, "Min", "-4");
    type(*sliders, "Fill", "0");
    auto sliderGrid = std::dynamic_pointer_cast<MultiSliderElement>(canvas()->elementForKey("Multi-Slider"));
    ASSERT_TRUE(sliderGrid && sliderGrid->msg());
    EXPECT_EQ(sliderGrid->minRange(), -4);
    EXPECT_DOUBLE_EQ(sliderGrid->msg()->fillValue(), 0.5);

    Ref<ControlSurfaceItemInspector> colour = addAndSelect("Color Wheel");
    ASSERT_TRUE(colour);
    auto wheel = std::dynamic_pointer_cast<ColorElementHSV>(canvas()->elementForKey("ColorWheel"));
    ASSERT_TRUE(wheel && wheel->colorUI());
    EXPECT_EQ(wheel->colorUI()->dsDragSourceSnapshotsDict()["ColorNodeReceiver"]["src"].toString(),
              "/Control_Surface_1/ColorWheel")
        << "dragged out, the wheel makes a colour receiver of its node";
    click(*colour, "Publish HSV");
    EXPECT_EQ(canvas()->colorPublishType("ColorWheel"), ControlSurfaceView::kPublishHSV);
    click(*colour, "Label");
    type(*colour, "Label Text", "Tint");
    EXPECT_EQ(canvas()->itemLabel("ColorWheel"), "Tint");
}

// The multi-button pane's Toggle and Mutex boxes show and set the grid's two modes: exclusion
// turned on in a toggle grid leaves one button on, and a layout keeps both. The pane had
// neither box before.
TEST_F(ControlSurfaceItemInspectorTest, TheMultiButtonPaneSetsTheGridsToggleAndMutexModes) {
    Ref<ControlSurfaceItemInspector> pane = addAndSelect("Multi-Button");
    ASSERT_TRUE(pane && pane->checkBox("Toggle") && pane->checkBox("Mutex"));
    auto grid = std::dynamic_pointer_cast<MultiButtonElement>(canvas()->elementForKey("Multi-Button"));
    ASSERT_TRUE(grid && grid->mbg());
    const Ref<MultiButtonGroup>& g = grid->mbg();
    const struct Case { bool toggle, mutex; } cases[] = {{true, false}, {false, false}, {true, true}, {false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.toggle ? "toggle" : "momentary") + (c.mutex ? ", mutex" : ""));
        if (g->toggleFlag() != c.toggle) click(*pane, "Toggle");
        if (g->mutexFlag() != c.mutex) click(*pane, "Mutex");
        EXPECT_EQ(g->toggleFlag(), c.toggle);
        EXPECT_EQ(g->mutexFlag(), c.mutex);
        pane->refresh();
        EXPECT_EQ(pane->checkBox("Toggle")->state() == ui::ControlState::On, c.toggle);
        EXPECT_EQ(pane->checkBox("Mutex")->state() == ui::ControlState::On, c.mutex);
    }
    // Two buttons on in a toggle grid: exclusion from the pane leaves the newer one.
    click(*pane, "Toggle");
    click(*pane, "Mutex");
    ASSERT_TRUE(g->toggleFlag() && !g->mutexFlag());
    ASSERT_TRUE(g->setButtonStates({true, true}));
    ASSERT_TRUE(g->buttonAt(0)->boolValue() && g->buttonAt(1)->boolValue());
    click(*pane, "Mutex");
    EXPECT_FALSE(g->buttonAt(0)->boolValue());
    EXPECT_TRUE(g->buttonAt(1)->boolValue());

    const Value layout = canvas()->createLocalPresetSnapshot();
    canvas()->deleteItem("Multi-Button");
    canvas()->loadLocalPresetSnapshot(layout);
    auto loaded = std::dynamic_pointer_cast<MultiButtonElement>(canvas()->elementForKey("Multi-Button"));
    ASSERT_TRUE(loaded && loaded->mbg());
    EXPECT_TRUE(loaded->mbg()->toggleFlag());
    EXPECT_TRUE(loaded->mbg()->mutexFlag());
}

// A JSON layout written by hand with the keys a position, a button and a pop-up save loads
// with every one of them.
TEST_F(ControlSurfaceItemInspectorTest, AHandWrittenLayoutLoadsTheItemsOptions) {
    const auto parsed = ControlSurfaceLayoutFile::parse(R"({
        "classArray": ["PositionElement", "Button", "PopUpButton"],
        "keyArray": ["xy", "hit", "menu"],
        "uiBuilder": {
            "xy": {"sendEnabled": true, "pubNorm": false, "pubNormOSCQ": false, "width": 1920, "height": 1080},
            "hit": {"sendEnabled": true, "toggle": false},
            "menu": {"sendEnabled": true, "itemNames": ["a", "b"], "pubType": 2, "pubTypeOSCQ": 1}
        }})");
    ASSERT_TRUE(parsed);
    canvas()->loadLocalPresetSnapshot(ControlSurfaceLayoutFile::sanitize(*parsed));
    EXPECT_EQ(canvas()->positionSize("xy"), (gfx::Size{1920, 1080}));
    EXPECT_FALSE(canvas()->publishNormalizedDS("xy"));
    EXPECT_FALSE(canvas()->publishNormalizedOSCQ("xy"));
    EXPECT_EQ(canvas()->kindForKey("hit"), UIBuilder::Kind::Momentary);
    EXPECT_EQ(canvas()->menuPublishTypeDS("menu"), ControlSurfaceView::kMenuTitle);
    EXPECT_EQ(canvas()->menuPublishTypeOSCQ("menu"), ControlSurfaceView::kMenuOSCQTitle);
}
