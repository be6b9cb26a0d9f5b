#pragma once
// The element view of one numeric filter: the common element pane with the filter's "On"
// switch. Switching it sets the filter's bypass to the inverse and makes the chain re-check
// whether it runs on every tick and run once more. Main thread.

#include "app/control/numfx/core/NumFXObject.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "platform/ui/Button.h"

class NumFXObjectView : public ObjectChainObjectView {
public:
    static Ref<NumFXObjectView> initWithFrame(const gfx::Rect& frame);
    // A view for the filter, made its element view, the switch showing its enable state.
    static Ref<NumFXObjectView> createForElement(const Ref<NumFXObject>& element);

    void enableButtonUsed(Object* sender);
    void prepareToBeDeleted() override;
    bool viewDeleted() const { return viewDeleted_; }

    // Outlet.
    Ref<ui::Button> enableButton;

protected:
    using ObjectChainObjectView::ObjectChainObjectView;
    friend struct ::ObjectFactory;

private:
    bool viewDeleted_ = false;
};
