/*
 * Draws an effect's wet image over its dry one with a compositor and two inputs that are made once
 * and reused. Each mix writes its blend settings, opacities and buffers into the inputs, renders
 * them in a pass on the global buffer pool, and then lets the buffers go. Since the inputs carry
 * state from call to call, mixes on one object must not overlap.
 */
#include "app/render/controllers/VidFXMixCompositor.h"

#include "platform/bufferpool/KXSizingTool.h"

Ref<VidFXMixCompositor> VidFXMixCompositor::make() { return makeObject<VidFXMixCompositor>(); }

void VidFXMixCompositor::installAsEffectMixer() {
    vidfxservices::makeCompositor.install([]() -> Ref<VidFXCompositor> { return make(); });
}

VidFXMixCompositor::VidFXMixCompositor()
    : compositor_(Compositor::make()),
      top_(Compositee::make()),
      bottom_(Compositee::make()),
      inputs_(MutLockArray<Compositee>::make()) {
    inputs_->lockAddObject(top_);
    inputs_->lockAddObject(bottom_);
}

Ref<KXFrame> VidFXMixCompositor::allocAndRenderMix(const VidFXMix& mix) {
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    // Without the global pool there is no context to draw on, so the mix gives no frame.
    if (objectDeleted() || !pool) return nullptr;
    const gfx::Rect rect(0, 0, mix.size.width, mix.size.height);
    top_->edit([&] {
        top_->setSizeMode(KXSizingMode_Fit);
        top_->setGlCompFlag(mix.blend.glCompFlag);
        top_->setGlBlendModeSrc(mix.blend.blendSrc);
        top_->setGlBlendModeDst(mix.blend.blendDst);
        top_->setCompMode(mix.blend.compMode);
        top_->setGLSLCompName(mix.blend.glslCompName);
        Ref<CompositeeFilter> filter = top_->allocSafelyGetCICompositionFilterAndPopUIItems();
        // A filter is made just when the mode uses one and the present filter is missing or has
        // another name, so repeated mixes share it. If none can be made, the present one stays.
        if (mix.blend.compMode == kCompModeCoreImage && (!filter || filter->name() != mix.blend.ciFilterName))
            if (Ref<CompositeeFilter> named = CompositeeFilter::filterWithName(mix.blend.ciFilterName))
                top_->safelySetCICompositionFilter(named);
        top_->setOpacity(mix.topOpacity);
        top_->setLayerRect(rect);
        top_->safelySetBuffer(mix.wet);
    });
    bottom_->edit([&] {
        bottom_->setSizeMode(KXSizingMode_Fit);
        bottom_->setOpacity(mix.bottomOpacity);
        bottom_->setLayerRect(rect);
        bottom_->safelySetBuffer(mix.dry);
    });
    compositor_->setTexTarget(mix.texTarget);
    RenderPass pass;
    pass.context = pool->context();
    pass.pool = pool;
    pass.canvasSize = mix.size;
    Ref<KXFrame> frame = compositor_->allocAndRenderFrameForCompositeeProtocolArray(pass, inputs_, mix.size, nullptr);
    // Releases the images, so the inputs do not hold on to the effect's frames until the next mix.
    top_->safelySetBuffer(nullptr);
    bottom_->safelySetBuffer(nullptr);
    return frame;
}

void VidFXMixCompositor::prepareToBeDeleted() {
    if (objectDeleted()) return;
    compositor_->prepareToBeDeleted();
    top_->prepareToBeDeleted();
    bottom_->prepareToBeDeleted();
    VidFXCompositor::prepareToBeDeleted();
}
