#pragma once
// Marker without state: the movie player sets one as the user info of texture-cache buffers of
// H.264 frames, and later stages recognise such buffers by it.

#include "platform/foundation/Object.h"

class H264andCIBugFlagObject : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<H264andCIBugFlagObject> create() { return makeObject<H264andCIBugFlagObject>(); }

protected:
    H264andCIBugFlagObject() = default;
};
