#pragma once
// Converts the pixel layout of a texture on the GPU: one of seventeen small ISF shaders runs
// over an input buffer and renders into an output buffer whose size follows from the input
// size and the mode (packed 4:2:2 layouts are half or twice as wide as their RGB forms).
// Optionally the output is resized (copySize), flipped, or IOSurface-backed.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "kits/glkit/ISFGLScene.h"
#include "platform/foundation/LockedValue.h"

class SwizzleNode : public Object {
    friend struct ::ObjectFactory;

public:
    enum Mode : int64_t {
        kRGBtoBGR = 0,
        kRGBtoBGRAlt = 1,
        kScaledCoCgYtoRGBA = 2,
        kScaledCoCgYplusAtoRGBA = 3,
        kRGBtoHSV = 4,
        kRGBAtoCMYK = 5,
        kRGBAtoARGB = 6,
        kRGBAtoGRAB = 7,
        kRGBAtoLuma = 8,
        kUnPremultiplyAlpha = 9,
        kARGBtoRGBA = 10,
        k_RGBtoRGBA = 11,
        kRGBAtoRGBA = 12,
        kRGBtoCbY0CrY1 = 13,
        kCbY0CrY1toRGB = 14,
        kUYVAtoRGBA = 15,
        kRGBAtoUYVA = 16,
        kModeCount = 17
    };

    // Mode 0, scene made (nullptr scene without a global pool).
    static Ref<SwizzleNode> make();
    void prepareToBeDeleted() override;

    // The shader resource of a mode, or nullptr outside 0...16.
    static const char* shaderNameForMode(int64_t mode);

    // A new output buffer (from the global pool) owned by the caller, or nullptr.
    Ref<KXBuffer> allocBufferBySwizzlingThisBuffer(const Ref<KXBuffer>& input);
    // The output size for an input size in the current mode (copySize when copyAndResize).
    gfx::Size defaultOutputSizeGivenInputSize(gfx::Size size);
    // Renders into the given output, whose source rectangle must have the output size; true
    // only when a frame was rendered.
    bool allocBufferBySwizzlingThisBuffer(const Ref<KXBuffer>& input, const Ref<KXBuffer>& output);

    void setSwizzleMode(int64_t mode);
    int64_t swizzleMode();
    void setCopyAndFlip(bool flip);
    bool copyAndFlip();
    void setBlackFlag(bool flag);
    bool blackFlag();
    Ref<ISFGLScene> isfScene();
    // The scene's context; nullptr when deleted or without a scene.
    Ref<gl::Context> CGLContextObj();

    bool copyToIOSurface() const { return copyToIOSurface_; }
    void setCopyToIOSurface(bool flag) { copyToIOSurface_ = flag; }
    bool copyAndResize() const { return copyAndResize_; }
    void setCopyAndResize(bool flag) { copyAndResize_ = flag; }
    gfx::Size copySize() const;
    void setCopySize(gfx::Size size);

    bool deleted() const { return deleted_; }

protected:
    SwizzleNode() = default;

private:
    void _createSwizzleScene();  // lock held

    std::atomic<bool> deleted_{false};
    std::recursive_mutex contextLock_;
    Ref<ISFGLScene> isfScene_;
    int64_t swizzleMode_ = 0;
    bool copyAndFlip_ = false;
    bool blackFlag_ = false;
    std::atomic<bool> copyToIOSurface_{false};
    std::atomic<bool> copyAndResize_{false};
    LockedValue<gfx::Size> copySize_{gfx::Size{320, 240}};
};
