// Corner-pin quads and their vertices: corner order, rectangles, rectangle mode, remote
// control of one axis at a time, bad values, snapshots and the inspection of corners.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

#include "app/render/quads/CompositeeQuad.h"
#include "platform/foundation/PropertyList.h"
#include "tests/app/control/ReceiverTestSupport.h"

namespace {

// Counts update notices and redraw requests apart, so a test can tell a moved corner from a mere
// change of inspection. The counters are atomic because one test has a second thread move a
// corner.
class CountingDelegate : public Object, public CompositeeQuadDelegate {
public:
    void compositeeQuadUpdated(CompositeeQuad*) override { ++updates; }
    void compositeeQuadNeedsRedraw(CompositeeQuad*) override { ++redraws; }
    std::atomic<int> updates{0}, redraws{0};
};

// A quad wired to a counting delegate. The destructor tears the quad down explicitly, since
// inspected corners are tracked across quads and a corner left inspected would carry over into the
// next test. Some tests tear the quad down themselves, so that call has to bear being repeated.
struct Fixture {
    Ref<CompositeeQuad> quad = CompositeeQuad::create();
    std::shared_ptr<CountingDelegate> delegate = std::make_shared<CountingDelegate>();
    Fixture() { quad->setDelegate(delegate); }
    ~Fixture() { quad->prepareToBeDeleted(); }
};

// Eight floats as x, y pairs in the order bottom left, bottom right, top right, top left.
std::vector<float> corners(const CompositeeQuad& q) {
    std::vector<float> v(8);
    q.copyVerticesToArray(v.data());
    return v;
}

}  // namespace

TEST(CompositeeQuadTest, ANewQuadIsTheSkewedDefaultInCompositorOrder) {
    Fixture f;
    EXPECT_EQ(corners(*f.quad), (std::vector<float>{0, 50, 590, 0, 640, 430, 50, 480}));
    EXPECT_EQ(f.quad->topLeft()->vertexName(), "Top Left");
    EXPECT_EQ(f.quad->botRight()->vertexName(), "Bottom Right");
    const gfx::Rect bounds = f.quad->calculateBoundingRect();
    EXPECT_EQ(bounds.origin, (gfx::Point{0, 0}));
    // One more than the span of the corners on each axis: x runs from 0 to 640, y from 0 to 480.
    EXPECT_EQ(bounds.size, (gfx::Size{641, 481}));
}

TEST(CompositeeQuadTest, RectanglesWithNegativeSizesAndNoNotice) {
    Fixture f;
    // The rectangle is normalised first: 100 - 50 puts the left edge at 50, and 100 - 20 the
    // bottom edge at 80. Y grows upwards, so the top corners keep y = 100.
    f.quad->setRect(gfx::Rect(100, 100, -50, -20));
    EXPECT_EQ(f.quad->topLeft()->point(), (gfx::Point{50, 100}));
    EXPECT_EQ(f.quad->topRight()->point(), (gfx::Point{100, 100}));
    EXPECT_EQ(f.quad->botLeft()->point(), (gfx::Point{50, 80}));
    EXPECT_EQ(f.quad->botRight()->point(), (gfx::Point{100, 80}));
    EXPECT_EQ(f.delegate->updates.load(), 0);
}

TEST(CompositeeQuadTest, RectangleModeMovesTheNeighboursAndTellsOnce) {
    Fixture f;
    f.quad->setRect(gfx::Rect(0, 0, 640, 480));
    f.quad->setRectMode(true);
    // The bottom right shares its y with the bottom left and its x with the top right, so each
    // neighbour takes over one coordinate. The top left shares neither and stays. Three corners
    // change, yet the delegate hears of it once.
    f.quad->botRight()->setPoint({300, 10});
    EXPECT_EQ(f.quad->botLeft()->point(), (gfx::Point{0, 10}));
    EXPECT_EQ(f.quad->topRight()->point(), (gfx::Point{300, 480}));
    EXPECT_EQ(f.quad->topLeft()->point(), (gfx::Point{0, 480}));
    EXPECT_EQ(f.delegate->updates.load(), 1);
}

