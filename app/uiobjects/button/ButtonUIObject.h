#pragma once
// The model of an on/off item: a momentary button (every press is one event, the state stays
// off) or a toggle (the state flips and stays). Boolean receivers feed it; setting the state
// fires the target/action when output is asked for, always pushes the state to the data
// senders and echoes it back through the receivers, then asks the views to redraw. Soft
// takeover keeps a hardware control from jumping the button back after a mouse edit. The
// snapshot adds the state ("val", local snapshot, toggles only) and the echo velocities
// ("echNOn", "echNOff", when not 127 and 0) to the item's own keys; per-item presets restore
// the state, senders and receivers by their flag.
//
// The state and the last received values are atomics written on whichever thread delivers;
// a toggle flips in one atomic step, so toggles from several threads never get lost.

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/foundation/ground/ColorFamily.h"
#include "app/uiobjects/base/KXUIObject.h"
#include "app/uiobjects/button/ButtonImageTiles.h"
#include "app/uiobjects/button/ButtonUIObjectPreset.h"
#include "platform/foundation/UserDefaults.h"

// Process-wide button settings, read from the user defaults at class set-up and written by the
// button preferences: the soft-takeover modes for MIDI and OSC sources and for the others (0
// off, 1 return to the last received state when a mouse edit ends, 2 pick-up) and the echo
// velocities new buttons start with.
extern std::atomic<int32_t> gButtonSoftTakeoverMode;
extern std::atomic<int32_t> gButtonSoftTakeoverDSMode;
extern std::atomic<int32_t> gButtonEchoMIDINoteOn;
extern std::atomic<int32_t> gButtonEchoMIDINoteOff;

class ButtonUIObject;

// What a button's delegate may hear (both optional).
class ButtonUIObjDelegateProtocol {
public:
    virtual ~ButtonUIObjDelegateProtocol() = default;
    // After the inspected state was set.
    virtual void inspectDidChange(ButtonUIObject* button) {}
    // Whether a receiver of the button may bind to path.
    virtual bool isReceiverPathSafeForButton(BoolNodeReceiver* receiver, const std::string& path,
                                             ButtonUIObject* button) {
        return true;
    }
};

