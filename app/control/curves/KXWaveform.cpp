/*
 * Evaluates and edits a curve made of nodes. A time is matched to a segment, whose left node
 * interpolates towards the right one, so the nodes must be in x order, which sortPointsArray
 * restores. The last output value is cached by time, and edits have to drop it. Changes reach the
 * weakly held delegate and, while the curve is inspected, one handler shared by all curves.
 * Snapshots carry the nodes and flags, and two converters turn older dictionaries into the same
 * form.
 */
#include "app/control/curves/KXWaveform.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/foundation/Log.h"

Ref<KXWaveform> KXWaveform::make() { return makeObject<KXWaveform>(); }

Ref<KXWaveform> KXWaveform::createWithDelegate(const Ref<Object>& delegate) {
    if (!delegate) return nullptr;
    Ref<KXWaveform> w = make();
    w->setDelegate(delegate);
    return w;
}

KXWaveform::KXWaveform() : points_(MutLockArray<KXWaveformNode>::make()) {}

void KXWaveform::prepareToBeDeleted() {
    // The inspector lets go of a torn-down curve at its next refresh.
    noteInspectedChange();
    // The copy keeps the nodes alive until they are torn down, after they have left the list.
    std::vector<Ref<KXWaveformNode>> old = points_->lockCreateArrayCopy();
    points_->lockRemoveAllObjects();
    for (const auto& n : old) n->prepareToBeDeleted();
    clearEvalCache();
    Object::prepareToBeDeleted();
}

// Needed after a change to the nodes: the cache is keyed by time alone, so the same t would
// otherwise return the value of the old shape.
void KXWaveform::clearEvalCache() {
    std::lock_guard lk(evalLock_);
    cacheValid_ = false;
}

namespace {
std::atomic<void (*)()> inspectedCurveChangeHandler{nullptr};
}  // namespace

void KXWaveform::setInspectedCurveChangeHandler(void (*handler)()) { inspectedCurveChangeHandler = handler; }

void KXWaveform::noteInspectedChange() const {
    if (!inspected()) return;
    // Loaded once, so a handler replaced by another thread can't turn null between the test and
    // the call.
    if (auto handler = inspectedCurveChangeHandler.load()) handler();
}

// A delegate that is gone or doesn't implement the protocol is passed over. The local reference
// keeps it alive during the call.
void KXWaveform::tellDelegate() {
    Ref<Object> d = delegate_.lock();
    if (auto* target = dynamic_cast<WaveformDelegateProtocol*>(d.get())) target->waveformDidChange(*this);
}

double KXWaveform::evaluateAtTime(double t, bool preview) {
    if (deleted()) return 0;
    // Previews neither read nor write the cache, so drawing a curve doesn't displace the value
    // held for output.
    if (!preview) {
        std::lock_guard lk(evalLock_);
        if (cacheValid_ && t == lastEvalTime_) return lastEvalValue_;
    }
    // Under the list's read lock: a segment only reads its nodes' values, and an expression
    // takes only its node's own lock.
    double value = 0;
    const bool empty = points_->readLocked([&] {
        const auto& nodes = points_->array();
        const size_t n = nodes.size();
        if (n == 0) return true;
        // Before the first node, that node still does the interpolation, with a time smaller than
        // its own x.
        if (t < nodes[0]->x()) {
            value = nodes[0]->interpolateToNode(n > 1 ? nodes[1].get() : nullptr, t, preview);
        } else if (t >= nodes[n - 1]->x()) {
            // A time exactly on the last node lands here, with no next node to go to. So does
            // every later time.
            value = nodes[n - 1]->interpolateToNode(nullptr, t, preview);
        } else {
            // Scans from the last segment back to the first. The index is compared before it is
            // decremented, so the unsigned value starts at n - 2 and ends at 0. With nodes at 0,
            // 0.5 and 1, t = 0.5 matches the segment from 0.5 to 1 first, so on a shared point the
            // later segment wins.
            for (size_t i = n - 1; i-- > 0;) {
                if (nodes[i]->x() <= t && t <= nodes[i + 1]->x()) {
                    value = nodes[i]->interpolateToNode(nodes[i + 1].get(), t, preview);
                    break;
                }
            }
        }
        return false;
    });
    if (empty) return 0;
    if (!preview) {
        std::lock_guard lk(evalLock_);
        cacheValid_ = true;
        lastEvalTime_ = t;
        lastEvalValue_ = value;
    }
    return value;
}

