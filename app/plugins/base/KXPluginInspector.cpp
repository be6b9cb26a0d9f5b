/*
 * Decides which inspected plug-in the shared inspector shows and when it belongs in the workspace
 * chain. Both questions rest on isShown, tested afresh on the inspected objects at each call, so
 * opening or closing a plug-in's window changes the answer without any bookkeeping here.
 */
#include "app/plugins/base/KXPluginInspector.h"

#include "app/foundation/chains/KXNSNibCache.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/plugins/base/KXPlugin.h"

namespace {
bool isShown(const Ref<Object>& object) {
    auto plugin = std::dynamic_pointer_cast<KXPlugin>(object);
    return plugin && plugin->inspected() && !plugin->dragTabWindow();
}
}  // namespace

Ref<KXPluginInspector> KXPluginInspector::make() {
    auto inspector = makeObject<KXPluginInspector>();
    // The panel inspector's interface: its pane and the container the content moves into.
    KXNSNibCache::instantiateNibNamed("DragTabViewControllerInspector", inspector);
    return inspector;
}

int KXPluginInspector::countOfShownPlugins() const {
    int count = 0;
    inspectedObjects()->lockForEach([&](const Ref<Object>& object) {
        // The bool adds 0 or 1: three inspected plug-ins, one of them in a window, count 2.
        count += isShown(object);
        return true;
    });
    return count;
}

Ref<KXPlugin> KXPluginInspector::firstShownPlugin() const {
    Ref<KXPlugin> first;
    inspectedObjects()->lockForEach([&](const Ref<Object>& object) {
        if (!isShown(object)) return true;
        first = std::dynamic_pointer_cast<KXPlugin>(object);
        // False ends the walk, so a later match cannot replace the first.
        return false;
    });
    return first;
}

bool KXPluginInspector::quietlyAddOrRemoveFromChainIfNecessary() {
    const bool showing = countOfShownPlugins() > 0;
    const bool inChain = chain() != nullptr;
    // When showing and inChain agree, the chain is left alone and the answer is false.
    if (showing && !inChain)
        return InspectorChainManager::quietlyAddInspectorToWorkspaceChain(selfRef<InspectorObject>());
    if (!showing && inChain) return quietlyRemoveFromChain();
    return false;
}

bool KXPluginInspector::refresh() {
    if (deleted()) return false;
    Ref<KXPlugin> shown = firstShownPlugin();
    // The base shows the first inspected panel: here only one without a window.
    if (!shown || shown != std::dynamic_pointer_cast<KXPlugin>(firstInspectedObject()))
        return InspectorObject::refresh();
    // The answer reports the panel refresh alone; a changed name does not count.
    const bool changed = DragTabViewControllerInspector::refresh();
    setName(shown->controllerTabTitle());
    return changed;
}
