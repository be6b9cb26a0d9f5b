/*
 * Wraps one composition file as a video effect by owning a QCCompHolder of the effect type and
 * forwarding size, item description, snapshots and frames to it. The factory checks its arguments,
 * init builds the holder, and only then is the real size applied. A disabled effect has no holder,
 * so the methods test for one or return early. Settings that cannot be applied are kept and handed
 * back at the next snapshot.
 */
#include "app/effects/qc/QCFXObject.h"

#include "app/effects/core/VidFXAssetRef.h"
#include "app/effects/core/VidFXKind.h"
#include "app/foundation/additions/StringAdditions.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"

namespace {
Ref<VidFXObject> makeFromFile(const VidFXKind::Request& r) {
    return QCFXObject::initWithFile(r.resource, r.context, r.size);
}
const char* const kInit = "-[QCFXObject initWithFile:context:sized:]";
}  // namespace

JEXO_REGISTER_KIND(QCFXObject, "VidFXObject", nullptr,
                   (ClassRegistry::Kind{VidFXAssetRef::kQuartzComposer, 0,
                                        VidFXKind{VidFXKind::kHosted, makeFromFile}}))

Ref<QCFXObject> QCFXObject::initWithFile(const std::string& path, const Ref<gl::Context>& context, gfx::Size size) {
    // A size of 1 x 1 passes; 0 x 240 is refused before any object is made.
    if (path.empty() || !context || size.width < 1 || size.height < 1) {
        KXLog("\t\terr: %s - BAIL", kInit);
        return nullptr;
    }
    Ref<QCFXObject> effect = makeEffect<QCFXObject>(path, context);
    if (effect) effect->setSize(size);
    return effect;
}

bool QCFXObject::init() {
    if (!VidFXObject::init()) return false;
    setResourcePath(path_);
    setName(strings::lastPathComponent(path_));
    // Path and name are already set here, so a disabled effect still exists and can be identified,
    // but holder_ stays null.
    if (disabled()) return true;
    // 320 x 240 only gets the holder started: initWithFile sends the requested size through
    // setSize once init has succeeded.
    holder_ = QCCompHolder::initWithFile(path_, QCCompHolder::kEffect, context_, {320, 240});
    if (hostsComposition()) {
        setName(holder_->scene()->comp()->compositionName());
    } else {
        // Still a successful init: the effect stays in place and its saved panel values survive in
        // keptSnap_.
        KXLog("\t\terr: %s - no composition could be read, frames pass through unchanged: %s", kInit, path_.c_str());
    }
    return true;
}

std::string QCFXObject::description() const { return "<QCFXObject " + resourcePath().value_or("(null)") + ">"; }

void QCFXObject::prepareToBeDeleted() {
    if (deleted()) return;
    if (holder_) holder_->prepareToBeDeleted();
    VidFXObject::prepareToBeDeleted();
}

Value QCFXObject::createSnapshot() {
    if (disabled()) return keptSnap_.get();
    Value snap = VidFXObject::createSnapshot();
    Value panel = hostsComposition() ? holder_->uiBuilder()->createSnapshot() : keptSnap_.get();
    if (!panel.isNull()) snap.set("uiBuilder", std::move(panel));
    return snap;
}

void QCFXObject::loadSnapshot(const Value& snap) {
    if (deleted()) return;
    if (disabled()) {
        keptSnap_.set(snap);
        return;
    }
    VidFXObject::loadSnapshot(snap);
    const Value& panel = snap["uiBuilder"];
    if (panel.isNull()) return;
    if (hostsComposition())
        holder_->uiBuilder()->loadSnapshot(panel);
    else
        keptSnap_.set(panel);
}

Ref<VidFXObject> QCFXObject::copyEffect() {
    // A disabled effect has no holder and therefore yields no copy.
    if (deleted() || !holder_ || !resourcePath()) return nullptr;
    Ref<VidFXObject> copy = takeSettingsInto(initWithFile(*resourcePath(), context_, size()));
    // Setting the path marks it as changed, so the copy's own composition receives it at its next
    // processed frame.
    if (auto qc = std::dynamic_pointer_cast<QCFXObject>(copy))
        if (const std::optional<std::string> path = layerFilePath()) qc->setLayerFilePath(*path);
    return copy;
}

void QCFXObject::setSize(gfx::Size size) {
    VidFXObject::setSize(size);
    if (holder_) holder_->setSize(size);
}

bool QCFXObject::matchesSnap(const Value& snap) const { return matchesResourceSnap(snap); }

bool QCFXObject::verySimilarToSnap(const Value& snap) const { return resourceNameMatchesSnap(snap); }

void QCFXObject::setUIItemDescription(const std::string& description) {
    VidFXObject::setUIItemDescription(description);
    // Reads the description back from the base class, so the holder gets the value stored there.
    if (holder_) holder_->setUIItemDescription(uiItemDescription());
}

void QCFXObject::setLayerFilePath(const std::string& path) { filePath_.set({path, true}); }

std::optional<std::string> QCFXObject::layerFilePath() const { return filePath_.get().path; }

bool QCFXObject::filePathNeedsUpdate() const { return filePath_.get().needsUpdate; }

void QCFXObject::processFrame(KXFrame& frame, double a) {
    if (!holder_) return;
    // The layer's file path, once per change, to a composition that takes it.
    if (holder_->hasFXFilePathInput()) {
        const FilePath fp = filePath_.get();
        // The flag is cleared only when the scene accepts the value; otherwise the next frame
        // tries again.
        if (fp.needsUpdate && fp.path && holder_->scene()->setValueForInputKey(Value(*fp.path), "layerFilePath"))
            filePath_.set({fp.path, false});
    }
    renderAndMix(frame, a, [this](KXFrame& f, const VidFXOutputChoice&) { holder_->applyFilterToFrame(&f); });
}