class ButtonUIObject : public KXUIObject, public BoolReceiverDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr int64_t kMomentary = 0;
    static constexpr int64_t kToggle = 1;

    static Ref<ButtonUIObject> make();
    // A toggle showing the title in both states.
    static Ref<ButtonUIObject> makeToggle(const std::string& title);
    // Class set-up, once: the settings from the user defaults and the stored colours.
    static void classInit();
    // Reads the four settings (modes 0-2, velocities clamped to 0-127, with a log line).
    static void loadClassSettings(const UserDefaults& defaults);
    std::string description() const override;
    void prepareToBeDeleted() override;

    // The one state setter. A toggle takes v, bangs when output is asked for, echoes, and
    // redraws when the state changed; a momentary button given YES bangs (with output) and
    // flashes, given NO does nothing.
    void setBoolValueAndOutput(bool value, bool output);
    void setBoolValue(bool value) { setBoolValueAndOutput(value, true); }
    void setIntValueAndOutput(int32_t value, bool output) { setBoolValueAndOutput(value > 0, output); }
    void setDoubleValueAndOutput(double value, bool output) { setBoolValueAndOutput(value >= 0.5, output); }
    bool boolValue() const { return value_.load(); }
    int32_t intValue() const { return boolValue() ? 1 : 0; }
    double doubleValue() const override { return boolValue() ? 1.0 : 0.0; }
    // Flips a toggle, fires a momentary button.
    void toggle();
    // Sends v to the enabled data senders (a momentary press forced past their repeat
    // filters), then echoes it through every receiver.
    void pushValThroughSenders(bool value);
    void resendLastEchoMsg();
    bool defaultValue() const { return defaultValue_.load(); }
    void setDefaultValue(bool value) { defaultValue_.store(value); }
    bool lastReceivedValue() const { return lastReceivedValue_.load(); }
    bool lastReceivedMIDIOSCValue() const { return lastReceivedMIDIOSCValue_.load(); }
    bool lastReceivedDSValue() const { return lastReceivedDSValue_.load(); }
    bool lastReceivedMouseValue() const { return lastReceivedMouseValue_.load(); }
    // A mouse press: records v and sets the state with output.
    void setLastReceivedMouseValue(bool value);
    // YES arms soft takeover for the bound source kinds whose mode asks for it (mode 1 first
    // returns the state to the last value of that kind, with output); NO disarms it.
    void setSoftTakeoverFlag(bool flag);
    bool softTakeoverFlag() const { return softTakeoverFlag_.load(); }
    // What a local-snapshot load restores: 1 the state, 2 the data senders, 4 the receivers.
    int32_t localPresetUpdateFlag() const { return localPresetUpdateFlag_.load(); }
    // The sources of the enabled receivers that do not toggle on input; -1 without any.
    int64_t enabledReceiverSrcMask() const;
    // Whether an enabled receiver that does not toggle on input is bound.
    bool hasEnabledNonToggleReceiver() const { return enabledReceiverSrcMask() >= 0; }

    std::string title() const;
    void setTitle(const std::string& title);
    std::string title2() const;
    void setTitle2(const std::string& title);
    int64_t buttonType() const { return buttonType_.load(); }
    // Making a toggle momentary first turns it off with output.
    void setButtonType(int64_t type);
    int64_t buttonDrawType() const { return buttonDrawType_.load(); }
    void setButtonDrawType(int64_t type);
    // Echo velocities are MIDI values: clamped to 0-127 (with a log line).
    int32_t echoNoteOnVel() const { return echoNoteOnVel_.load(); }
    void setEchoNoteOnVel(int32_t velocity);
    int32_t echoNoteOffVel() const { return echoNoteOffVel_.load(); }
    void setEchoNoteOffVel(int32_t velocity);

    Value createSnapshot() override;
    Value createLocalSnapshot() override;
    void loadSnapshotAndOutput(const Value& snap, bool output) override;
    // The state (bit 1) with the output flag; with bit 4 and a bound receiver, pick-up is
    // armed against the loaded state. A load never returns the state to a received value.
    void loadLocalSnapshotAndOutput(const Value& snap, bool output) override;
    void loadSenderSnapArray(const Value& array) override;
    void loadReceiverSnapArray(const Value& array) override;
    bool defaultState() const override;
    void resetToDefaultAndOutput(bool output) override;
    // Older button snapshots carry "buttonValue".
    static bool _isB7SnapDict(const Value& dict);
    // {"val", "rcvrs": [the converted receiver]}; null for anything but an older snapshot.
    static Value _convertB7SnapDict(const Value& dict);

    Ref<KXNodeReceiver> makeReceiverWithSrc(const std::string& src, bool enabled) override;
    Ref<KXNodeReceiver> createNewReceiver() override;
    void deleteReceiverAtIndex(int32_t index) override;
    ReceiverInspectorSlot& receiverInspector() const override { return BoolNodeReceiver::inspectorInstance(); }
    Ref<DataSender> createNewSender() override;
    void deleteSenderAtIndex(int32_t index) override;
    void senderDetailsChanged(const Ref<DataSender>&) override { refreshInspectorTables(); }
    SenderTypes<OSCSenderType> oscSenderTypes() const override {
        return OSCSenderType::Bool | OSCSenderType::Int | OSCSenderType::Float | OSCSenderType::Momentary;
    }
    void setUIItemDescription(const std::string& description) override;
    void dataSourceDropHappened(const Value& dict) override;

    // Presets: button presets, made whatever allowPresets says.
    Ref<KXUIObjectPreset> createNewPreset() override;
    void deletePresetAtIndex(int32_t index) override;
    void presetUpdated(const Ref<KXUIObjectPreset>& preset) override;
    void presetTriggered(const Ref<KXUIObjectPreset>& preset) override;

    // Looks.
    void setInspected(bool flag) override;
    void addView(const Ref<UIObjectViewProtocol>& view) override;
    void redrawNotification() override;
    // The shared button colour dictionary (after the class set-up merged the stored colours).
    static Ref<ColorDict> _buttonColorDict();
    static Value _generateDefaultColorDict();
    // The offscreen render pass over the button controls (the UI-item render loop's thread):
    // every control waiting renders, then those with a fresh image are redrawn on main.
    static void _renderAllButtons();

    bool boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const std::string& path) override;
    void boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver) override;
    void boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) override;
    void boolReceiverToggleReceived(BoolNodeReceiver* receiver) override;
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override;
    // The receive table shows the node's new path (or its loss) at once.
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override { refreshInspectorTables(); }
    void nodeReceiverNodeDeleted(KXNodeReceiver* receiver, const Ref<OSCNode>& node) override {
        refreshInspectorTables();
        KXUIObject::nodeReceiverNodeDeleted(receiver, node);
    }

    // The button theme's colours for this button's look: the "selected" set while inspected
    // (else "unselected"), in it "sync" while a receiver is in use (else "unsync"); null when
    // the theme lacks it.
    Value getPartialRelevantColorDict() const override;
    Value getRelevantColorDict() const override;
    // The "NSColor" of a colour set's "offFontAttribs", "transitionFontAttribs" and
    // "onFontAttribs", in that order; nothing when one is missing.
    static std::optional<std::array<ui::Color, 3>> stateTextColors(const Value& colorDict);
    // A tile dictionary for a black-and-white strip of three tiles: the strip tinted, for every
    // look of the button theme, with the look's off, transition and on text colours. Looks
    // without those colours are left out; nullptr without an image or any look.
    static Ref<ButtonImageTileDict> _allocColorDictForImage(const Ref<ui::Image>& image);
    // Image tiles in place of the plain look (views redraw).
    void useThisImageTile(const Ref<ui::Image>& image, gfx::Size tileSize);
    void useThisImageTileDict(const Ref<ButtonImageTileDict>& dict, gfx::Size tileSize);
    // The strip and tile size for the button's look now, or an empty one.
    ButtonImageTiles::Shown imageTile() const { return imageTiles_.shown(inspected(), usingAReceiver()); }
    const ButtonImageTiles& imageTiles() const { return imageTiles_; }

    // The button inspector's entry points (only enabled buttons are inspected).
    static TablesInspectorSlot& inspectorInstance();
    static void inspectThisObject(const Ref<ButtonUIObject>& button);
    static void inspectThisObjectToo(const Ref<ButtonUIObject>& button);
    static void uninspectThisObject(const ButtonUIObject* button);
    static void uninspectAll();
    static Ref<Object> firstInspectedObject();

