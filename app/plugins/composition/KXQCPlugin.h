#pragma once
// A plug-in that hosts one composition-scene file of the plug-in folders (QCCompHolder, plug-in
// kind): the composition's published inputs are the window's controls (the host's UI builder in
// a scroll view), its outputs nodes below "/<name>" and its image outputs taps "<name>-<key>",
// moved by a rename. Nothing renders the composition here: the canvas's pass
// (renderAllQCPlugins) hands the panel's changes to it and sends the outputs' values, once a
// frame.
//
// Made empty and given its file by loadPath, which names it after the file ("Glow.qtz 1"), or
// restored from a snapshot, which finds its file again by name in the plug-in folders. A file
// not found there keeps the saved path and control values, and saves them again.
//
// Snapshot: the plug-in's keys plus "fullPath", "uiBuilder", "wide" and "high" (kept within
// 1...kMaxSide).

#include <atomic>
#include <mutex>
#include <optional>

#include "app/effects/qc/QCCompHolder.h"
#include "app/plugins/composition/CompositionPlugin.h"

namespace ui {
class ScrollView;
}

class KXQCPlugin : public CompositionPlugin<QCCompHolder> {
    friend struct ::ObjectFactory;

public:
    static constexpr int32_t kMaxSide = 16384;

    static Ref<KXQCPlugin> make();
    void prepareToBeDeleted() override;

    static void renderAllQCPlugins();
    void renderCallback();

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    WeakRef<ui::ScrollView> scrollView;  // set by the interface

protected:
    KXQCPlugin();
};
