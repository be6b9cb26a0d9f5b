#pragma once
// One corner of a corner-pin quad: a point in canvas pixels (y up) that editors, the vertex
// inspector, snapshots and two decimal receivers (X and Y) move. The point is guarded by its
// own lock and each receiver updates only its axis, so X and Y values arriving on different
// input threads never undo each other. Coordinates must be finite and within
// ±kMaxCoordinate; anything else is refused and the old point kept.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Hook.h"

class CompositeeQuadVertex;
class CompositeeQuadVertexInspector;

class CompositeeQuadVertexDelegate {
public:
    virtual ~CompositeeQuadVertexDelegate() = default;
    virtual void compQuadVertexUpdated(CompositeeQuadVertex* vertex) = 0;
    virtual void compQuadVertexInspectUpdated(CompositeeQuadVertex* vertex) = 0;
};

namespace quadpoints {
inline constexpr double kMaxCoordinate = 1e6;
inline bool acceptable(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate; }
// "{x, y}"; parsing answers nullopt for anything else or for coordinates out of bounds.
std::string pointString(gfx::Point p);
std::optional<gfx::Point> parsePointString(const std::string& text);
}  // namespace quadpoints

class CompositeeQuadVertex : public Object, public FloatReceiverDelegateProtocol, public InspectableObjectProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<CompositeeQuadVertex> make();
    static Ref<CompositeeQuadVertex> createWithPoint(gfx::Point point, const Ref<Object>& quad);
    void prepareToBeDeleted() override;

    gfx::Point point() const;
    double pointX() const { return point().x; }
    double pointY() const { return point().y; }
    // With output, a change tells the delegate and echoes the point to the receivers.
    void setPoint(gfx::Point p, bool output = true);
    void setPointX(double x, bool output = true);
    void setPointY(double y, bool output = true);
    void bangDelegate();
    void nudgeUp() { nudge(0, 1); }
    void nudgeDown() { nudge(0, -1); }
    void nudgeLeft() { nudge(-1, 0); }
    void nudgeRight() { nudge(1, 0); }
    // Moves every inspected vertex by delta; each delegate is told once.
    static void moveInspectedVertices(gfx::Point delta);

    // Runs between a received value's arrival and its write to the point (tests: another
    // update lands there).
    static Hook<void(CompositeeQuadVertex& vertex, FloatNodeReceiver* receiver)> receivedValueWindow;

    // Made together on first use, from any thread; until then the vertex stores, echoes and
    // resets none. Null when first asked for once the vertex is torn down.
    const Ref<FloatNodeReceiver>& xRcvr() const { return receivers().x; }
    const Ref<FloatNodeReceiver>& yRcvr() const { return receivers().y; }
    std::string vertexName() const;
    void setVertexName(const std::string& name);
    Ref<Object> compositeeQuad() const { return quad_.lock(); }
    void setCompositeeQuad(const Ref<Object>& quad) { quad_ = quad; }
    void setDelegate(const WeakRef<CompositeeQuadVertexDelegate>& delegate);
    void setUIItemDescription(const std::string& description);
    // Unbinds both receivers and makes them hand on plain numbers; the point stays.
    void resetToDefault();
    Value createSnapshot() const;
    void loadSnapshot(const Value& snapshot);

    // Receiver delegate.
    bool floatReceiverIsPathSafe(FloatNodeReceiver*, const std::string&) override { return true; }
    void floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver) override;
    void floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override;
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override;

    // Inspection through the one shared vertex inspector.
    static Ref<CompositeeQuadVertexInspector> sharedInspector();
    Ref<InspectorObject> inspectorInstance() const override;
    static void inspectThisObject(const Ref<CompositeeQuadVertex>& vertex);
    static void inspectThisObjectToo(const Ref<CompositeeQuadVertex>& vertex);
    static void uninspectThisObject(const Ref<CompositeeQuadVertex>& vertex);
    static void uninspectAll();
    static Ref<CompositeeQuadVertex> firstInspectedObject();
    void setInspected(bool inspected) override;
    bool inspected() const override { return inspected_.load(); }
    // 0 the X receiver, 1 the Y receiver alone; anything else neither.
    void inspectNavReceiverAtIndex(int index);
    // The same, adding to the receivers already inspected.
    void inspectAdditionalNavReceiverAtIndex(int index);

protected:
    CompositeeQuadVertex();

private:
    void nudge(double dx, double dy);
    void pointChanged(bool output);
    void navReceiver(int index, bool additional);
    std::shared_ptr<CompositeeQuadVertexDelegate> delegate() const;
    struct Receivers {
        Ref<FloatNodeReceiver> x, y;
    };
    bool receiversMade() const { return rcvrsMade_.load(std::memory_order_acquire); }
    const Receivers& receivers() const { return receiversMade() ? rcvrs_ : makeReceivers(); }
    const Receivers& makeReceivers() const;
    // The receivers when made, without making them.
    const Receivers* madeReceivers() const { return receiversMade() ? &rcvrs_ : nullptr; }
    static void describeReceivers(const Receivers& r, const std::string& description);
    static void makePlain(FloatNodeReceiver& r);
    static const Value& plainSnapshot();
    bool plainUnmade() const;

    WeakRef<Object> quad_;
    std::atomic<bool> deleted_{false};
    std::atomic<bool> inspected_{false};
    mutable std::mutex nameLock_;
    std::string vertexName_;
    mutable std::mutex delegateLock_;
    WeakRef<CompositeeQuadVertexDelegate> delegate_;
    mutable std::mutex pointLock_;
    gfx::Point point_;
    mutable std::mutex rcvrLock_;  // making and tearing down rcvrs_; rcvrsClosed_, rcvrDescription_
    mutable Receivers rcvrs_;      // set once, under rcvrLock_, before rcvrsMade_
    mutable std::atomic<bool> rcvrsMade_{false};
    bool rcvrsClosed_ = false;
    bool plainUnmade_ = false;  // reset while unmade: made as after resetToDefault
    // The last description pushed while the receivers were unmade.
    std::optional<std::string> rcvrDescription_;
};
