#pragma once
// The canvas of a control surface: a UI builder on the grid whose items each publish their
// value on the node /<surface>/<key> of the main address space. Items are made by kind name
// ("Slider", "Button", "PopUpElement", "StringElement", "PositionElement",
// "MultiButtonElement", "MultiSliderElement"); a momentary button is stored as "Button" and gets
// its type back from the builder's snapshot. Keys are cleaned as surface names are (so "a/b"
// never nests a node and "/" never names the surface's own), never empty, and unique ("key",
// "key_2", "key_3", ...).
//
// Its local-preset snapshot is {"classArray": kind names, "keyArray": keys, "uiBuilder": the
// builder's snapshot}; loading one makes the items again. Any thread, unless said.

#include <optional>
#include <string>
#include <vector>

#include "app/effects/coreimage/UIBuilder.h"

class ControlSurface;

class ControlSurfaceView : public UIBuilder {
    friend struct ::ObjectFactory;

public:
    // The most items a canvas holds: snapshots, pastes and imports past it are cut (logged).
    static constexpr size_t kMaxItems = 1024;
    static Ref<ControlSurfaceView> make();
    void prepareToBeDeleted() override;

    void setControlSurface(const Ref<ControlSurface>& surface);
    Ref<ControlSurface> controlSurface() const { return surface_.lock(); }
    // The surface's name ("" without a surface): the root of the items' nodes.
    std::string surfaceName() const;
    std::string nodePathForKey(const std::string& key) const;

    // The kind names a canvas makes, in table order.
    static const std::vector<std::string>& kindNames();
    // The kind name of a key's item; "" for an unknown key.
    std::string kindNameForKey(const std::string& key) const;
    // Makes an item of a kind under the cleaned key, made unique when asked; the key it got, or
    // nothing (logged) for an unknown kind, a key that cleans to nothing or one in use, or a
    // canvas already holding kMaxItems.
    std::optional<std::string> createItemOfKind(const std::string& kindName, const std::string& key,
                                                bool makeUnique = false);
    // Removes an item and its node.
    void deleteItem(const std::string& key);
    // A key from outside text: ASCII, blanks as "_", none of "#*,/?[]{}"; "" when nothing is left.
    static std::string cleanKey(const std::string& key);
    // The base when unused, else the first free "base_2", "base_3", ...
    std::string uniqueCSKey(const std::string& base) const;

    // Copy, paste and delete of the grid editing's context menu. Copies go to the internal
    // pasteboard "copypasta" under "ControlSurfaceView": {"classArray", "snapArray" (each item's
    // builder snapshot, its frame with it), "keyArray"}. A paste makes each copied item again
    // under a unique key ("fader_2") and answers the keys it made.
    static constexpr const char* kPasteboardKey = "ControlSurfaceView";
    bool copyItems(const std::vector<std::string>& keys);
    std::vector<std::string> pasteItems();
    void deleteItems(const std::vector<std::string>& keys);

    // Dispatches a key's current value into its node (the surface's publish pass).
    void publishVal(const std::string& key);

    // Leaving the user interface inspector leaves "Control Surface Options" too.
    void setInspected(bool inspected) override;
    Value createLocalPresetSnapshot() override;
    void loadLocalPresetSnapshot(const Value& snap) override;

protected:
    ControlSurfaceView() = default;

private:
    // Both panes show the items again.
    void noteItemsChanged();
    // One item's builder snapshot, leaving the canvas's grid as it is.
    void loadItemSnapshot(const std::string& key, const Value& entry);
    WeakRef<ControlSurface> surface_;
};
