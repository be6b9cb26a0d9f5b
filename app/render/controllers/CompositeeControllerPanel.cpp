// The parameter panel of an image-filter composition mode: the Compositee's filter host keeps
// the panel of the filter in use, whose changed values reach the composition filter at each
// render; the tab shows the panel while that mode is in use.

#include "app/effects/coreimage/CIFilterHolder.h"
#include "app/render/controllers/CompositeeController.h"
#include "platform/coreimage/CIFilter.h"

Ref<FXParameterPanel> CompositeeController::parameterPanel() {
    if (objectDeleted() || compositee_->glCompFlag() || compositee_->compMode() != kCompModeCoreImage) return nullptr;
    Ref<CIFilterHolder> holder = compositee_->ciCompHolder();
    return holder ? holder->uiBuilder() : nullptr;
}

bool CompositeeController::selectCompModeAsset(const std::string& title, const Value& assetSnapDict) {
    if (!selectCompModeNamed(title)) return false;
    // A panel rebuild still queued keeps the snapshot for its items.
    if (Ref<FXParameterPanel> panel = parameterPanel(); panel && assetSnapDict.isDictionary())
        panel->loadSnapshot(assetSnapDict);
    return true;
}

void CompositeeController::useCompositionFilterPanel(const std::string& filterName) {
    Ref<CIFilterHolder> holder = compositee_->ciCompHolder();
    if (!holder) {
        // No context: a composition mode uses only the host's filter description and panel.
        holder = CIFilterHolder::initWithCIFilter(nullptr, nullptr, gfx::Size{1, 1});
        if (!holder) return;
        compositee_->setCICompHolder(holder);
    }
    // Rebuilds the panel on the main thread.
    holder->setFilter(CIFilter::filterWithName(filterName));
}
