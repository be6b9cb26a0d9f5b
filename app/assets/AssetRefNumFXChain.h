#pragma once
// A number-effect asset: one built-in number effect (type 4, its class named by the resource
// name) or a saved chain of them (type 6, the chain's snapshot as content). The chain manager
// makes an asset's filters from what it answers here.

#include "app/assets/AssetRef.h"
#include "app/control/ground/NumFXAssetProtocol.h"

class AssetRefNumFXChain : public AssetRef, public NumFXAssetProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr int64_t kSingleEffectType = kNumFXAssetSingleEffect;
    static constexpr int64_t kSavedChainType = 6;

    // A new saved chain (type 6).
    static Ref<AssetRefNumFXChain> create();
    static Ref<AssetRefNumFXChain> createWithType(int64_t type);

    Value assetSnapDict() const override { return AssetRef::assetSnapDict(); }
    int32_t type() const override { return int32_t(AssetRef::type()); }
    std::string resourceName() const override { return AssetRef::resourceName().value_or(""); }

protected:
    explicit AssetRefNumFXChain(int64_t type) : AssetRef(type) {}
};