TEST(CompositeeQuadTest, VerticesAreSetAllFourOrNotAtAll) {
    Fixture f;
    const Value before = f.quad->vertices();
    // Lacks "br", so the whole set is refused, including the three corners that are well formed.
    Value three = Value::dictionary({{"tl", "{1, 2}"}, {"tr", "{3, 4}"}, {"bl", "{5, 6}"}});
    f.quad->setVertices(three);
    Value bad = three;
    bad.set("br", "{nan, 8}");
    f.quad->setVertices(bad);
    // Finite, unlike the NaN before it, but beyond the range a corner may have.
    bad.set("br", "{1e300, 8}");
    f.quad->setVertices(bad);
    EXPECT_EQ(f.quad->vertices(), before);
    EXPECT_EQ(f.delegate->updates.load(), 0);

    Value four = three;
    // Blanks around the numbers, fractions and negative values are all accepted.
    four.set("br", "{ 7.5 , -8 }");
    f.quad->setVertices(four);
    EXPECT_EQ(f.delegate->updates.load(), 1);
    EXPECT_EQ(f.quad->botRight()->point(), (gfx::Point{7.5, -8}));
    // What vertices() returns must be readable by setVertices(). This quad has no fixture, so it
    // is torn down by hand below.
    auto other = CompositeeQuad::create();
    other->setVertices(f.quad->vertices());
    EXPECT_EQ(corners(*other), corners(*f.quad));
    other->prepareToBeDeleted();
}

TEST(CompositeeQuadTest, SnapshotsRoundTripAndAMissingCornerIsReset) {
    Fixture f;
    f.quad->topLeft()->setPoint({12.25, 34.5});
    f.quad->topLeft()->xRcvr()->setSrcString("/OSC/quad/tl/x");
    f.quad->topLeft()->xRcvr()->setEnabled(true);
    const Value snap = f.quad->createSnapshot();
    EXPECT_TRUE(snap["tl"]["xRcvr"].isDictionary());
    EXPECT_TRUE(snap["tr"]["xRcvr"].isNull()) << "receivers in their default state are not written";
    EXPECT_EQ(snap["tr"]["pt"], Value("{640, 430}"));

    Fixture g;
    // Moves this corner's receiver off its default first; otherwise the reset checked below would
    // pass without anything happening.
    g.quad->topRight()->xRcvr()->setEnabled(true);
    Value partial = snap;
    partial.remove("tr");
    g.quad->loadSnapshot(partial);
    EXPECT_EQ(g.quad->topLeft()->point(), (gfx::Point{12.25, 34.5}));
    EXPECT_EQ(g.quad->topLeft()->xRcvr()->srcString(), "/OSC/quad/tl/x");
    EXPECT_TRUE(g.quad->topLeft()->xRcvr()->enabled());
    EXPECT_FALSE(g.quad->topRight()->xRcvr()->enabled()) << "a corner missing from the snapshot is reset";
}

