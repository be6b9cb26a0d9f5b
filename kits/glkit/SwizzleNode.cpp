/*
 * Draws an input buffer through the one shader that belongs to the current mode, into an output
 * whose size follows from the input size and the mode. The one-argument conversion works out that
 * size, takes a buffer from the global pool and hands over to the two-argument one, which checks
 * the size again and renders. Both use a single scene, made on demand and given another shader
 * file when the mode changes. contextLock_ guards the scene, the mode and the flip and black
 * flags, and is recursive, so a holder may call the locking getters.
 */
#include "kits/glkit/SwizzleNode.h"

#include <cmath>

#include "kits/glkit/GLKitResources.h"
#include "kits/glkit/GLVirtualScreen.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Log.h"

namespace {
// Indexed by Mode, so the order must follow the enum; modes 0 and 1 share one shader.
const char* const kShaderNames[SwizzleNode::kModeCount] = {
    "SwizzleISF-RGBtoBGR",          "SwizzleISF-RGBtoBGR",
    "SwizzleISF-ScaledCoCgYtoRGBA", "SwizzleISF-ScaledCoCgYplusAtoRGBA",
    "SwizzleISF-RGBtoHSV",          "SwizzleISF-RGBAtoCMYK",
    "SwizzleISF-RGBAtoARGB",        "SwizzleISF-RGBAtoGRAB",
    "SwizzleISF-RGBAtoLuma",        "SwizzleISF-UnPremultiplyAlpha",
    "SwizzleISF-ARGBtoRGBA",        "SwizzleISF-_RGBtoRGBA",
    "SwizzleISF-RGBAtoRGBA",        "SwizzleISF-RGBtoCbY0CrY1",
    "SwizzleISF-CbY0CrY1toRGB",     "SwizzleISF-UYVAtoRGBA",
    "SwizzleISF-RGBAtoUYVA"};
}  // namespace

const char* SwizzleNode::shaderNameForMode(int64_t mode) {
    return mode >= 0 && mode < kModeCount ? kShaderNames[mode] : nullptr;
}

Ref<SwizzleNode> SwizzleNode::make() {
    auto node = makeObject<SwizzleNode>();
    std::lock_guard lock(node->contextLock_);
    node->_createSwizzleScene();
    return node;
}

void SwizzleNode::prepareToBeDeleted() {
    if (objectDeleted()) return;
    {
        // deleted_ changes under the lock a render holds: a render in progress finishes first, and
        // one still waiting sees the flag in its second check and gives up.
        std::lock_guard lock(contextLock_);
        if (isfScene_) isfScene_->prepareToBeDeleted();
        deleted_ = true;
    }
    Object::prepareToBeDeleted();
}

void SwizzleNode::_createSwizzleScene() {
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    if (!pool) {
        KXLog("\t\tERR: can't create scene in %s, global buffer pool is undefined!", __func__);
        return;
    }
    // One scene serves all modes: later calls skip this block and only load another shader file.
    // The 4 x 3 size is replaced by setSize() before the node draws.
    if (!isfScene_) {
        isfScene_ = ISFGLScene::initWithSharedContext(pool->sharedContext(), GLScene::defaultPixelFormat(), {4, 3});
        if (!isfScene_) return;
        isfScene_->setCurrentVirtualScreen(GLVirtualScreen::currentVirtualScreenIndex());
        isfScene_->setClearsBeforeRendering(false);  // each pass draws every pixel
    }
    const char* name = shaderNameForMode(swizzleMode_);
    const std::string path = name ? glkit::pathForResource(name, "fs") : "";
    if (path.empty() || !isfScene_->useFile(path)) {
        KXLog("\t\terr: couldn't find swizzle ISF resource for mode %ld in %s", long(swizzleMode_), __func__);
        return;
    }
    // Sent after each successful load, so a flag stored earlier also reaches the shader of a new
    // mode.
    isfScene_->setNSObjectValForInputKey(Value(blackFlag_), "blackFlag");
}

