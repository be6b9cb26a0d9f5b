// The element box every kind shares: the title from the key, the label or the address of a
// remote value, the snapshot of the label and grid frame, the grid sizes and the base's refusal
// of a delegate.

#include <gtest/gtest.h>

#include "app/elements/base/ElementBox.h"
#include "app/elements/rectangle/RectangleElement.h"
#include "platform/foundation/Log.h"

namespace {
class PlainElement : public ElementBox {
    friend struct ::ObjectFactory;

public:
    static Ref<PlainElement> make() { return makeObject<PlainElement>(); }

protected:
    PlainElement() = default;
};

TEST(ElementBoxTest, TheTitleFollowsKeyAndLabel) {
    struct Case {
        const char* key;
        const char* expected;
    } cases[] = {
        {"/remote/node_3", "node"},  // one value of a remote node: the address's last component
        {"plain", "plain"},
        {"node_3", "node"},
        {"a_", "a_"},  // no index
        {"_3", "_3"},  // no address
    };
    for (const auto& c : cases) {
        auto e = PlainElement::make();
        EXPECT_EQ(e->title(), "DefaultTitle");
        e->setKey(c.key);
        e->setLabel("mine");
        e->setUseLabel(true);
        EXPECT_EQ(e->title(), "mine") << c.key;
        e->setUseLabel(false);
        EXPECT_EQ(e->title(), c.expected) << c.key;
    }
}

TEST(ElementBoxTest, SnapshotsCarryTheLabelAndTheGridFrame) {
    auto e = PlainElement::make();
    e->setKey("k");
    e->setTitle("k");
    EXPECT_EQ(e->createSnapshot(), Value::dictionary()) << "a new element saves nothing";
    e->loadSnapshot(Value::dictionary({{"label", "Shown"}, {"grdFrm", "{{1, 2}, {8, 2}}"}}));
    EXPECT_EQ(e->title(), "Shown");
    EXPECT_EQ(e->gridFrame(), gfx::Rect(1, 2, 8, 2));
    EXPECT_EQ(e->createSnapshot(), Value::dictionary({{"label", "Shown"}, {"grdFrm", "{{1, 2}, {8, 2}}"}}));
    e->loadSnapshot(Value::dictionary());
    EXPECT_EQ(e->title(), "k");
    EXPECT_EQ(e->gridFrame(), gfx::Rect());
    e->prepareToBeDeleted();
    EXPECT_TRUE(e->createSnapshot().isNull());
}

TEST(ElementBoxTest, GridSizesAndTheBaseDelegate) {
    auto e = PlainElement::make();
    EXPECT_EQ(e->minGridSize(), (gfx::Size{3, 2}));
    EXPECT_EQ(e->initialGridSize(), (gfx::Size{8, 2}));
    auto r = RectangleElement::make();
    EXPECT_EQ(r->minGridSize(), (gfx::Size{8, 4}));
    EXPECT_EQ(r->initialGridSize(), (gfx::Size{8, 4}));
    EXPECT_EQ(e->parameterIndex(), -1);
    EXPECT_EQ(e->oscqValIndex(), -1);
    logging::Capture log;
    e->setDelegate(r);
    EXPECT_TRUE(log.contains("ERR: SHOULD BE OVERRIDDEN BY SUBCLASS!"));
    r->prepareToBeDeleted();
}
}  // namespace
