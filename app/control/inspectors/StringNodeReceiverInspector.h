#pragma once
// The inspector of string receivers ("String Data Receiver").

#include "app/control/inspectors/TypedReceiverInspector.h"
#include "app/control/receivers/StringNodeReceiver.h"

class StringNodeReceiverInspector : public TypedReceiverInspector<StringNodeReceiver> {
public:
    static Ref<StringNodeReceiverInspector> make();
    // The one inspector, made on first use and installed in StringNodeReceiver's class slot.
    static Ref<StringNodeReceiverInspector> install();

protected:
    StringNodeReceiverInspector();
    friend struct ::ObjectFactory;
};
