/*
 * Names the colour receivers' inspector, creates it on the first install() call and puts it in the
 * receiver class's slot; its behaviour comes from TypedReceiverInspector.
 */
#include "app/control/inspectors/ColorNodeReceiverInspector.h"

ColorNodeReceiverInspector::ColorNodeReceiverInspector() { setName("Color Data Receiver"); }

Ref<ColorNodeReceiverInspector> ColorNodeReceiverInspector::make() { return makeElement<ColorNodeReceiverInspector>(); }

Ref<ColorNodeReceiverInspector> ColorNodeReceiverInspector::install() {
    static Ref<ColorNodeReceiverInspector> instance = [] {
        auto i = make();
        i->installInSlot(ColorNodeReceiver::inspectorInstance());
        return i;
    }();
    return instance;
}
