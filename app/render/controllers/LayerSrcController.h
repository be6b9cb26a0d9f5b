#pragma once
// A layer's source tab: owns what the layer plays (its frame source) and hands out its frames.

#include <mutex>
#include <string>

#include "app/render/controllers/LayerFrameSource.h"

class Layer;

class LayerSrcController : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<LayerSrcController> initWithLayer(const Ref<Layer>& layer);

    void setLayerMode(int mode) { layerMode_ = mode; }
    int layerMode() const { return layerMode_; }
    Ref<LayerFrameSource> filePlayer() const;
    void setFilePlayer(const Ref<LayerFrameSource>& source);

    Ref<KXFrame> allocAndRenderFrame();
    void renderUpkeep();
    void eject();

    void updateUIItemDescriptionsWithLayerName(const std::string& name);
    void updateControllerTabTitle();
    std::string controllerTabTitle() const;
    Value createSnapshot();
    void loadSnapshot(const Value& snap);
    void prepareToBeDeleted() override;

protected:
    explicit LayerSrcController(const Ref<Layer>& layer) : layer_(layer) {}

private:
    WeakRef<Layer> layer_;
    int layerMode_ = 0;
    mutable std::mutex lock_;
    Ref<LayerFrameSource> source_;
    std::string layerName_;
    std::string tabTitle_;
};