// For 1920 x 1080, mode 13 gives 960 x 1080 and mode 16 gives 960 x 1620; mode 15 turns 960 x 1620
// back into 1920 x 1080. Halved widths round up, 5 to 3. copySize replaces the input size before
// the mode's factors apply, so 320 x 240 in mode 13 becomes 160 x 240.
gfx::Size SwizzleNode::defaultOutputSizeGivenInputSize(gfx::Size size) {
    const gfx::Size in = copyAndResize_ ? copySize() : size;
    const double w = in.width, h = in.height;
    switch (swizzleMode()) {
        case kRGBtoCbY0CrY1: return {std::ceil(w / 2.0), h};
        case kCbY0CrY1toRGB: return {w * 2.0, h};
        case kUYVAtoRGBA: return {w * 2.0, (h / 3.0) * 2.0};
        case kRGBAtoUYVA: return {std::ceil(w / 2.0), h / 2.0 + h};
        default: return {w, h};
    }
}

bool SwizzleNode::allocBufferBySwizzlingThisBuffer(const Ref<KXBuffer>& input, const Ref<KXBuffer>& output) {
    if (deleted_ || !input || !output) return false;
    const gfx::Size outSize = output->srcRect().size;
    if (outSize != defaultOutputSizeGivenInputSize(input->srcRect().size)) return false;
    std::lock_guard lock(contextLock_);
    if (deleted_) return false;
    // The flip is set on a copy, so the caller's buffer keeps its own orientation; it inverts the
    // input's state instead of forcing one.
    Ref<KXBuffer> copy = input->copy();
    if (copyAndFlip_) copy->setFlipped(!input->flipped());
    if (!isfScene_) _createSwizzleScene();
    if (!isfScene_ || isfScene_->filePath().empty()) return false;
    isfScene_->setSize(outSize);
    isfScene_->setFilterInputImageBuffer(copy);
    const bool rendered = isfScene_->renderToBuffer(output, outSize);
    isfScene_->setFilterInputImageBuffer(nullptr);
    if (rendered) KXBufferPool::timestampThisBuffer(output);
    return rendered;
}

Ref<KXBuffer> SwizzleNode::allocBufferBySwizzlingThisBuffer(const Ref<KXBuffer>& input) {
    if (deleted_ || !input) return nullptr;
    // The size is computed again in the overload below; if the mode changes in between and the
    // sizes differ, that call returns false and the result is nullptr.
    const gfx::Size outSize = defaultOutputSizeGivenInputSize(input->srcRect().size);
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    if (!pool) return nullptr;
    Ref<KXBuffer> output =
        copyToIOSurface_ ? pool->allocBufferForTexBackedIOSurfaceSized(outSize) : pool->allocBGRTexSized(outSize);
    if (!output || !allocBufferBySwizzlingThisBuffer(input, output)) {
        KXLog("\t\terr: failed to swizzle! %s", __func__);
        return nullptr;
    }
    return output;
}

void SwizzleNode::setSwizzleMode(int64_t mode) {
    std::lock_guard lock(contextLock_);
    if (deleted_ || mode == swizzleMode_) return;
    swizzleMode_ = mode;
    _createSwizzleScene();
}

int64_t SwizzleNode::swizzleMode() {
    std::lock_guard lock(contextLock_);
    return swizzleMode_;
}

void SwizzleNode::setCopyAndFlip(bool flip) {
    std::lock_guard lock(contextLock_);
    copyAndFlip_ = flip;
}

bool SwizzleNode::copyAndFlip() {
    std::lock_guard lock(contextLock_);
    return copyAndFlip_;
}

void SwizzleNode::setBlackFlag(bool flag) {
    std::lock_guard lock(contextLock_);
    blackFlag_ = flag;
    if (isfScene_) isfScene_->setNSObjectValForInputKey(Value(flag), "blackFlag");
}

bool SwizzleNode::blackFlag() {
    std::lock_guard lock(contextLock_);
    return blackFlag_;
}

Ref<ISFGLScene> SwizzleNode::isfScene() {
    std::lock_guard lock(contextLock_);
    if (!isfScene_ && !deleted_) _createSwizzleScene();
    return isfScene_;
}

Ref<gl::Context> SwizzleNode::CGLContextObj() {
    std::lock_guard lock(contextLock_);
    // After deletion no context is handed out, whereas isfScene() still returns a scene made
    // earlier.
    if (deleted_) return nullptr;
    if (!isfScene_) _createSwizzleScene();
    return isfScene_ ? isfScene_->context() : nullptr;
}

gfx::Size SwizzleNode::copySize() const { return copySize_.get(); }

void SwizzleNode::setCopySize(gfx::Size size) { copySize_.set(size); }
