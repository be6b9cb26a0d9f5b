#include "app/assets/AssetRefNumFXChain.h"

Ref<AssetRefNumFXChain> AssetRefNumFXChain::create() { return createWithType(kSavedChainType); }

Ref<AssetRefNumFXChain> AssetRefNumFXChain::createWithType(int64_t type) {
    return makeObject<AssetRefNumFXChain>(type);
}
