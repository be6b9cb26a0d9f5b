#pragma once
// A layer's (or the canvas's) effects tab: it owns the layer's video effect chain and runs every
// frame of the layer through it on the render thread; each effect takes the frame and may
// replace its image. Plain frame functions (addEffect) run after the chain. Its asset pop-up
// lists the video-effect library's menu (updated on "VidFXListChangedNotification"); choosing
// an asset appends its effects, and the chain can be saved into the library as a new asset.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/effects/core/VidFXChain.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "kits/glkit/KXFrame.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/LockedValue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

class ButtonUIObject;
class VidFXButtonController;
class Layer;
class PopUpButtonUIObject;
class VidFXScrollView;
struct VidFXAssetRef;

class LayerFXController : public Object {
    friend struct ::ObjectFactory;

public:
    using Effect = std::function<void(const Ref<KXFrame>& frame)>;

    static Ref<LayerFXController> initWithLayer(const Ref<Layer>& layer);

    // Brings the workspace window forward showing the video-effect assets; installed by the
    // shell (false until then, or without a window).
    static Hook<bool()> presentVidFXAssets;
    // The path of the open project, for the description of a saved chain; empty without one.
    static Hook<std::string()> openProjectPath;

    void processFrame(const Ref<KXFrame>& frame);
    // The effects (which, in which order, with which settings) differ from those the last
    // processed frame went through: a repeated frame must go through them again to show the
    // change.
    bool effectsChangedSinceLastFrame() const;
    // An effect that is on reads an input of its own at every render (the values below a chosen
    // node, an audio input's spectrum it listens to, a picked tap): a repeated frame must go
    // through the effects too, as that input moves without the source.
    bool effectsReadLiveInputs() const;
    const Ref<VidFXChain>& chain() const { return chain_; }
    // The scroll view showing the chain's view, which takes drops of effects and assets; made on
    // first use (main thread).
    Ref<VidFXScrollView> scrollView();
    void addEffect(Effect effect);
    // Whether the chain holds an element (enabled or not) or a frame function is added.
    bool hasEffects() const;
    // The frame functions and the chain's effects (main thread).
    void removeAllEffects();
    // Frame functions only.
    size_t effectCount() const;
    // Empties the chain (main thread).
    void resetToDefault();
    void setLayerFilePath(const std::string& path);
    // Appends the asset's effects, in order, to the chain (main thread); the chain's effects
    // stay. The asset's name becomes the last chain name even when it yields no effect.
    void loadEffectAsset(const VidFXAssetRef& asset);

    // The asset pop-up's model: the library's favourites and categories, the asset of each
    // item its represented object; choosing one sends assetPopUpButtonUsed.
    const Ref<PopUpButtonUIObject>& assetPopUpButton() const { return assetPopUpButton_; }
    void refreshAssetPopUp();
    // Appends the effects of the pop-up's selected asset, scrolls them into view and deselects
    // the pop-up; nothing without a selected asset. An asset without effects leaves the chain
    // and the selection alone.
    void assetPopUpButtonUsed(Object* sender);
    // Brings the asset library forward, its preview on this tab's source ("Main Output" for
    // the canvas), with an asset inspected. Nothing on a tab without layer other than the
    // canvas's.
    void showAssetsClicked(Object* sender);
    // Saves the chain into the library as a new chain asset and tells every asset pop-up.
    void saveAssetButtonUsed(Object* sender);
    // The two buttons' models (momentary); each sends its action above.
    const Ref<ButtonUIObject>& showAssetsButton() const { return showAssetsButton_; }
    const Ref<ButtonUIObject>& saveAssetButton() const { return saveAssetButton_; }

