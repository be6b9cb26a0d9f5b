#pragma once
// An editable lookup curve: nodes (time, value) joined by straight segments, flat beyond
// the first and last node. Safe to evaluate from any thread while it is edited.

#include <mutex>
#include <utility>
#include <vector>

#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "platform/foundation/Object.h"

class WaveformModel : public Object, public KXSnapshotProtocol {
    friend struct ::ObjectFactory;

public:
    struct Node {
        double x = 0, y = 0;
        int32_t type = 0;
    };

    static Ref<WaveformModel> make();

    // Adds a node (kept in time order) and answers its index.
    size_t addNodeAtPoint(double x, double y);
    std::vector<Node> nodes() const;
    // 0 without nodes.
    double evaluateAtTime(double t) const;

    // {"nodes": [[x, y, type], ...]}
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

protected:
    WaveformModel() = default;

private:
    mutable std::mutex lock_;
    std::vector<Node> nodes_;
};
