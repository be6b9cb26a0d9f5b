// The button-grid and slider-grid element boxes: their snapshots, keys and labels, the press
// that inspects the group, the path check through the delegate, and the display range.

#include <gtest/gtest.h>

#include "app/elements/grids/GridElements.h"
#include "tests/support/ScopedInspectorHook.h"

namespace {
// Marks what it is asked to inspect, and counts refresh requests.
struct FakeInspector : SliderInspectorHook {
    void setNeedsRefresh(bool) override { ++refreshes; }
    void setTablesNeedRefresh(bool) override { ++refreshes; }
    // An object that is not a CellGroup is passed over without an error. For a group, the tests
    // read the mark back through inspected().
    void inspectThisObject(const Ref<Object>& o) override {
        if (auto g = std::dynamic_pointer_cast<CellGroup>(o)) g->setInspected(true);
    }
    void inspectThisObjectToo(const Ref<Object>& o) override { inspectThisObject(o); }
    // The hook receives a const pointer, so clearing the mark needs a const_cast. This is the same
    // flag that inspectThisObject sets.
    void uninspectThisObject(const Object* o) override {
        if (auto* g = dynamic_cast<const CellGroup*>(o)) const_cast<CellGroup*>(g)->setInspected(false);
    }
    void uninspectAll() override {}
    Ref<Object> firstInspectedObject() const override { return nullptr; }
    int refreshes = 0;
};

// One object can be the delegate of both kinds of grid, and a use from either kind adds to the
// same counter.
struct Owner : Object, MultiButtonElementDelegate, MultiSliderElementDelegate {
    void multiButtonElementUsed(MultiButtonElement*) override { ++used; }
    void multiButtonElementChanged(MultiButtonElement*) override { ++changed; }
    void multiSliderElementUsed(MultiSliderElement*) override { ++used; }
    int used = 0, changed = 0;
};

struct GridElementsTest : ::testing::Test {
    // Declared before the two hooks because members are built in declaration order and both hooks
    // take this pointer. Destruction runs in reverse, so the hooks go first.
    std::shared_ptr<FakeInspector> fake = std::make_shared<FakeInspector>();
    const ScopedInspectorHook<SliderInspectorSlot> buttonGrids{MultiButtonGroup::inspectorInstance(), fake};
    const ScopedInspectorHook<SliderInspectorSlot> sliderGrids{MultiSliderGroup::inspectorInstance(), fake};
};

TEST_F(GridElementsTest, SnapshotsCarryTheGroupUnderTheirKey) {
    auto b = MultiButtonElement::make();
    Value snap = b->createSnapshot();
    EXPECT_TRUE(snap["mbg"].isDictionary());
    EXPECT_FALSE(snap.has("grdFrm"));
    EXPECT_FALSE(snap.has("label"));
    EXPECT_TRUE(MultiSliderElement::make()->createSnapshot()["msg"].isDictionary());

    // Three buttons with the last one on: the copy must come back with the counts {3, 1} and the
    // values {0, 0, 1}.
    b->mbg()->setButtonCounts({3, 1});
    b->mbg()->buttonAt(2)->setBoolValue(true);
    auto copy = MultiButtonElement::make();
    copy->loadSnapshot(b->createSnapshot());
    EXPECT_EQ(copy->buttonCounts(), (CellGroup::Counts{3, 1}));
    EXPECT_EQ(copy->normalizedValArray(), (std::vector<double>{0, 0, 1}));
    // Getting ready for deletion shrinks the group to {1, 1} and empties the value list, so the
    // one remaining cell has no entry in it.
    copy->prepareToBeDeleted();
    EXPECT_EQ(copy->buttonCounts(), (CellGroup::Counts{1, 1}));
    EXPECT_TRUE(copy->normalizedValArray().empty());
}

TEST_F(GridElementsTest, TheGroupKeyFollowsTheKeyOrTheLabel) {
    auto e = MultiSliderElement::make();
    e->setKey("faders");
    EXPECT_EQ(e->msg()->key(), "faders");
    e->setLabel("Mixer");
    EXPECT_EQ(e->msg()->key(), "faders") << "label not in use";
    e->setUseLabel(true);
    e->setLabel("Mixer");
    EXPECT_EQ(e->msg()->key(), "Mixer");
    // The description quotes the element's own key, 'faders', even while the group's key is the
    // label 'Mixer'.
    e->setUIItemDescription("FX");
    EXPECT_EQ(e->uiItemDescription(), "FX -> Multi-Slider UI 'faders'");
}

TEST_F(GridElementsTest, PressesInspectAndShiftTogglesOff) {
    struct Case {
        bool inspectedBefore, shift, inspectedAfter;
    };
    // Without shift, a press leaves the group inspected whatever it was before. With shift, it
    // flips the state in both directions.
    for (const Case c :
         {Case{false, false, true}, Case{true, false, true}, Case{true, true, false}, Case{false, true, true}}) {
        auto e = MultiButtonElement::make();
        if (c.inspectedBefore) e->inspectUnderlyingItem();
        e->pressed(c.shift);
        EXPECT_EQ(e->mbg()->inspected(), c.inspectedAfter) << c.inspectedBefore << c.shift;
    }
}

TEST_F(GridElementsTest, DelegateHearsUseAndChangesAndAnswersPaths) {
    auto e = MultiButtonElement::make();
    auto r = std::dynamic_pointer_cast<BoolNodeReceiver>(e->mbg()->createNewReceiver());
    EXPECT_FALSE(e->mbg()->boolReceiverIsPathSafe(r.get(), "/a")) << "no delegate: no path";
    auto owner = std::make_shared<Owner>();
    e->setDelegate(owner);
    EXPECT_TRUE(e->mbg()->boolReceiverIsPathSafe(r.get(), "/a"));
    e->mbg()->buttonAt(0)->setBoolValue(true);
    EXPECT_EQ(owner->used, 1);
    // The uses add up as 1 from the button press and 2 from this call, giving 3, while the change
    // itself is told once.
    e->mbg()->setButtonCounts({4, 2});
    EXPECT_EQ(owner->changed, 1);
    EXPECT_EQ(owner->used, 3) << "a rebuild publishes and then tells the change as a use too";
}

TEST_F(GridElementsTest, SameRangeDoesNotRefreshTheInspector) {
    auto e = MultiSliderElement::make();
    e->inspectUnderlyingItem();
    // Zeroed after the inspection, so that the counts below come from the range setter and not
    // from showing the group.
    fake->refreshes = 0;
    e->setMaxRange(e->maxRange());
    EXPECT_EQ(fake->refreshes, 0);
    e->setMaxRange(10);
    EXPECT_EQ(fake->refreshes, 1);
    EXPECT_DOUBLE_EQ(e->msg()->sliderAt(0)->maxRange(), 10);
}
}  // namespace