// Returns nullptr on a locked or deleted curve. With autospace on and at least two nodes, the x
// given here is replaced by an even spacing.
Ref<KXWaveformNode> KXWaveform::addNodeAtPoint(double x, double y, int64_t type) {
    if (locked() || deleted()) return nullptr;
    Ref<KXWaveformNode> node = KXWaveformNode::createWithWaveform(selfRef<KXWaveform>(), x, y);
    if (node) {
        points_->lockAddObject(node);
        node->randomizeLookupTable();
        node->setWaveformType(type);
    }
    if (autospace()) autospaceNodes();
    clearEvalCache();
    needsRefresh_ = true;
    noteInspectedChange();
    return node;
}

void KXWaveform::removeNodeAtIndex(long index) {
    // Going on with the node instead of the index removes the intended one even if the list shifts
    // in between.
    if (Ref<KXWaveformNode> n = points_->lockObjectAtIndex(index)) removeNode(n);
}

void KXWaveform::removeNode(const Ref<KXWaveformNode>& node) {
    if (locked() || !node) return;
    // Zero means the node isn't in this curve, or another call has already removed it. Stopping
    // here avoids tearing down a node this call didn't take out.
    if (points_->lockRemoveObject(node) == 0) return;
    node->prepareToBeDeleted();
    if (autospace()) autospaceNodes();
    clearEvalCache();
    noteInspectedChange();
}

long KXWaveform::indexOfNode(const KXWaveformNode* node) const {
    return node ? points_->lockIndexOfIdenticalPtr(node) : -1;
}

void KXWaveform::nodeDidChange(KXWaveformNode*) {
    // The cache is dropped before the delegate is told, so a delegate that evaluates at once gets
    // the new shape.
    clearEvalCache();
    tellDelegate();
    noteInspectedChange();
}

void KXWaveform::sortPointsArray() {
    if (points_->count() == 0) return;
    points_->lockSortUsingComparator(
        [](const Ref<KXWaveformNode>& a, const Ref<KXWaveformNode>& b) { return a->x() < b->x(); });
    clearEvalCache();
    // Control points end at the next node at the latest; setControlPoint tells the curve of each.
    // Snapshots store single precision, so a point that ends there within that precision stays
    // (a clamped point would otherwise move again on every load).
    const std::vector<Ref<KXWaveformNode>> nodes = points_->lockCreateArrayCopy();
    for (size_t i = 0; i + 1 < nodes.size(); ++i) {
        const auto& node = nodes[i];
        if (!node->useControlPoint()) continue;
        double cx = node->controlX();
        const double next = nodes[i + 1]->x(), room = next - node->x();
        const double slack = 1e-6 * std::max(1.0, std::fabs(next));
        // The control point's x is an offset from its node. With the node at 0.2, the next at 0.5
        // and an offset of 0.4, the point would end at 0.6, so the offset becomes 0.3. A negative
        // offset becomes 0 below. The last node has no neighbour and isn't limited.
        if (node->x() + cx > next + slack) cx = room;
        node->setControlPoint(std::max(cx, 0.0), node->controlY());
    }
}

void KXWaveform::autospaceNodes() {
    const std::vector<Ref<KXWaveformNode>> nodes = points_->lockCreateArrayCopy();
    // Spreads the nodes over 0 to 1 in list order and keeps their heights: five nodes land on 0,
    // 0.25, 0.5, 0.75 and 1. A single node stays where it is, which also avoids dividing by zero.
    if (nodes.size() >= 2)
        for (size_t k = 0; k < nodes.size(); ++k)
            nodes[k]->setPoint(static_cast<double>(k) / static_cast<double>(nodes.size() - 1), nodes[k]->y());
    // Also shortens control points that no longer fit the new spacing.
    sortPointsArray();
}

