/*
 * Tests curve evaluation at two levels. Segment calls a node's interpolation directly, leaving out
 * the curve's choice of segment and its cached value, so shapes, Bezier values, expressions and
 * lookup tables are checked by themselves. The later tests go through KXWaveform, where nodes may
 * be added in any order, are sorted with sortPointsArray and then evaluated by time. They also
 * check that edits reach a time already evaluated, that a preview reads the table instead of
 * drawing live values, and that snapshots load back as saved.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/control/curves/KXWaveform.h"
#include "platform/foundation/PropertyList.h"

namespace {
using Type = KXWaveformNodeType;

struct Delegate : Object, WaveformDelegateProtocol {
    int changes = 0;
    void waveformDidChange(KXWaveform&) override { ++changes; }
};

// A curve of one node at (x0, y0), optionally with a control point and a following node.
struct Segment {
    Ref<KXWaveform> curve = KXWaveform::make();
    // next stays null unless a test sets it; the node then runs to a virtual end one unit to the
    // right, at its own height.
    Ref<KXWaveformNode> node, next;
    Segment(Type type, double x0, double y0, bool useCP = false, double cx = 0, double cy = 0) {
        node = curve->addNodeAtPoint(x0, y0, static_cast<int64_t>(type));
        if (useCP) {
            // Switched on first, because that can place the control point at a default of its own,
            // x = 0.1 in a later test, which the given values then replace.
            node->setUseControlPoint(true);
            node->setControlPoint(cx, cy);
        }
    }
    double at(double t, bool preview = false) { return node->interpolateToNode(next.get(), t, preview); }
};
}  // namespace

TEST(CurveSegments, ShapesAtTheirEndsAndBetween) {
    // Without a control point, ramp and cosine move from y0 towards 1 - y0 within a period of 1:
    // the ramp from 0.25 gives 0.25 + 0.5 * (0.75 - 0.25) = 0.5 at t = 0.5.
    struct Case {
        const char* what;
        // The cast lets a value outside the known shapes through; 9 gives 0.5 and not the node's
        // height of 0.1.
        Type type;
        double y0;
        bool useCP;
        // For the periodic shapes cx sets the period and cy the amplitude: the ramp with (0.5,
        // 0.4) is half way through a period at t = 0.25 and gives 0.5 * 0.4 = 0.2. A cx of 0 is
        // raised to a period of 0.001, so t = 0.0005 is the triangle's peak.
        double cx, cy;
        double t, expected;
    };
    // One node at x = 0 without a following node: the segment runs to a virtual node at (1, y0).
    // clang-format off
    const std::vector<Case> cases = {
        {"line flat to the virtual node", Type::Bezier, 0.3, false, 0, 0, 0.5, 0.3},
        {"line before the node holds y0", Type::Bezier, 0.3, false, 0, 0, -0.5, 0.3},
        {"hold before", Type::Hold, 0.7, false, 0, 0, -3, 0.7},
        {"hold past", Type::Hold, 0.7, false, 0, 0, 5, 0.7},
        {"ramp start", Type::Ramp, 0, false, 0, 0, 0, 0},
        {"ramp middle", Type::Ramp, 0, false, 0, 0, 0.5, 0.5},
        {"ramp wraps at the end", Type::Ramp, 0, false, 0, 0, 1, 0},
        {"ramp from 0.25 runs towards 0.75", Type::Ramp, 0.25, false, 0, 0, 0.5, 0.5},
        {"ramp, control point: two periods", Type::Ramp, 0, true, 0.5, 0.4, 0.25, 0.2},
        {"sine start", Type::Sine, 0.5, false, 0, 0, 0, 0.5},
        {"sine quarter", Type::Sine, 0.5, false, 0, 0, 0.25, 1},
        {"sine three quarters", Type::Sine, 0.5, false, 0, 0, 0.75, 0},
        {"sine, control point amplitude", Type::Sine, 0.5, true, 1, 0.2, 0.25, 0.7},
        {"cosine start", Type::Cosine, 0, false, 0, 0, 0, 0},
        {"cosine middle reaches 1 - y0", Type::Cosine, 0, false, 0, 0, 0.5, 1},
        {"cosine from 1", Type::Cosine, 1, false, 0, 0, 0.5, 0},
        {"square low half", Type::Square, 0, false, 0, 0, 0.25, 0},
        {"square at exactly half is low", Type::Square, 0, false, 0, 0, 0.5, 0},
        {"square high half", Type::Square, 0, false, 0, 0, 0.75, 1},
        {"triangle start", Type::Triangle, 0, false, 0, 0, 0, 0},
        {"triangle at half is the peak", Type::Triangle, 0, false, 0, 0, 0.5, 1},
        {"triangle three quarters", Type::Triangle, 0, false, 0, 0, 0.75, 0.5},
        {"tiny period repeats 1000 times", Type::Triangle, 0, true, 0, 1, 0.0005, 1},
        {"random before the node is y0", Type::Random, 0.4, false, 0, 0, -1, 0.4},
        {"type above 8", static_cast<Type>(9), 0.1, false, 0, 0, 0.3, 0.5},
        {"default expression t - x0 + y0", Type::Expression, 0.25, false, 0, 0, 0.5, 0.75},
    };
    // clang-format on
    for (const auto& c : cases) {
        Segment s(c.type, 0, c.y0, c.useCP, c.cx, c.cy);
        EXPECT_NEAR(s.at(c.t), c.expected, 1e-9) << c.what;
    }
}

TEST(CurveSegments, LineAndBezierTowardsTheNextNode) {
    Segment s(Type::Bezier, 0, 0);
    s.next = s.curve->addNodeAtPoint(2, 1);
    EXPECT_DOUBLE_EQ(s.at(0), 0);
    EXPECT_DOUBLE_EQ(s.at(1), 0.5);
    EXPECT_DOUBLE_EQ(s.at(2), 1);
    // A control point on the straight line gives (nearly) the line; the ends stay put.
    s.node->setUseControlPoint(true);
    s.node->setControlPoint(2.0 / 3, 1.0 / 3);
    s.next->setUseControlPoint(true);
    // The second handle is taken backwards from its node: (2, 1) - (2/3, 1/3) = (4/3, 2/3), on the
    // line y = x / 2 like the first. The checks allow 1e-4 because the curve parameter comes from
    // a bisection whose last step is 2^-15.
    s.next->setControlPoint(2.0 / 3, 1.0 / 3);
    EXPECT_NEAR(s.at(1), 0.5, 1e-4);
    EXPECT_NEAR(s.at(0), 0, 1e-4);
    EXPECT_NEAR(s.at(2), 1, 1e-4);
    // A handle pulls the middle up.
    s.node->setControlPoint(0.2, 0.9);
    EXPECT_GT(s.at(1), 0.55);
}

// The Bezier value as the bisection gives it one step at a time: X(s) = t searched from s = 0.5
// by moves of 2^-2 ... 2^-15, then Y(s).
double bezierOneStepAtATime(double x0, double y0, double cx, double cy, double x1, double y1, bool nextCP, double ncx,
                            double ncy, double t) {
    const double p1x = x0 + cx, p1y = y0 + cy;
    // The second handle's x is kept at or right of the first's: for the crossing handles, 0.9
    // against 1 - 0.9 gives 0.9 for both. Without a handle on the next node, the first one serves
    // as both.
    const double p2x = nextCP ? std::max(p1x, x1 - ncx) : p1x, p2y = nextCP ? y1 - ncy : p1y;
    // Coefficients of X(s) = ((ax * s + bx) * s + qx) * s + x0, chosen so that X(1) = x1. The x
    // values 0, 0.25, 0.75, 1 give qx = 0.75, bx = 0.75, ax = -0.5 and X(0.5) = 0.5.
    const double qx = 3 * (p1x - x0), bx = 3 * (p2x - p1x) - qx, ax = x1 - x0 - qx - bx;
    const double qy = 3 * (p1y - y0), by = 3 * (p2y - p1y) - qy, ay = y1 - y0 - qy - by;
    double s = 0.5;
    // The fourteen steps add up to 0.5 - 2^-15, so s stays inside (0, 1), and a t outside the
    // segment ends near one of the nodes instead of following the cubic further.
    for (int r = 2; r <= 15; ++r) {
        const double X = ((ax * s + bx) * s + qx) * s + x0;
        const double step = std::ldexp(1.0, -r);
        // An exact hit adds 0.0, and s then stays put for the remaining rounds.
        s += X > t ? -step : X < t ? step : 0.0;
    }
    return ((ay * s + by) * s + qy) * s + y0;
}

TEST(CurveSegments, BezierValuesAreTheStepwiseBisections) {
    struct Case {
        const char* what;
        double x0, y0, cx, cy, x1, y1;
        bool nextCP;
        double ncx, ncy;
    };
    // clang-format off
    const Case cases[] = {
        {"handles on both nodes", 0, 0, 0.25, 0.3, 1, 1, true, 0.25, 0.3},
        {"handle on the first node only", 0.1, 0.9, 0.4, -0.6, 0.8, 0.2, false, 0, 0},
        {"handles crossing", 0, 0.5, 0.9, 0.5, 1, 0.5, true, 0.9, -0.5},
        {"handle on the node", 0.2, 0.2, 0, 0, 0.6, 0.7, true, 0, 0},
        {"wide segment", -3, 10, 1.5, -4, 5, -2, true, 2, 7},
        {"X(0.5) is t = 0.5 exactly", 0, 0, 0.5, 0.2, 1, 1, true, 0.5, 0.2},
    };
    // clang-format on
    for (const auto& c : cases) {
        Segment s(Type::Bezier, c.x0, c.y0, true, c.cx, c.cy);
        s.next = s.curve->addNodeAtPoint(c.x1, c.y1);
        if (c.nextCP) {
            s.next->setUseControlPoint(true);
            s.next->setControlPoint(c.ncx, c.ncy);
        }
        // Read back, so that the reference works with the values the node holds and not with those
        // passed in.
        const double cx = s.node->controlX(), cy = s.node->controlY();
        const double ncx = c.nextCP ? s.next->controlX() : 0, ncy = c.nextCP ? s.next->controlY() : 0;
        const double w = c.x1 - c.x0;
        // Runs 2 % of the width past both ends, to cover times outside the segment.
        for (int k = -20; k <= 1020; ++k) {
            const double t = c.x0 + w * k / 1000.0;
            const double want = bezierOneStepAtATime(c.x0, c.y0, cx, cy, c.x1, c.y1, c.nextCP, ncx, ncy, t);
            // Equal to the last bit: the interpolation has to round as the reference does, so
            // regrouping a sum can fail here although the curve looks the same.
            ASSERT_EQ(s.at(t), want) << c.what << " at " << t;
        }
    }
}

TEST(CurveSegments, RandomDrawsFreshValuesLiveAndTheTableInPreview) {
    Segment s(Type::Random, 0, 0.9);
    s.node->resetLookupTableToValue(0.125);
    EXPECT_DOUBLE_EQ(s.at(0.5, true), 0.125);
    // Two draws may agree by chance, so the test fails only if all nine are the same.
    bool differs = false;
    double first = s.at(0.5);
    for (int i = 0; i < 8; ++i) {
        double v = s.at(0.5);
        EXPECT_TRUE(v >= 0 && v <= 1);
        differs |= v != first;
    }
    EXPECT_TRUE(differs);
}

TEST(CurveSegments, ExpressionsAndTheirFailures) {
    Segment s(Type::Expression, 0.5, 0.5);
    s.node->setExprString(std::string("$TIME * 2"));
    EXPECT_DOUBLE_EQ(s.at(0.3), 0.6);
    // Entry 399 is the last and stands for $TIME = 1, which gives 2, although the node is at x =
    // 0.5: the end of the table does not move with the node.
    EXPECT_DOUBLE_EQ(s.node->lookupValueAtIndex(399), 2);
    s.node->setExprString(std::string("$VAL"));
    // An expression with $VAL is dropped altogether, whereas the unbalanced one below keeps its
    // text and merely has no parsed form. Both fall back to the height 0.5.
    EXPECT_FALSE(s.node->exprString());
    EXPECT_DOUBLE_EQ(s.at(0.3), 0.5);
    s.node->setExprString(std::string("sin(("));
    EXPECT_EQ(s.node->exprString(), std::string("sin(("));
    EXPECT_FALSE(s.node->hasParsedExpression());
    EXPECT_DOUBLE_EQ(s.at(0.3), 0.5);
    // A division by zero is not a number: the node's height instead.
    s.node->setExprString(std::string("1/($TIME-$TIME)"));
    EXPECT_DOUBLE_EQ(s.at(0.3), 0.5);
    // A type change resets the expression.
    s.node->setWaveformType(static_cast<int64_t>(Type::Expression));
    EXPECT_EQ(s.node->exprString(), std::string(KXWaveformNode::kDefaultExpression));
}

TEST(CurveSegments, LookupTableBoundsAndControlPointReset) {
    Segment s(Type::Random, 0, 0.3);
    s.node->resetLookupTableToValue(0.6);
    s.node->setLookupValueAtIndex(399, 0.2);
    s.node->setLookupValueAtIndex(400, 0.9);
    // Valid indices are 0 to 399. A read below them gives the node's height, a read above gives
    // the last entry, and the write to 400 had no effect.
    EXPECT_DOUBLE_EQ(s.node->lookupValueAtIndex(-1), 0.3);
    EXPECT_DOUBLE_EQ(s.node->lookupValueAtIndex(400), 0.2);
    EXPECT_DOUBLE_EQ(s.node->lookupValueAtIndex(0), 0.6);
    s.node->setUseControlPoint(true);
    EXPECT_DOUBLE_EQ(s.node->controlX(), 0.1);
    s.node->setControlPoint(0.3, 0.4);
    // Switching on a control point that is already on must not move it back to the default.
    s.node->setUseControlPoint(true);
    EXPECT_DOUBLE_EQ(s.node->controlX(), 0.3);
}

// Segments of no width and degenerate control points stay finite.
TEST(CurveSegments, DegenerateSegmentsAreFinite) {
    auto curve = KXWaveform::make();
    curve->addNodeAtPoint(0, 0);
    curve->addNodeAtPoint(0, 1);
    // Both nodes are at x = 0, so the segment between them has no width to divide by.
    for (int64_t type = 0; type <= 9; ++type) {
        for (const auto& n : curve->nodes()) n->setWaveformType(type);
        for (double t : {-0.1, 0.0, 0.5}) {
            double v = curve->evaluateAtTime(t);
            EXPECT_TRUE(std::isfinite(v)) << "type " << type << " at " << t;
        }
    }
    // The loop leaves both nodes at type 9, so the type is put back before the height is checked.
    // The time -0.1 lies before both nodes and gives the first one's 0, not the second's 1.
    curve->nodes()[0]->setWaveformType(0);
    curve->nodes()[1]->setWaveformType(0);
    EXPECT_DOUBLE_EQ(curve->evaluateAtTime(-0.1), 0);

    for (double t : {-0.5, 0.0, 0.25, 2.0}) {
        Segment s(Type::Random, 0, 0.2, true, 0, 0.5);
        s.next = s.curve->addNodeAtPoint(1, 0.8);
        EXPECT_TRUE(std::isfinite(s.at(t))) << t;
        EXPECT_TRUE(std::isfinite(s.at(t, true))) << t;
    }
    Segment bez(Type::Bezier, 0, 0.2, true, 0, 0);
    bez.next = bez.curve->addNodeAtPoint(0, 0.8);
    bez.next->setUseControlPoint(true);
    EXPECT_DOUBLE_EQ(bez.at(0.5), 0.2);
}

TEST(CurveModel, PicksTheSegmentAndExtendsBothEnds) {
    auto curve = KXWaveform::make();
    EXPECT_DOUBLE_EQ(curve->evaluateAtTime(0.5), 0);
    curve->addNodeAtPoint(0.5, 0.5, static_cast<int64_t>(Type::Ramp));
    curve->addNodeAtPoint(0.25, 0.0);
    // The nodes were added right to left, while evaluation goes from one node to its neighbour in
    // x order.
    curve->sortPointsArray();
    EXPECT_DOUBLE_EQ(curve->evaluateAtTime(0.0), 0);       // before the first: the line held at y0
    EXPECT_DOUBLE_EQ(curve->evaluateAtTime(0.375), 0.25);  // the line between the two
    EXPECT_DOUBLE_EQ(curve->evaluateAtTime(0.5), 0.5);     // at a node's x it starts the segment
    EXPECT_DOUBLE_EQ(curve->evaluateAtTime(0.75), 0.5);    // the ramp towards (1.5, 0.5): y0 + 0 * ...
}

TEST(CurveModel, NodeEditsReachTheNextEvaluationAtTheSameTime) {
    auto curve = KXWaveform::make();
    auto d = std::make_shared<Delegate>();
    curve->setDelegate(d);
    auto node = curve->addNodeAtPoint(0, 0.2);
    // The same time, 0.5, is used throughout, so a cached value that outlived an edit would show.
    EXPECT_DOUBLE_EQ(curve->evaluateAtTime(0.5), 0.2);
    node->setPoint(0, 0.6);
    EXPECT_DOUBLE_EQ(curve->evaluateAtTime(0.5), 0.6);
    EXPECT_GT(d->changes, 0);
    auto second = curve->addNodeAtPoint(0.25, 1);
    curve->sortPointsArray();
    EXPECT_DOUBLE_EQ(curve->evaluateAtTime(0.5), 1);
    curve->removeNode(second);
    EXPECT_DOUBLE_EQ(curve->evaluateAtTime(0.5), 0.6);
    curve->resetToDefaultForType(4);
    EXPECT_DOUBLE_EQ(curve->evaluateAtTime(0.5), 0);  // raised cosine from 1 reaches 0 halfway
    curve->loadSnapshot(KXWaveform::convertB7WaveformType(3));
    EXPECT_DOUBLE_EQ(curve->evaluateAtTime(0.5), 0.5);
    // A preview neither answers from nor fills the cache.
    curve->nodes()[0]->setWaveformType(static_cast<int64_t>(Type::Random));
    // 7 lies outside the 0..1 of live draws, so a table value and a live one cannot be mistaken
    // for each other.
    curve->nodes()[0]->resetLookupTableToValue(7);
    const double live = curve->evaluateAtTime(0.5);
    EXPECT_LE(live, 1);
    EXPECT_DOUBLE_EQ(curve->evaluateAtTime(0.5, true), 7);
    // A fresh draw would hardly repeat exactly; the equal value comes from the cache, which the
    // preview in between left alone.
    EXPECT_DOUBLE_EQ(curve->evaluateAtTime(0.5), live);
}

TEST(CurveModel, DefaultsSortingSpacingAndLocking) {
    auto curve = KXWaveform::make();
    curve->resetToDefaultForType(1);
    EXPECT_EQ(curve->nodes().size(), 9u);
    EXPECT_TRUE(curve->autospace());
    curve->resetToDefaultForType(9);
    EXPECT_TRUE(curve->nodes().empty());
    // Off before the nodes are placed, because the limits checked below depend on the gap from 0
    // to 0.2.
    curve->setAutospace(false);

    auto a = curve->addNodeAtPoint(0, 0), b = curve->addNodeAtPoint(0.5, 0), c = curve->addNodeAtPoint(0.2, 0);
    a->setUseControlPoint(true);
    a->setControlPoint(0.9, 0.3);
    c->setUseControlPoint(true);
    c->setControlPoint(-0.1, 0.3);
    b->setUseControlPoint(true);
    b->setControlPoint(5, 0.3);
    // Sorting also limits the control x of a node that has a follower to between 0 and the
    // distance to it: 0.9 becomes 0.2 for a, and -0.1 becomes 0 for c.
    curve->sortPointsArray();
    EXPECT_EQ(curve->indexOfNode(c.get()), 1);
    EXPECT_DOUBLE_EQ(a->controlX(), 0.2);
    EXPECT_DOUBLE_EQ(c->controlX(), 0);
    EXPECT_DOUBLE_EQ(b->controlX(), 5);  // the last node keeps its control point
    // Spreads the nodes evenly in sorted order: c, at index 1 of 0..2, goes to 1/2 and b to 2/2.
    curve->autospaceNodes();
    EXPECT_DOUBLE_EQ(c->x(), 0.5);
    EXPECT_DOUBLE_EQ(b->x(), 1);

    auto other = KXWaveform::make();
    EXPECT_EQ(curve->indexOfNode(other->addNodeAtPoint(0, 0).get()), -1);
    curve->setLocked(true);
    // A locked curve refuses node edits: adding returns null and removing does nothing. Loading a
    // snapshot further down replaces the nodes all the same.
    EXPECT_FALSE(curve->addNodeAtPoint(0.1, 0.1));
    curve->removeNode(a);
    EXPECT_EQ(curve->nodes().size(), 3u);
    curve->loadSnapshot(Value::dictionary({{"pointsArray", Value::array()}}));
    EXPECT_TRUE(curve->nodes().empty());
}

TEST(CurveModel, ALockChangeWhileInspectedTellsTheDelegate) {
    auto curve = KXWaveform::make();
    auto d = std::make_shared<Delegate>();
    curve->setDelegate(d);
    curve->setLocked(true);  // not inspected: nothing to refresh
    EXPECT_EQ(d->changes, 0);
    curve->setInspected(true);
    // Taken after inspection starts, as that call may report a change too.
    const int afterInspect = d->changes;
    curve->setLocked(true);  // no change
    EXPECT_EQ(d->changes, afterInspect);
    curve->setLocked(false);
    EXPECT_EQ(d->changes, afterInspect + 1);
    EXPECT_FALSE(curve->locked());
}

TEST(CurveModel, SnapshotsRoundTripAndBadInputIsRefused) {
    auto curve = KXWaveform::make();
    curve->resetToDefaultForType(0);
    // The type comes first: setting it resets the expression, so the other order would lose the
    // text.
    curve->nodes()[1]->setWaveformType(static_cast<int64_t>(Type::Expression));
    curve->nodes()[1]->setExprString(std::string("$TIME/2"));
    Value snap = curve->createSnapshot();
    auto copy = KXWaveform::make();
    copy->loadSnapshot(snap);
    EXPECT_EQ(copy->createSnapshot(), snap);
    EXPECT_DOUBLE_EQ(copy->evaluateAtTime(0.7), 0.35);

    // Typed text for coordinates keeps the default; a snapshot without "pointsArray" keeps the nodes.
    Value bad = Value::dictionary(
        {{"pointsArray", Value::array({Value::dictionary({{"point.x", Value("abc")}, {"point.y", Value(0.25)}}),
                                       Value("not a node")})}});
    copy->loadSnapshot(bad);
    // The entry that is no dictionary is skipped, and the other one gets x = 0 in place of its
    // text.
    ASSERT_EQ(copy->nodes().size(), 1u);
    EXPECT_DOUBLE_EQ(copy->nodes()[0]->x(), 0);
    copy->loadSnapshot(Value::dictionary({{"visible", Value(0)}}));
    EXPECT_EQ(copy->nodes().size(), 1u);
    EXPECT_FALSE(copy->visible());

    // Five more than the limit, and the surplus is cut off. They all share x = 0.5, so the last
    // check also covers segments of no width.
    Value::Array many(KXWaveform::kMaxNodes + 5, Value::dictionary({{"point.x", Value(0.5)}}));
    copy->loadSnapshot(Value::dictionary({{"pointsArray", Value(std::move(many))}}));
    EXPECT_EQ(copy->nodes().size(), KXWaveform::kMaxNodes);
    EXPECT_TRUE(std::isfinite(copy->evaluateAtTime(0.5)));
}

TEST(CurveModel, OlderSnapshotsConvert) {
    auto curve = KXWaveform::make();
    // A dictionary without "splineSnapsArray" gives a default of two nodes, while an empty array
    // gives none.
    curve->loadSnapshot(KXWaveform::convertB7SplineDict(Value::dictionary()));
    ASSERT_EQ(curve->nodes().size(), 2u);
    EXPECT_DOUBLE_EQ(curve->evaluateAtTime(0.5), 0.5);
    curve->loadSnapshot(KXWaveform::convertB7SplineDict(Value::dictionary({{"splineSnapsArray", Value::array()}})));
    EXPECT_TRUE(curve->nodes().empty());
    Value seg =
        Value::dictionary({{"cp0.x", Value(1.5)}, {"cp0.y", Value(1.2)}, {"cp2.x", Value(0.9)}, {"cp2.y", Value(0.1)}});
    curve->loadSnapshot(
        KXWaveform::convertB7SplineDict(Value::dictionary({{"splineSnapsArray", Value::array({seg})}})));
    // One segment makes two nodes, from cp0 and cp2. The x of 1.5 comes out as 0.5, while the y of
    // 1.2 is limited to 1.
    ASSERT_EQ(curve->nodes().size(), 2u);
    EXPECT_DOUBLE_EQ(curve->nodes()[0]->x(), 0.5);
    EXPECT_DOUBLE_EQ(curve->nodes()[0]->y(), 1.0);
    EXPECT_FLOAT_EQ(static_cast<float>(curve->nodes()[1]->x()), 0.9f);
}

TEST(CurveModel, CurveVerticesSampleThePreview) {
    auto curve = KXWaveform::make();
    curve->resetToDefaultForType(0);
    auto narrow = curve->makeCurveVertices(0, 0, 30, 10);
    // The sample count depends on the width, 20 for a width of 30 and 100 for 200, and each sample
    // adds six to vertexCount.
    EXPECT_EQ(narrow->vertexCount(), 6u * 20);
    auto wide = curve->makeCurveVertices(10, 0, 200, 10);
    ASSERT_EQ(wide->vertexCount(), 6u * 100);
    const float* v = wide->vertexArray();
    // Entries 3 and 4 of a sample hold x and y; the left edge plus the full width is 10 + 200 =
    // 210.
    EXPECT_FLOAT_EQ(v[6 * 99 + 3], 210.0f);  // the last sample at exactly 1
    EXPECT_FLOAT_EQ(v[6 * 99 + 4], 10.0f);
    EXPECT_FALSE(curve->curvePointsNeedsRefresh());
}

// A control point clamped to the next node, saved in single precision, loads back where it was.
TEST(CurveModel, AClampedControlPointSavesWhatItLoads) {
    // Sorted, the node at 0.4 is followed by the one at 0.5, which limits its control x of 1.0 to
    // the gap of 0.1. In single precision 0.4 is about 0.400000006, so the gap shrinks to about
    // 0.099999994, less than 0.1 as a float. Limiting it again on loading could therefore shift
    // the value and change the next save.
    const Value snap =
        Value::dictionary({{"autospace", false},
                           {"visible", true},
                           {"locked", false},
                           {"pointsArray", Value::array({Value::dictionary({{"waveformType", 3},
                                                                            {"point.x", 0.0},
                                                                            {"point.y", 0.5},
                                                                            {"useControlPoint", true},
                                                                            {"controlPoint.x", 0.25},
                                                                            {"controlPoint.y", 0.2},
                                                                            {"expr", "($TIME - $X) + $Y"}}),
                                                         Value::dictionary({{"waveformType", 8},
                                                                            {"point.x", 0.5},
                                                                            {"point.y", 0.1},
                                                                            {"useControlPoint", false},
                                                                            {"controlPoint.x", 0.0},
                                                                            {"controlPoint.y", 0.0},
                                                                            {"expr", "sin($TIME*6.28)/2+$Y"}}),
                                                         Value::dictionary({{"waveformType", 6},
                                                                            {"point.x", 0.4},
                                                                            {"point.y", 1.0},
                                                                            {"useControlPoint", true},
                                                                            {"controlPoint.x", 1.0},
                                                                            {"controlPoint.y", 0.4}})})}});
    auto w = KXWaveform::make();
    w->loadSnapshot(snap);
    // Compared with a second save and not with snap, since the first load already limits a control
    // point.
    const Value saved = w->createSnapshot();
    auto again = KXWaveform::make();
    again->loadSnapshot(saved);
    EXPECT_EQ(again->createSnapshot(), saved) << "a control point clamped to the next node stays put";
}
