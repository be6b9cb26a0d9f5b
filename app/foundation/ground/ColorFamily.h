#pragma once

#include <functional>
// Colour families: one process-wide dictionary of colours and text attributes per family of
// themed views, built from defaults and merged with the family's entry of the archived user
// default "colors", and one colour manager that edits it in place and posts the family's
// redraw notification. Views read their colours through the dictionary at drawing time.
//
// The dictionary is a property-list Value whose colours and fonts are the marker
// dictionaries of KeyedArchiveCoding.h. A ColorDict may be a subset of another (the window
// family's "locked" and "unlocked" sets): both share one storage. The storage publishes
// immutable copies: an edit copies the whole dictionary, changes the copy and publishes it,
// so readers on render, GL and receive threads keep the dictionary they took while the
// colour editors change it.

#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/ground/FormatSupplier.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace ui {
class View;
}

inline constexpr const char* kRedrawObjectChainsNotification = "KXRedrawObjectChainsNotification";
inline constexpr const char* kRedrawInspectorsNotification = "KXRedrawInspectorsNotification";
inline constexpr const char* kRedrawWindowsNotification = "KXRedrawWindowsNotification";
inline constexpr const char* kRedrawLabelsNotification = "KXRedrawLabelsNotification";
inline constexpr const char* kRedrawTablesNotification = "KXRedrawTablesNotification";
inline constexpr const char* kHardwareLearnFlagChangedNotification = "HardwareLearnFlagChangedNotification";

class ColorDict : public Object {
public:
    using Path = std::vector<std::string>;

    static Ref<ColorDict> make(const Value& contents);
    // A view of the dictionary under key (sharing storage); nullptr when there is none.
    Ref<ColorDict> subset(const std::string& key) const;

    Value copyValue() const;
    // The published dictionary (the whole family, whatever the subset); never null.
    std::shared_ptr<const Value> published() const;
    Value valueAt(const Path& path) const;
    bool has(const Path& path) const { return !valueAt(path).isNull(); }
    std::optional<ui::Color> colorAt(const Path& path) const;
    std::optional<TextAttribs> textAttribsAt(const Path& path) const;
    std::optional<TableAttribs> tableAttribsAt(const Path& path) const;
    // Stores a non-null value when every dictionary on the way exists; true when stored.
    bool setValueAt(const Path& path, const Value& value);
    // Replaces the whole dictionary (of the subset) at once.
    void setContents(const Value& contents);

    // Merges a stored theme: stored values replace the defaults key by key at every depth,
    // but only where their kind (colour, font, dictionary, number, string) is the default's;
    // keys the defaults lack are taken when they are of one of those kinds.
    void mergeStoredTheme(const Value& stored);

protected:
    struct Storage {
        std::mutex editLock;          // one edit at a time
        mutable std::mutex slotLock;  // guards only the pointer below
        std::shared_ptr<const Value> root;
    };
    ColorDict(std::shared_ptr<Storage> storage, Path prefix)
        : storage_(std::move(storage)), prefix_(std::move(prefix)) {}
    friend struct ::ObjectFactory;

private:
    Path full(const Path& path) const;
    // Copies the published dictionary, lets fn change the copy and publishes it when fn
    // answers true.
    bool edit(const std::function<bool(Value& root)>& fn);
    std::shared_ptr<Storage> storage_;
    Path prefix_;
};

namespace colorfamily {
// The text attributes {"NSColor", "NSFont"} (the font only when installed).
Value textAttribs(const ui::Color& color, const std::string& fontName, double size);
// The family dictionary: the defaults merged with the family's entry of "colors".
Ref<ColorDict> makeFamilyDict(const Value& defaults, const std::string& familyKey);
// The family's entry of an archived "colors" value, or null.
Value storedFamilyTheme(const Value& colors, const std::string& familyKey);
}  // namespace colorfamily

class ColorManagerProtocol {
public:
    virtual ~ColorManagerProtocol() = default;
    virtual void pushColorsToUI() = 0;
    virtual Ref<ui::View> view() = 0;
    virtual Ref<ColorDict> getRelevantColorDict() = 0;
    virtual Ref<ColorDict> colorDict() = 0;
};

// A colour editor described by a table: colour wells that write one entry each and font
// groups (name field, size slider, size label). The controls' shown values are kept by
// outlet name (wells: colour values, name fields and labels: strings, sliders and buttons:
// numbers); the editor's interface, when one is registered under the manager's class name,
// shows and sets them.
class ThemeColorManager : public Object, public ColorManagerProtocol {
public:
    struct Well {
        std::string outlet;
        ColorDict::Path path;
        std::string preNotification;  // posted before the family's, or ""
    };
    struct FontGroup {
        std::string nameField, sizeSlider, sizeLabel;
        ColorDict::Path attribsPath;
        std::string preNotification;
    };
    struct Layout {
        std::string interfaceName;
        std::vector<Well> wells;
        std::vector<FontGroup> fonts;
        std::string familyNotification;
        bool notifyForOtherSenders = false;             // an unknown sender still posts the family's
        std::map<std::string, std::string> wellTitles;  // editor labels; absent: named after the outlet
    };

    static Ref<ThemeColorManager> initWithLayout(Layout layout, Ref<ColorDict> dict);
    // The editor of a chain-element family (chains, inspectors): the four colours, the title
    // bar, label and table text, and the table colours.
    static Layout elementFamilyLayout(const std::string& interfaceName, const std::string& familyNotification,
                                      bool notifyForOtherSenders);

    void pushColorsToUI() override;
    Ref<ui::View> view() override { return view_; }
    Ref<ColorDict> getRelevantColorDict() override { return dict_; }
    Ref<ColorDict> colorDict() override { return dict_; }
    void setView(const Ref<ui::View>& view) { view_ = view; }
    // Runs (on the main thread) after each pushColorsToUI, so an editor shows the new values.
    void setShownValuesObserver(std::function<void()> observer);

    // The actions, with the outlet name of the control that changed.
    virtual void colorAttributeChanged(const std::string& sender);
    void fontAttributeChanged(const std::string& sender);

    Value shownValue(const std::string& outlet) const;
    void setShownValue(const std::string& outlet, const Value& value);

protected:
    ThemeColorManager(Layout layout, Ref<ColorDict> dict);
    friend struct ::ObjectFactory;
    void loadInterface();

    Layout layout_;
    Ref<ColorDict> dict_;
    Ref<ui::View> view_;
    std::vector<Ref<Object>> nibTopLevelObjects_;
    mutable std::mutex shownLock_;
    std::function<void()> shownValuesObserver_;  // guarded by shownLock_
    Value shown_ = Value::dictionary();
};
