#pragma once
// What the slider and button colour managers share: the family dictionary holds four variants,
// "selected" / "unselected" (the item inspected or not) each with "sync" / "unsync" (driven by
// a receiver or not), chosen by the editor's "inspected" and "synced" check boxes; the wells,
// font groups and number sliders edit the chosen variant in place (each edit publishes a new
// dictionary whole, so drawing threads keep the one they took) and post the family's redraw
// notification. Copy remembers where it copied from; paste merges what is there at the time of
// the paste, and nothing when source and target are the same. Main thread.

#include <optional>
#include <string>
#include <vector>

#include "app/foundation/ground/ColorFamily.h"

class VariantColorManager : public ThemeColorManager {
public:
    static constexpr const char* kInspected = "inspected";
    static constexpr const char* kSynced = "synced";

    // The panel, made on first use (main thread).
    Ref<ui::View> view() override;
    // The variant the check boxes choose; nullptr when the dictionary lacks it.
    Ref<ColorDict> getRelevantColorDict() override;
    ColorDict::Path variantPath() const;
    // The wells and fonts, then the numbers (each with its label, "%f").
    void pushColorsToUI() override;
    // A number slider stores its value (whole or single precision) and shows it in its label;
    // other senders go to the wells.
    void colorAttributeChanged(const std::string& sender) override;
    // The check boxes' action.
    void stateChanged() { pushColorsToUI(); }

    virtual void copyPressed() = 0;
    virtual void pastePressed() = 0;

    struct Number {
        std::string outlet, label, key;
        bool whole = false;  // truncated to a whole number, else stored single precision
    };
    const std::vector<Number>& numbers() const { return numbers_; }

protected:
    VariantColorManager(Layout layout, Ref<ColorDict> dict, std::vector<Number> numbers)
        : ThemeColorManager(std::move(layout), std::move(dict)), numbers_(std::move(numbers)) {}
    void postFamilyNotification() const;
    // Merges what is at source now into the dictionary at target (both full paths); nothing
    // when they are the same place or source holds no dictionary.
    void mergeFromCopy(const ColorDict::Path& source, const ColorDict::Path& target);
    // The well's path in the layout (wells whose key follows a switch).
    void setWellPath(const std::string& outlet, const ColorDict::Path& path);
    void setFontPath(const std::string& nameField, const ColorDict::Path& path);

private:
    std::vector<Number> numbers_;
};
