#pragma once
// "Number FX & Chain Asset Inspector": one number-effect asset at a time, in the workspace
// inspector. It shows the asset's name and description (editable for saved chains only), feeds
// a test value from its slider through the asset's live chain and shows the result on a level
// bar, and saves (keeps the edits), saves as a new chain (the source keeps what it had),
// reverts or closes (drops the edits). Main thread, but for the level bar.

#include "app/assets/AssetInspector.h"
#include "app/assets/AssetMgrNumFX.h"
#include "app/assets/AssetRefNumFXChain.h"
#include "app/foundation/windows/SimpleLevelView.h"
#include "platform/ui/Slider.h"

class AssetRefNumFXChainInspector : public AssetInspector<AssetRefNumFXChain, AssetMgrNumFX> {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kName = "Number FX & Chain Asset Inspector";

    // The one inspector, made and registered on first use.
    static Ref<AssetRefNumFXChainInspector> install();

    void sliderUsed(Object* sender);
    void closeButtonUsed(Object* sender) override;
    void saveButtonUsed(Object* sender) override;
    void saveAsButtonUsed(Object* sender) override;

    // Outlets.
    Ref<ui::Slider> testSlider;
    Ref<SimpleLevelView> levelView;

protected:
    AssetRefNumFXChainInspector();
    // Saved chains and copies; a built-in's name and description are its own.
    bool editable(const AssetRefNumFXChain& asset) const override;
    void showAsset(const Ref<AssetRefNumFXChain>& asset) override;
};
