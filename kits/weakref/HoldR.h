#pragma once
// HoldR: a zeroing weak reference to one object. Once the object is gone the reference
// reads as nullptr. Reads and writes are safe from any thread, also while the object is
// destroyed on another one: a read answers either the object, kept alive for the reader,
// or nullptr.

#include <mutex>

#include "platform/foundation/Object.h"

extern "C" {
extern const double HoldRVersionNumber;
extern const unsigned char HoldRVersionString[];
}

class HoldRef : public Object {
public:
    static Ref<HoldRef> make();
    // A reference to obj (nullptr for none); never keeps obj alive.
    static Ref<HoldRef> initWithObject(const Ref<Object>& obj);

    // The referenced object, kept alive while the caller holds the answer, or nullptr.
    Ref<Object> object() const;
    void setObject(const Ref<Object>& obj);

    std::string description() const override;

protected:
    HoldRef() = default;
    friend struct ::ObjectFactory;

private:
    mutable std::mutex lock_;
    WeakRef<Object> object_;
};