protected:
    ButtonUIObject() = default;
    void generalInit() override;

private:
    // The inspector's receiver, sender and preset tables reload when the button is inspected.
    void refreshInspectorTables() const {
        if (inspected()) inspectorInstance().setTablesNeedRefresh();
    }
    // Every receiver echoes the state with the echo velocities.
    void echoThroughReceivers(bool value);
    // What follows a toggle's state change from old to now.
    void toggleStateSet(bool old, bool now, bool output);
    // The GL views' text labels take the titles and the colours of the button's look now.
    void updateGLViewLabels() const;
    // The preset label attributes on every preset's labels.
    void applyPresetLabelAttribs() const;
    void applyPresetLabelAttribs(const Ref<KXUIObjectPreset>& preset, const Value& partial) const;
    void forEachBoolReceiver(const std::function<void(BoolNodeReceiver&)>& fn) const;
    // The soft-takeover arming: returnToReceived applies mode 1 (with output).
    void armSoftTakeover(bool returnToReceived);

    std::atomic<int64_t> buttonType_{kMomentary}, buttonDrawType_{0};
    std::atomic<bool> value_{false}, defaultValue_{false}, lastReceivedValue_{false};
    std::atomic<bool> lastReceivedMIDIOSCValue_{false}, lastReceivedDSValue_{false}, lastReceivedMouseValue_{false};
    std::atomic<bool> softTakeoverFlag_{false};
    std::atomic<int32_t> localPresetUpdateFlag_{ButtonUIObjectPreset::kRestoreAll};
    std::atomic<int32_t> echoNoteOnVel_{127}, echoNoteOffVel_{0};
    NotificationToken redrawToken_;
    mutable std::mutex titleLock_;
    std::string title_ = "OFF", title2_ = "ON";
    ButtonImageTiles imageTiles_;
};
