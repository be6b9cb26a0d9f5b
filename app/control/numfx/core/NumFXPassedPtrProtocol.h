#pragma once
// The value holder a numeric-effect chain works on: each element reads the running value
// and writes its result back for the next one.

#include "platform/foundation/Object.h"

class NumFXPassedPtrProtocol {
public:
    virtual ~NumFXPassedPtrProtocol() = default;
    virtual double persistentNumFXVal() const = 0;
    virtual void setPersistentNumFXVal(double value) = 0;
    // The raw value before the chain.
    virtual double lastReceivedVal() const = 0;
    // The control that owns the holder, or nullptr.
    virtual Ref<Object> delegate() const { return nullptr; }
};

// Objects the numeric-effects manager calls once per evaluation.
class NumFXEvalCallbackProtocol {
public:
    virtual ~NumFXEvalCallbackProtocol() = default;
    virtual void numFXEvalCallback() = 0;
};