void KXWaveform::resetToDefaultForType(int64_t type) {
    defaultNodeType_ = type;
    std::vector<Ref<KXWaveformNode>> old = points_->lockCreateArrayCopy();
    points_->lockRemoveAllObjects();
    for (const auto& n : old) n->prepareToBeDeleted();
    clearEvalCache();
    std::vector<std::pair<double, double>> points;
    // A type without a case below keeps this setting and ends up with no nodes, so the curve
    // evaluates to 0.
    bool space = autospace();
    switch (type) {
        case 0:
            points = {{0, 0}, {0.5, 0.75}, {1, 1}};
            space = false;
            break;
        case 1:
            // Nine points on the diagonal, an eighth apart: i = 2 gives (0.25, 0.25).
            for (int i = 0; i <= 8; ++i) points.emplace_back(i / 8.0, i / 8.0);
            space = true;
            break;
        case 2:
        case 5:
        case 6:
        case 7:
        case 8:
            // With a single node at 0, times from 0 on are evaluated by that node alone.
            points = {{0, 0}};
            space = false;
            break;
        case 3:
            points = {{0, 0.5}};
            space = false;
            break;
        case 4:
            points = {{0, 1}};
            space = false;
            break;
        default: break;
    }
    // Off while the points are added, because addNodeAtPoint would otherwise move them after each
    // addition.
    setAutospace(false);
    for (auto [x, y] : points) addNodeAtPoint(x, y);
    setAutospace(space);
    for (const auto& n : points_->lockCreateArrayCopy()) n->setWaveformType(type);
    sortPointsArray();
    needsRefresh_ = true;
}

// A change while inspected tells the delegate, which has the inspector refresh its lock label.
void KXWaveform::setLocked(bool v) {
    if (locked_.exchange(v) == v || !inspected()) return;
    tellDelegate();
    noteInspectedChange();
}

void KXWaveform::setInspected(bool v) {
    // The exchange returns the old state, so the delegate hears only of real changes.
    if (inspected_.exchange(v) != v) tellDelegate();
}

Ref<KXGLVertexArray> KXWaveform::makeCurveVertices(double ox, double oy, double w, double h) {
    double samples = std::floor(w * 0.5);
    // One sample for every two units of width, from 20 to 100000: a width of 300 gives 150. The
    // negated test also sends a NaN width to 20, before the cast.
    const uint32_t N = !(samples > 20) ? 20u : static_cast<uint32_t>(std::min(samples, 100000.0));
    Ref<KXGLVertexArray> out = KXGLVertexArray::createWithCapacity(6 * N);
    float* v = out->vertexArray();
    double prevT = 0, prevV = 0;
    for (uint32_t c = 0; c < N; ++c) {
        // The last sample is set to exactly 1, so rounding can't leave the curve short of its
        // right edge.
        const double t = c == N - 1 ? 1.0 : static_cast<double>(c) / (N - 1);
        const double value = evaluateAtTime(t, true);
        // Each sample writes a line of two x, y, z points, from the previous sample to this one.
        // That is six floats, so line c starts at 6 * c.
        const float seg[6] = {static_cast<float>(ox + prevT * w), static_cast<float>(oy + prevV * h), 0,
                              static_cast<float>(ox + t * w),     static_cast<float>(oy + value * h), 0};
        std::copy(seg, seg + 6, v + 6 * c);
        prevT = t;
        prevV = value;
    }
    needsRefresh_ = false;
    return out;
}

Value KXWaveform::createSnapshot() {
    Value::Array nodes;
    for (const auto& n : points_->lockCreateArrayCopy()) nodes.push_back(n->createSnapshot());
    return Value::dictionary({{"pointsArray", Value(std::move(nodes))},
                              {"autospace", Value(autospace())},
                              {"visible", Value(visible())},
                              {"locked", Value(locked())}});
}

// A flag that is missing or not a number leaves the current setting alone, and without a points
// array the nodes stay.
void KXWaveform::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary() || deleted()) return;
    if (snap["autospace"].isNumber()) setAutospace(snap["autospace"].toInt() != 0);
    if (snap["visible"].isNumber()) setVisible(snap["visible"].toInt() != 0);
    // The lock may be set before the nodes are loaded because they are put into the array
    // directly, not through addNodeAtPoint, which refuses on a locked curve.
    if (snap["locked"].isNumber()) setLocked(snap["locked"].toBool());
    const Value& entries = snap["pointsArray"];
    if (entries.isArray()) {
        const Value::Array& list = entries.asArray();
        size_t count = list.size();
        if (count > kMaxNodes) {
            KXLog("\t\terr: %s: snapshot holds %zu nodes, keeping the first %zu", "KXWaveform::loadSnapshot", count,
                  kMaxNodes);
            count = kMaxNodes;
        }
        std::vector<Ref<KXWaveformNode>> loaded;
        loaded.reserve(count);
        const Ref<KXWaveform> self = selfRef<KXWaveform>();
        for (size_t i = 0; i < count; ++i) {
            // Entries that aren't dictionaries are skipped, so fewer nodes than count may be
            // loaded.
            if (!list[i].isDictionary()) continue;
            Ref<KXWaveformNode> node = KXWaveformNode::createWithWaveform(self, 0, 0);
            node->loadSnapshot(list[i]);
            loaded.push_back(std::move(node));
        }
        // The new nodes are complete before they replace the old ones, and the old ones are torn
        // down only after leaving the list.
        std::vector<Ref<KXWaveformNode>> old = points_->lockCreateArrayCopy();
        points_->lockReplaceWithObjectsFromArray(loaded);
        for (const auto& n : old) n->prepareToBeDeleted();
    }
    // sortPointsArray returns early on an empty list, so the cache has to be dropped here as well.
    clearEvalCache();
    sortPointsArray();
}

