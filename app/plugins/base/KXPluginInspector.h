#pragma once
// The one inspector of the project's plug-ins: it shows only an inspected plug-in that has no
// window of its own (its content view moves into the inspector's container), so it is in the
// workspace chain only while there is one; a plug-in with a window is inspected without
// showing anything here. Main thread.

#include "app/foundation/windows/DragTabViewControllerInspector.h"

class KXPlugin;

class KXPluginInspector : public DragTabViewControllerInspector {
    friend struct ::ObjectFactory;

public:
    static Ref<KXPluginInspector> make();

    // The inspected plug-ins without a window: how many, and the first.
    int countOfShownPlugins() const;
    Ref<KXPlugin> firstShownPlugin() const;

    bool quietlyAddOrRemoveFromChainIfNecessary() override;
    bool refresh() override;

protected:
    KXPluginInspector() = default;
};
