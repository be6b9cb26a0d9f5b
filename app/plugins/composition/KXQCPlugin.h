#pragma once
// A plug-in that hosts one composition-scene file of the plug-in folders (QCCompHolder, plug-in
// kind): the composition's published inputs are the window's controls (the host's UI builder in
// a scroll view, above the width, height and "Refresh" row of CompositionPlugin), its outputs
// nodes below "/<name>" and its image outputs taps "<name>-<key>", moved by a rename. Its own
// picture is published on the root tap "<name>-root", made when the plug-in is first named and
// renamed with it. Nothing renders the composition here: the canvas's pass
// (renderAllQCPlugins) hands the panel's changes to it, sends the outputs' values and sets the
// root tap's (transparent) frame of the render size, once a frame.
//
// Made empty and given its file by loadPath, which names it after the file ("Glow.qtz 1"), or
// restored from a snapshot, which finds its file again by name in the plug-in folders. A file
// not found there keeps the saved path and control values, and saves them again.
//
// Snapshot: the plug-in's keys plus "fullPath", "uiBuilder" and the controls' keys.

#include "app/effects/qc/QCCompHolder.h"
#include "app/plugins/composition/CompositionPlugin.h"

class KXTapSend;

class KXQCPlugin : public CompositionPlugin<QCCompHolder> {
    friend struct ::ObjectFactory;

public:
    static Ref<KXQCPlugin> make();
    void prepareToBeDeleted() override;

    static void renderAllQCPlugins();
    void renderCallback();

    // The root tap (nullptr until the plug-in is named).
    Ref<KXTapSend> rootTap() const;

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

protected:
    KXQCPlugin();
    void pluginNamed(const std::string& name) override;
    const char* textFieldMethod() const override { return "-[KXQCPlugin textFieldUsed:]"; }

private:
    mutable std::mutex rootTapLock_;  // the render reads it, a rename replaces its name
    Ref<KXTapSend> rootTap_;
};
