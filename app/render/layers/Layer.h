#pragma once
// One entry of the canvas's layer tree: a plain layer playing one source through its effects,
// or a group compositing its sub-layers. A named layer publishes two taps (after and before its
// effects) and four nodes of the main address space ("/Layers/<name>/Opacity", "Time",
// "Time Remaining", "Normalized Time"); an unnamed layer does not render. Each frame it hands
// what it rendered to its composition controller's Compositee, which compositors snapshot.
//
// Tree edits, naming and deletion run on the main thread; the render pass runs on the canvas's
// driver thread with the pass the canvas hands down.

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "app/render/compositing/CompositeeProtocol.h"
#include "app/render/controllers/CompositeeController.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/controllers/LayerGroupController.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/render/layers/LayerFileItem.h"
#include "app/render/layers/LayerTreeRoot.h"
#include "app/render/services/LayerTimingDescriptor.h"
#include "app/render/services/RenderPass.h"
#include "app/render/taps/TapLayerPlaceProtocol.h"
#include "kits/glkit/GLKitStopwatch.h"
#include "platform/basics/MutLockArray.h"
#include "platform/basics/MutLockDict.h"
#include "platform/basics/ObjectHolder.h"
#include "platform/bufferpool/RenderThread.h"
#include "platform/foundation/LockedValue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCNode.h"

class Compositor;
class KXTapSend;

inline constexpr const char* kCanvasLayersChangedNotification = "CanvasLayersChangedNotification";
inline constexpr const char* kLayerPrepareToBeDeletedNotification = "LayerPrepareToBeDeletedNotification";
inline constexpr const char* kLayerTriggerNotification = "LayerTriggerNotification";

