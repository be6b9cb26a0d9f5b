#pragma once
// The ordered video effects of one layer or of the canvas's master effects. Once per render
// pass the owner hands it the frame (passPtrThruChain) and every effect in turn may replace the
// frame's image; the pass holds the item array's read lock, edits take its write lock on the
// main thread. Snapshots load on the main thread: from another thread they are queued there.

#include <atomic>
#include <functional>
#include <string>

#include "app/foundation/chains/ObjectChain.h"
#include "app/foundation/inspectors/InspectorObject.h"

class VidFXObject;

class VidFXChain : public ObjectChain, public InspectableObjectProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<VidFXChain> initWithManager(const Ref<ObjectChainManager>& manager);

    void prepareToBeDeleted() override;
    void loadSnapshot(const Value& snap) override;
    // An effect joining an inspected chain is dragged out as a copy too.
    void addObject(const Ref<ObjectChainObject>& element) override;

    // The first effect after the given one (by identity) that is neither bypassed nor at
    // opacity 0; nullptr when there is none, the chain holds fewer than two effects or the
    // effect is not in it. Reads the item array without its lock: call it from inside the pass
    // (which holds the read lock) or hold the lock.
    Ref<VidFXObject> findEnabledObjectAfterThis(const VidFXObject* effect) const;

    // Dragging an effect out of an inspected chain copies it.
    void setInspected(bool flag) override;
    bool inspected() const override { return inspected_.load(); }
    // Passed to every effect (those that use the playing file's path act on it).
    void setLayerFilePath(const std::string& path);

    // The one inspector of video effect chains, made on first use (main thread) by the factory
    // the chain inspector's class installs.
    Ref<InspectorObject> inspectorInstance() const override { return classInspector(); }
    using InspectorFactory = std::function<Ref<InspectorObject>()>;
    static void setInspectorFactory(InspectorFactory factory);
    static Ref<InspectorObject> classInspector();
    static void inspectThisObject(const Ref<VidFXChain>& chain);
    static void inspectThisObjectToo(const Ref<VidFXChain>& chain);
    static void uninspectThisObject(const Ref<VidFXChain>& chain);
    static void uninspectAll();
    static Ref<VidFXChain> firstInspectedObject();

protected:
    explicit VidFXChain(const Ref<ObjectChainManager>& manager) : ObjectChain(manager) {}

private:
    std::atomic<bool> inspected_{false};
};
