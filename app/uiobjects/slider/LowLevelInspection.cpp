/*
 * Empties the inspectors of a fixed list of classes, sparing one class if asked.
 */
#include "app/uiobjects/slider/LowLevelInspection.h"

#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/control/receivers/ColorNodeReceiver.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/control/receivers/StringNodeReceiver.h"
#include "app/control/senders/DMXSender.h"
#include "app/control/senders/MIDISender.h"
#include "app/control/senders/OSCSender.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"

namespace lowlevelinspection {

void uninspectLowLevelUIItems() { uninspectLowLevelUIItemsExcept(nullptr); }

// A new low-level class joins the sweep by being added here and needs a static uninspectAll().
// Inspectors are emptied in the order listed, and null spares none.
void uninspectLowLevelUIItemsExcept(const std::type_info* except) {
    uninspectAllBut<SliderUIObject, ButtonUIObject, PopUpButtonUIObject, BoolNodeReceiver, FloatNodeReceiver,
                    StringNodeReceiver, ColorNodeReceiver, MIDISender, OSCSender, DMXSender>(except);
}

}  // namespace lowlevelinspection
