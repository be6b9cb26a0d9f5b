/*
 * Runs one image filter as a video effect by delegating rendering, parameters and size to a
 * CIFilterHolder. Creation looks the filter up by name, initialises the effect, then requests its
 * view. Each frame goes through the base class's render-and-mix pattern, with the holder doing the
 * filtering in between. A null holder marks the disabled state, in which frames pass unchanged and
 * snapshots are only stored and returned.
 */
#include "app/effects/coreimage/CIFXObject.h"

#include "app/effects/core/CIQCWarningView.h"
#include "app/effects/core/VidFXAssetRef.h"
#include "app/effects/core/VidFXKind.h"
#include "platform/coreimage/CIAttributes.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"

namespace {
// An image-filter effect of the filter of that name; nullptr (logged) when there is none.
Ref<VidFXObject> imageFilterEffect(const VidFXKind::Request& r) {
    Ref<CIFilter> filter = CIFilter::filterWithName(r.resource);
    if (!filter) {
        KXLog("\t\terr: %s - no image filter named \"%s\"", r.caller, r.resource.c_str());
        return nullptr;
    }
    return CIFXObject::initWithCIFilter(filter, r.context, r.size);
}
}  // namespace

JEXO_REGISTER_KIND(CIFXObject, "VidFXObject", nullptr,
                   (ClassRegistry::Kind{VidFXAssetRef::kCoreImage, 0,
                                        VidFXKind{VidFXKind::kHosted, imageFilterEffect}}))

namespace {
const char* const kInit = "-[CIFXObject initWithCIFilter:context:sized:]";
}  // namespace

Ref<CIFXObject> CIFXObject::initWithCIFilter(const Ref<CIFilter>& filter, const Ref<gl::Context>& context,
                                             gfx::Size size) {
    if (!filter || !context || size.width < 1 || size.height < 1) {
        KXLog("\t\terr: %s - BAIL", kInit);
        return nullptr;
    }
    Ref<CIFXObject> effect = makeObject<CIFXObject>(filter, context);
    // Must precede init, which builds the host at size(); otherwise the host would start from the
    // default 320 x 240.
    effect->setSizeValue(size);
    if (!effect->init()) {
        effect->prepareToBeDeleted();
        return nullptr;
    }
    effect->loadInterfaceOnMainThread();
    return effect;
}

bool CIFXObject::init() {
    if (!VidFXObject::init()) return false;
    const Value attributes = filter_->attributes();
    const Value& display = attributes[kCIAttributeFilterDisplayName];
    // A filter whose display name is missing or not a string is called by its filter name.
    setName(display.isString() ? display.asString() : filter_->name());
    setResourcePath(filter_->name());
    // Succeeds without a host, so the effect keeps its place in the chain; the null holder is what
    // disabled() tests from here on.
    if (localCIQCWarningType() == kCIQCWarningDisabled) {
        filter_.reset();
        return true;
    }
    filterHolder_ = CIFilterHolder::initWithCIFilter(filter_, context_, size());
    filter_.reset();
    if (!filterHolder_) {
        KXLog("\t\terr: %s - BAIL", kInit);
        return false;
    }
    return true;
}

std::string CIFXObject::description() const { return "<CIFXObject " + resourcePath().value_or("(null)") + ">"; }

void CIFXObject::prepareToBeDeleted() {
    if (deleted()) return;
    if (filterHolder_) filterHolder_->prepareToBeDeleted();
    VidFXObject::prepareToBeDeleted();
}

void CIFXObject::processFrame(KXFrame& frame, double a) {
    if (!filterHolder_) return;
    // The texture target and surface choice are set anew before each render because the next
    // effect in the chain may change.
    renderAndMix(frame, a, [this](KXFrame& f, const VidFXOutputChoice& choice) {
        filterHolder_->setTexTarget(choice.texTarget);
        filterHolder_->setRenderToIOSurface(choice.ioSurface);
        filterHolder_->applyFilterToFrame(f);
    });
}

Value CIFXObject::createSnapshot() {
    // Returns the last loaded snapshot verbatim, so saving while disabled keeps the filter's
    // settings.
    if (disabled()) {
        std::lock_guard lock(warningSnapLock_);
        return warningSnap_;
    }
    Value snap = VidFXObject::createSnapshot();
    Value panel = filterHolder_->uiBuilder()->createSnapshot();
    // The key is left out when the panel has nothing to save, and loadSnapshot skips an absent
    // one.
    if (!panel.isNull()) snap.set("uiBuilder", std::move(panel));
    return snap;
}

void CIFXObject::loadSnapshot(const Value& snap) {
    if (deleted()) return;
    if (disabled()) {
        std::lock_guard lock(warningSnapLock_);
        warningSnap_ = snap;
        return;
    }
    VidFXObject::loadSnapshot(snap);
    if (const Value& panel = snap["uiBuilder"]; !panel.isNull()) filterHolder_->uiBuilder()->loadSnapshot(panel);
}

Ref<VidFXObject> CIFXObject::copyEffect() {
    if (deleted() || disabled()) return nullptr;
    Ref<CIFilter> filter = filterHolder_->filter();
    // Looks up a new filter by name rather than handing this host's filter to the copy; the
    // settings follow through takeSettingsInto.
    Ref<CIFilter> fresh = filter ? CIFilter::filterWithName(filter->name()) : nullptr;
    if (!fresh) return nullptr;
    return takeSettingsInto(initWithCIFilter(fresh, context_, size()));
}

void CIFXObject::setSize(gfx::Size size) {
    VidFXObject::setSize(size);
    if (filterHolder_) filterHolder_->setSize(size);
}

bool CIFXObject::matchesSnap(const Value& snap) const { return matchesResourceSnap(snap); }

bool CIFXObject::verySimilarToSnap(const Value& snap) const { return resourceNameMatchesSnap(snap); }

void CIFXObject::setUIItemDescription(const std::string& description) {
    VidFXObject::setUIItemDescription(description);
    // Passes on the description as the base now reports it, not the raw argument.
    if (filterHolder_) filterHolder_->setUIItemDescription(uiItemDescription());
}
