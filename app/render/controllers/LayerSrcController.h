#pragma once
// A layer's source tab: owns what the layer plays (its frame source) and hands out its frames.
// When a player maker is installed, every new layer gets its own player from it, with this
// controller as the player's delegate; a size change of the player resizes the layer.

#include <functional>
#include <mutex>
#include <string>

#include "app/render/controllers/FilePlayerDelegate.h"
#include "app/render/controllers/LayerFrameSource.h"
#include "platform/foundation/Hook.h"

class Layer;

class LayerSrcController : public Object, public FilePlayerDelegate {
    friend struct ::ObjectFactory;

public:
    static Ref<LayerSrcController> initWithLayer(const Ref<Layer>& layer);

    // Makes a layer's player, in layer mode, delegating to the controller (nullptr: none).
    static Hook<Ref<LayerFrameSource>(const Ref<LayerSrcController>&)> filePlayerMaker;

    // The layer's side of the delegate messages (the layer sits above this floor).
    void setLayerHandlers(std::function<void(gfx::Size)> resize, std::function<std::string()> name);
    void filePlayerSizeChanged(LayerFrameSource& player) override;
    // The player's file events, handed to the layer (the item as the player gives it; a user's
    // eject arrives as DidEject without one).
    enum class FileEvent { WillLoad, Loaded, WillEject, DidEject, FirstFrame };
    void setFileEventHandler(std::function<void(FileEvent, const Ref<Object>&)> handler);
    void filePlayerWillLoadFile(const Ref<Object>& item) override { fileEvent(FileEvent::WillLoad, item); }
    void filePlayerLoadedNewFile(LayerFrameSource&) override { fileEvent(FileEvent::Loaded, nullptr); }
    void filePlayerWillEjectFile(const Ref<Object>& item) override { fileEvent(FileEvent::WillEject, item); }
    void filePlayerDidEjectFile(const Ref<Object>& item) override { fileEvent(FileEvent::DidEject, item); }
    void filePlayerUserEjectedFile() override { fileEvent(FileEvent::DidEject, nullptr); }
    void filePlayerRenderingFirstFrameOfNewFile() override { fileEvent(FileEvent::FirstFrame, nullptr); }
    std::string layerName() override;

    void setLayerMode(int mode) { layerMode_ = mode; }
    int layerMode() const { return layerMode_; }
    Ref<LayerFrameSource> filePlayer() const;
    void setFilePlayer(const Ref<LayerFrameSource>& source);

    // The render size and rate fields. Each size text is a maths expression, else its leading
    // integer, kept in [1, max texture side]; a rate text is a number, else an expression,
    // else 30, and is taken when finite in [0, max rate] (0: no rate of its own).
    void sizeFieldsUsed(const std::string& widthText, const std::string& heightText);
    bool rateFieldUsed(const std::string& text);
    // Seconds per frame (0: no rate); refused when not finite, negative or above the max rate.
    bool _setRenderInterval(double interval);

    Ref<KXFrame> allocAndRenderFrame();
    void renderUpkeep();
    void eject();

    void updateUIItemDescriptionsWithLayerName(const std::string& name);
    void updateControllerTabTitle();
    std::string controllerTabTitle() const;
    // {"player", "RndInt" (seconds per frame, 0 for no rate), "wide", "high"}; on loading, a
    // size without both sides in [1, max texture side] or a refused interval keeps the current.
    Value createSnapshot();
    void loadSnapshot(const Value& snap);
    // Per-file attributes go to the player unchanged (nothing without one).
    Value valueForAttributeKey(const std::string& key);
    void setValueForAttributeKey(const Value& value, const std::string& key);
    void prepareToBeDeleted() override;

protected:
    explicit LayerSrcController(const Ref<Layer>& layer) : layer_(layer) {}

private:
    void fileEvent(FileEvent event, const Ref<Object>& item);

    WeakRef<Layer> layer_;
    int layerMode_ = 0;
    mutable std::mutex lock_;
    Ref<LayerFrameSource> source_;
    std::string layerName_;
    std::string tabTitle_;
    std::function<void(gfx::Size)> resizeLayer_;
    std::function<std::string()> nameOfLayer_;
    std::function<void(FileEvent, const Ref<Object>&)> fileEventHandler_;
};
