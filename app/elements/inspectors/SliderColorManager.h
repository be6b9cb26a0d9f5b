#pragma once
// The editor of the colours every slider draws with (the slider colour theme): fill,
// background, stroke, marks, knob, envelope, envelope handle and preset fill wells, the text,
// envelope text and preset text colours and fonts, and the corner rounding (a whole number),
// for the variant that the "inspected" and "synced" check boxes choose. The mark well edits
// the marks' unlocked colour while "markLockToggle" is on, else the locked one. Edits post
// "KXRedrawSlidersNotification". One manager per process.

#include <optional>

#include "app/elements/inspectors/VariantColorManager.h"

class SliderColorManager : public VariantColorManager {
public:
    static constexpr const char* kMarkLock = "markLockToggle";

    static Ref<SliderColorManager> shared();

    // The log lines of a variant without preset text attributes or font, then the base's.
    void pushColorsToUI() override;
    // markLockToggle's action: the mark well follows the switch.
    void markLockChanged();
    void copyPressed() override;
    void pastePressed() override;
    bool hasCopy() const { return copied_.has_value(); }

protected:
    using VariantColorManager::VariantColorManager;
    friend struct ::ObjectFactory;

private:
    std::optional<ColorDict::Path> copied_;
};
