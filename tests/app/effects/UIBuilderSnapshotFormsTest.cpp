// The builder's snapshot forms: each element's snapshot under its key (with the grid's mode and
// size), the older element-by-key form and the "items" form saved until now all restore every
// value, and a panel saved by the earlier writer opens with every value kept.

#include <cmath>
#include <optional>

#include "app/effects/coreimage/UIBuilder.h"
#include "app/elements/grids/GridElements.h"
#include "app/elements/text/StringElement.h"
#include "app/foundation/windows/WindowGeometry.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "tests/app/effects/EffectsTestSupport.h"

namespace {
using K = UIBuilder::Kind;

// A panel with an item of every kind a host asks for, at its first values.
Ref<UIBuilder> everyKindPanel() {
    Ref<UIBuilder> panel = UIBuilder::make();
    UIBuilder::ItemSpec pick{"pick", K::PopUpButton, 0, 2, CIValue(0.0)};
    pick.titles = {"x", "y", "z"};
    UIBuilder::ItemSpec mode{"mode", K::PopUp, 0, 2, CIValue(0.0)};
    mode.titles = {"a", "b", "c"};
    UIBuilder::ItemSpec name{"name", K::String};
    name.text = "first";
    panel->rebuildInterface({
        {"gain", K::Slider, 0, 10, CIValue(1.0)},
        {"on", K::Toggle, 0, 1, CIValue(false)},
        {"kick", K::Momentary},
        {"where", K::Position, 0, 1, CIValue(CIVector::vectorWithXY(0.5, 0.5))},
        {"crop", K::Rectangle, 0, 1, CIValue(CIVector::vectorWithXYZW(0, 0, 640, 480))},
        {"tint", K::Color, 0, 1, CIValue(CIColor::colorWithRed(1, 1, 1, 1))},
        mode,
        pick,
        name,
        {"pads", K::ButtonGrid, 0, 1, CIValue(CIVector::vectorWithXY(2, 2))},
        {"faders", K::SliderGrid, 0, 1, CIValue(CIVector::vectorWithXY(2, 1))},
    });
    panel->takeTriggeredItems();
    return panel;
}

// The values every fixture holds.
void setNonDefaults(UIBuilder& panel) {
    ASSERT_TRUE(panel.setValueForKey(CIValue(7.5), "gain"));
    ASSERT_TRUE(panel.setValueForKey(CIValue(true), "on"));
    ASSERT_TRUE(panel.setValueForKey(CIValue(CIVector::vectorWithXY(0.25, 0.75)), "where"));
    ASSERT_TRUE(panel.setValueForKey(CIValue(CIVector::vectorWithXYZW(64, 48, 320, 240)), "crop"));
    ASSERT_TRUE(panel.setValueForKey(CIValue(CIColor::colorWithRed(0.2, 0.4, 0.6, 0.8)), "tint"));
    ASSERT_TRUE(panel.setValueForKey(CIValue(2.0), "mode"));
    ASSERT_TRUE(panel.setValueForKey(CIValue(1.0), "pick"));
    ASSERT_TRUE(panel.setStringForKey("second", "name"));
    auto pads = std::dynamic_pointer_cast<MultiButtonElement>(panel.elementForKey("pads"));
    auto faders = std::dynamic_pointer_cast<MultiSliderElement>(panel.elementForKey("faders"));
    ASSERT_TRUE(pads && faders);
    pads->mbg()->setCounts({3, 2}, false);
    faders->group()->setCounts({4, 1}, false);
    ASSERT_TRUE(panel.setGridFrameForKey({0, 0, 4, 1}, "gain"));
    ASSERT_TRUE(panel.setGridFrameForKey({4, 0, 8, 2}, "tint"));
    panel.setGridMode(true);
    ASSERT_TRUE(panel.setGridSize({20, 12}));
}

// The values of the kinds every form knows (the older one among them).
void expectCommonValues(UIBuilder& panel, const std::string& form) {
    SCOPED_TRACE(form);
    EXPECT_DOUBLE_EQ(panel.valueForKey("gain").number(), 7.5);
    EXPECT_EQ(panel.valueForKey("on"), CIValue(true));
    const CIVector where = panel.valueForKey("where").vector();
    EXPECT_NEAR(where.X(), 0.25, 1e-6);
    EXPECT_NEAR(where.Y(), 0.75, 1e-6);
    const CIValue crop = panel.valueForKey("crop");
    ASSERT_EQ(crop.kind(), CIValue::Kind::Vector);
    const double want[] = {64, 48, 320, 240};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(crop.vector().valueAtIndex(i), want[i], 1e-3) << "crop " << i;
}

// Every value setNonDefaults gave, as the loaded panel answers it.
void expectNonDefaults(UIBuilder& panel, const std::string& form) {
    expectCommonValues(panel, form);
    SCOPED_TRACE(form);
    const CIValue tint = panel.valueForKey("tint");
    ASSERT_EQ(tint.kind(), CIValue::Kind::Color);
    EXPECT_NEAR(tint.color().red(), 0.2, 1e-6);
    EXPECT_NEAR(tint.color().green(), 0.4, 1e-6);
    EXPECT_NEAR(tint.color().blue(), 0.6, 1e-6);
    EXPECT_NEAR(tint.color().alpha(), 0.8, 1e-6);
    EXPECT_EQ(panel.valueForKey("mode"), CIValue(2.0));
    EXPECT_EQ(panel.valueForKey("pick"), CIValue(1.0));
    ASSERT_TRUE(panel.stringElementForKey("name"));
    EXPECT_EQ(panel.stringElementForKey("name")->currentString(), std::optional<std::string>("second"));
    EXPECT_EQ(panel.normalizedValArrayForKey("pads").size(), 6u) << "3 x 2 buttons";
    EXPECT_EQ(panel.normalizedValArrayForKey("faders").size(), 4u) << "4 x 1 sliders";
    EXPECT_EQ(panel.gridFrameForKey("gain"), (gfx::Rect{0, 0, 4, 1}));
    EXPECT_EQ(panel.gridFrameForKey("tint"), (gfx::Rect{4, 0, 8, 2}));
    EXPECT_TRUE(panel.gridMode());
    EXPECT_EQ(panel.gridSize(), (gfx::Size{20, 36})) << "raised to hold every item";
}

Value fixture(const char* name) {
    std::string error;
    const std::optional<Value> v = plist::readFile(std::string(JEXO_EFFECTS_FIXTURE_DIR) + "/" + name, &error);
    EXPECT_TRUE(v) << name << ": " << error;
    return v.value_or(Value());
}

// The older form, element snapshots of the older kinds by key, for the kinds it knew.
Value olderForm() {
    auto slider = [](double v) { return Value::dictionary({{"behaviorFlag", 0}, {"value", v}}); };
    return Value::dictionary({
        {"gain", slider(0.75)},
        {"on", Value::dictionary({{"buttonValue", 1}})},
        {"where", Value::dictionary({{"xSlider", slider(0.25)}, {"ySlider", slider(0.75)}, {"a", 1}, {"b", 2}})},
        {"crop", Value::dictionary({{"xSlider", slider(0.1)},
                                    {"ySlider", slider(0.1)},
                                    {"widthSlider", slider(0.6)},
                                    {"heightSlider", slider(0.6)},
                                    {"a", 1},
                                    {"b", 2}})},
    });
}

// Each form loads with every value, and what the panel then saves loads again with every value.
TEST(UIBuilderSnapshotFormsTest, EveryFormRestoresEveryValueAndSavesTheOneForm) {
    Ref<UIBuilder> writer = everyKindPanel();
    setNonDefaults(*writer);
    struct Case {
        const char* form;
        Value snap;
        void (*expect)(UIBuilder&, const std::string&);
    } cases[] = {
        {"each key's own snapshot, written by hand", fixture("PanelEachKeyForm.plist"), expectNonDefaults},
        {"each key's own snapshot, as saved now", writer->createSnapshot(), expectNonDefaults},
        {"items, saved by the earlier writer", fixture("PanelSavedByItemsForm.plist"), expectNonDefaults},
        {"older element snapshots", olderForm(), expectCommonValues},
    };
    writer->prepareToBeDeleted();
    for (const Case& c : cases) {
        ASSERT_TRUE(c.snap.isDictionary()) << c.form;
        Ref<UIBuilder> panel = everyKindPanel();
        logging::Capture log;
        panel->loadSnapshot(c.snap);
        c.expect(*panel, c.form);
        EXPECT_FALSE(log.contains("bad value")) << c.form;
        const Value saved = panel->createSnapshot();
        EXPECT_FALSE(saved.has("items")) << c.form;
        for (const std::string& key : panel->keys()) {
            if (key == "kick") continue;  // a momentary button holds no state
            EXPECT_TRUE(saved[key].isDictionary()) << c.form << ": " << key;
        }
        if (c.snap.has("KXGridMode")) {
            EXPECT_EQ(saved["gain"]["grdFrm"], Value("{{0, 0}, {4, 1}}")) << c.form;
        }
        Ref<UIBuilder> again = everyKindPanel();
        again->loadSnapshot(saved);
        c.expect(*again, std::string(c.form) + ", saved again");
        panel->prepareToBeDeleted();
        again->prepareToBeDeleted();
    }
}

TEST(UIBuilderSnapshotFormsTest, TheGridMembersAreWrittenOnlyWhenSet) {
    Ref<UIBuilder> panel = UIBuilder::make();
    EXPECT_EQ(panel->createSnapshot(), Value::dictionary({{"KXGridSize", "{-1, -1}"}})) << "a fresh builder";
    panel->createSliderForKey("gain", 0, 1, 0.5);
    ASSERT_TRUE(panel->setGridSize({6, 4}));
    panel->setGridMode(true);
    const gfx::Size size = panel->gridSize();
    Value snap = panel->createSnapshot();
    EXPECT_EQ(snap["KXGridMode"], Value(true));
    EXPECT_EQ(snap["KXGridSize"], Value(windowgeom::stringFromSize(size)));
    // A snapshot without the mode turns grid mode off; one without a size keeps the size.
    snap.remove("KXGridMode");
    snap.remove("KXGridSize");
    panel->loadSnapshot(snap);
    EXPECT_FALSE(panel->gridMode());
    EXPECT_EQ(panel->gridSize(), size);
    // A key no item has, the grid members among them, is left alone.
    panel->loadSnapshot(Value::dictionary({{"nothing", Value::dictionary({{"val", 1}})}, {"KXGridSize", "{-1, -1}"}}));
    EXPECT_EQ(panel->gridSize(), size);
    panel->prepareToBeDeleted();
}
}  // namespace
