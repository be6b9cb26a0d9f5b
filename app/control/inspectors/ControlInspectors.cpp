/*
 * Runs the install() of six inspector classes one after another; no state is kept here, so what a
 * repeated call does rests on each class, as with the function-local static in
 * CueValueDataSourceInspector::install().
 */
#include "app/control/inspectors/ControlInspectors.h"

#include "app/control/inspectors/BoolNodeReceiverInspector.h"
#include "app/control/inspectors/ColorNodeReceiverInspector.h"
#include "app/control/inspectors/CueValueDataSourceInspector.h"
#include "app/control/inspectors/FloatNodeReceiverInspector.h"
#include "app/control/inspectors/NumFXChainInspector.h"
#include "app/control/inspectors/StringNodeReceiverInspector.h"

namespace controlinspectors {
void install() {
    FloatNodeReceiverInspector::install();
    BoolNodeReceiverInspector::install();
    StringNodeReceiverInspector::install();
    ColorNodeReceiverInspector::install();
    NumFXChainInspector::install();
    CueValueDataSourceInspector::install();
}
}  // namespace controlinspectors