class Layer : public Object,
              public KXSnapshotProtocol,
              public CompositeeProtocol,
              public CompositeeControllerDelegate,
              public TapLayerPlaceProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<Layer> create();

    void prepareToBeDeleted() override;
    // At the process's end, in place of the teardown: the render thread, the player (decoders,
    // pages, inputs) and the taps' publication stop, its sub-layers' too; the rest stays.
    void stopForProcessEnd();
    bool deleted() const { return objectDeleted(); }
    std::string description() const override;

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    // Names, taps and nodes. Refuses (with a log line, changing nothing) an empty name, one that
    // cannot stand in a node address ('/', control characters, '#', ',', pattern characters),
    // and one another layer or tap already has. True when the layer carries the name.
    bool setLayerName(const std::string& name);
    std::optional<std::string> layerName();
    std::string layerNameString() const;
    // Whether the name could be given to this layer (or a new one, for nullptr).
    static bool isUsableLayerName(const std::string& name, const Layer* forLayer);

    Ref<Layer> findLayerNamed(const std::string& name);
    Ref<Layer> findImmediateSublayerNamed(const std::string& name);
    bool containsLayer(const Ref<Layer>& layer);
    int depthCompare(const Ref<Layer>& other) const;

    Ref<Layer> parentLayer() const;
    void setParentLayer(const Ref<Layer>& parent);
    // The root of the tree while the layer is at its top (the canvas tells it), held weakly.
    void setTreeRoot(const Ref<LayerTreeRoot>& root);
    int32_t layerDepth() const override { return layerDepth_.load(); }
    void setLayerDepth(int32_t depth);
    int32_t layerIndex() const override { return layerIndex_.load(); }
    void setLayerIndex(int32_t* counter);
    gfx::Size layerSize();
    void setLayerSize(gfx::Size size);
    void setCleanApertureSettings(const gfx::Rect& rect);
    bool groupFlag() const { return groupFlag_.load(); }
    void setGroupFlag(bool flag);

    void eject();

    // Per-file attributes (LayerFileEvents.cpp). Values are looked up in, and offered to, the
    // source (its player), composition and effects controllers; a dictionary applies in a fixed order (mode, render
    // size, position mode, size mode, width, height, x, y, quad, then the rest). Before a file
    // loads its attributes apply, those that depend on the picture waiting for its first frame;
    // a revert-on-eject file has the values it replaces remembered, and an eject that leaves the
    // layer empty puts them back. The write-back stores the current values of the keys the item
    // has, a key still waiting for its first frame keeping the value that waits.
    Value valueForAttributeKey(const std::string& key);
    void setValueForAttributeKey(const Value& value, const std::string& key);
    void loadAttributesFromDictionary(const Value& dict);
    void layerSrcWillLoadNewFile(LayerFileItem& item);
    // After a load (item: the file the player now holds, or nullptr): "LayerTriggerNotification"
    // with the layer, and the file's media path for the effects.
    void layerSrcLoadedNewFile(LayerFileItem* item);
    void layerSrcWillEjectFile(LayerFileItem& item);
    // empty: the player has no file now.
    void layerSrcDidEjectFile(LayerFileItem* item, bool empty);
    void updateFileAttributesForFile(LayerFileItem& item);
    // The write-back into the item of the file the layer's player holds, when there is one; the
    // snapshot runs it first so that the file's stored attributes match the saved layer.
    void updateFileAttributes();
    // The attributes waiting for the next first frame, and those a first frame is applying still.
    Value pendingAttributes() const;
    // A change notice naming the file the layer plays applies all of its attributes at once;
    // no eject write-back runs meanwhile.
    void fileAttributesDidChangeNotification(const Notification& note);

    Ref<OSCNode> opacityNode() const;
    void setOpacityNode(const Ref<OSCNode>& node);
    Ref<OSCNode> timeNode() const;
    void setTimeNode(const Ref<OSCNode>& node);
    Ref<OSCNode> timeRemNode() const;
    void setTimeRemNode(const Ref<OSCNode>& node);
    Ref<OSCNode> normTimeNode() const;
    void setNormTimeNode(const Ref<OSCNode>& node);

    void _notifyParentLayerOfSizePosChange();
    void _sublayerSizePosChanged();

    const Ref<RenderThread>& renderThread() const { return renderThread_; }
    Ref<LayerSrcController> srcController() const;
    Ref<LayerGroupController> groupController() const;
    const Ref<LayerFXController>& fxController() const { return fxController_; }
    const Ref<CompositeeController>& compController() const { return compController_; }
    Ref<MutLockArray<Layer>> layerArray() const;
    Ref<Compositor> compositor() const;
    Ref<KXTapSend> sTap() const;
    Ref<KXTapSend> preFXTap() const;
    bool fadeSnapshot() const { return fadeSnapshot_.load(); }
    void setFadeSnapshot(bool flag) { fadeSnapshot_.store(flag); }
    bool renderingNewFileFirstFrame() const { return renderingNewFileFirstFrame_.load(); }
    void setRenderingNewFileFirstFrame(bool flag) { renderingNewFileFirstFrame_.store(flag); }
    bool renderingNewEjectFirstFrame() const { return renderingNewEjectFirstFrame_.load(); }
    void setRenderingNewEjectFirstFrame(bool flag) { renderingNewEjectFirstFrame_.store(flag); }
    const Ref<MutLockDict<Value>>& attributesToRevertDict() const { return attributesToRevertDict_; }

    // Render pass (driver thread). The layer's own render thread, when it runs, renders with
    // the last pass it was handed.
    void renderCallback(const RenderPass& pass);
    // Whether this layer plays a movie of its own (not a group): its frame fetch, the upload and
    // colour pass, is worth running on another thread beside other layers'.
    bool fetchesMovieFrames() const;
    // Fetches the source's frame now (any thread with a context of the share group bound); the
    // next renderCallback takes it in place of fetching its own.
    void prefetchSourceFrame();
    void renderUpkeep();
    // Copies of this layer's timing descriptor and its sub-layers', under their names.
    void addTimingDescriptorToDict(std::map<std::string, Ref<LayerTimingDescriptor>>& dict);
    const Ref<LayerTimingDescriptor>& timingDescriptor() const { return timingDescriptor_; }
    void setLastCanvasSize(gfx::Size size);
    void setGlCompFlag(bool flag);
    bool glCompFlag() const;

    // CompositeeControllerDelegate
    void opacityChanged(double opacity) override;
    // Moves every sibling to this layer's compositing path (GL or image-filter).
    void compModeChanged() override;
    // While one is alive on a thread, compModeChanged there only notes, for each list of
    // siblings, the layer whose mode changed last; when the outermost ends, each noted layer
    // moves its siblings as a call then would have. A load that sets every layer's mode so
    // reads each list once, not once a layer.
    class CompModeSpreadHeld {
    public:
        CompModeSpreadHeld();
        ~CompModeSpreadHeld();
        CompModeSpreadHeld(const CompModeSpreadHeld&) = delete;
        CompModeSpreadHeld& operator=(const CompModeSpreadHeld&) = delete;
    };
    void compositeeSizePosChanged() override { _notifyParentLayerOfSizePosChange(); }

    // CompositeeProtocol: the compositee's snapshot, the opacity faded with the presets while
    // fadeSnapshot is on; the defaults (nothing shown) once deleted.
    CompositeeSnapshot compositeeSnapshot() override;

    // The process-wide layer frame rate ("defaultCanvasFPS" when the class first ran, else 0).
    static float layerFPS();
    static void setLayerFPS(float fps);

