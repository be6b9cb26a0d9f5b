#include "app/foundation/chains/FXObjectView.h"

#include "app/foundation/chains/ObjectChainObject.h"

void FXObjectView::attachElement(const Ref<ObjectChainObject>& element) {
    setObject(element);
    if (element) element->setObjectView(selfRef<FXObjectView>());
}

void FXObjectView::enableSwitchUsed(bool on) {
    if (deleted()) return;
    if (Ref<ObjectChainObject> element = object()) setElementEnabled(*element, on);
}
