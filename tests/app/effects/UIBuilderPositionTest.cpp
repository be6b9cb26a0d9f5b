/*
 * Drives position items from each side that can move them and checks that the host sees the
 * result. A point can come from the pad, from setValueForKey, from a snapshot or from an OSC
 * message. Except for a direct set, each is followed by draining takeTriggeredItems, which hands
 * over what changed since the last drain. The second test adds a pixel size, where the element
 * works in fractions and the panel answers in pixels.
 */
#include <cmath>

#include "app/effects/coreimage/UIBuilder.h"
#include "app/elements/position/PositionElement.h"
#include "platform/osc/OSCAddressSpace.h"
#include "tests/app/effects/EffectsTestSupport.h"

namespace {
using K = UIBuilder::Kind;

TEST(UIBuilderPositionTest, APositionItemIsAnElementWhosePadAndSnapshotsReachTheHost) {
    Ref<UIBuilder> panel = UIBuilder::make();
    panel->rebuildInterface({{"center", K::Position, 0, 1, CIValue(CIVector::vectorWithXY(0.5, 0.25))}});
    Ref<PositionElement> element = panel->positionElementForKey("center");
    ASSERT_TRUE(element);
    EXPECT_EQ(element->title(), "center");
    EXPECT_EQ(panel->valueForKey("center"), CIValue(CIVector::vectorWithXY(0.5, 0.25)));
    // Building the panel with a default marks nothing, so a host is not told of values it supplied
    // itself.
    EXPECT_TRUE(panel->takeTriggeredItems().empty());

    // The pad's drag is what the host takes at its next render.
    element->positionUIUpdated({0.75, 0.125});
    auto sent = panel->takeTriggeredItems();
    ASSERT_EQ(sent.count("center"), 1u);
    EXPECT_EQ(sent["center"], CIValue(CIVector::vectorWithXY(0.75, 0.125)));
    // A point that is not finite is refused and the old one kept.
    EXPECT_FALSE(panel->setValueForKey(CIValue(CIVector::vectorWithXY(NAN, 0.5)), "center"));
    // NAN in x alone refuses the whole point, so y does not move to 0.5 either.
    EXPECT_EQ(panel->valueForKey("center"), CIValue(CIVector::vectorWithXY(0.75, 0.125)));

    // The snapshot keeps the point and the element's sliders (their receivers too); the older
    // form with the value alone still loads.
    element->xSlider()->createNewReceiver()->setSrcString("/OSC/panel/x");
    const Value snap = panel->createSnapshot();
    EXPECT_TRUE(snap["center"]["X"].isDictionary() && snap["center"]["Y"].isDictionary());
    Ref<UIBuilder> other = UIBuilder::make();
    // Built without a default, so the point found after the load can come only from the snapshot.
    other->rebuildInterface({{"center", K::Position}});
    other->loadSnapshot(snap);
    Ref<PositionElement> loaded = other->positionElementForKey("center");
    EXPECT_NEAR(loaded->point().x, 0.75, 1e-6);
    EXPECT_NEAR(loaded->point().y, 0.125, 1e-6);
    EXPECT_EQ(loaded->xSlider()->receiverArray()->lockObjectAtIndex(0)->srcString(), "/OSC/panel/x");
    EXPECT_EQ(other->takeTriggeredItems().count("center"), 1u) << "a loaded point reaches the host";
    // Wraps the bare value in "items", under the key. It differs from the point loaded before, so
    // a load that did nothing would show.
    Value older = Value::dictionary({{"value", CIValue(CIVector::vectorWithXY(0.1, 0.2)).propertyList()}});
    other->loadSnapshot(Value::dictionary({{"items", Value::dictionary({{"center", older}})}}));
    EXPECT_EQ(other->valueForKey("center"), CIValue(CIVector::vectorWithXY(0.1, 0.2)));

    // A receiver on an axis reaches the host too.
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/OSC/panelpos/x", true);
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/OSC/panelpos/y", true);
    // Binding to the parent node ties each axis to the child of its name, so both children are
    // created first.
    loaded->bindAxesToNode(std::string("/OSC/panelpos"));
    other->takeTriggeredItems();
    Ref<OSCMessage> msg = OSCMessage::createWithAddress("/OSC/panelpos/y");
    msg->addValue(OSCValue::createWithDouble(0.9));
    OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
    sent = other->takeTriggeredItems();
    ASSERT_EQ(sent.count("center"), 1u);
    // The message moved y alone. x keeps the 0.1 from the last snapshot, and the host still gets
    // the whole point.
    EXPECT_EQ(sent["center"], CIValue(CIVector::vectorWithXY(0.1, 0.9)));

    // The element leaves with its panel.
    panel->prepareToBeDeleted();
    other->prepareToBeDeleted();
    // The test still holds the element, so a null snapshot shows it was taken down and not merely
    // released.
    EXPECT_TRUE(element->createSnapshot().isNull());
}
TEST(UIBuilderPositionTest, AnImageFiltersPositionIsReadInPixelsOfItsImage) {
    Ref<UIBuilder> panel = UIBuilder::make();
    UIBuilder::ItemSpec spec{"inputCenter", K::Position, 0, 1, CIValue(CIVector::vectorWithXY(150, 150))};
    // With 600 x 300 pixels the default (150, 150) becomes 150 / 600 = 0.25 across and 150 / 300 =
    // 0.5 up.
    spec.pixelSize = {600, 300};
    panel->rebuildInterface({spec});
    Ref<PositionElement> element = panel->positionElementForKey("inputCenter");
    ASSERT_TRUE(element);
    EXPECT_DOUBLE_EQ(element->point().x, 0.25) << "the element holds the default normalised";
    EXPECT_DOUBLE_EQ(element->point().y, 0.5);
    EXPECT_EQ(panel->valueForKey("inputCenter"), CIValue(CIVector::vectorWithXY(150, 150)));
    element->positionUIUpdated({0.5, 0.25});
    EXPECT_EQ(panel->takeTriggeredItems()["inputCenter"], CIValue(CIVector::vectorWithXY(300, 75)));
    // A new image size keeps the point's place and sends its new pixels.
    panel->setPositionPixelSize({1200, 600});
    // The fractions 0.5 and 0.25 are kept, so the pixels double to 0.5 * 1200 = 600 and 0.25 * 600
    // = 150.
    EXPECT_EQ(panel->takeTriggeredItems()["inputCenter"], CIValue(CIVector::vectorWithXY(600, 150)));
    panel->setPositionPixelSize({0, 0});
    EXPECT_TRUE(panel->takeTriggeredItems().empty()) << "an empty size is refused";
    EXPECT_TRUE(panel->setValueForKey(CIValue(CIVector::vectorWithXY(120, 60)), "inputCenter"));
    // 120 / 1200 = 0.1 also shows that the refused size left 1200 x 600 in place.
    EXPECT_DOUBLE_EQ(element->point().x, 0.1);
    panel->prepareToBeDeleted();
}
}  // namespace
