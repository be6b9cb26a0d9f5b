// The position element: the point read as normalised, pixels and filter vectors, sizes and
// points that are refused, who hears a change, the sliders' receivers, binding both axes to a
// node, snapshots and the older form.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "app/elements/position/PositionElement.h"
#include "platform/osc/OSCAddressSpace.h"
#include "tests/support/UniquePath.h"

namespace {
// A delegate that counts its callbacks and copies the point during each one, so a test can check
// both how often it was told and what it could read at that time.
class Owner : public Object, public PositionElementDelegate {
    // makeObject constructs through ObjectFactory, which needs this access because the constructor
    // is protected.
    friend struct ::ObjectFactory;

public:
    static Ref<Owner> make() { return makeObject<Owner>(); }
    void positionElementUsed(PositionElement* element) override {
        ++used;
        last = element->point();
    }
    // Atomic because the receiver test raises it from a second thread. The point beside it is
    // plain, and only a test that stays on one thread reads it.
    std::atomic<int> used{0};
    gfx::Point last;

protected:
    Owner() = default;
};

class PositionElementTest : public ::testing::Test {
protected:
    void SetUp() override {
        element = PositionElement::make();
        owner = Owner::make();
        element->setDelegate(owner);
    }
    // One test has already called prepareToBeDeleted by the time this runs, so the call has to
    // tolerate being repeated.
    void TearDown() override { element->prepareToBeDeleted(); }
    void expectPoint(gfx::Point want) {
        EXPECT_DOUBLE_EQ(element->point().x, want.x);
        EXPECT_DOUBLE_EQ(element->point().y, want.y);
    }
    Ref<PositionElement> element;
    Ref<Owner> owner;
};

// Dispatches a message holding one double on the calling thread. The tests check the point
// straight after it returns, so delivery has to be finished by then.
void send(const std::string& path, double value) {
    Ref<OSCMessage> msg = OSCMessage::createWithAddress(path);
    msg->addValue(OSCValue::createWithDouble(value));
    OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
}
}  // namespace

TEST_F(PositionElementTest, ThePointReadsAsNormalisedPixelsAndVectors) {
    // Normalised is pixels divided by size, and flipped measures y from the opposite edge. For 640
    // x 480 and the pixel point (64, 48), that is 64/640 = 0.1 and 48/480 = 0.1, with a flipped y
    // of 480 - 48 = 432.
    struct Case {
        gfx::Size size;
        gfx::Point pixels;
        gfx::Point normalised, flipped;
    };
    const Case cases[] = {
        {{320, 240}, {160, 120}, {0.5, 0.5}, {160, 120}},
        {{640, 480}, {64, 48}, {0.1, 0.1}, {64, 432}},
        {{1920, 1080}, {1920, 0}, {1, 0}, {1920, 1080}},
    };
    for (const Case& c : cases) {
        // The size has to be set first, because the pixel point is divided by whatever size the
        // element holds at that moment.
        ASSERT_TRUE(element->setSize(c.size));
        ASSERT_TRUE(element->setPointInPixels(c.pixels));
        expectPoint(c.normalised);
        EXPECT_NEAR(element->pointAsCIVector().X(), c.pixels.x, 1e-9);
        EXPECT_NEAR(element->pointAsCIVector().Y(), c.pixels.y, 1e-9);
        EXPECT_NEAR(element->pointAsFlippedCIVector().X(), c.flipped.x, 1e-9);
        EXPECT_NEAR(element->pointAsFlippedCIVector().Y(), c.flipped.y, 1e-9);
        // The sliders hold the normalised axes and show pixels.
        EXPECT_DOUBLE_EQ(element->xSlider()->value(), c.normalised.x);
        EXPECT_NEAR(element->ySlider()->rangedValue(), c.pixels.y, 1e-9);
    }
    EXPECT_EQ(owner->used, 0) << "a host's setPoint tells nobody";
}

