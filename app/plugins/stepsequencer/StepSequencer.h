#pragma once
// The step-sequencer control plug-in: tracks of steps (numbers, indices, booleans, colours,
// strings) stepped through in time with its own transport, each track publishing at
// /<plug-in name>/<track name>. Once per control tick the step-sequencer pass advances every
// live sequencer's transport and hands the loop position to its controller.
//
// Threads: the pass runs on "DSProc" (each plug-in inside its own exception guard); creation,
// snapshots, preset loads, renames and inspection on the main thread. While a local preset
// loads, ticks, jumps and inspection changes are skipped, not waited for.

#include <atomic>

#include "app/elements/presets/LocalPresetTargetProtocol.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/clocks/KXTransportControls.h"
#include "app/plugins/stepsequencer/StepSequencerController.h"

class LocalPresetUIObject;

class StepSequencer : public KXPlugin, public TransportControlsDelegate, public LocalPresetTargetProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<StepSequencer> make();
    void prepareToBeDeleted() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void setPluginName(const std::string& name) override;
    void pushUIItemDescriptionToItems(const std::string& description) override;
    void setInspected(bool inspected) override;

    // The step-sequencer pass of one control tick; always reports the pass complete.
    static void threadedSSDSCallback();
    static std::vector<Ref<StepSequencer>> livePlugins();
    void threadProc();
    void transCtrlTimeChanged() override;
    // Jumps the transport to the loop position t (0 to 1); the next tick publishes from there.
    void setTimeTo(double t);

    Value createLocalPresetSnapshot() override;
    void loadLocalPresetSnapshot(const Value& snap) override;
    // An older sequencer's own state as a current local-preset snapshot (null for no dictionary).
    static Value convertB7LocalPresetSnapDict(const Value& old);

    const Ref<StepSequencerController>& sequencerController() const { return controller_; }
    const Ref<KXTransportControls>& transportControls() const { return transport_; }
    const Ref<LocalPresetUIObject>& localPresetControl() const { return localPresetControl_; }

protected:
    StepSequencer() = default;

private:
    static void classInit();
    std::atomic<bool> deleted_{false}, loadingPreset_{false};
    Ref<StepSequencerController> controller_ = StepSequencerController::make();
    Ref<KXTransportControls> transport_;
    Ref<LocalPresetUIObject> localPresetControl_;
};
