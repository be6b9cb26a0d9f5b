/*
 * Shows the receivers of one slider grid: a table refresh drops the inspected receiver, redraws
 * and inspects the selected row anew, or only redraws while a learn waits.
 */
#include "app/elements/inspectors/MSGInspector.h"

void MSGInspector::tabViewElementChanged() {
    auto g = item();
    // A refresh keeps a receiver that waits for a learn inspected.
    const bool learning = g && receiverLearnWaiting(*g);
    if (g && !learning) g->inspectReceiverAtIndex(cellinspector::kNone);
    if (valueController) {
        valueController->refresh();
        if (!learning) {
            // The remembered selection must be back in the table before it is pushed.
            valueController->popLatentTableSelectionIndex();
            valueController->pushTableSelectionToInspector();
        }
    }
    tablesNeedRefresh_.store(false);
}

void MSGInspector::setUIItemDescription(const std::string& description) {
    ItemInspector::setUIItemDescription(description);
    if (valueController) valueController->setUIItemDescription(uiItemDescription());
}
