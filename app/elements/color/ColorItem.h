#pragma once
// What the colour items (the swatch, ColorUI, and the wheel, ColorWheel) share: colour
// receivers, data senders of the colour type only (OSC colour, DMX colour, no MIDI), the
// snapshot's stored colour ("colorData", decoded strictly: only a colour of an RGB or grey
// space with finite components; anything else is logged and ignored), drops that name the
// colour receiver, and the received-colour path: a colour that is not finite, or comes while
// the item skips received values, is dropped; otherwise it is stored, told to the owner and
// sent on without echo. Each item keeps the colour in its own form.

#include <array>
#include <optional>

#include "app/control/receivers/ColorNodeReceiver.h"
#include "app/uiobjects/base/KXUIObject.h"
#include "platform/ui/Color.h"

class ColorItem : public KXUIObject, public ColorReceiverDelegateProtocol {
public:
    using RGBA = std::array<double, 4>;

    // The colour as red, green, blue and alpha (any thread).
    virtual RGBA rgbaColor() const = 0;
    ui::Color color() const;

    // Snapshots: "colorData" (the keyed archive of the colour), "rcvrs", "sndrs", "NoRcrNoVis".
    Value createSnapshot() override { return createLocalSnapshot(); }
    Value createLocalSnapshot() override;
    void loadSnapshotAndOutput(const Value& snap, bool output) override { loadLocalSnapshotAndOutput(snap, output); }
    bool defaultState() const override { return false; }
    // The colour a snapshot stores: "colorData" (archived data, or an already decoded colour
    // value) or the older "color". nullopt (logged) for anything else.
    static std::optional<RGBA> colorFromSnapshot(const Value& snap);

    Ref<KXNodeReceiver> makeReceiverWithSrc(const std::string& src, bool enabled) override;
    Ref<KXNodeReceiver> createNewReceiver() override;
    ReceiverInspectorSlot& receiverInspector() const override { return ColorNodeReceiver::inspectorInstance(); }
    Ref<DataSender> createNewSender() override;
    SenderTypes<OSCSenderType> oscSenderTypes() const override { return OSCSenderType::Color; }
    void senderDetailsChanged(const Ref<DataSender>&) override { refreshInspectorTables(); }
    void dataSourceDropHappened(const Value& dict) override;

    // ColorReceiverDelegateProtocol
    void colorReceiverEnableFlagChanged(ColorNodeReceiver* receiver) override;
    void colorReceiverValueReceived(ColorNodeReceiver* receiver, const OSCColor& value) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override { refreshInspectorTables(); }
    void nodeReceiverNodeDeleted(KXNodeReceiver* receiver, const Ref<OSCNode>& node) override {
        KXUIObject::nodeReceiverNodeDeleted(receiver, node);
        refreshInspectorTables();
    }

    // The frame colours of the button theme ("selected" or "unselected", "unsync").
    Value getRelevantColorDict() const override;

protected:
    ColorItem() = default;
    // Stores a colour given as RGBA in the item's own form (any thread).
    virtual void storeRGBA(const RGBA& rgba) = 0;
    // A received colour or one loaded with output was stored: tell the owner.
    virtual void tellOwnerOfChange() = 0;
    // Whether received values are dropped now.
    virtual bool skipReceived() const { return skipReceivedValBecauseNotVisible(); }
    // The class's inspector slot.
    virtual ReceiverInspectorSlot& itemInspector() const = 0;
    // The colour to the enabled OSC and DMX senders of the colour type; with echo, to every
    // receiver's source too.
    void outputColor(bool echo);
    void refreshInspectorTables() const;
    // Loads the lists, then the stored colour (told to the owner with output); false when the
    // snapshot held no colour.
    bool loadColorSnapshot(const Value& snap, bool output);
};
