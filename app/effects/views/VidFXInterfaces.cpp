// The interfaces of the effects (registered by class name): each makes the effect's view; a
// disabled image-filter or composition effect shows the warning panel in it.

#include "app/effects/core/CIQCWarningView.h"
#include "app/effects/coreimage/CIFXObject.h"
#include "app/effects/qc/QCFXObject.h"
#include "app/effects/views/KXLUTObjectView.h"
#include "app/effects/views/KXRGBTrailsView.h"
#include "app/effects/views/VidFXObjectCropView.h"
#include "app/effects/views/VidFXObjectView.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {
// Effect is the class whose disabled() is asked, so the owner is cast again after the general
// builder has run. An owner that is no effect yields an empty list, which is why front() is
// guarded.
template <class Effect>
std::vector<Ref<Object>> buildImageFilterEffect(const Ref<Object>& owner) {
    std::vector<Ref<Object>> objects = VidFXObjectView::buildForEffect(owner);
    auto effect = std::dynamic_pointer_cast<Effect>(owner);
    auto view = objects.empty() ? nullptr : std::dynamic_pointer_cast<ui::View>(objects.front());
    // The state is read once, while the interface is built; a later change of disabled() neither
    // adds nor removes the panel here.
    if (effect && view && effect->disabled()) {
        Ref<CIQCWarningView> warning = CIQCWarningView::initWithFrame(gfx::Rect(10, 10, 100, 35));
        warning->setAutoresizingMask(18);
        // buildForEffect has already run awakeFromNib, so the panel joins the view after the
        // controls added there.
        view->addSubview(warning);
    }
    return objects;
}
}  // namespace

// The registered name and the template argument must be the same class, since the cast to Effect
// decides whether disabled() is looked at. Effects with no extra controls or warning share
// VidFXObjectView::buildForEffect below.
JEXO_REGISTER_INTERFACE(CIFXObject, buildImageFilterEffect<CIFXObject>)
JEXO_REGISTER_INTERFACE(QCFXObject, buildImageFilterEffect<QCFXObject>)

JEXO_REGISTER_INTERFACE(VidFXObjectCrop, VidFXObjectCropView::buildForCrop)
JEXO_REGISTER_INTERFACE(VRAMDelay, VidFXObjectView::buildForEffect)
JEXO_REGISTER_INTERFACE(ISFFXObject, VidFXObjectView::buildForEffect)
JEXO_REGISTER_INTERFACE(FFGLFXObject, VidFXObjectView::buildForEffect)
JEXO_REGISTER_INTERFACE(VuoFXObject, VidFXObjectView::buildForEffect)
JEXO_REGISTER_INTERFACE(KXLUT, KXLUTObjectView::buildForLUTEffect)
JEXO_REGISTER_INTERFACE(KXLUTMixer, KXLUTObjectView::buildForLUTEffect)
JEXO_REGISTER_INTERFACE(KXLUTMaskMixer, KXLUTObjectView::buildForLUTEffect)
JEXO_REGISTER_INTERFACE(KXRGBTrails, KXRGBTrailsView::buildForTrails)
