#pragma once
// A pop-up button cell that draws its title in the theme's colour and font once both have been
// given (setTextColor and setFont, as the themed table does for its column cells); until then
// titles are drawn with the default attributes. The attributes sit in a lock-guarded
// dictionary under "NSColor" and "NSFont", so they may be set while another thread reads them.

#include "app/foundation/controls/KXCell.h"
#include "platform/basics/MutLockDict.h"

class KXNSPopUpButtonCell : public KXCell {
public:
    static Ref<KXNSPopUpButtonCell> make();
    static Ref<KXNSPopUpButtonCell> initTextCell(const std::string& title);
    Ref<KXCell> copyWithZone() const override;

    // Nothing for no colour or font; otherwise stored and the control view redrawn. The font
    // also goes to the cell's menu.
    void setTextColor(const std::optional<ui::Color>& color) override;
    void setFont(const std::optional<ui::Font>& font) override;

    Ref<ui::Menu> menu() const override { return menu_; }
    void setMenu(const Ref<ui::Menu>& menu) { menu_ = menu; }
    // The title shown: the selected item's, else the string value.
    std::string title() const;
    long indexOfSelectedItem() const { return selected_; }
    void selectItemAtIndex(long index) { selected_ = index; }

    // Draws the title in the frame and answers the rectangle it took; the frame for no view.
    gfx::Rect drawTitle(const std::string& title, const gfx::Rect& frame, ui::View* view, gfx::Context& ctx);
    void drawInteriorWithFrame(const gfx::Rect& frame, ui::View* view, gfx::Context& ctx) override;

    // The attributes as stored: both, one or none.
    std::optional<ui::Color> storedColor() const;
    std::optional<ui::Font> storedFont() const;

protected:
    KXNSPopUpButtonCell() = default;
    friend struct ::ObjectFactory;
    void generalInit();

private:
    Ref<MutLockDict<Value>> fontDict_;
    Ref<ui::Menu> menu_;
    long selected_ = kNotFound;
};
