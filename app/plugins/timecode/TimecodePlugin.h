#pragma once
// The timecode plug-in: takes one time from its source (MTC, LTC, a decimal node or its own
// clock), publishes it below its own name ("Timecode", "Time since last ref", "Last ref
// index", "Last ref name", "FPS"), relates it to a sorted list of named reference times and
// hands it to its outputs. The class keeps the registry of live timecode plug-ins (held
// weakly, in creation order) and runs their pass once per control tick on "DSProc", after the
// clock engines.
//
// Values are published on the thread the source pushes from; the panel's views change on the
// main thread only (its button and pop-up models accept calls from any thread).

#include <mutex>
#include <optional>

#include "app/elements/presets/LocalPresetTargetProtocol.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/timecode/TimecodeReceiver.h"
#include "app/plugins/timecode/TimecodeSender.h"
#include "kits/glkit/FPSThrottler.h"
#include "platform/basics/MutLockArray.h"
#include "platform/basics/MutNRLockArray.h"

namespace ui {
class Button;
class PopUpButton;
class TextField;
}  // namespace ui
class ButtonUIObject;
class KXButton;
class KXPopUpButton;
class LocalPresetUIObject;
class LocalPresetUIObjectControl;
class OSCNode;
class PopUpButtonUIObject;
class TimecodePluginSettings;

class TimecodePluginRefTime : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<TimecodePluginRefTime> make(const std::string& name = {}, double time = 0);
    std::string name() const;
    void setName(const std::string& name);
    double time() const;
    void setTime(double seconds);
    // {"n": name, "t": seconds}.
    Value createSnapshot() const;
    void loadSnapshot(const Value& snap);
    // An older snapshot of the same keys stored the time one frame early; nothing for a null
    // snapshot or a rate not above 0.
    void loadLegacySnapshot(const Value& snap, double fps);

protected:
    TimecodePluginRefTime() = default;

private:
    mutable std::mutex lock_;
    std::string name_;
    double time_ = 0;
};

class TimecodePlugin : public KXPlugin, public TimecodePluginReceiverDelegate, public LocalPresetTargetProtocol {
    friend struct ::ObjectFactory;

public:
    // clock: the time base of the generated source (tests).
    static Ref<TimecodePlugin> make(const Ref<KXGLKitClock>& clock = nullptr);
    void prepareToBeDeleted() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    // A local preset: the base snapshot with the source, the reference times, the outputs and
    // the panel's controls.
    Value createLocalPresetSnapshot() override;
    void loadLocalPresetSnapshot(const Value& snap) override;
    // Moves the node tree (only when the name really changed) and makes missing nodes.
    void setPluginName(const std::string& name) override;
    void setInspected(bool inspected) override;
    void pushUIItemDescriptionToItems(const std::string& description) override;

    // This plug-in's step of the pass.
    void threadProc();
    Ref<TimecodePluginSender> createSender();
    void deleteSenderAtIndex(long index);
    Ref<TimecodePluginRefTime> createRefTime();
    void deleteRefTimeAtIndex(long index);
    std::string createUniqueRefTimeName() const;
    bool isRefTimeNameUnique(const std::optional<std::string>& name) const;
    void sortRefTimes();
    void populateRefTimesPUB();
    void createDataSources();
    double fps() const;
    const Ref<TimecodePluginReceiver>& rxr() const { return rxr_; }
    const Ref<MutLockArray<TimecodePluginSender>>& senders() const { return senders_; }
    const Ref<MutLockArray<TimecodePluginRefTime>>& refTimes() const { return refTimes_; }
    // The full name of the "Timecode" node; "" once deleted or without it.
    std::string dataSourceAddressPath() const;
    Ref<TimecodePluginSettings> pluginSettings() const;
    void refreshSettingsIfInspected();

    // The receiver's delegate.
    void receiverGotNewValue(TimecodePluginReceiver& receiver, double seconds) override;
    void receiverFPSChanged(TimecodePluginReceiver& receiver, double fps) override;
    void receiverTypeChanged(TimecodePluginReceiver& receiver) override;

    // Actions of the panel.
    void playPauseButtonUsed(bool paused);
    void resetButtonUsed();
    void smpteFieldUsed();
    void refTimesPUBUsed();
    // The play/pause and reset buttons take the transport's play/pause and quantize-reset
    // images (loading them when missing); the panel's buttons show them.
    void reloadTptButtonImagesNotification();

    // The largest index whose time is at or before t in ascending times; -1 for none.
    static long indexOfValueLessThanOrEqualToTime(const std::vector<double>& times, double t);

    // The panel, made when first shown.
    struct Outlets {
        Ref<ui::TextField> smpteField;
        Ref<KXButton> playPauseButton, resetButton;
        Ref<KXPopUpButton> refTimesPUB;  // shows refTimesModel()
        Ref<LocalPresetUIObjectControl> presetStrip;
    };
    const Outlets& outlets();
    void ensurePanel() override;
    void openInNewWindow() override;
    // Main thread: the SMPTE text the panel shows.
    std::string smpteFieldText() const;
    const Ref<ButtonUIObject>& playPauseModel() const { return playPause_; }
    const Ref<ButtonUIObject>& resetModel() const { return reset_; }
    const Ref<PopUpButtonUIObject>& refTimesModel() const { return refTimesPUB_; }
    // The local presets (type "TC"), kept with the project under "lclPrsts".
    const Ref<LocalPresetUIObject>& localPresets() const { return localPresets_; }

    // Class side.
    static const Ref<MutNRLockArray<TimecodePlugin>>& registry();
    static Ref<KXMenuRep> menuRepOfTimecodePlugins();
    static Ref<TimecodePlugin> findTimecodeNamed(const std::optional<std::string>& name);
    static Ref<TimecodePlugin> firstTimecodePluginInstance();
    // The pass: the LTC inputs decode, then every live plug-in steps.
    static void threadedTPDSCallback();
    // Runs the pass in the clock pass and lists the plug-ins in the clock and timecode pickers
    // (the shell at start-up; every plug-in made, where there is no shell).
    static void installServices();

protected:
    TimecodePlugin() = default;

private:
    static std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner);
    void onMain(std::function<void(TimecodePlugin&)> work);
    void showPanelState();
    Ref<OSCNode> node(const WeakRef<OSCNode>& holder) const;
    std::vector<double> refTimeValues() const;

    mutable std::mutex propLock_;
    Ref<FPSThrottler> redrawThrottler_;
    Ref<TimecodePluginReceiver> rxr_;
    Ref<MutLockArray<TimecodePluginRefTime>> refTimes_ = MutLockArray<TimecodePluginRefTime>::make();
    Ref<MutLockArray<TimecodePluginSender>> senders_ = MutLockArray<TimecodePluginSender>::make();
    WeakRef<OSCNode> timecodeDS_, timeSinceLastRefDS_, lastRefIndexDS_, lastRefNameDS_, fpsNode_;
    Ref<ButtonUIObject> playPause_, reset_;
    Ref<PopUpButtonUIObject> refTimesPUB_;
    Ref<LocalPresetUIObject> localPresets_;
    Ref<TimecodePluginSettings> settings_;
    NotificationToken imagesToken_;

    std::vector<Ref<Object>> panelObjects_;
    Outlets outlets_;  // main thread
};
