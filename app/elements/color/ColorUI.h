#pragma once
// The colour swatch item: one RGBA colour (four doubles, not clamped) with what every colour
// item has (ColorItem: receivers, colour senders, snapshots, drops), inspected in "Color
// Inspector" and shown by ColorUIControl. It has no per-item presets.
//
// Setters (any thread) store the colour, ask the views to redraw and send it with echo to the
// receivers' sources; a colour that came in through a receiver is sent without echo and told
// to the delegate.

#include <mutex>

#include "app/elements/color/ColorItem.h"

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

class ColorUI : public ColorItem {
    friend struct ::ObjectFactory;

public:
    static Ref<ColorUI> make();
    void prepareToBeDeleted() override;

    // Colour (any thread); none of these tells the delegate.
    void setR(double v) { setComponent(0, v); }
    void setG(double v) { setComponent(1, v); }
    void setB(double v) { setComponent(2, v); }
    void setA(double v) { setComponent(3, v); }
    void setRawRGBColor(double red, double green, double blue, double alpha);
    RGBA rawRGBColor() const;
    RGBA rgbaColor() const override { return rawRGBColor(); }

    void loadLocalSnapshotAndOutput(const Value& snap, bool output) override { loadColorSnapshot(snap, output); }
    bool colorReceiverIsPathSafe(ColorNodeReceiver* receiver, const std::string& path) override;
    void setInspected(bool flag) override;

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
    void storeRGBA(const RGBA& rgba) override;
    void tellOwnerOfChange() override;
    ReceiverInspectorSlot& itemInspector() const override { return inspectorInstance(); }

private:
    void setComponent(int index, double v);
    Ref<ColorUIDelegateProtocol> colorDelegate() const;

    mutable std::mutex valLock_;
    RGBA rgba_{1.0, 1.0, 1.0, 0.0};
};
