/*
 * Builds both kinds of reply: an object with code 0, or a null object with the given code.
 */
#include "app/control/oscquery/KXOSCQueryReply.h"

Ref<KXOSCQueryReply> KXOSCQueryReply::initWithJSONObject(const Value& object) {
    return makeObject<KXOSCQueryReply>(object, 0);
}

Ref<KXOSCQueryReply> KXOSCQueryReply::initWithErrorCode(int32_t code) {
    return makeObject<KXOSCQueryReply>(Value(), code);
}
