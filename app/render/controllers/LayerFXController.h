#pragma once
// A layer's (or the canvas's) effect chain: each effect takes the frame and may replace its
// image. Effects run in order on the render thread.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "kits/glkit/KXFrame.h"
#include "platform/foundation/Value.h"

class Layer;

class LayerFXController : public Object {
    friend struct ::ObjectFactory;

public:
    using Effect = std::function<void(const Ref<KXFrame>& frame)>;

    static Ref<LayerFXController> initWithLayer(const Ref<Layer>& layer);

    void processFrame(const Ref<KXFrame>& frame);
    void addEffect(Effect effect);
    void removeAllEffects();
    size_t effectCount() const;

    void setControllerTabTitle(const std::string& title);
    void updateControllerTabTitle();
    std::string controllerTabTitle() const;
    void updateUIItemDescriptionsWithLayerName(const std::string& name);
    // Nothing to save while the chain holds no saved effects.
    Value createSnapshot() { return Value(); }
    void loadSnapshot(const Value&) {}
    void prepareToBeDeleted() override;

protected:
    explicit LayerFXController(const Ref<Layer>& layer) : layer_(layer) {}

private:
    WeakRef<Layer> layer_;
    mutable std::mutex lock_;
    std::vector<Effect> effects_;
    std::string layerName_;
    std::string tabTitle_;
};
