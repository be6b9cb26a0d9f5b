#pragma once
// Told by a chain each time it has laid out its element views.

#include "platform/foundation/Object.h"

class ObjectChain;

class ObjectChainDelegateProtocol {
public:
    virtual ~ObjectChainDelegateProtocol() = default;
    virtual void chainSizeChanged(const Ref<ObjectChain>& chain) = 0;
};