    void setControllerTabTitle(const std::string& title);
    // "<layer name> FX" with the name the descriptions were last given; "Canvas/Main Output FX"
    // without a layer, "??? FX" without a name.
    void updateControllerTabTitle();
    std::string controllerTabTitle() const;
    // The name of the effect asset or local preset last applied; empty at first. Snapshots do
    // not store it.
    std::string lastFXChainName() const;
    // "<tab title>: <last chain name>", the tab title alone while there is no last chain name.
    std::string controllerWindowTitle() const;
    void updateUIItemDescriptionsWithLayerName(const std::string& name);
    // "fxChainSnap" (the chain's snapshot) when the chain gives one, "lclPrsts" (the local
    // presets), "fxPopUp" (the asset pop-up), "saveAsset" and "showAssets" (the save and show
    // buttons) when they are not in their default state; null when none.
    Value createSnapshot();
    // A present "fxChainSnap" replaces the chain's content (on the main thread); a present
    // "lclPrsts" replaces the local presets; the asset pop-up and the two buttons load
    // "fxPopUp", "saveAsset" and "showAssets" without output, or are reset without them. The
    // chain view then shows its top. A snapshot whose tab does not restore content
    // (panelrestore::restoresContent) changes none of it.
    void loadSnapshot(const Value& snap);

    // Local presets: named copies of the chain, {"fxChainSnap": the chain's snapshot}. Saving
    // a name that exists replaces it; an empty name, a missing preset or a rename onto a name
    // in use is refused (false). Recalling replaces the chain's content and makes the preset's
    // name the last chain name.
    Value createLocalPresetSnapshot();
    void loadLocalPresetSnapshot(const Value& snap);
    bool saveLocalPreset(const std::string& name);
    bool recallLocalPreset(const std::string& name);
    bool renameLocalPreset(const std::string& from, const std::string& to);
    bool deleteLocalPreset(const std::string& name);
    std::vector<std::string> localPresetNames() const;
    // The list behind them ("LFX", applied on the main thread), which the effects tab's strip
    // shows; a recall from it makes the preset's name the last chain name too.
    Ref<LocalPresetUIObject> localPresetItem() const;
    // The per-file attribute "FXChain": the chain's snapshot. Setting it replaces the chain's
    // content on the main thread (at once there, else queued); other keys answer null.
    Value valueForAttributeKey(const std::string& key);
    void setValueForAttributeKey(const Value& value, const std::string& key);
    void prepareToBeDeleted() override;

protected:
    explicit LayerFXController(const Ref<Layer>& layer);

private:
    // Replaces the chain's content on the main thread (at once there, else queued).
    void replaceChainContent(const Value& chainSnap);
    // Drops the frame functions, outside lock_.
    void clearEffects();
    void setLastFXChainName(const std::string& name);
    // Scrolls the chain view on the main thread (at once there, else queued).
    void scrollChainView(bool toLastElement);

    WeakRef<Layer> layer_;
    const bool hadLayer_;  // false for the canvas's master chain
    Ref<VidFXChain> chain_;
    Ref<VidFXScrollView> scrollView_;  // main thread
    mutable std::mutex lock_;
    // Replaced whole when it changes, so a frame takes the list without copying it.
    using EffectList = std::shared_ptr<const std::vector<Effect>>;
    EffectList effects_;
    std::string layerName_;
    std::string tabTitle_;
    // The local presets (LayerFXControllerPresets.cpp).
    struct PresetLink;
    void setUpLocalPresets();
    // An older "lclPrsts" ({"presets": [{"name", "snap"}]}) is converted; a snapshot without a
    // list keeps the presets.
    void loadLocalPresetItem(const Value& snap);
    Ref<LocalPresetUIObject> localPresetItem_;
    Ref<PresetLink> presetLink_;
    mutable std::mutex lastFXChainNameLock_;
    std::string lastFXChainName_;
    Ref<PopUpButtonUIObject> assetPopUpButton_;
    Ref<ButtonUIObject> showAssetsButton_, saveAssetButton_;
    Ref<VidFXButtonController> assetButtonController_;
    // Each effect and its settings generation (0 for frame functions).
    using EffectStates = std::vector<std::pair<const void*, uint64_t>>;
    EffectStates currentEffects() const;
    LockedValue<EffectStates> lastFrameEffects_;
};
