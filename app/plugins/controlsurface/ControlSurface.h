#pragma once
// "Control Surface": a plug-in built by hand, whose window shows its canvas (ControlSurfaceView)
// below its local preset strip. Every item publishes its value on /<surface>/<key> of the main
// address space: the items used since the last pass publish once each in the publish pass of
// every control tick (on "ControlSurfaceDS"), read when the pass runs. While the OSCQuery switch
// is on, the same pass writes their values into /OSCQUERY/<surface>/<key> of the OSCQuery
// address space and streams them to listening clients (ControlSurfaceQueryNodes). Renaming the surface
// moves its node tree; a surface being restored publishes nothing until the restore is done.
// Inspecting the surface inspects its canvas (the "User Interface Inspector").
//
// Snapshot: the plug-in's keys plus "oscq" (the OSCQuery switch), "state" (the canvas's
// local-preset snapshot) and "lclPrsts" (the preset strip). Main thread, except the pass.

#include <atomic>

#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/controlsurface/ControlSurfaceView.h"
#include "platform/foundation/Hook.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"

class LocalPresetUIObject;

class ControlSurface : public KXPlugin {
    friend struct ::ObjectFactory;

public:
    static Ref<ControlSurface> make();
    void prepareToBeDeleted() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void setPluginName(const std::string& name) override;
    void setInspected(bool inspected) override;
    void pushUIItemDescriptionToItems(const std::string& description) override;

    // The publish pass of every live surface, in creation order (the control tick's hook).
    static void publishCallbackForAll();
    // This surface's used items, each publishing its value once; answers how many did.
    size_t publishCallback();
    static std::vector<Ref<ControlSurface>> liveSurfaces();
    // Makes the queue "ControlSurfaceDS" and installs the pass into the control tick (the shell
    // at launch; the first surface made otherwise).
    static void installServices() { classInit(); }

    bool oscQueryEnableState() const { return oscQueryEnabled_.load(); }
    // Rebuilds the canvas from its own snapshot under the new switch; nothing when unchanged.
    // On: /OSCQUERY/<surface> is announced as added; off: it is removed and announced.
    void setOSCQueryEnableState(bool on);
    // "/OSCQUERY/<surface>".
    std::string oscQueryPath() const;

    // What the OSCQuery side is told (the application's OSCQuery server installs it): a subtree
    // of the OSCQuery address space added, removed (from the space, and announced when
    // tellClients), renamed (moved in the space and announced) or changed.
    struct OSCQueryNotice {
        enum class Kind { Added, Removed, Renamed, Changed };
        Kind kind;
        std::string path, to;
        bool tellClients = true;
    };
    static Hook<void(const OSCQueryNotice&)> oscQueryNotice;
    // The OSCQuery address space the items' nodes live in (none: no nodes are made), and the
    // stream of an item's published value to the OSCQuery clients listening to its address.
    static Hook<Ref<OSCAddressSpace>()> oscQueryAddressSpace;
    static Hook<void(const Ref<OSCMessage>&)> oscQueryStream;

    const Ref<ControlSurfaceView>& controlSurfaceView() const { return canvas_; }
    const Ref<LocalPresetUIObject>& localPresetItem() const { return presets_; }
    bool snapRestoring() const { return snapRestoring_.load(); }

protected:
    ControlSurface();

private:
    static void classInit();
    Ref<ControlSurfaceView> canvas_;
    Ref<LocalPresetUIObject> presets_;
    std::atomic<bool> snapRestoring_{false};
    std::atomic<bool> oscQueryEnabled_{false};
};