Value KXWaveform::convertB7WaveformType(int64_t type) {
    // The same starting heights that resetToDefaultForType uses for types 2 to 8.
    const float y0 = type == 3 ? 0.5f : type == 4 ? 1.0f : 0.0f;
    Value node = Value::dictionary({{"waveformType", Value(static_cast<long long>(type))},
                                    {"point.x", Value(0.0f)},
                                    {"point.y", Value(y0)},
                                    {"useControlPoint", Value(false)}});
    return Value::dictionary(
        {{"pointsArray", Value::array({node})}, {"autospace", Value(false)}, {"visible", Value(true)}});
}

// Each old entry describes a segment with a start, a control point and an end. It becomes a node
// at its start, and the last entry adds one at its end, so three valid segments give four nodes.
Value KXWaveform::convertB7SplineDict(const Value& old) {
    auto node = [](float x, float y) {
        return Value::dictionary({{"waveformType", Value(0)},
                                  {"point.x", Value(x)},
                                  {"point.y", Value(y)},
                                  {"useControlPoint", Value(false)}});
    };
    // Values above 1 keep their fraction, so 1.25 becomes 0.25. Exactly 1 stays, as it is the
    // right edge.
    auto fracX = [](float x) { return x > 1.0f ? x - std::floor(x) : x; };
    auto num = [](const Value& d, const char* key) -> std::optional<float> {
        const Value& v = d[key];
        // Missing, non-numeric and non-finite values all count as absent, so each caller picks its
        // own fallback.
        if (!v.isNumber() || !std::isfinite(v.toDouble())) return std::nullopt;
        return static_cast<float>(v.toDouble());
    };
    Value::Array nodes;
    const Value& segs = old.isDictionary() ? old["splineSnapsArray"] : Value();
    if (!segs.isArray()) {
        // Without a segment array the result is a straight line from (0, 0) to (1, 1). An empty
        // array gives no nodes.
        nodes = {node(0, 0), node(1, 1)};
    } else {
        const Value::Array& list = segs.asArray();
        for (size_t i = 0; i < list.size() && i < kMaxNodes; ++i) {
            const Value& e = list[i];
            if (!e.isDictionary()) continue;
            const float x = fracX(num(e, "cp0.x").value_or(0.0f));
            const float y = std::min(num(e, "cp0.y").value_or(0.0f), 1.0f);
            Value n = node(x, y);
            const bool useCP = e["useControlPoint"].toBool(false);
            n["useControlPoint"] = Value(useCP);
            if (useCP) {
                std::optional<float> c1x = num(e, "cp1.x"), c2x = num(e, "cp2.x"), c1y = num(e, "cp1.y");
                // The old control x is a share of the segment's width, the new one an offset from
                // the node. With x = 0.25, an end at 0.75 and a share of 0.5, the offset is 0.5 *
                // 0.5 = 0.25. The old y is absolute, so the node's y is subtracted: 0.8 above a
                // node at 0.5 becomes 0.3.
                const float cpx = !c1x ? 0.0f : c2x ? *c1x * (*c2x - x) : *c1x;
                if (c1y) {
                    n["controlPoint.x"] = Value(cpx);
                    n["controlPoint.y"] = Value(*c1y - y);
                }
            }
            nodes.push_back(std::move(n));
            if (i + 1 == list.size()) {
                // An end coordinate that is absent falls back on the segment's start.
                const float ex = num(e, "cp2.x") ? fracX(*num(e, "cp2.x")) : x;
                const float ey = num(e, "cp2.y") ? std::min(*num(e, "cp2.y"), 1.0f) : y;
                nodes.push_back(node(ex, ey));
            }
        }
    }
    // No "locked" entry is written, so loading this leaves the curve's lock as it was.
    return Value::dictionary(
        {{"pointsArray", Value(std::move(nodes))}, {"autospace", Value(false)}, {"visible", Value(true)}});
}
