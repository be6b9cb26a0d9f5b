#pragma once
// The inspector of colour receivers ("Color Data Receiver").

#include "app/control/inspectors/TypedReceiverInspector.h"
#include "app/control/receivers/ColorNodeReceiver.h"

class ColorNodeReceiverInspector : public TypedReceiverInspector<ColorNodeReceiver> {
public:
    static Ref<ColorNodeReceiverInspector> make();
    // The one inspector, made on first use and installed in ColorNodeReceiver's class slot.
    static Ref<ColorNodeReceiverInspector> install();

protected:
    ColorNodeReceiverInspector();
    friend struct ::ObjectFactory;
};
