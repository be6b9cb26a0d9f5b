#include "app/effects/builtin/VRAMDelay.h"

#include "platform/foundation/Log.h"

Ref<VRAMDelay> VRAMDelay::initWithSharedContext(const Ref<gl::Context>& context, gfx::Size size) {
    if (!context || size.width < 1 || size.height < 1) {
        KXLog("\t\terr: %s - BAIL", "-[VRAMDelay initWithSharedContext:sized:]");
        return nullptr;
    }
    Ref<VRAMDelay> effect = makeEffect<VRAMDelay>(context);
    if (effect) effect->setSize(size);
    return effect;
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
    dingus_->setNextTexBufferForStream(frame.img());
    dingus_->copyAndGetCPUBufferForStream();  // released at once
}

Value VRAMDelay::createSnapshot() { return deleted() ? Value() : VidFXObject::createSnapshot(); }

void VRAMDelay::loadSnapshot(const Value& snap) {
    if (!deleted()) VidFXObject::loadSnapshot(snap);
}

Ref<VidFXObject> VRAMDelay::copyEffect() {
    if (deleted()) return nullptr;
    Ref<VRAMDelay> copy = initWithSharedContext(context_, size());
    if (!copy) return nullptr;
    copy->loadSnapshot(createSnapshot());
    copy->setName(name());
    return copy;
}

void VRAMDelay::prepareToBeDeleted() {
    if (deleted()) return;
    if (dingus_) dingus_->prepareToBeDeleted();
    VidFXObject::prepareToBeDeleted();
}
