#pragma once
// The element view of one numeric filter: the common effect view with the filter's "On"
// switch. Switching it sets the filter's bypass to the inverse and makes the chain re-check
// whether it runs on every tick and run once more. Main thread.

#include "app/control/numfx/core/NumFXObject.h"
#include "app/foundation/chains/FXObjectView.h"
#include "platform/ui/Button.h"

class NumFXObjectView : public FXObjectView {
public:
    static Ref<NumFXObjectView> initWithFrame(const gfx::Rect& frame);
    // A view for the filter, made its element view, the switch showing its enable state.
    static Ref<NumFXObjectView> createForElement(const Ref<NumFXObject>& element);

    void enableButtonUsed(Object* sender);
    bool viewDeleted() const { return deleted(); }

    // Outlet.
    Ref<ui::Button> enableButton;

protected:
    using FXObjectView::FXObjectView;
    friend struct ::ObjectFactory;
    // Makes the "On" switch at the bottom left.
    void addEnableButton();
    void setElementEnabled(ObjectChainObject& element, bool on) override;
};