TEST(CompositeeQuadVertexTest, ReceiversAreMadeOnFirstUseAndStoredAsFreshOnes) {
    // The live receivers the vertex is the delegate of.
    auto madeFor = [](const Ref<CompositeeQuadVertex>& v) { return receivertest::receiversDelegatedTo(v); };
    // Comparing the stored bytes shows that a vertex without receivers writes just what one with
    // untouched receivers writes.
    const auto bytes = receivertest::binaryBytes;
    // What a vertex goes through without a receiver being set: one that never made them stores
    // it as one with fresh receivers does, and makes them with the same descriptions.
    struct Case {
        const char* what;
        // Runs on both vertices of a case, so it must not ask for a receiver itself: the count of
        // 0 checked right after it would fail.
        std::function<void(CompositeeQuadVertex&)> set;
    };
    const Case cases[] = {
        {"fresh", [](CompositeeQuadVertex&) {}},
        {"described and moved",
         [](CompositeeQuadVertex& v) {
             // The description arrives before any receiver exists, so the vertex has to remember
             // it and apply it when the receivers are made.
             v.setUIItemDescription("Layer 1 Quad");
             v.setPoint({3, 4});
             v.nudgeUp();
         }},
        {"reset and uninspected",
         [](CompositeeQuadVertex& v) {
             v.resetToDefault();
             v.setInspected(false);
             v.inspectNavReceiverAtIndex(-1);
         }},
        {"loaded without receiver keys",
         [](CompositeeQuadVertex& v) {
             v.loadSnapshot(Value::dictionary({{"pt", Value("{7, 8}")}}));
         }},
        {"reset, then loaded without receiver keys",
         [](CompositeeQuadVertex& v) {
             v.resetToDefault();
             v.loadSnapshot(Value::dictionary({{"pt", Value("{7, 8}")}}));
         }},
    };
    for (const auto& c : cases) {
        Fixture f, g;
        auto unmade = f.quad->topLeft(), made = g.quad->topLeft();
        c.set(*unmade);
        EXPECT_EQ(madeFor(unmade), 0) << c.what;
        // Asking for one axis makes the receivers of both, hence the count of 2.
        made->xRcvr();
        EXPECT_EQ(madeFor(made), 2) << c.what;
        c.set(*made);
        // The snapshots have to be compared before yRcvr() is called on the unmade vertex, because
        // that call makes its receivers.
        EXPECT_EQ(bytes(unmade->createSnapshot()), bytes(made->createSnapshot())) << c.what;
        EXPECT_EQ(bytes(f.quad->createSnapshot()), bytes(g.quad->createSnapshot())) << c.what;
        EXPECT_EQ(madeFor(unmade), 0) << c.what << ": a snapshot makes none";
        // The getter makes the receivers late, after the case has run; their description must
        // match that of receivers that were there all along.
        EXPECT_EQ(unmade->yRcvr()->receiverDescription(), made->yRcvr()->receiverDescription()) << c.what;
        EXPECT_EQ(madeFor(unmade), 2) << c.what;
    }

    // A whole quad stored and restored with no receiver set makes none.
    Value stored;
    {
        // The inner scope tears f down before the message is dispatched below, while the stored
        // snapshot outlives it.
        Fixture f, g;
        g.quad->loadSnapshot(f.quad->createSnapshot());
        for (const auto& v : {f.quad->topLeft(), f.quad->topRight(), f.quad->botLeft(), f.quad->botRight(),
                              g.quad->topLeft(), g.quad->topRight(), g.quad->botLeft(), g.quad->botRight()})
            EXPECT_EQ(madeFor(v), 0);
        // A stored receiver that is set makes them, and drives the vertex.
        f.quad->botRight()->xRcvr()->setSrcString("/OSC/quadlazy/x");
        f.quad->botRight()->xRcvr()->setEnabled(true);
        stored = f.quad->createSnapshot();
    }
    Fixture h;
    auto v = h.quad->botRight();
    h.quad->loadSnapshot(stored);
    // Only the x receiver was set, but loading it makes the pair; corners stored without receiver
    // keys still have none.
    EXPECT_EQ(madeFor(v), 2);
    EXPECT_EQ(madeFor(h.quad->topLeft()), 0);
    EXPECT_EQ(bytes(h.quad->createSnapshot()), bytes(stored));
    auto msg = OSCMessage::createWithAddress("/OSC/quadlazy/x");
    msg->addFloat(123.0f);
    OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
    EXPECT_EQ(v->point().x, 123.0);

    // A torn-down vertex makes none, even when asked.
    Fixture t;
    // The reference taken before the teardown keeps the vertex alive, so it can still be called
    // afterwards.
    auto gone = t.quad->topRight();
    t.quad->prepareToBeDeleted();
    EXPECT_EQ(madeFor(gone), 0);
    // The getters can return null once the vertex is torn down, so callers that may run that late
    // have to check.
    EXPECT_EQ(gone->xRcvr(), nullptr);
    gone->bangDelegate();
    gone->inspectNavReceiverAtIndex(0);
    EXPECT_EQ(madeFor(gone), 0);
}

