/*
 * Pushes each frame's image into a streamer one push deep, fetches the CPU copy of an earlier
 * frame and drops it, leaving the frame itself as it came. init makes the streamer and fails
 * without it; prepareToBeDeleted ends it before the base class is torn down.
 */
#include "app/effects/builtin/VRAMDelay.h"

#include "app/effects/core/VidFXKind.h"
#include "platform/foundation/ClassRegistry.h"

JEXO_REGISTER_KIND(VRAMDelay, "VidFXObject", nullptr,
                   (ClassRegistry::Kind{std::nullopt, 20, VidFXKind::builtIn<VRAMDelay>()}))

Ref<VRAMDelay> VRAMDelay::initWithSharedContext(const Ref<gl::Context>& context, gfx::Size size) {
    return makeBuiltIn<VRAMDelay>(context, size, "-[VRAMDelay initWithSharedContext:sized:]");
}

bool VRAMDelay::init() {
    if (!VidFXObject::init()) return false;
    setName("VRAM Delay");
    dingus_ = PBOGLCPUStreamer::initWithDepth(kStreamDepth);
    return bool(dingus_);
}

std::string VRAMDelay::description() const { return "<VRAMDelay " + resourcePath().value_or("(null)") + ">"; }

void VRAMDelay::processFrame(KXFrame& frame, double) {
    if (!_checkPassedPtrSize(frame)) return;
    if (!frame.img() || !dingus_) return;
    // The push comes before the fetch: the first frame's fetch gives nullptr, and the second
    // frame's fetch gives the image of the first.
    dingus_->setNextTexBufferForStream(frame.img());
    dingus_->copyAndGetCPUBufferForStream();  // released at once
}

Value VRAMDelay::createSnapshot() { return deleted() ? Value() : VidFXObject::createSnapshot(); }

void VRAMDelay::loadSnapshot(const Value& snap) {
    if (!deleted()) VidFXObject::loadSnapshot(snap);
}

Ref<VidFXObject> VRAMDelay::copyEffect() {
    return deleted() ? nullptr : takeSettingsInto(initWithSharedContext(context_, size()));
}

void VRAMDelay::prepareToBeDeleted() {
    if (deleted()) return;
    if (dingus_) dingus_->prepareToBeDeleted();
    VidFXObject::prepareToBeDeleted();
}
