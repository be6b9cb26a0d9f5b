#pragma once
// The settings an interface builder decoded for a panel control, kept until the control has
// applied them once (then the control drops them).

#include <initializer_list>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class KXNibCell : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<KXNibCell> make() { return makeObject<KXNibCell>(); }
    // The named keys of an archive, each only when present and of its kind: strings, and
    // finite numbers (booleans count as numbers).
    static Ref<KXNibCell> initWithCoder(const Value& archive, std::initializer_list<const char*> stringKeys,
                                        std::initializer_list<const char*> numberKeys);
    const Value& coderDict() const { return coderDict_; }
    // Replaces the settings; a null value drops them.
    void setCoderDict(const Value& dict) { coderDict_ = dict; }

protected:
    KXNibCell() : coderDict_(Value::Dictionary{}) {}

private:
    Value coderDict_;
};
