#pragma once
// The colour swatch item: one RGBA colour (four doubles, not clamped) with colour receivers
// that bind it to colour nodes, data senders that mirror every change to OSC (colour type) or
// DMX (colour type), snapshots, inspection in "Color Inspector" and drops of data-source and
// OSC-send drags (through its control, ColorUIControl). It has no per-item presets.
//
// Setters (any thread) store the colour, ask the views to redraw and send it with echo to the
// receivers' sources; a colour that came in through a receiver is sent without echo and told
// to the delegate. Stored colours ("colorData") are decoded strictly: only a colour, in an RGB
// or grey space; anything else is logged and leaves the colour as it was.

#include <array>
#include <mutex>
#include <optional>

#include "app/control/receivers/ColorNodeReceiver.h"
#include "app/uiobjects/base/KXUIObject.h"
#include "platform/ui/Color.h"

class ColorUI;

// What the swatch's owner hears (any thread).
class ColorUIDelegateProtocol {
public:
    virtual ~ColorUIDelegateProtocol() = default;
    // A receiver set the colour, or a snapshot loaded with output did.
    virtual void colorUIUpdated(ColorUI* swatch) = 0;
    virtual void inspectDidChange(ColorUI* swatch) {}
    virtual bool isReceiverPathSafeForColorUI(ColorNodeReceiver* receiver, const std::string& path,
                                              ColorUI* swatch) = 0;
};

class ColorUI : public KXUIObject, public ColorReceiverDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    using RGBA = std::array<double, 4>;

    static Ref<ColorUI> make();
    void prepareToBeDeleted() override;

    // Colour (any thread); none of these tells the delegate.
    void setR(double v) { setComponent(0, v); }
    void setG(double v) { setComponent(1, v); }
    void setB(double v) { setComponent(2, v); }
    void setA(double v) { setComponent(3, v); }
    void setRawRGBColor(double red, double green, double blue, double alpha);
    RGBA rawRGBColor() const;
    ui::Color color() const;

    // Snapshots: "colorData" (the keyed archive of the colour), "rcvrs", "sndrs", "NoRcrNoVis".
    Value createSnapshot() override { return createLocalSnapshot(); }
    Value createLocalSnapshot() override;
    void loadSnapshotAndOutput(const Value& snap, bool output) override { loadLocalSnapshotAndOutput(snap, output); }
    void loadLocalSnapshotAndOutput(const Value& snap, bool output) override;
    bool defaultState() const override { return false; }
    // The colour a snapshot stores: "colorData" (archived data, or an already decoded colour
    // value) or the older "color". nullopt (logged) for anything but a colour of an RGB or grey
    // space with finite components.
    static std::optional<RGBA> colorFromSnapshot(const Value& snap);

    // Receivers and senders.
    Ref<KXNodeReceiver> makeReceiverWithSrc(const std::string& src, bool enabled) override;
    Ref<KXNodeReceiver> createNewReceiver() override;
    ReceiverInspectorSlot& receiverInspector() const override { return ColorNodeReceiver::inspectorInstance(); }
    Ref<DataSender> createNewSender() override;
    SenderTypes<OSCSenderType> oscSenderTypes() const override { return OSCSenderType::Color; }
    void senderDetailsChanged(const Ref<DataSender>&) override { refreshInspectorTables(); }
    void dataSourceDropHappened(const Value& dict) override;

    // ColorReceiverDelegateProtocol
    bool colorReceiverIsPathSafe(ColorNodeReceiver* receiver, const std::string& path) override;
    void colorReceiverEnableFlagChanged(ColorNodeReceiver* receiver) override;
    void colorReceiverValueReceived(ColorNodeReceiver* receiver, const OSCColor& value) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override { refreshInspectorTables(); }
    void nodeReceiverNodeDeleted(KXNodeReceiver* receiver, const Ref<OSCNode>& node) override {
        KXUIObject::nodeReceiverNodeDeleted(receiver, node);
        refreshInspectorTables();
    }

    void setInspected(bool flag) override;
    // The frame colours of the button theme ("selected" or "unselected", "unsync").
    Value getRelevantColorDict() const override;

    // The class's inspector ("Color Inspector") and the class-level inspection: an inspect first
    // stops the inspection of every low-level item.
    static ReceiverInspectorSlot& inspectorInstance();
    static void inspectThisObject(const Ref<ColorUI>& swatch);
    static void inspectThisObjectToo(const Ref<ColorUI>& swatch);
    static void uninspectThisObject(const ColorUI* swatch);
    static void uninspectAll();
    static Ref<Object> firstInspectedObject();
    // The redraw of every swatch control waiting (the UI-item render loop's thread).
    static void _renderAllColorUIs();

protected:
    ColorUI() = default;
    void generalInit() override;

private:
    void setComponent(int index, double v);
    // The colour to the enabled OSC and DMX senders of the colour type; with echo, to every
    // receiver's source too.
    void outputColor(bool echo);
    void refreshInspectorTables() const;
    Ref<ColorUIDelegateProtocol> colorDelegate() const;

    mutable std::mutex valLock_;
    RGBA rgba_{1.0, 1.0, 1.0, 0.0};
};
