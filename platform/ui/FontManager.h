#pragma once
// The shared font manager and its font panel (main thread). The panel is non-modal; after
// each change the user makes in it the target gets changeFont and asks convertFont what the
// change makes of its font.

#include <memory>
#include <optional>

#include "platform/foundation/Object.h"
#include "platform/ui/Font.h"

namespace ui {
class FontManager;

class FontChanging {
public:
    virtual ~FontChanging() = default;
    virtual void changeFont(FontManager& sender) = 0;
};

class FontManager {
public:
    static FontManager& shared();

    void setTarget(WeakRef<FontChanging> target) { target_ = std::move(target); }
    Ref<FontChanging> target() const { return target_.lock(); }

    // Brings the font panel to the front (made on first use).
    void orderFrontFontPanel();
    bool isFontPanelVisible() const;
    // The font the panel shows; sends no changeFont. isMultiple marks a selection of several
    // fonts, of which `font` is the first.
    void setSelectedFont(const Font& font, bool isMultiple);
    std::optional<Font> selectedFont() const { return selected_; }
    bool isMultiple() const { return multiple_; }
    // `font` with what the user changed in the panel since setSelectedFont (family, size,
    // bold, italic) applied; the panel's font itself when none was selected; nullopt while
    // the panel has no font.
    std::optional<Font> convertFont(const Font& font) const;

    // Used by the panel.
    void notePanelFont(const Font& font);

private:
    FontManager();
    ~FontManager();
    struct Panel;
    std::unique_ptr<Panel> panel_;
    WeakRef<FontChanging> target_;
    std::optional<Font> selected_;  // what the program selected
    std::optional<Font> baseline_;  // that font as the panel shows it
    std::optional<Font> current_;   // the panel's font now
    bool multiple_ = false;
};
}  // namespace ui
