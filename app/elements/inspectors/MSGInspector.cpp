#include "app/elements/inspectors/MSGInspector.h"

void MSGInspector::tabViewElementChanged() {
    if (auto g = item()) g->inspectReceiverAtIndex(cellinspector::kNone);
    if (valueController) {
        valueController->refresh();
        valueController->popLatentTableSelectionIndex();
        valueController->pushTableSelectionToInspector();
    }
    tablesNeedRefresh_.store(false);
}

void MSGInspector::setUIItemDescription(const std::string& description) {
    ItemInspector::setUIItemDescription(description);
    if (valueController) valueController->setUIItemDescription(uiItemDescription());
}
