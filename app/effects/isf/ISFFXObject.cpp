/*
 * Registers shader files as a kind of video effect and runs each through its own ISFHolder. The
 * factory sets the size, lets init() create the holder and then has the interface loaded. For a
 * frame, the base class picks the output and does the mixing, while the holder does the rendering.
 * Snapshots, size and description go to the base class first and then to the holder.
 */
#include "app/effects/isf/ISFFXObject.h"

#include <filesystem>

#include "app/effects/core/VidFXAssetRef.h"
#include "app/effects/core/VidFXKind.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"

namespace {
Ref<VidFXObject> makeFromFile(const VidFXKind::Request& r) {
    return ISFFXObject::initWithFile(r.resource, r.context, r.size);
}
}  // namespace

// Links the ISF asset kind to makeFromFile, so an effect can be created from a request without its
// class being named there.
JEXO_REGISTER_KIND(ISFFXObject, "VidFXObject", nullptr,
                   (ClassRegistry::Kind{VidFXAssetRef::kISF, 0, VidFXKind{VidFXKind::kHosted, makeFromFile}}))

namespace {
const char* const kInit = "-[ISFFXObject initWithFile:context:sized:]";

}  // namespace

Ref<ISFFXObject> ISFFXObject::initWithFile(const std::string& path, const Ref<gl::Context>& context, gfx::Size size) {
    if (path.empty() || !context || size.width < 1 || size.height < 1) {
        KXLog("\t\terr: %s - BAIL", kInit);
        KXLog("\t\terr file was %s", path.empty() ? "(null)" : path.c_str());
        return nullptr;
    }
    Ref<ISFFXObject> effect = makeObject<ISFFXObject>(path, context);
    // init() passes size() to the holder, so the size has to be in place before it runs.
    effect->setSizeValue(size);
    if (!effect->init()) {
        // A failed init() may leave the object partly set up, so it is torn down before the
        // reference is dropped.
        effect->prepareToBeDeleted();
        return nullptr;
    }
    effect->loadInterfaceOnMainThread();
    return effect;
}

bool ISFFXObject::init() {
    if (!VidFXObject::init()) return false;
    setResourcePath(path_);
    setName(std::filesystem::path(path_).stem().string());
    holder_ = ISFHolder::initWithFile(path_, context_, size());
    if (!holder_) {
        KXLog("\t\terr: %s - BAIL", kInit);
        KXLog("\t\terr file was %s", path_.c_str());
        return false;
    }
    return true;
}

std::string ISFFXObject::description() const { return "<ISFFXObject " + resourcePath().value_or("(null)") + ">"; }

void ISFFXObject::prepareToBeDeleted() {
    if (deleted()) return;
    // The holder goes first, while the base class is still intact; its teardown waits for a render
    // in progress.
    if (holder_) holder_->prepareToBeDeleted();
    VidFXObject::prepareToBeDeleted();
}

void ISFFXObject::processFrame(KXFrame& frame, double a) {
    if (!holder_) {
        KXLog("\t\terr- %s", "-[ISFFXObject processPassedPtr:]");
        return;
    }
    renderAndMix(frame, a, [this](KXFrame& f, const VidFXOutputChoice& choice) {
        // Both choices must be set before the render, because the holder allocates its output
        // buffer from them.
        holder_->setTexTarget(choice.texTarget);
        holder_->setRenderToIOSurface(choice.ioSurface);
        holder_->applyFilterToFrame(&f);
    });
}

Value ISFFXObject::createSnapshot() {
    Value snap = VidFXObject::createSnapshot();
    if (holder_) {
        Value panel = holder_->uiBuilder()->createSnapshot();
        // The panel's values go under their own key, and loadSnapshot() looks for the same one. An
        // empty panel adds no key.
        if (!panel.isNull()) snap.set("uiBuilder", std::move(panel));
    }
    return snap;
}

void ISFFXObject::loadSnapshot(const Value& snap) {
    if (deleted()) return;
    // The base settings are restored even when the snapshot has no panel part.
    VidFXObject::loadSnapshot(snap);
    if (const Value& panel = snap["uiBuilder"]; !panel.isNull()) {
        if (holder_)
            holder_->uiBuilder()->loadSnapshot(panel);
        else
            KXLog("\t\terr, uiBuilder nil %s", "-[ISFFXObject loadSnapshot:]");
    }
}

Ref<VidFXObject> ISFFXObject::copyEffect() {
    if (deleted() || !holder_ || !resourcePath()) return nullptr;
    // The copy loads the file again and gets a holder of its own. 1 x 1 is the smallest size
    // initWithFile() accepts; takeSettingsInto() handles the settings.
    return takeSettingsInto(initWithFile(*resourcePath(), holder_->sharedContext(), {1, 1}));
}

void ISFFXObject::setSize(gfx::Size size) {
    VidFXObject::setSize(size);
    if (holder_) holder_->setSize(size);
}

bool ISFFXObject::matchesSnap(const Value& snap) const { return matchesResourceSnap(snap); }

bool ISFFXObject::verySimilarToSnap(const Value& snap) const { return resourceNameMatchesSnap(snap); }

void ISFFXObject::setUIItemDescription(const std::string& description) {
    VidFXObject::setUIItemDescription(description);
    // The holder gets the description as the base class reports it, not the raw argument.
    if (holder_) holder_->setUIItemDescription(uiItemDescription());
}
