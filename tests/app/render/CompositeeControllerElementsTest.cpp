// The composition controller's crop element and local preset list: every way of setting the
// crop shows in the element and back, per-file crop attributes, descriptions, a preset that
// carries a preset list, and teardown.

#include "RenderTestSupport.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/elements/rectangle/RectangleElement.h"
#include "app/render/compositing/Compositee.h"

namespace {
// No layer is attached, so both sizes are given by hand. They differ (1280 x 720 against 640 x
// 480) so that a test can tell which of the two the crop element was given.
Ref<CompositeeController> controller() {
    Ref<CompositeeController> cc = CompositeeController::initWithLayer(nullptr);
    cc->setLastCanvasSize({1280, 720});
    cc->setLayerSize({640, 480});
    return cc;
}

// The cases run in order on one controller, and a refused crop must leave the one before it in
// place. That is why the three cases after "per-file string" expect {0.25, 0, 0.5, 1} as well.
TEST(CompositeeControllerElements, TheCropElementAndTheCompositeeAgree) {
    Ref<CompositeeController> cc = controller();
    const Ref<RectangleElement> element = cc->rectElement();
    ASSERT_TRUE(element);
    EXPECT_EQ(element->title(), "Crop to Rect:");
    EXPECT_EQ(element->size(), (gfx::Size{640, 480})) << "the layer's size is the element's pixel reference";

    struct Case {
        const char* name;
        std::function<void(CompositeeController&)> apply;
        gfx::Rect crop;
    };
    const Case cases[] = {
        {"set by the owner",
         [](CompositeeController& c) {
             c.setCropRect({0, 0, 0.5, 1});
         },
         {0, 0, 0.5, 1}},
        {"an edge moved",
         [](CompositeeController& c) { c.rectElement()->rightSlider()->setDoubleValue(0.75, true); },
         {0, 0, 0.75, 1}},
        {"per-file string",
         [](CompositeeController& c) { c.setValueForAttributeKey(Value("{{0.25, 0}, {0.5, 1}}"), "compCrop"); },
         {0.25, 0, 0.5, 1}},
        {"string without area",
         [](CompositeeController& c) { c.setValueForAttributeKey(Value("{{0.25, 0}, {0, 1}}"), "compCrop"); },
         {0.25, 0, 0.5, 1}},
        {"off the picture",
         [](CompositeeController& c) {
             // The crop has area, but it starts at y = 1, the far edge of the unit picture, so no
             // part of the picture would be left.
             c.setCropRect({0, 1, 1, 0.2});
         },
         {0.25, 0, 0.5, 1}},
        {"string of nothing",
         [](CompositeeController& c) { c.setValueForAttributeKey(Value("crop it"), "compCrop"); },
         {0.25, 0, 0.5, 1}},
        {"older snapshot array",
         [](CompositeeController& c) {
             // The array reads x, y, width, height, so this keeps the half of the picture from y =
             // 0.5 to y = 1.
             c.loadSnapshot(Value::dictionary({{"crop", Value::array({0.0, 0.5, 1.0, 0.5})}}));
         },
         {0, 0.5, 1, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.apply(*cc);
        EXPECT_EQ(cc->compositee()->cropRect(), c.crop);
        EXPECT_EQ(element->rect(), c.crop);
    }
    EXPECT_EQ(cc->valueForAttributeKey("compCrop"), Value("{{0, 0.5}, {1, 0.5}}"));

    // The element's snapshot as a per-file attribute carries the crop to another controller.
    const Value control = cc->valueForAttributeKey("compCropControl");
    ASSERT_TRUE(control.isDictionary());
    Ref<CompositeeController> other = controller();
    other->setValueForAttributeKey(control, "compCropControl");
    const gfx::Rect crop = other->compositee()->cropRect();
    // The crop is rebuilt from the element's stored edges here, so the comparison allows for
    // rounding.
    EXPECT_NEAR(crop.y(), 0.5, 1e-12);
    EXPECT_NEAR(crop.height(), 0.5, 1e-12);
}

TEST(CompositeeControllerElements, DescriptionsAndTeardown) {
    Ref<CompositeeController> cc = controller();
    cc->updateUIItemDescriptionsWithLayerName("A");
    EXPECT_EQ(cc->rectElement()->uiItemDescription(), "Layer 'A' Comp. Controls, Crop -> Rect UI");
    EXPECT_EQ(cc->localPresetItem()->uiItemDescription(), "Layer 'A' Comp. Controls -> Local Preset UI item");
    EXPECT_EQ(cc->localPresetItem()->presetTypeString(), "CC");

    // These references keep both objects alive after the controller drops its own, so that their
    // deleted flags can still be read.
    const Ref<RectangleElement> element = cc->rectElement();
    const Ref<LocalPresetUIObject> list = cc->localPresetItem();
    cc->prepareToBeDeleted();
    EXPECT_FALSE(cc->rectElement());
    EXPECT_FALSE(cc->localPresetItem());
    EXPECT_TRUE(element->objectDeleted());
    EXPECT_TRUE(list->objectDeleted());
    EXPECT_FALSE(cc->saveLocalPreset("After"));
}

TEST(CompositeeControllerElements, RecallingAPresetNeverReplacesThePresetList) {
    Ref<CompositeeController> cc = controller();
    ASSERT_TRUE(cc->saveLocalPreset("Plain"));
    // A stored preset whose settings carry a preset list of their own.
    Value snap = cc->createSnapshot();
    // The pieces are taken out from the outside in, edited, and put back from the inside out:
    // settings into the preset, the preset into the list, the list into the snapshot.
    Value list = snap["localPresetItem"];
    Value preset = list["prsts"].at(0);
    Value settings = preset["snap"]["compController"];
    // The nested list is empty, so if the recall loaded it, the names checked at the end would
    // come back empty and not as "Plain".
    settings.set("localPresetItem", Value::dictionary({{"prsts", Value::array()}}));
    // An opacity that was not saved with "Plain" shows that the recall really loaded the edited
    // settings.
    settings.set("opacity", 0.25);
    preset.set("snap", Value::dictionary({{"compController", settings}}));
    list.set("prsts", Value::array({preset}));
    snap.set("localPresetItem", list);
    Ref<CompositeeController> restored = controller();
    restored->loadSnapshot(snap);
    ASSERT_TRUE(restored->recallLocalPreset("Plain"));
    EXPECT_DOUBLE_EQ(restored->compositee()->opacity(), 0.25);
    EXPECT_EQ(restored->localPresetNames(), (std::vector<std::string>{"Plain"}));
}
}  // namespace
