#pragma once
// The pixel format a scene's context is made for. Engine contexts are surfaceless, so this only
// records what the scene asked for: multisampling, double buffering and depth, plus the
// displays each virtual screen drives (one virtual screen, covering every display).

#include <cstdint>

#include "platform/foundation/Object.h"

class GLPixelFormat : public Object {
    friend struct ::ObjectFactory;

public:
    // Display mask of a virtual screen covering every display.
    static constexpr uint32_t kAllDisplaysMask = 0xFFFFFFFFu;

    static Ref<GLPixelFormat> make(int32_t samples, bool doubleBuffer, int32_t depthSize = 24);

    int32_t samples() const { return samples_; }
    bool doubleBuffer() const { return doubleBuffer_; }
    int32_t depthSize() const { return depthSize_; }
    int32_t virtualScreenCount() const { return 1; }
    // The displays a virtual screen drives; 0 outside 0...virtualScreenCount()-1.
    uint32_t displayMask(int32_t virtualScreen) const;

    std::string description() const override;

protected:
    GLPixelFormat(int32_t samples, bool doubleBuffer, int32_t depthSize)
        : samples_(samples), doubleBuffer_(doubleBuffer), depthSize_(depthSize) {}

private:
    int32_t samples_ = 0;
    bool doubleBuffer_ = false;
    int32_t depthSize_ = 24;
};
