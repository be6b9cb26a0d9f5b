// The parameter panel of an image-filter or composition-scene composition mode: the
// Compositee's host keeps the panel of the filter or scene in use, whose changed values reach it
// at each render; the tab shows the panel while that mode is in use.

#include "app/effects/coreimage/CIFilterHolder.h"
#include "app/effects/qc/QCCompHolder.h"
#include "app/render/controllers/CompositeeController.h"
#include "platform/coreimage/CIFilter.h"

Ref<UIBuilder> CompositeeController::parameterPanel() {
    if (objectDeleted() || compositee_->glCompFlag()) return nullptr;
    if (compositee_->compMode() == kCompModeQuartzComposer) {
        Ref<QCCompHolder> holder = compositee_->qcCompHolder();
        return holder && holder->scene() && holder->scene()->filePath() ? holder->uiBuilder() : nullptr;
    }
    if (compositee_->compMode() != kCompModeCoreImage) return nullptr;
    Ref<CIFilterHolder> holder = compositee_->ciCompHolder();
    return holder ? holder->uiBuilder() : nullptr;
}

bool CompositeeController::selectCompModeAsset(const std::string& title, const Value& assetSnapDict) {
    if (!selectCompModeNamed(title)) return false;
    loadPanelSnapshot(parameterPanel(), assetSnapDict);
    return true;
}

void CompositeeController::loadPanelSnapshot(const Ref<UIBuilder>& panel, const Value& snapshot) {
    // A panel rebuild still queued keeps the snapshot for its items.
    if (panel && snapshot.isDictionary()) panel->loadSnapshot(snapshot);
}

void CompositeeController::useCompositionFilterPanel(const std::string& filterName, const Value& panelSnapshot) {
    Ref<CIFilterHolder> holder = compositee_->ciCompHolder();
    if (!holder) {
        // No context: a composition mode uses only the host's filter description and panel.
        holder = CIFilterHolder::initWithCIFilter(nullptr, nullptr, gfx::Size{1, 1});
        if (!holder) return;
        compositee_->setCICompHolder(holder);
    }
    // Rebuilds the panel on the main thread.
    holder->setFilter(CIFilter::filterWithName(filterName));
    loadPanelSnapshot(holder->uiBuilder(), panelSnapshot);
}
