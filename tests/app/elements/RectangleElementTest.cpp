// The rectangle element: pixels against fractions across canvas sizes, edges kept ordered,
// who hears a change, refused rectangles, snapshots and receivers on the edge sliders.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "app/elements/rectangle/RectangleElement.h"
#include "platform/osc/OSCAddressSpace.h"
#include "tests/support/UniquePath.h"

namespace {
// Copies the rectangle while the callback runs, so a test can check that the change was already in
// place when the owner was told.
class Owner : public Object, public RectangleElementDelegate {
    friend struct ::ObjectFactory;

public:
    static Ref<Owner> make() { return makeObject<Owner>(); }
    void rectangleElementUsed(RectangleElement* element) override {
        ++used;
        last = element->rect();
    }
    // Atomic because the receiver test raises it from the thread that sends the message.
    std::atomic<int> used{0};
    gfx::Rect last;

protected:
    Owner() = default;
};

struct Fixture : ::testing::Test {
    void SetUp() override {
        element = RectangleElement::make();
        owner = Owner::make();
        element->setDelegate(owner);
    }
    // The default tolerance absorbs rounding only, such as a width worked out as 0.75 - 0.3.
    // Values that went through the older snapshot form are given a wider one.
    void expectRect(const gfx::Rect& want, double tolerance = 1e-12) {
        const gfx::Rect r = element->rect();
        EXPECT_NEAR(r.x(), want.x(), tolerance);
        EXPECT_NEAR(r.y(), want.y(), tolerance);
        EXPECT_NEAR(r.width(), want.width(), tolerance);
        EXPECT_NEAR(r.height(), want.height(), tolerance);
    }
    Ref<RectangleElement> element;
    Ref<Owner> owner;
};
using RectangleElementTest = Fixture;

TEST_F(RectangleElementTest, PixelsFollowTheCanvasWhileTheFractionsStay) {
    // A new element covers the whole canvas, so its pixels equal the starting size of 320 x 240.
    EXPECT_EQ(element->rectInPixels(), gfx::Rect(0, 0, 320, 240));
    element->setSize({1920, 1080});
    // 480/1920 and 270/1080 give 0.25, and the extents give 0.5. The sliders hold edges, not
    // extents, so right and top are 0.25 + 0.5 = 0.75, shown as 0.75 x 1920 = 1440 and 0.75 x 1080
    // = 810.
    ASSERT_TRUE(element->setRectInPixels({480, 270, 960, 540}));
    expectRect({0.25, 0.25, 0.5, 0.5});
    EXPECT_DOUBLE_EQ(element->leftSlider()->value(), 0.25);
    EXPECT_DOUBLE_EQ(element->bottomSlider()->value(), 0.25);
    EXPECT_DOUBLE_EQ(element->rightSlider()->value(), 0.75);
    EXPECT_DOUBLE_EQ(element->topSlider()->value(), 0.75);
    EXPECT_DOUBLE_EQ(element->rightSlider()->rangedValue(), 1440);
    EXPECT_DOUBLE_EQ(element->topSlider()->rangedValue(), 810);
    // Only the pixel view changes with the canvas: 0.25 x 1280 = 320, 0.5 x 1280 = 640, and the
    // right edge shows 0.75 x 1280 = 960.
    element->setSize({1280, 720});
    EXPECT_EQ(element->rectInPixels(), gfx::Rect(320, 180, 640, 360));
    EXPECT_DOUBLE_EQ(element->rightSlider()->rangedValue(), 960);
    EXPECT_EQ(owner->used, 0) << "the owner's own changes tell it nothing";

    // Clamped onto the canvas component by component.
    element->setSize({320, 240});
    ASSERT_TRUE(element->setRectInPixels({-10, 0, 100, 100}));
    EXPECT_EQ(element->rect().x(), 0);
}

TEST_F(RectangleElementTest, AnEdgeSliderMovesOneEdgeAndNeverPassesItsOpposite) {
    // A new element's edges already show its rectangle.
    element->leftSlider()->setDoubleValue(0.2, true);
    expectRect({0.2, 0, 0.8, 1});
    EXPECT_EQ(owner->used, 1);

    // setRect does not tell the owner, so the count of 2 below comes from the slider alone.
    element->setRect({0.25, 0.25, 0.5, 0.5});
    element->leftSlider()->setDoubleValue(0.3, true);
    // The right edge is still at 0.75, so the width becomes 0.75 - 0.3 = 0.45.
    expectRect({0.3, 0.25, 0.45, 0.5});
    EXPECT_EQ(owner->used, 2);
    EXPECT_NEAR(owner->last.width(), 0.45, 1e-12);
    // Dragged past the right edge it stops there; meeting it would leave no area, so it goes back.
    element->leftSlider()->setDoubleValue(0.95, true);
    // Only the strict order and a positive area are required here; the exact place where the edge
    // ends up is left open.
    EXPECT_LT(element->leftSlider()->value(), element->rightSlider()->value());
    EXPECT_GT(element->rect().width(), 0);
    // The top edge drops below the bottom one the same way.
    element->topSlider()->setDoubleValue(0.0, true);
    EXPECT_GT(element->topSlider()->value(), element->bottomSlider()->value());
    EXPECT_GT(element->rect().height(), 0);
}

TEST_F(RectangleElementTest, BadRectanglesAreRefusedAndTheOldOneKept) {
    ASSERT_TRUE(element->setRect({0.1, 0.2, 0.3, 0.4}));
    // Most rows give the same rectangle as text and as numbers, so parsing and setRect are held to
    // the same rules.
    struct Case {
        const char* text;
        gfx::Rect rect;
    };
    // A rectangle needs some area on the canvas: y = 1 starts at the top edge, and -2 + 1.5 = -0.5
    // ends left of 0. The text 1e999 is too large for a double, so it cannot give a finite width.
    const Case cases[] = {
        {"{{0, 0}, {0, 0.5}}", {0, 0, 0, 0.5}},                // no width
        {"{{0.2, 0.2}, {-0.1, 0.5}}", {0.2, 0.2, -0.1, 0.5}},  // negative width
        {"{{0, 0}, {1e999, 1}}", {0, 0, INFINITY, 1}},         // not finite
        {"{{0, 1}, {1, 0.2}}", {0, 1, 1, 0.2}},                // above the canvas
        {"{{-2, 0}, {1.5, 1}}", {-2, 0, 1.5, 1}},              // left of it
        {"{{0.5, 0}, {1e-12, 1}}", {0.5, 0, 1e-12, 1}},        // too narrow for the edges to show
        {"no rectangle here", {0, 0, NAN, 1}},
        {"", {NAN, NAN, NAN, NAN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(element->setRectAsString(c.text));
        EXPECT_FALSE(element->setRect(c.rect));
        expectRect({0.1, 0.2, 0.3, 0.4});
    }
    EXPECT_EQ(owner->used, 0);

    // One reaching past the canvas is kept as given; its edge stops at the canvas edge.
    EXPECT_TRUE(element->setRect({0.5, 0, 1, 1}));
    EXPECT_EQ(element->rect(), gfx::Rect(0.5, 0, 1, 1));
    EXPECT_EQ(element->rightSlider()->value(), 1);

    // A rectangle string sets the rectangle and tells the owner; setRect with the same does not.
    EXPECT_TRUE(element->setRectAsString("{{0.1, 0.1}, {0.5, 0.5}}"));
    expectRect({0.1, 0.1, 0.5, 0.5});
    EXPECT_EQ(owner->used, 1);
    EXPECT_EQ(element->rectAsString(), "{{0.1, 0.1}, {0.5, 0.5}}");
    element->setRect({0.1, 0.1, 0.5, 0.5});
    EXPECT_EQ(owner->used, 1);
}

TEST_F(RectangleElementTest, SnapshotsCarryTheEdgesAndLoadingTellsTheOwner) {
    element->setKey("crop");
    // The snapshot stores edges, so the right one is 0.1 + 0.3 = 0.4 and the top one 0.2 + 0.4 =
    // 0.6; loading has to turn them back into extents.
    element->setRect({0.1, 0.2, 0.3, 0.4});
    const Value snap = element->createSnapshot();
    for (const char* key : {"L", "B", "R", "T"}) EXPECT_TRUE(snap[key].isDictionary()) << key;

    Ref<RectangleElement> other = RectangleElement::make();
    Ref<Owner> otherOwner = Owner::make();
    other->setDelegate(otherOwner);
    other->loadSnapshot(snap);
    const gfx::Rect r = other->rect();
    EXPECT_NEAR(r.x(), 0.1, 1e-12);
    EXPECT_NEAR(r.y(), 0.2, 1e-12);
    EXPECT_NEAR(r.width(), 0.3, 1e-12);
    EXPECT_NEAR(r.height(), 0.4, 1e-12);
    // Four edges were restored, but the owner hears of them as a single change.
    EXPECT_EQ(otherOwner->used, 1);

    // Entries of the wrong kind change nothing; edges that cross keep the rectangle in use.
    struct Case {
        const char* name;
        Value snap;
    };
    // In the crossed row the left edge at 0.8 would lie beyond the right one at 0.2, so neither
    // may take effect.
    const Case cases[] = {
        {"wrong kinds", Value::dictionary({{"L", "left"}, {"R", 5}, {"T", Value::array({1})}})},
        {"crossed",
         Value::dictionary({{"L", Value::dictionary({{"val", 0.8}})}, {"R", Value::dictionary({{"val", 0.2}})}})},
        {"not a dictionary", Value("snap")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        other->loadSnapshot(c.snap);
        const gfx::Rect kept = other->rect();
        EXPECT_NEAR(kept.x(), 0.1, 1e-12);
        EXPECT_NEAR(kept.width(), 0.3, 1e-12);
        // The sliders have to return to a valid order as well, not just the rectangle.
        EXPECT_GT(other->rightSlider()->value(), other->leftSlider()->value());
    }

    other->loadSnapshot(Value());
    EXPECT_EQ(other->rect(), gfx::Rect(0, 0, 1, 1)) << "null resets";
    EXPECT_EQ(other->rightSlider()->value(), 1);

    other->prepareToBeDeleted();
    // The null reset above may have told the owner too, so the silence after deletion is measured
    // from the count at this point.
    const int heard = otherOwner->used;
    EXPECT_TRUE(other->createSnapshot().isNull());
    EXPECT_FALSE(other->setRect({0, 0, 0.5, 0.5}));
    other->bang();
    EXPECT_EQ(otherOwner->used, heard);
}

TEST_F(RectangleElementTest, AnOlderSnapshotIsRecognisedAndLandsOnTheEdges) {
    // Builds a slider entry of the older form. Both fields matter: an entry with "value" alone
    // does not convert, as the end of this test shows.
    auto slider = [](double v) { return Value::dictionary({{"behaviorFlag", 0}, {"value", v}}); };
    // Despite their keys, the width and height sliders hold the right and top edges. The expected
    // rectangle is therefore 0.7 - 0.2 = 0.5 wide and 0.9 - 0.3 = 0.6 high.
    Value older = Value::dictionary({{"xSlider", slider(0.2)},
                                     {"ySlider", slider(0.3)},
                                     {"widthSlider", slider(0.7)},
                                     {"heightSlider", slider(0.9)},
                                     {"a", 1},
                                     {"b", 2}});
    // Each variant starts as a copy, and changing it must leave the original at six entries for
    // the checks that follow.
    Value seven = older;
    seven.set("c", 3);
    Value missing = older;
    missing.set("heightSlider", Value());
    struct Case {
        const char* name;
        Value dict;
        bool older;
    };
    // Recognition needs exactly six entries and four usable sliders, so one entry more, the
    // sliders on their own or a null slider each fail.
    const Case cases[] = {
        {"six entries with the four sliders", older, true},
        {"a seventh entry", seven, false},
        {"the four sliders alone",
         Value::dictionary(
             {{"xSlider", slider(0)}, {"ySlider", slider(0)}, {"widthSlider", slider(1)}, {"heightSlider", slider(1)}}),
         false},
        {"a null height slider", missing, false},
        {"not a dictionary", Value("xSlider"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RectangleElement::_isB7SnapDict(c.dict), c.older);
        // Conversion applies the same test as recognition and answers null for whatever that
        // refuses.
        if (!c.older) {
            EXPECT_TRUE(RectangleElement::_convertB7SnapDict(c.dict).isNull());
        }
    }

    const Value converted = RectangleElement::_convertB7SnapDict(older);
    // One entry per edge remains; "a" and "b" are not carried over.
    EXPECT_EQ(converted.keys().size(), 4u);
    element->loadSnapshot(converted);
    expectRect({0.2, 0.3, 0.5, 0.6}, 1e-6);
    EXPECT_EQ(owner->used, 1);

    // A slider entry that does not convert is left out; its edge keeps its place.
    older.set("widthSlider", Value::dictionary({{"value", 0.5}}));
    const Value partial = RectangleElement::_convertB7SnapDict(older);
    EXPECT_FALSE(partial.has("R"));
    EXPECT_TRUE(partial.has("L"));
}

TEST_F(RectangleElementTest, AReceiverOnAnEdgeMovesTheRectangleFromItsThread) {
    element->setRect({0, 0, 1, 1});
    Ref<KXNodeReceiver> receiver = element->rightSlider()->createNewReceiver();
    ASSERT_TRUE(receiver);
    // A node of its own: one that held a value already would hand it over as the receiver binds.
    const std::string path = testenv::uniquePath("/OSC/rectangle/right");
    receiver->setSrcString(path);
    receiver->setEnabled(true);
    // The message is dispatched on this second thread, and the join below ensures that its effects
    // are complete before the rectangle is read.
    std::thread sender([&] {
        Ref<OSCMessage> msg = OSCMessage::createWithAddress(path);
        msg->addValue(OSCValue::createWithDouble(0.5));
        OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
    });
    sender.join();
    // The right edge moves from 1 to 0.5 while the left stays at 0, so the width is 0.5 and the
    // height is untouched.
    expectRect({0, 0, 0.5, 1});
    EXPECT_EQ(owner->used, 1);
}

TEST_F(RectangleElementTest, DescriptionsNameTheKey) {
    element->setUIItemDescription("Layer 'A', Crop");
    EXPECT_EQ(element->uiItemDescription(), "Layer 'A', Crop -> Rect UI");
    // Each slider's description extends the element's own, so setting the panel text once reaches
    // the edges too.
    EXPECT_EQ(element->leftSlider()->uiItemDescription(), "Layer 'A', Crop -> Rect UI -> 'left' Slider");
    // Setting the description again after the key makes the new text include the key, in quotes
    // after the element's name.
    element->setKey("inputRect");
    element->setUIItemDescription("Panel");
    EXPECT_EQ(element->uiItemDescription(), "Panel -> Rect UI 'inputRect'");
}
}  // namespace
