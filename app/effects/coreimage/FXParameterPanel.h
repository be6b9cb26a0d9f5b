#pragma once
// The keyed parameter panel a filter host fills from what its filter publishes: one item per
// input key (a slider, a toggle, a position, a rectangle, a colour or a video-tap input). Items
// change on any thread (sliders follow their receivers, so OSC and MIDI reach them); each
// change marks the key, and the host takes the marked values once per render (the changes
// since the last one). The panel saves and restores its items' values by key.
//
// A model only: the parameters have no views of their own yet.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "platform/coreimage/CIValue.h"
#include "platform/foundation/Object.h"

class SliderUIObject;

class FXParameterPanel : public Object, public KXSnapshotProtocol {
    friend struct ::ObjectFactory;

public:
    enum class Kind { Slider, Toggle, Position, Rectangle, Color, TapInput };

    static Ref<FXParameterPanel> make();
    void prepareToBeDeleted() override;

    // Removes every item.
    void clearInterface();
    // Sliders range over [min, max] in the filter's units and start at the default.
    Ref<SliderUIObject> createSliderForKey(const std::string& key, double min, double max, double initial);
    void createButtonForKey(const std::string& key, bool initial);
    void createPositionElementForKey(const std::string& key, const CIVector& initial);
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
    // The values changed since the last call, by key; empties the list.
    std::map<std::string, CIValue> takeTriggeredItems();
    size_t triggeredCount() const;

    // {"items": {key: {"slider": its snapshot} or {"value": the value}}}; null when empty.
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
    };
    void addItem(const std::string& key, Item item);
    void markTriggered(const std::string& key, const CIValue& value);

    mutable std::mutex lock_;
    std::vector<std::string> order_;
    std::map<std::string, Item> items_;
    std::map<std::string, CIValue> triggered_;
};
