#pragma once
// What a local preset list tells its delegate after a preset was applied.

class LocalPresetUIObject;

class LocalPresetDelegateProtocol {
public:
    virtual ~LocalPresetDelegateProtocol() = default;
    virtual void localPresetTriggered(LocalPresetUIObject* list) = 0;
};