TEST_F(PositionElementTest, EmptyOrNonFiniteSizesAndPointsKeepTheOldValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Zero, negative, NaN and infinite sizes must each return false and leave the starting size of
    // 320 x 240.
    for (gfx::Size bad : {gfx::Size{0, 0}, gfx::Size{-4, 10}, gfx::Size{nan, 240}, gfx::Size{320, inf}}) {
        EXPECT_FALSE(element->setSize(bad));
        EXPECT_EQ(element->size(), (gfx::Size{320, 240}));
        // The x slider's upper range follows the width, so a refused size must not reach the
        // slider either.
        EXPECT_DOUBLE_EQ(element->xSlider()->maxRange(), 320);
    }
    // A source without a frame keeps the old size, so pixel points stay finite.
    element->setSize({0, 0});
    // With 320 x 240 still in force, 32/320 and 24/240 both give 0.1.
    ASSERT_TRUE(element->setPointInPixels({32, 24}));
    expectPoint({0.1, 0.1});
    // Moves away from (0.1, 0.1) first, so the final check shows that the refused points left this
    // newer value alone.
    element->positionUIUpdated({0.2, 0.3});
    for (gfx::Point bad : {gfx::Point{nan, 0.5}, gfx::Point{0.5, inf}}) {
        EXPECT_FALSE(element->setPoint(bad));
        EXPECT_FALSE(element->setPointInPixels(bad));
    }
    // The pad's path is given NaN as well. Its refusal is judged by the unchanged point and by the
    // slider still holding a finite value.
    element->positionUIUpdated({nan, nan});
    expectPoint({0.2, 0.3});
    EXPECT_TRUE(std::isfinite(element->xSlider()->value()));
    // Component mode: the host owns the sliders, so a size changes nothing.
    element->setComponentMode(true);
    EXPECT_FALSE(element->setSize({100, 100}));
    EXPECT_EQ(element->size(), (gfx::Size{320, 240}));
}

TEST_F(PositionElementTest, ThePadAndTheSlidersTellTheDelegate) {
    // One update from the pad changes both axes but tells the delegate once, with the sliders
    // brought into step.
    element->positionUIUpdated({0.25, 0.75});
    EXPECT_EQ(owner->used, 1);
    EXPECT_DOUBLE_EQ(owner->last.x, 0.25);
    EXPECT_DOUBLE_EQ(element->ySlider()->value(), 0.75);
    // Moving one slider replaces its own axis only: x becomes 0.6 while y keeps the 0.75 that the
    // pad set.
    element->xSlider()->setDoubleValueAndOutput(0.6, true, true);
    EXPECT_EQ(owner->used, 2);
    expectPoint({0.6, 0.75});
    // A delegate that does not answer the callback is not kept.
    element->setDelegate(PositionElement::make());
    element->positionUIUpdated({0.1, 0.1});
    EXPECT_EQ(owner->used, 2);
    // With the owner attached again, the silence that follows is due to the deletion and not to a
    // missing delegate.
    element->setDelegate(owner);
    element->prepareToBeDeleted();
    element->positionUIUpdated({0.9, 0.9});
    element->bang();
    EXPECT_EQ(owner->used, 2);
    EXPECT_TRUE(element->createSnapshot().isNull());
}

TEST_F(PositionElementTest, AReceiverOnAnAxisMovesThePointFromItsThread) {
    Ref<KXNodeReceiver> receiver = element->ySlider()->createNewReceiver();
    // A node of its own: one that held a value already would hand it over as the receiver binds.
    const std::string path = testenv::uniquePath("/OSC/position/test/y");
    receiver->setSrcString(path);
    receiver->setEnabled(true);
    // No main queue is drained here, so the point has to move on the sending thread itself.
    // Joining first makes that thread's writes complete and visible to the checks.
    std::thread sender([&] { send(path, 0.125); });
    sender.join();
    // Only y had a receiver, so x keeps the 0.5 that a new element starts with.
    expectPoint({0.5, 0.125});
    EXPECT_EQ(owner->used, 1);
}

TEST_F(PositionElementTest, TheNodeMenuBindsBothAxesToTheNodesChildren) {
    // Child names are matched in lower or upper case. An axis whose child does not exist gets no
    // receiver, while the other axis is still bound.
    struct Case {
        const char* node;
        std::vector<const char*> children;
        const char* x;  // the x slider's source afterwards ("" for none)
        const char* y;
    };
    const Case cases[] = {
        {"/OSC/pad/lower", {"x", "y"}, "/OSC/pad/lower/x", "/OSC/pad/lower/y"},
        {"/OSC/pad/upper", {"X", "Y"}, "/OSC/pad/upper/X", "/OSC/pad/upper/Y"},
        {"/OSC/pad/onlyx", {"x"}, "/OSC/pad/onlyx/x", ""},
    };
    for (const Case& c : cases) {
        Ref<PositionElement> e = PositionElement::make();
        // The children have to be in the address space before the binding, which looks for them
        // under the node.
        for (const char* child : c.children)
            OSCAddressSpace::mainAddressSpace()->findNodeForAddress(std::string(c.node) + "/" + child, true);
        e->bindAxesToNode(std::string(c.node));
        // An axis that was not bound has an empty receiver array. Locking index 0 then gives null,
        // which the comparison below turns into "".
        Ref<KXNodeReceiver> x = e->xSlider()->receiverArray()->lockObjectAtIndex(0);
        Ref<KXNodeReceiver> y = e->ySlider()->receiverArray()->lockObjectAtIndex(0);
        EXPECT_EQ(x ? x->srcString() : "", c.x) << c.node;
        EXPECT_EQ(y ? y->srcString() : "", c.y) << c.node;
        // Binding also switches the receiver on, so no separate setEnabled call is needed.
        if (x) {
            EXPECT_TRUE(x->enabled());
        }
        e->prepareToBeDeleted();
    }
    // Both axes follow the node's children; then the menu's clearing item and "Disable Data
    // Sources" turn them off.
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/OSC/pad/both/x", true);
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/OSC/pad/both/y", true);
    element->bindAxesToNode(std::string("/OSC/pad/both"));
    send("/OSC/pad/both/x", 0.2);
    send("/OSC/pad/both/y", 0.9);
    expectPoint({0.2, 0.9});
    element->disableDataSources();
    EXPECT_FALSE(element->xSlider()->usingAReceiver());
    EXPECT_FALSE(element->ySlider()->usingAReceiver());
    // Binding again after the sources were disabled gives the clearing call below something to
    // clear.
    element->bindAxesToNode(std::string("/OSC/pad/both"));
    element->bindAxesToNode(std::nullopt);
    // Clearing keeps the receiver in the array and gives it a placeholder source, so index 0 can
    // still be locked.
    EXPECT_EQ(element->xSlider()->receiverArray()->lockObjectAtIndex(0)->srcString(), "/<No Src Chosen>");
    // This goes to the node that x was bound to before. The point staying at 0.2 shows that the
    // link is really cut.
    send("/OSC/pad/both/x", 0.7);
    expectPoint({0.2, 0.9});
}

