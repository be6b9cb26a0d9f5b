/*
 * Fits an FFGLHolder into the effect chain. The registration lets snapshots and library assets
 * reach initWithFile, init builds the holder, and processFrame lends it each frame to render into.
 * Settings, size and description go to the base class first and then to the holder, while teardown
 * runs the other way round.
 */
#include "app/effects/ffgl/FFGLFXObject.h"

#include <filesystem>

#include "app/effects/core/VidFXAssetRef.h"
#include "app/effects/core/VidFXKind.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"

namespace {
Ref<VidFXObject> makeFromFile(const VidFXKind::Request& r) {
    return FFGLFXObject::initWithFile(r.resource, r.context, r.size);
}
}  // namespace

// The asset type serves as the stored number by which VidFXChainManager finds this class for an
// asset. Being a hosted kind, it also has a missing file looked up through resourceLocator.
JEXO_REGISTER_KIND(FFGLFXObject, "VidFXObject", nullptr,
                   (ClassRegistry::Kind{VidFXAssetRef::kFFGL, 0, VidFXKind{VidFXKind::kHosted, makeFromFile}}))

namespace {
const char* const kInit = "-[FFGLFXObject initWithFile:context:sized:]";
}  // namespace

Ref<FFGLFXObject> FFGLFXObject::initWithFile(const std::string& path, const Ref<gl::Context>& context, gfx::Size size) {
    if (path.empty() || !context || size.width < 1 || size.height < 1) {
        KXLog("\t\terr: %s - BAIL", kInit);
        return nullptr;
    }
    return makeEffect<FFGLFXObject>(path, context, size);
}

// A false return means there is no holder at all. A plug-in that fails to load still leaves one,
// and the effect stays in its chain.
bool FFGLFXObject::init() {
    if (!VidFXObject::init()) return false;
    setResourcePath(path_);
    holder_ = FFGLHolder::initWithFile(path_, FFGLHolder::kEffect, context_, size());
    if (!holder_) {
        KXLog("\t\terr: %s - BAIL", kInit);
        return false;
    }
    // A plug-in that did not load has no display name: the file's name stands in.
    // A copy: the attributes dictionary is a temporary.
    const Value name = holder_->pluginAttribsDict()[FFGLPluginAttributeNameKey];
    // The stem drops folder and extension: "/fx/Glow.bundle" gives "Glow".
    setName(name.isString() ? name.asString() : std::filesystem::path(path_).stem().string());
    return true;
}

std::string FFGLFXObject::description() const { return "<FFGLFXObject " + resourcePath().value_or("(null)") + ">"; }

void FFGLFXObject::prepareToBeDeleted() {
    // A second call must not tear down the holder again.
    if (deleted()) return;
    if (holder_) holder_->prepareToBeDeleted();
    VidFXObject::prepareToBeDeleted();
}

void FFGLFXObject::processFrame(KXFrame& frame, double a) {
    if (!holder_) {
        KXLog("\t\terr- %s", "-[FFGLFXObject processPassedPtr:]");
        KXLog("\t\terr: holder nil");
        return;
    }
    // The output choice is ignored, since the holder puts the plug-in's own buffer into the frame.
    // If nothing was rendered, the frame keeps its image.
    renderAndMix(frame, a, [this](KXFrame& f, const VidFXOutputChoice&) { holder_->applyFilterToFrame(&f); });
}

Value FFGLFXObject::createSnapshot() {
    Value snap = VidFXObject::createSnapshot();
    if (holder_) {
        Value panel = holder_->createPanelSnapshot();
        // The key is left out when the panel has nothing to save; loadSnapshot then logs that and
        // stops after the base settings.
        if (!panel.isNull()) snap.set("uiBuilder", std::move(panel));
    }
    return snap;
}

void FFGLFXObject::loadSnapshot(const Value& snap) {
    if (deleted()) return;
    VidFXObject::loadSnapshot(snap);
    const Value& panel = snap["uiBuilder"];
    if (panel.isNull()) {
        KXLog("\t\terr, uiBuilderSnap nil %s", "-[FFGLFXObject loadSnapshot:]");
        return;
    }
    if (!holder_) {
        KXLog("\t\terr, uiBuilder nil %s", "-[FFGLFXObject loadSnapshot:]");
        return;
    }
    holder_->loadPanelSnapshot(panel);
}

// The copy loads the same file into a holder of its own, preferring the pool's shared context to
// this effect's. initWithFile may return nullptr, which goes on to takeSettingsInto.
Ref<VidFXObject> FFGLFXObject::copyEffect() {
    if (deleted() || !holder_ || !resourcePath()) return nullptr;
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    Ref<gl::Context> context = pool && pool->sharedContext() ? pool->sharedContext() : context_;
    return takeSettingsInto(initWithFile(*resourcePath(), context, size()));
}

void FFGLFXObject::setSize(gfx::Size size) {
    VidFXObject::setSize(size);
    // The holder ignores sizes below 1 x 1.
    if (holder_) holder_->setSize(size);
}

bool FFGLFXObject::matchesSnap(const Value& snap) const { return matchesResourceSnap(snap); }

bool FFGLFXObject::verySimilarToSnap(const Value& snap) const { return resourceNameMatchesSnap(snap); }

void FFGLFXObject::setUIItemDescription(const std::string& description) {
    VidFXObject::setUIItemDescription(description);
    // Passes on what the base class now reports, not the argument, so both show the same text.
    if (holder_) holder_->setUIItemDescription(uiItemDescription());
}
