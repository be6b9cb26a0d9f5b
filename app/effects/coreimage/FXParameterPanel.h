#pragma once
// The keyed parameter panel a filter host fills from what its filter publishes: one item per
// input key (a slider, a toggle, a position, a rectangle, a colour or a video-tap input, which
// holds a consumer of the tap the user picks and whose frames the host reads each render). Items
// change on any thread (sliders follow their receivers, so OSC and MIDI reach them); each
// change marks the key, and the host takes the marked values once per render (the changes
// since the last one). The panel saves and restores its items' values by key.
//
// Controls are made on the main thread only. A host describes the items it wants and hands the
// list to rebuildInterface from any thread: on the main thread the panel is rebuilt at once,
// elsewhere the rebuild is queued there and the old items keep their values (and renders go on
// with them) until it has run.
//
// A model: FXParameterPanelView (app/effects/views) shows its controls.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/effects/core/VidFXTapInput.h"
#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "platform/coreimage/CIValue.h"
#include "platform/foundation/Object.h"

class PositionElement;
class StringElement;
class SliderUIObject;

class FXParameterPanel : public Object, public KXSnapshotProtocol {
    friend struct ::ObjectFactory;

public:
    enum class Kind { Slider, Toggle, Position, Rectangle, Color, TapInput, String };

    // Posted on the main thread, with the panel as object, once a rebuild has made its items.
    static constexpr const char* kRebuiltNotification = "FXParameterPanelRebuiltNotification";

    static Ref<FXParameterPanel> make();
    void prepareToBeDeleted() override;

    // One item of a rebuilt panel. Sliders range over [min, max]; `initial` is the first value
    // (a number, a vector or a colour by kind); `send` marks it changed, so the next render
    // passes it on.
    struct ItemSpec {
        std::string key;
        Kind kind = Kind::Slider;
        double min = 0, max = 1;
        CIValue initial{};
        bool send = false;
        std::string text{};  // a string item's first text
        // A position whose values are pixels of this size (the element keeps it normalised);
        // none: its values are the normalised point.
        gfx::Size pixelSize{};
    };
    // Replaces every item by the listed ones, on the main thread (at once there, else queued).
    // A later rebuild supersedes one still queued; a snapshot loaded while one is queued is kept
    // and applied to the new items.
    void rebuildInterface(std::vector<ItemSpec> items);
    bool rebuildPending() const;
    // Controls made off the main thread so far in this process (each one is logged).
    static uint64_t controlsMadeOffMainThread();

    // Removes every item.
    void clearInterface();
    // Sliders range over [min, max] in the filter's units and start at the default.
    Ref<SliderUIObject> createSliderForKey(const std::string& key, double min, double max, double initial);
    void createButtonForKey(const std::string& key, bool initial);
    void createPositionElementForKey(const std::string& key, const CIVector& initial, gfx::Size pixelSize = {});
    // The pixel size of every position read in pixels.
    void setPositionPixelSize(gfx::Size size);
    void createRectangleElementForKey(const std::string& key, const CIVector& initial);
    void createColorElementRGBForKey(const std::string& key, const CIColor& initial);
    void createTapElementForKey(const std::string& key);

    std::vector<std::string> keys() const;
    std::optional<Kind> kindForKey(const std::string& key) const;
    Ref<SliderUIObject> sliderForKey(const std::string& key) const;
    // Sets an item's value as a control would and marks it; false (logged) for an unknown key,
    // a tap input or a value of another kind (a slider takes a finite number in its range).
    bool setValueForKey(const CIValue& value, const std::string& key);
    CIValue valueForKey(const std::string& key) const;
    std::vector<std::string> tapInputKeys() const;
    // The tap consumer of a tap input; nullptr for other items and without a tap maker.
    Ref<VidFXTapInput> tapInputForKey(const std::string& key) const;
    // The element of a position item; nullptr for other items.
    Ref<PositionElement> positionElementForKey(const std::string& key) const;
    // String items: a text element each. The host sets a text without hearing it back, and
    // takes the texts edited, received or loaded since the last call.
    void createStringElementForKey(const std::string& key, const std::string& initial);
    Ref<StringElement> stringElementForKey(const std::string& key) const;
    bool setStringForKey(const std::string& text, const std::string& key);
    std::map<std::string, std::string> takeTriggeredStrings();
    // The latest frame of every tap input whose tap has one, by key: rectangle textures not held
    // by a hardware decoder when asked, else as the taps hold them.
    std::map<std::string, Ref<KXBuffer>> allocTapBuffers(bool rectNonH264) const;
    // The values changed since the last call, by key; empties the list.
    std::map<std::string, CIValue> takeTriggeredItems();
    size_t triggeredCount() const;

    // {"items": {key: {"slider": its snapshot}, {"value": the value} or {"rTap": the tap
    // consumer's snapshot}}}, a position also with "position" (its element's snapshot), a string
    // {"string": its element's snapshot}; null
    // when empty. While
    // a rebuild is queued, a snapshot loaded meanwhile is answered as it was given.
    Value createSnapshot() override;
    // Restores the items it names that exist here; each restored value is marked.
    void loadSnapshot(const Value& snap) override;
    void setUIItemDescription(const std::string& description);

protected:
    FXParameterPanel() = default;

private:
    struct Item {
        Kind kind;
        Ref<SliderUIObject> slider;
        CIValue value;
        Ref<VidFXTapInput> tap{};
        Ref<PositionElement> position{};
        Ref<Object> relay{};  // the element's delegate
        Ref<StringElement> string{};
        bool pixels = false;  // a position read in pixels
    };
    void addItem(const std::string& key, Item item);
    void markTriggered(const std::string& key, const CIValue& value);
    void applyRebuild(uint64_t generation, const std::vector<ItemSpec>& items);
    void applySnapshot(const Value& snap);

    mutable std::mutex lock_;
    std::vector<std::string> order_;
    std::map<std::string, Item> items_;
    std::map<std::string, CIValue> triggered_;
    std::map<std::string, std::string> triggeredStrings_;
    uint64_t rebuildGeneration_ = 0;  // the latest rebuild asked for
    uint64_t builtGeneration_ = 0;    // the latest one made
    Value pendingSnap_;               // loaded while a rebuild was queued
};
