#pragma once
// The view of one effect in its chain, a video effect or a numeric filter: the element view
// with the effect's enable switch. Subclasses own the switch (their controls differ) and say
// how the element's enable state is set; the base connects the view and its element and turns
// a use of the switch into the element's state. Main thread.

#include "app/foundation/chains/ObjectChainObjectView.h"

class FXObjectView : public ObjectChainObjectView {
public:
    // The frame an effect's view is made with, before its chain sizes it.
    static gfx::Rect defaultFrame() { return gfx::Rect(0, 0, 280, 60); }

    // The view shows element and is its element view.
    void attachElement(const Ref<ObjectChainObject>& element);
    // The user set the enable switch: the element follows, unless the view or it has gone.
    void enableSwitchUsed(bool on);

protected:
    using ObjectChainObjectView::ObjectChainObjectView;
    // Sets the enable state of element, the view's element.
    virtual void setElementEnabled(ObjectChainObject& element, bool on) = 0;
};
