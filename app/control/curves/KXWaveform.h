#pragma once
// An editable curve: nodes (KXWaveformNode) in ascending x, each starting a segment of its shape,
// evaluated at a time to one value. Evaluation may run on any thread while the main thread
// edits: it runs under the node list's read lock. The last live
// evaluation is cached by time; every change of the nodes clears the cache, and previews (the
// values the editors draw) neither read nor fill it.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "app/control/curves/KXWaveformNode.h"
#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/Object.h"

class KXWaveform;

class WaveformDelegateProtocol {
public:
    virtual ~WaveformDelegateProtocol() = default;
    virtual void waveformDidChange(KXWaveform& waveform) = 0;
};

// An owned block of floats, three a vertex, in which a curve hands line vertices to a GL view.
class KXGLVertexArray : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<KXGLVertexArray> createWithCapacity(uint32_t floats) { return makeObject<KXGLVertexArray>(floats); }
    float* vertexArray() { return floats_.empty() ? nullptr : floats_.data(); }
    const float* vertexArray() const { return floats_.empty() ? nullptr : floats_.data(); }
    uint32_t vertexCount() const { return static_cast<uint32_t>(floats_.size()); }

protected:
    explicit KXGLVertexArray(uint32_t floats) : floats_(floats, 0.0f) {}

private:
    std::vector<float> floats_;
};

class KXWaveform : public Object, public KXSnapshotProtocol {
    friend struct ::ObjectFactory;

public:
    // Snapshots keep at most this many nodes.
    static constexpr size_t kMaxNodes = 10000;

    static Ref<KXWaveform> make();
    // nullptr without a delegate. The delegate is an Object adopting WaveformDelegateProtocol.
    static Ref<KXWaveform> createWithDelegate(const Ref<Object>& delegate);

    bool deleted() const { return objectDeleted(); }
    void prepareToBeDeleted() override;

    double evaluateAtTime(double t) { return evaluateAtTime(t, false); }
    double evaluateAtTime(double t, bool preview);
    // -1 without a recording; a recording subclass answers its position.
    virtual double recordTime() const { return -1.0; }
    // Whether a recording subclass is recording now.
    virtual bool recording() const { return false; }
    // The address of the node the curve publishes to ("" for none): what a drag out carries.
    virtual std::string wavePath() const { return {}; }

    // The nodes; callers lock the array themselves.
    const Ref<MutLockArray<KXWaveformNode>>& pointsArray() const { return points_; }
    std::vector<Ref<KXWaveformNode>> nodes() const { return points_->lockCreateArrayCopy(); }
    // nullptr on a locked curve. Not sorted unless autospace is on: callers sort after placing.
    Ref<KXWaveformNode> addNodeAtPoint(double x, double y, int64_t type = 0);
    void removeNodeAtIndex(long index);
    void removeNode(const Ref<KXWaveformNode>& node);
    long indexOfNode(const KXWaveformNode* node) const;
    // Sent by a node after any change of its point, control point, type or control-point use.
    void nodeDidChange(KXWaveformNode* node);
    void sortPointsArray();
    void autospaceNodes();
    void resetToDefaultForType(int64_t type);

    bool curvePointsNeedsRefresh() const { return needsRefresh_.load(); }
    void setCurvePointsNeedsRefresh(bool v) { needsRefresh_ = v; }
    // Samples the curve (previews) for an editor w points wide: GL line vertices, two a segment.
    Ref<KXGLVertexArray> makeCurveVertices(double ox, double oy, double w, double h);

    bool locked() const { return locked_.load(); }
    void setLocked(bool v);
    bool visible() const { return visible_.load(); }
    void setVisible(bool v) { visible_ = v; }
    bool autospace() const { return autospace_.load(); }
    void setAutospace(bool v) { autospace_ = v; }
    bool inspected() const { return inspected_.load(); }
    void setInspected(bool v);
    int64_t defaultNodeType() const { return defaultNodeType_.load(); }
    void setDefaultNodeType(int64_t t) { defaultNodeType_ = t; }
    Ref<Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const Ref<Object>& delegate) { delegate_ = delegate; }

    // {"pointsArray": [node snapshots], "autospace", "visible", "locked"}
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    // Snapshots of older files: a single-shape curve, and a spline of segments.
    static Value convertB7WaveformType(int64_t type);
    static Value convertB7SplineDict(const Value& old);

    // Called (on any thread) when an inspected curve gains or loses a node, a node changes or the
    // lock changes: the curve inspector installs it to mark its tables for refresh.
    static void setInspectedCurveChangeHandler(void (*handler)());

protected:
    KXWaveform();

private:
    void clearEvalCache();
    void tellDelegate();
    void noteInspectedChange() const;

    Ref<MutLockArray<KXWaveformNode>> points_;
    WeakRef<Object> delegate_;
    std::atomic<bool> needsRefresh_{false}, locked_{false}, visible_{true}, autospace_{false}, inspected_{false};
    std::atomic<int64_t> defaultNodeType_{0};

    std::mutex evalLock_;  // the cache pair
    bool cacheValid_ = false;
    double lastEvalTime_ = -1.0, lastEvalValue_ = 0;
};
