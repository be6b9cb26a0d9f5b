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
    if (path.empty() || !context || size.width < 1 || size.height < 1) {
        KXLog("\t\terr: %s - BAIL", kInit);
        return nullptr;
    }
    Ref<QCFXObject> effect = makeEffect<QCFXObject>(path);
    if (effect) effect->setSize(size);
    return effect;
}

bool QCFXObject::init() {
    if (!VidFXObject::init()) return false;
    setResourcePath(path_);
    setName(strings::lastPathComponent(path_));
    if (!disabled())
        KXLog("\t\terr: %s - no composition host in this build, frames pass through unchanged: %s", kInit,
              path_.c_str());
    return true;
}

std::string QCFXObject::description() const { return "<QCFXObject " + resourcePath().value_or("(null)") + ">"; }

Value QCFXObject::createSnapshot() {
    if (disabled()) return keptSnap_.get();
    Value snap = VidFXObject::createSnapshot();
    if (Value panel = keptSnap_.get(); !panel.isNull()) snap.set("uiBuilder", std::move(panel));
    return snap;
}

void QCFXObject::loadSnapshot(const Value& snap) {
    if (deleted()) return;
    if (disabled()) {
        keptSnap_.set(snap);
        return;
    }
    VidFXObject::loadSnapshot(snap);
    if (const Value& panel = snap["uiBuilder"]; !panel.isNull()) keptSnap_.set(panel);
}

bool QCFXObject::matchesSnap(const Value& snap) const { return matchesResourceSnap(snap); }

bool QCFXObject::verySimilarToSnap(const Value& snap) const { return resourceNameMatchesSnap(snap); }

void QCFXObject::setLayerFilePath(const std::string& path) { layerFilePath_.set(path); }