TEST(CompositeeQuadVertexTest, OnlyRealChangesOfFiniteBoundedPointsCount) {
    Fixture f;
    auto v = f.quad->topLeft();
    v->setPoint({50, 480});  // unchanged
    EXPECT_EQ(f.delegate->updates.load(), 0);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // 1e9 is finite but out of range, so this covers the bound as well as the test for finite
    // values.
    for (double bad : {nan, inf, -inf, 1e9, -1e300}) {
        v->setPointX(bad);
        v->setPointY(bad);
        // The y of 1 is valid, but one bad coordinate rejects the whole point.
        v->setPoint({bad, 1});
        // Values arriving through a receiver pass the same checks as those set directly.
        v->floatReceiverValueReceived(v->xRcvr().get(), bad);
        EXPECT_EQ(v->point(), (gfx::Point{50, 480})) << bad;
    }
    EXPECT_EQ(f.delegate->updates.load(), 0);
    // Each nudge moves one unit along one axis and counts as a change of its own, so two updates
    // follow.
    v->nudgeRight();
    v->nudgeUp();
    EXPECT_EQ(v->point(), (gfx::Point{51, 481}));
    EXPECT_EQ(f.delegate->updates.load(), 2);
}

TEST(CompositeeQuadVertexTest, AReceivedValueMovesItsAxisAndEchoesThePoint) {
    Fixture f;
    auto v = f.quad->botLeft();
    // The corner already stands at its default of (0, 50), so the reset sends no update and the
    // count below is the message's alone.
    v->resetToDefault();
    v->xRcvr()->setSrcString("/OSC/quadtest/x");
    v->xRcvr()->setEnabled(true);
    auto msg = OSCMessage::createWithAddress("/OSC/quadtest/x");
    msg->addFloat(320.0f);
    // The address space hands the message to the receiver with that address, which passes the
    // number to its delegate, the vertex. Only x is written, so y keeps its 50.
    OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
    EXPECT_EQ(v->point(), (gfx::Point{320, 50}));
    EXPECT_EQ(f.delegate->updates.load(), 1);
    auto echo = v->xRcvr()->echoMsg();
    ASSERT_TRUE(std::holds_alternative<Ref<OSCMessage>>(echo));
    EXPECT_FLOAT_EQ(std::get<Ref<OSCMessage>>(echo)->valueAtIndex(0)->calculateDoubleValue(), 320.0);
}

// The other axis's value lands, from another thread, between one value's arrival and its write.
TEST(CompositeeQuadVertexTest, XAndYFromTwoThreadsNeverUndoEachOther) {
    struct Case {
        const char* name;
        bool xFirst;
    };
    for (const Case& test : {Case{"Y lands inside an X update", true}, Case{"X lands inside a Y update", false}}) {
        SCOPED_TRACE(test.name);
        Fixture f;
        auto v = f.quad->topRight();
        // Differs from both final values, so a lost write shows up as a 1.
        v->setPoint({1, 1});
        FloatNodeReceiver* first = (test.xFirst ? v->xRcvr() : v->yRcvr()).get();
        FloatNodeReceiver* other = (test.xFirst ? v->yRcvr() : v->xRcvr()).get();
        int landed = 0;
        // The hook is shared by all vertices and runs inside floatReceiverValueReceived(), after a
        // value has arrived and before it is written.
        CompositeeQuadVertex::receivedValueWindow.install([&](CompositeeQuadVertex& vertex, FloatNodeReceiver* r) {
            // The nested call below runs the hook again with the other receiver; this check
            // returns at once there, so it neither recurses nor counts.
            if (r != first || landed++) return;
            // Joining here completes the other axis's write before the first one goes on. The
            // vertex must not hold a lock that write needs while it runs the hook, or this would
            // hang.
            std::thread([&] { vertex.floatReceiverValueReceived(other, test.xFirst ? -7 : 5); }).join();
        });
        v->floatReceiverValueReceived(first, test.xFirst ? 5 : -7);
        // The hook refers to locals of this loop pass, so it has to go before they do.
        CompositeeQuadVertex::receivedValueWindow.reset();
        EXPECT_EQ(landed, 1);
        // Had the first update written back a whole point read before the hook, the other axis
        // would return to 1, giving (5, 1) in the X case.
        EXPECT_EQ(v->point(), (gfx::Point{5, -7}));
    }
}

