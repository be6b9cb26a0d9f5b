/*
 * Renders the frame through a shader that mixes two cube LUTs, using an ISFHolder as the renderer
 * in place of the base class's scene. makeRenderer builds the holder from the shader resource, and
 * each frame then hands it the LUT textures and their edge sizes, renders, and takes the textures
 * back. Snapshots, descriptions and teardown go to both the base class and the holder.
 */
#include "app/effects/luts/KXLUTMaskMixer.h"

#include <GL/glext.h>

#include "app/effects/core/VidFXKind.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Paths.h"

JEXO_REGISTER_KIND(KXLUTMaskMixer, "VidFXObject", nullptr,
                   (ClassRegistry::Kind{std::nullopt, 45, VidFXKind::builtIn<KXLUTMaskMixer>()}))

Ref<KXLUTMaskMixer> KXLUTMaskMixer::initWithSharedContext(const Ref<gl::Context>& context, gfx::Size size) {
    return makeBuiltIn<KXLUTMaskMixer>(context, size, "-[KXLUTMaskMixer initWithSharedContext:sized:]");
}

bool KXLUTMaskMixer::makeRenderer() {
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    if (!pool) return false;
    lutHolder_ = ISFHolder::initWithFile(std::nullopt, pool->sharedContext(), {4, 3});
    if (!lutHolder_) return false;
    // Before the file loads: the sizes are the effect's, never the panel's.
    lutHolder_->setProhibitedItemNames({"lutSizeA", "lutSizeB"});
    lutHolder_->useFile(paths::resourcesFolder() + "/effects/" + shaderName() + ".fs");
    return lutHolder_->programReady();
}

Ref<VidFXObject> KXLUTMaskMixer::copyEffect() {
    return deleted() ? nullptr : takeSettingsInto(initWithSharedContext(context_, size()));
}

Value KXLUTMaskMixer::createSnapshot() {
    Value snap = KXLUTEffect::createSnapshot();
    // A null base snapshot is passed on as it is, so a panel is not stored without the base keys.
    if (snap.isNull() || !lutHolder_) return snap;
    if (Value panel = lutHolder_->uiBuilder()->createSnapshot(); !panel.isNull())
        snap.set("lutHolder", std::move(panel));
    return snap;
}

void KXLUTMaskMixer::loadSnapshot(const Value& snap) {
    if (deleted()) return;
    KXLUTEffect::loadSnapshot(snap);
    if (const Value& panel = snap["lutHolder"]; !panel.isNull() && lutHolder_)
        lutHolder_->uiBuilder()->loadSnapshot(panel);
}

void KXLUTMaskMixer::setUIItemDescription(const std::string& description) {
    KXLUTEffect::setUIItemDescription(description);
    if (lutHolder_) lutHolder_->setUIItemDescription(uiItemDescription());
}

void KXLUTMaskMixer::prepareToBeDeleted() {
    if (deleted()) return;
    if (lutHolder_) lutHolder_->prepareToBeDeleted();
    KXLUTEffect::prepareToBeDeleted();
}

void KXLUTMaskMixer::processFrame(KXFrame& frame, double a) {
    renderAndMix(frame, a, [this](KXFrame& f, const VidFXOutputChoice& choice) {
        if (!f.img() || !lutHolder_) return;
        // Strong references for the whole render: a reload may drop the list meanwhile.
        const std::vector<Ref<KXCubeLUT>> held = heldLUTs();
        const char* const samplers[] = {"lutA", "lutB"};
        const char* const sizes[] = {"lutSizeA", "lutSizeB"};
        for (size_t i = 0; i < held.size() && i < 2; ++i) {
            // A slot without a usable LUT passes texture 0 and an edge of 1, so the shader's size
            // input is not 0. A non-zero tex also proves that held[i] exists, which the edge
            // lookup below relies on.
            const GLuint tex = held[i] ? held[i]->cubeTexture() : 0;
            isf::Val edge;
            edge.v[0] = tex ? held[i]->textureEdge() : 1;
            lutHolder_->setSamplerTexture(samplers[i], GL_TEXTURE_3D, tex);
            lutHolder_->setInputValue(sizes[i], edge);
        }
        lutHolder_->setTexTarget(choice.texTarget);
        lutHolder_->setRenderToIOSurface(choice.ioSurface);
        lutHolder_->applyFilterToFrame(&f);
        // Cleared while held still owns the LUTs, so the holder is not left with the name of a
        // texture that a list reload may free.
        for (const char* sampler : samplers) lutHolder_->setSamplerTexture(sampler, GL_TEXTURE_3D, 0);
    });
}
