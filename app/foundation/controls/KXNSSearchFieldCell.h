#pragma once
// A search field in the theme: a capsule filled with the supplier's table fill and outlined in
// its frame colour, a magnifying glass tinted in the table text colour, the menu triangle when
// the field has a search menu, and a round cancel mark. Main thread.

#include <optional>
#include <vector>

#include "app/foundation/controls/KXCell.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"

class KXNSSearchFieldCell : public KXCell {
public:
    static Ref<KXNSSearchFieldCell> make();
    static Ref<KXNSSearchFieldCell> initTextCell(const std::string& text);
    void prepareToBeDeleted() override;
    Ref<KXCell> copyWithZone() const override;

    const Ref<ui::Menu>& searchMenuTemplate() const { return searchMenu_; }
    void setSearchMenuTemplate(const Ref<ui::Menu>& m) { searchMenu_ = m; }
    const std::string& placeholderString() const { return placeholder_; }
    void setPlaceholderString(const std::string& s) { placeholder_ = s; }
    std::optional<TextAttribs> placeholderAttribs() const { return placeholderAttribs_; }
    bool isFlipped() const { return false; }

    void redrawNotification();
    bool needsColors() const { return needsColors_; }
    std::optional<ui::Color> fillColor() const { return fillColor_; }
    std::optional<ui::Color> frameColor() const { return frameColor_; }
    // The colours of the field's text: the theme's text colour on a clear background.
    void getTextColor(ui::Color* text, ui::Color* background) const;

    void drawWithFrame(const gfx::Rect& frame, ui::View* view, gfx::Context& ctx) override;
    void drawInteriorWithFrame(const gfx::Rect& frame, ui::View* view, gfx::Context& ctx) override;
    // The capsule behind the field; no focus ring.
    void drawBezeledBackgroundWithFrame(const gfx::Rect& frame, ui::View* view, gfx::Context& ctx, bool includeFocus);
    // The glass square (its fill is 8 wider with a search menu) and the cancel mark of a frame.
    gfx::Rect glassRect(const gfx::Rect& frame) const;
    gfx::Rect cancelRect(const gfx::Rect& frame) const;

protected:
    KXNSSearchFieldCell() = default;
    friend struct ::ObjectFactory;
    void generalInit();

private:
    bool needsColors_ = true;
    std::optional<ui::Color> bgColor_, fillColor_, frameColor_, textColor_;
    Ref<ui::Image> magnifyingGlass_, triangle_;
    Ref<ui::Menu> searchMenu_;
    std::string placeholder_;
    std::optional<TextAttribs> placeholderAttribs_;
    std::vector<NotificationToken> observers_;
};
