#pragma once
// What the OSCQuery server sends back for one query: a JSON object, or an HTTP error code.

#include <cstdint>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class KXOSCQueryReply : public Object {
public:
    static Ref<KXOSCQueryReply> initWithJSONObject(const Value& object);
    static Ref<KXOSCQueryReply> initWithErrorCode(int32_t code);

    const Value& jsonObject() const { return object_; }
    // 0 for a reply that carries an object.
    int32_t errorCode() const { return errorCode_; }

protected:
    KXOSCQueryReply(Value object, int32_t code) : object_(std::move(object)), errorCode_(code) {}
    friend struct ::ObjectFactory;

private:
    Value object_;
    int32_t errorCode_;
};
