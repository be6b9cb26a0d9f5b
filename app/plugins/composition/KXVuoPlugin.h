#pragma once
// A plug-in that runs one Vuo composition of the plug-in folders on a composition host
// (VuoCompHolder, plug-in kind): the composition's published inputs are the panel's controls
// (the host's UI builder in a scroll view), its outputs are nodes below "/<name>" and its image
// outputs taps "<name>-<port>", all moved by a rename. The canvas renders every live plug-in
// once per frame (renderAllVuoPlugins, on its render thread), at the size of the width and
// height fields (CompositionPlugin).
//
// Made empty ("XXX" as base name, unnamed) and given its file by loadPath, which names it after
// the file ("Blur.vuo 1"), or restored from a snapshot, which finds its file again by name in
// the plug-in folders. A composition not found there keeps the saved path and control values,
// and saves them again, until one loads.
//
// Snapshot: the plug-in's keys plus "fullPath", "uiBuilder" and the controls' keys.
//
// Teardown marks the plug-in gone first and waits for a render in progress before the host
// goes. Everything but the render runs on the main thread.

#include "app/effects/vuo/VuoCompHolder.h"
#include "app/plugins/composition/CompositionPlugin.h"

class KXVuoPlugin : public CompositionPlugin<VuoCompHolder> {
    friend struct ::ObjectFactory;

public:
    static Ref<KXVuoPlugin> make();
    void prepareToBeDeleted() override;

    // The canvas upkeep's pass: every live plug-in renders once.
    static void renderAllVuoPlugins();
    void renderCallback();

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

protected:
    KXVuoPlugin();
    const char* textFieldMethod() const override { return "-[KXVuoPlugin textFieldUsed:]"; }
};