TEST(CompositeeQuadVertexTest, MovingInspectedCornersTellsEachQuadOnce) {
    Fixture a, b;
    a.quad->inspectAllVertices();
    // Adds to the inspected set rather than replacing it, so corners of two quads are inspected
    // together.
    CompositeeQuadVertex::inspectThisObjectToo(b.quad->botLeft());
    // The corner is already at (590, 0), so this adds nothing to the update count checked below.
    a.quad->botRight()->setPoint({590, 0}, false);
    CompositeeQuadVertex::uninspectThisObject(a.quad->botRight());
    EXPECT_EQ(a.quad->inspectedVerticesCount(), 3);
    EXPECT_EQ(b.quad->inspectedVerticesCount(), 1);
    EXPECT_GT(a.delegate->redraws.load(), 0) << "inspection changes ask for a redraw";

    // Moves the inspected corners of every quad. Three corners of the first quad move, but its
    // delegate is told once. The top left goes from (50, 480) to (60, 475).
    CompositeeQuadVertex::moveInspectedVertices({10, -5});
    EXPECT_EQ(a.delegate->updates.load(), 1);
    EXPECT_EQ(b.delegate->updates.load(), 1);
    EXPECT_EQ(a.quad->topLeft()->point(), (gfx::Point{60, 475}));
    EXPECT_EQ(a.quad->botRight()->point(), (gfx::Point{590, 0})) << "not inspected: not moved";
    EXPECT_EQ(b.quad->botLeft()->point(), (gfx::Point{10, 45}));
}

TEST(CompositeeQuadVertexTest, InspectionByIndexAndTeardown) {
    Fixture f;
    // Indices start at 1, with 1 the top left and 2 the top right; 0 and 5 select nothing.
    f.quad->inspectVertexAtIndex(5);
    f.quad->inspectVertexAtIndex(0);
    EXPECT_EQ(f.quad->inspectedVerticesCount(), 0);
    f.quad->inspectVertexAtIndex(2);
    EXPECT_EQ(f.quad->inspectedVertices(), (std::vector<Ref<CompositeeQuadVertex>>{f.quad->topRight()}));
    EXPECT_EQ(CompositeeQuadVertex::firstInspectedObject(), f.quad->topRight());

    auto v = f.quad->topRight();
    // An index of -1 clears the quad's inspection.
    f.quad->inspectVertexAtIndex(-1);
    EXPECT_FALSE(v->inspected());

    f.quad->inspectVertexAtIndex(1);
    auto tl = f.quad->topLeft();
    f.quad->prepareToBeDeleted();
    EXPECT_FALSE(tl->inspected()) << "a deleted corner leaves the inspector";
    tl->setPoint({1, 1});
    EXPECT_EQ(tl->point(), (gfx::Point{50, 480})) << "deleted corners ignore changes";
}

TEST(CompositeeQuadTest, OverlayColoursAreDefaultsUntilChanged) {
    auto colors = CompositeeQuad::compQuadColorDict();
    EXPECT_EQ((*colors)["outputVertexColor"], CompositeeQuad::defaultCompQuadColorDict()["outputVertexColor"]);
    int redraws = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(KXRedrawCompQuadNotification, nullptr,
                                                                 [&](const Notification&) { ++redraws; });
    const Value green = Value::dictionary({{"$rgba", Value::array({0.0, 1.0, 0.0, 1.0})}});
    // The colour is the user's setting: the one before comes back for the later cases.
    const std::shared_ptr<void> colourBack(nullptr, [before = (*colors)["vertexColor"]](void*) {
        CompositeeQuad::setCompQuadColor("vertexColor", before);
    });
    CompositeeQuad::setCompQuadColor("vertexColor", green);
    // An unknown key is ignored and posts no redraw, which is why the count stays at 1.
    CompositeeQuad::setCompQuadColor("noSuchKey", green);
    EXPECT_EQ((*CompositeeQuad::compQuadColorDict())["vertexColor"], green);
    // Setting a colour puts a new dictionary in place and leaves the one already handed out as it
    // was.
    EXPECT_NE((*colors)["vertexColor"], green) << "a reader's copy never changes under it";
    EXPECT_EQ(redraws, 1);
    // The observer refers to a local counter, so it must be removed before the test returns.
    NotificationCenter::defaultCenter().removeObserver(token);
}
