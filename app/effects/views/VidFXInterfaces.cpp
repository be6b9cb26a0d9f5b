// The interfaces of the built-in effects: each makes the effect's view.

#include "app/effects/views/VidFXObjectView.h"
#include "platform/ui/InterfaceRegistry.h"

JEXO_REGISTER_INTERFACE(VidFXObjectCrop, VidFXObjectView::buildForEffect)
JEXO_REGISTER_INTERFACE(VRAMDelay, VidFXObjectView::buildForEffect)
