#pragma once
// A saved numeric-effect asset as the chain manager reads it: a saved chain (its snapshot's
// "itemArray") or, with type kNumFXAssetSingleEffect, one filter named by its resource name.

#include <cstdint>
#include <string>

#include "platform/foundation/Value.h"

inline constexpr int32_t kNumFXAssetSingleEffect = 4;

class NumFXAssetProtocol {
public:
    virtual ~NumFXAssetProtocol() = default;
    virtual Value assetSnapDict() const = 0;
    virtual int32_t type() const = 0;
    virtual std::string resourceName() const = 0;
};
