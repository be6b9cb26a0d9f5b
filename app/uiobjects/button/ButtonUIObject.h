#pragma once
// The model of an on/off item: a momentary button (every press is one event, the state stays
// off) or a toggle (the state flips and stays). Boolean receivers feed it; setting the state
// fires the target/action when output is asked for and always echoes the state back through
// the receivers. The snapshot adds the state ("val", local snapshot, toggles only) and the echo
// velocities ("echNOn", "echNOff", when not 127 and 0) to the item's own keys.
//
// Not here yet: the data senders' button messages, soft takeover, item presets and the looks.

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/uiobjects/base/KXUIObject.h"
#include "app/uiobjects/button/ButtonImageTiles.h"

class ButtonUIObject : public KXUIObject, public BoolReceiverDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr int64_t kMomentary = 0;
    static constexpr int64_t kToggle = 1;

    static Ref<ButtonUIObject> make();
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
    // Flips a toggle, fires a momentary button.
    void toggle();
    bool defaultValue() const { return defaultValue_.load(); }
    void setDefaultValue(bool value) { defaultValue_.store(value); }
    bool lastReceivedValue() const { return lastReceivedValue_.load(); }

    std::string title() const;
    void setTitle(const std::string& title);
    std::string title2() const;
    void setTitle2(const std::string& title);
    int64_t buttonType() const { return buttonType_.load(); }
    // Making a toggle momentary first turns it off with output.
    void setButtonType(int64_t type);
    int32_t echoNoteOnVel() const { return echoNoteOnVel_.load(); }
    void setEchoNoteOnVel(int32_t velocity);
    int32_t echoNoteOffVel() const { return echoNoteOffVel_.load(); }
    void setEchoNoteOffVel(int32_t velocity);

    Value createSnapshot() override;
    Value createLocalSnapshot() override;
    void loadSnapshotAndOutput(const Value& snap, bool output) override;
    void loadLocalSnapshotAndOutput(const Value& snap, bool output) override;
    bool defaultState() const override;
    void resetToDefaultAndOutput(bool output) override;

    Ref<KXNodeReceiver> makeReceiverWithSrc(const std::string& src, bool enabled) override;
    ReceiverInspectorSlot& receiverInspector() const override { return BoolNodeReceiver::inspectorInstance(); }
    void setUIItemDescription(const std::string& description) override;

    bool boolReceiverIsPathSafe(BoolNodeReceiver*, const std::string&) override { return true; }
    void boolReceiverEnableFlagChanged(BoolNodeReceiver*) override { allViewsNeedRender(); }
    void boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) override;
    void boolReceiverToggleReceived(BoolNodeReceiver* receiver) override;
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver* receiver, const Ref<OSCNode>& node) override {
        KXUIObject::nodeReceiverNodeDeleted(receiver, node);
    }

    // The button theme's colours for this button's look: the "selected" set while inspected
    // (else "unselected"), in it "sync" while a receiver is in use (else "unsync"); null when
    // the theme lacks it.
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
    static ReceiverInspectorSlot& inspectorInstance();
    static void inspectThisObject(const Ref<ButtonUIObject>& button);
    static void uninspectThisObject(const ButtonUIObject* button);
    static void uninspectAll();
    static Ref<Object> firstInspectedObject();

protected:
    ButtonUIObject() = default;

private:
    // Every receiver echoes the state with the echo velocities.
    void echoThroughReceivers(bool value);

    std::atomic<int64_t> buttonType_{kMomentary};
    std::atomic<bool> value_{false}, defaultValue_{false}, lastReceivedValue_{false};
    std::atomic<int32_t> echoNoteOnVel_{127}, echoNoteOffVel_{0};
    mutable std::mutex titleLock_;
    std::string title_ = "OFF", title2_ = "ON";
    ButtonImageTiles imageTiles_;
};