protected:
    Layer();

private:
    void finishInit();
    // The compositee to forward to, or nullptr (deleted or none).
    Ref<Compositee> compositee() const;
    void setNodeHolder(std::mutex& lock, Ref<ObjectHolder>& holder, const Ref<OSCNode>& node);
    Ref<OSCNode> nodeFromHolder(std::mutex& lock, const Ref<ObjectHolder>& holder) const;
    void applyPendingAttributes();

    WeakRef<LayerTreeRoot> treeRoot_;
    WeakRef<Layer> parentLayer_;
    mutable std::mutex treeLock_;  // parentLayer_, name_, taps, controllers that may change
    Ref<RenderThread> renderThread_;
    Ref<KXTapSend> preFXTap_;
    Ref<KXTapSend> sTap_;
    gfx::Size layerSize_;
    std::atomic<int32_t> layerDepth_{0};
    std::atomic<int32_t> layerIndex_{0};
    std::optional<std::string> layerName_;

    mutable std::mutex opacityNodeLock_;
    Ref<OSCMessage> opacityNodeMsg_;
    Ref<ObjectHolder> opacityNode_;
    mutable std::mutex timeNodeLock_;
    Ref<ObjectHolder> timeNode_, timeRemNode_, normTimeNode_;

    Ref<LayerSrcController> srcController_;
    Ref<LayerGroupController> groupController_;
    Ref<LayerFXController> fxController_;
    Ref<CompositeeController> compController_;
    std::atomic<bool> groupFlag_{false};
    Ref<MutLockArray<Layer>> layerArray_;
    Ref<Compositor> compositor_;
    std::atomic<bool> fadeSnapshot_{false};
    Ref<MutLockDict<Value>> sizePosRestoreDict_;
    LockedValue<Value> attributesBeingApplied_;  // taken out of sizePosRestoreDict_, not applied yet
    std::atomic<bool> renderingNewFileFirstFrame_{false};
    std::atomic<bool> renderingNewEjectFirstFrame_{false};
    Ref<MutLockDict<Value>> attributesToRevertDict_;
    mutable std::mutex fileItemLock_;
    std::shared_ptr<LayerFileItem> fileItem_;  // the loaded file's, guarded by fileItemLock_
    std::atomic<bool> applyingAttributes_{false};
    NotificationToken attributesChangedToken_;
    Ref<GLKitStopwatch> stopwatch_;
    Ref<LayerTimingDescriptor> timingDescriptor_;
    std::mutex lastPassLock_;
    RenderPass lastPass_;
    struct Prefetched {
        bool taken = true;  // nothing waits for renderCallback
        Ref<KXFrame> frame;
        double seconds = 0;  // the fetch's time, counted in the source time
    };
    LockedValue<Prefetched> prefetched_;
};
