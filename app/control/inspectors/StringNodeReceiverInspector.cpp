/*
 * Names the inspector of string receivers and puts one shared instance in their inspector slot.
 */
#include "app/control/inspectors/StringNodeReceiverInspector.h"

StringNodeReceiverInspector::StringNodeReceiverInspector() { setName("String Data Receiver"); }

Ref<StringNodeReceiverInspector> StringNodeReceiverInspector::make() {
    return makeElement<StringNodeReceiverInspector>();
}

Ref<StringNodeReceiverInspector> StringNodeReceiverInspector::install() {
    // A static local is initialised once, so later calls return the instance without installing it
    // again.
    static Ref<StringNodeReceiverInspector> instance = [] {
        auto i = make();
        i->installInSlot(StringNodeReceiver::inspectorInstance());
        return i;
    }();
    return instance;
}
