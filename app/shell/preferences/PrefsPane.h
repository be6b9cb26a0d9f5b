#pragma once
// One section of the preferences window: it builds its view (with its controls as outlets),
// and its awake step pushes the stored settings into the running system at every start-up.

#include "platform/foundation/Object.h"
#include "platform/ui/View.h"

class PrefsPane : public Object {
public:
    // The pane's view, built on first use with the pane's design size.
    const Ref<ui::View>& view();
    // Runs once, after the view is built.
    virtual void awakeFromNib() {}
    // Ends a pending learn (the window is closing).
    virtual void stopDetecting() {}

protected:
    PrefsPane() = default;
    virtual Ref<ui::View> makePane() = 0;

private:
    Ref<ui::View> view_;
};
