/*
 * Wraps one composition, run by a VuoCompHolder, as a video effect that the class registry can
 * create from a file request. Input is checked in initWithFile, and init then builds the holder
 * from the stored path and size. After that the work is split: the base class keeps the general
 * effect state, while rendering, size changes, the item description and the parameter panel's
 * snapshot also go to the holder. Methods that touch the holder test it first, because init can
 * fail before one exists.
 */
#include "app/effects/vuo/VuoFXObject.h"

#include <filesystem>

#include "app/effects/core/VidFXAssetRef.h"
#include "app/effects/core/VidFXKind.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"

namespace {
Ref<VidFXObject> makeFromFile(const VidFXKind::Request& r) { return VuoFXObject::initWithFile(r.resource, r.size); }
}  // namespace

JEXO_REGISTER_KIND(VuoFXObject, "VidFXObject", nullptr,
                   (ClassRegistry::Kind{VidFXAssetRef::kVuo, 0, VidFXKind{VidFXKind::kHosted, makeFromFile}}))

namespace {
const char* const kInit = "-[VuoFXObject initWithFile:sized:]";

void logBailWithFile(const std::string& path) {
    KXLog("\t\terr: %s - BAIL", kInit);
    KXLog("\t\terr file was %s", path.empty() ? "(null)" : path.c_str());
}
}  // namespace

Ref<VuoFXObject> VuoFXObject::initWithFile(const std::string& path, gfx::Size size) {
    // A request of 640 x 0 is turned away here just like an empty path, before any effect object
    // is made.
    if (path.empty() || size.width < 1 || size.height < 1) {
        logBailWithFile(path);
        return nullptr;
    }
    return makeEffect<VuoFXObject>(path, size);
}

bool VuoFXObject::init() {
    if (!VidFXObject::init()) return false;
    setResourcePath(path_);
    // Only the last extension is dropped: "/fx/Glow.v2.vuo" gives the name "Glow.v2".
    setName(std::filesystem::path(path_).stem().string());
    holder_ = VuoCompHolder::initWithFile(path_, VuoCompHolder::kFilter, size());
    if (!holder_) {
        logBailWithFile(path_);
        return false;
    }
    return true;
}

std::string VuoFXObject::description() const { return "<VuoFXObject " + resourcePath().value_or("(null)") + ">"; }

void VuoFXObject::prepareToBeDeleted() {
    if (deleted()) return;
    // The holder is told before the base class runs its own teardown.
    if (holder_) holder_->prepareToBeDeleted();
    VidFXObject::prepareToBeDeleted();
}

void VuoFXObject::processFrame(KXFrame& frame, double a) {
    if (!holder_) {
        KXLog("\t\terr- %s", "-[VuoFXObject processPassedPtr:]");
        return;
    }
    // The filter is applied to the frame that renderAndMix hands to the lambda, which need not be
    // the outer one.
    renderAndMix(frame, a, [this](KXFrame& f, const VidFXOutputChoice&) { holder_->applyFilterToFrame(&f); });
}

Value VuoFXObject::createSnapshot() {
    Value snap = VidFXObject::createSnapshot();
    if (holder_) {
        Value panel = holder_->uiBuilder()->createSnapshot();
        // A null panel is left out, so the key is present only when there is something to restore.
        if (!panel.isNull()) snap.set("uiBuilder", std::move(panel));
    }
    return snap;
}

void VuoFXObject::loadSnapshot(const Value& snap) {
    if (deleted()) return;
    // The base settings are loaded first, so they are kept even when the panel part is missing and
    // the method returns early.
    VidFXObject::loadSnapshot(snap);
    const Value& panel = snap["uiBuilder"];
    if (panel.isNull()) {
        KXLog("\t\terr, uiBuilderSnap nil %s", "-[VuoFXObject loadSnapshot:]");
        return;
    }
    if (!holder_) {
        KXLog("\t\terr, uiBuilder nil %s", "-[VuoFXObject loadSnapshot:]");
        return;
    }
    holder_->uiBuilder()->loadSnapshot(panel);
}

Ref<VidFXObject> VuoFXObject::copyEffect() {
    if (deleted() || !holder_ || !resourcePath()) return nullptr;
    // The copy is built afresh from the path and the current size, so it gets a holder of its own
    // instead of sharing this one.
    return takeSettingsInto(initWithFile(*resourcePath(), size()));
}

void VuoFXObject::setSize(gfx::Size size) {
    VidFXObject::setSize(size);
    if (holder_) holder_->setSize(size);
}

bool VuoFXObject::matchesSnap(const Value& snap) const { return matchesResourceSnap(snap); }

bool VuoFXObject::verySimilarToSnap(const Value& snap) const { return resourceNameMatchesSnap(snap); }

void VuoFXObject::setUIItemDescription(const std::string& description) {
    VidFXObject::setUIItemDescription(description);
    // Reads the description back from the base class, so the holder receives what was actually
    // kept.
    if (holder_) holder_->setUIItemDescription(uiItemDescription());
}