TEST_F(PositionElementTest, SnapshotsRestoreTheAxesAndConvertTheOlderForm) {
    element->setKey("center");
    element->positionUIUpdated({0.3, 0.8});
    // A slider's receivers are part of its axis entry, so the source string has to come back along
    // with the value.
    element->xSlider()->createNewReceiver()->setSrcString("/OSC/pos/x");
    const Value snap = element->createSnapshot();
    ASSERT_TRUE(snap["X"].isDictionary());
    ASSERT_TRUE(snap["Y"].isDictionary());

    Ref<PositionElement> other = PositionElement::make();
    Ref<Owner> otherOwner = Owner::make();
    other->setDelegate(otherOwner);
    other->loadSnapshot(snap);
    EXPECT_NEAR(other->point().x, 0.3, 1e-6);
    EXPECT_NEAR(other->point().y, 0.8, 1e-6);
    EXPECT_EQ(other->xSlider()->receiverArray()->lockObjectAtIndex(0)->srcString(), "/OSC/pos/x");
    // At least one callback is required; whether the two axes are reported together or one by one
    // is left open.
    EXPECT_GE(otherOwner->used, 1);
    // Snapshots of the wrong types keep the point.
    for (const Value& bad : {Value("txt"), Value::dictionary({{"X", 3}, {"Y", "abc"}})}) other->loadSnapshot(bad);
    EXPECT_NEAR(other->point().x, 0.3, 1e-6);
    other->prepareToBeDeleted();

    // Besides the two sliders this holds the entries "a" and "b". The dictionary refused further
    // down has only the sliders, both of them empty.
    const Value older = Value::dictionary({{"xSlider", Value::dictionary({{"behaviorFlag", 0}, {"value", 0.25}})},
                                           {"ySlider", Value::dictionary({{"behaviorFlag", 0}, {"value", 0.75}})},
                                           {"a", 1},
                                           {"b", 2}});
    EXPECT_TRUE(PositionElement::_isB7SnapDict(older));
    const Value converted = PositionElement::_convertB7SnapDict(older);
    Ref<PositionElement> loaded = PositionElement::make();
    loaded->loadSnapshot(converted);
    // The two values differ from each other and from the starting 0.5, so swapped or skipped axes
    // would show.
    EXPECT_NEAR(loaded->point().x, 0.25, 1e-6);
    EXPECT_NEAR(loaded->point().y, 0.75, 1e-6);
    loaded->prepareToBeDeleted();
    EXPECT_FALSE(PositionElement::_isB7SnapDict(
        Value::dictionary({{"xSlider", Value::dictionary()}, {"ySlider", Value::dictionary()}})));
    EXPECT_TRUE(PositionElement::_convertB7SnapDict(Value::dictionary({{"xSlider", 1}})).isNull());
}

TEST_F(PositionElementTest, DescriptionsNameTheKey) {
    element->setUIItemDescription("Layer 'A', FX");
    EXPECT_EQ(element->uiItemDescription(), "Layer 'A', FX -> Position UI");
    // The key is set before the description, so the description set next is built with the key in
    // it.
    element->setKey("center");
    element->setUIItemDescription("Panel");
    EXPECT_EQ(element->uiItemDescription(), "Panel -> Position UI 'center'");
    // The slider's text only has to contain the element's description, so its own ending is left
    // open.
    EXPECT_NE(element->xSlider()->uiItemDescription().find("Panel -> Position UI 'center'"), std::string::npos);
}
