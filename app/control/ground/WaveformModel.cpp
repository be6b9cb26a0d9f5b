/*
 * Keeps nodes sorted by time, which both the insertion and the lookup rely on for their binary
 * searches. Readers and writers share one mutex; a snapshot is loaded into a separate list and
 * moved in whole, so an evaluation sees either the old curve or the new one.
 */
#include "app/control/ground/WaveformModel.h"

#include <algorithm>
#include <cmath>

Ref<WaveformModel> WaveformModel::make() { return makeObject<WaveformModel>(); }

size_t WaveformModel::addNodeAtPoint(double x, double y) {
    std::lock_guard lk(lock_);
    // Finds the first later node, so a node at an existing time goes after it: adding x = 1 to
    // times 0, 1, 2 answers index 2.
    auto it = std::upper_bound(nodes_.begin(), nodes_.end(), x, [](double t, const Node& n) { return t < n.x; });
    it = nodes_.insert(it, Node{x, y, 0});
    return static_cast<size_t>(it - nodes_.begin());
}

std::vector<WaveformModel::Node> WaveformModel::nodes() const {
    std::lock_guard lk(lock_);
    return nodes_;
}

double WaveformModel::evaluateAtTime(double t) const {
    std::lock_guard lk(lock_);
    if (nodes_.empty() || std::isnan(t)) return 0;
    if (t <= nodes_.front().x) return nodes_.front().y;
    if (t >= nodes_.back().x) return nodes_.back().y;
    // Here t lies strictly between the end nodes, so hi and hi - 1 both exist. With (0, 0) and (2,
    // 10), t = 0.5 gives 0 + 10 * 0.5 / 2 = 2.5.
    auto hi = std::upper_bound(nodes_.begin(), nodes_.end(), t, [](double v, const Node& n) { return v < n.x; });
    auto lo = hi - 1;
    double span = hi->x - lo->x;
    if (span <= 0) return hi->y;
    return lo->y + (hi->y - lo->y) * (t - lo->x) / span;
}

Value WaveformModel::createSnapshot() {
    Value::Array out;
    for (const auto& n : nodes()) out.push_back(Value::array({n.x, n.y, n.type}));
    return Value::dictionary({{"nodes", Value(std::move(out))}});
}

void WaveformModel::loadSnapshot(const Value& snap) {
    if (!snap["nodes"].isArray()) return;
    std::vector<Node> loaded;
    for (const auto& entry : snap["nodes"].asArray()) {
        if (!entry.isArray() || entry.size() < 2 || !entry.at(0).isNumber() || !entry.at(1).isNumber()) continue;
        double x = entry.at(0).toDouble(), y = entry.at(1).toDouble();
        // A NaN time would break the ordering that the sort below needs.
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        loaded.push_back(Node{x, y, static_cast<int32_t>(entry.at(2).toInt(0))});
    }
    std::stable_sort(loaded.begin(), loaded.end(), [](const Node& a, const Node& b) { return a.x < b.x; });
    std::lock_guard lk(lock_);
    nodes_ = std::move(loaded);
}
