/*
 * Builds pixel format records, raising negative sample and depth values to 0, and describes them
 * as text.
 */
#include "platform/bufferpool/GLPixelFormat.h"

#include <cstdio>

Ref<GLPixelFormat> GLPixelFormat::make(int32_t samples, bool doubleBuffer, int32_t depthSize) {
    return makeObject<GLPixelFormat>(samples < 0 ? 0 : samples, doubleBuffer, depthSize < 0 ? 0 : depthSize);
}

uint32_t GLPixelFormat::displayMask(int32_t virtualScreen) const {
    // With one virtual screen, index 0 gives the full mask, while -1 and 1 give 0.
    return virtualScreen >= 0 && virtualScreen < virtualScreenCount() ? kAllDisplaysMask : 0;
}

std::string GLPixelFormat::description() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "<GLPixelFormat samples %d%s depth %d>", samples_,
                  doubleBuffer_ ? " double-buffered" : "", depthSize_);
    return buf;
}
