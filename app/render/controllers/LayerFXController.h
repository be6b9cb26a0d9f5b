#pragma once
// A layer's (or the canvas's) effects tab: it owns the layer's video effect chain and runs every
// frame of the layer through it on the render thread; each effect takes the frame and may
// replace its image. Plain frame functions (addEffect) run after the chain.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/effects/core/VidFXChain.h"
#include "kits/glkit/KXFrame.h"
#include "platform/foundation/Value.h"

class Layer;
class VidFXScrollView;

class LayerFXController : public Object {
    friend struct ::ObjectFactory;

public:
    using Effect = std::function<void(const Ref<KXFrame>& frame)>;

    static Ref<LayerFXController> initWithLayer(const Ref<Layer>& layer);

    void processFrame(const Ref<KXFrame>& frame);
    const Ref<VidFXChain>& chain() const { return chain_; }
    // The scroll view showing the chain's view, which takes drops of effects and assets; made on
    // first use (main thread).
    Ref<VidFXScrollView> scrollView();
    void addEffect(Effect effect);
    // The frame functions and the chain's effects (main thread).
    void removeAllEffects();
    // Frame functions only.
    size_t effectCount() const;
    // Empties the chain (main thread).
    void resetToDefault();
    void setLayerFilePath(const std::string& path);

    void setControllerTabTitle(const std::string& title);
    void updateControllerTabTitle();
    std::string controllerTabTitle() const;
    void updateUIItemDescriptionsWithLayerName(const std::string& name);
    // {"fxChainSnap": the chain's snapshot}; null while the chain has nothing to save.
    Value createSnapshot();
    // A present "fxChainSnap" replaces the chain's content (on the main thread).
    void loadSnapshot(const Value& snap);
    // The per-file attribute "FXChain": the chain's snapshot. Setting it replaces the chain's
    // content on the main thread (at once there, else queued); other keys answer null.
    Value valueForAttributeKey(const std::string& key);
    void setValueForAttributeKey(const Value& value, const std::string& key);
    void prepareToBeDeleted() override;

protected:
    explicit LayerFXController(const Ref<Layer>& layer);

private:
    WeakRef<Layer> layer_;
    Ref<VidFXChain> chain_;
    Ref<VidFXScrollView> scrollView_;  // main thread
    mutable std::mutex lock_;
    std::vector<Effect> effects_;
    std::string layerName_;
    std::string tabTitle_;
};
