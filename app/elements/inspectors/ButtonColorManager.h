#pragma once
// The editor of the colours every button draws with: for the state that "buttonStateMatrix"
// chooses (0 on, 1 transition, 2 off) the fill, stroke and text colour and font, and for every
// state the preset fill and text, the stroke width and the corner rounding (single precision),
// in the variant that the "inspected" and "synced" check boxes choose. Copy takes a state's
// fill, stroke and text attributes; paste gives them to the chosen state. Edits post
// "KXRedrawButtonsNotification". One manager per process.

#include <optional>

#include "app/elements/inspectors/VariantColorManager.h"

class ButtonColorManager : public VariantColorManager {
public:
    static constexpr const char* kStateMatrix = "buttonStateMatrix";

    static Ref<ButtonColorManager> shared();

    // "on", "transition" or "off" for the chosen row; nullopt for another.
    std::optional<std::string> statePrefix() const;
    // The matrix's action: the state wells and font follow the row, then the variant is shown.
    void buttonStateChanged();
    void copyPressed() override;
    void pastePressed() override;

protected:
    using VariantColorManager::VariantColorManager;
    friend struct ::ObjectFactory;

private:
    struct Copy {
        Value fill, stroke;
        std::optional<ColorDict::Path> fontAttribs;  // where they were copied from
    };
    std::optional<Copy> copy_;
};
