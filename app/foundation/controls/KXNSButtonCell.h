#pragma once
// Check boxes and radio buttons in the theme: a gradient-filled outline, a tick, dot or dash
// for the state, and the title. In a table the colours are the supplier's table colours,
// elsewhere its background and label colours; a disabled cell is veiled in its background.
// KXNSButton is a button drawn by such a cell. Main thread.

#include <optional>

#include "app/foundation/controls/KXCell.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"

class KXNSButtonCell : public KXCell {
public:
    enum ImagePosition { kNoImage = 0, kImageOnly = 1, kImageLeft = 2, kImageRight = 3 };

    static Ref<KXNSButtonCell> make();
    static Ref<KXNSButtonCell> initTextCell(const std::string& title);
    void prepareToBeDeleted() override;
    // The platform's copy with its own registrations and no colours yet, and the same title.
    Ref<KXCell> copyWithZone() const override;
    std::string description() const override { return "<KXNSButtonCell " + title() + ">"; }

    std::string title() const { return stringValue(); }
    void setTitle(const std::string& t) { setStringValue(t); }
    std::optional<TextAttribs> titleAttribs() const { return titleAttribs_; }
    // 0 draws a radio button; other styles a check box (or the image).
    int bezelStyle() const { return bezelStyle_; }
    void setBezelStyle(int style) { bezelStyle_ = style; }
    int imagePosition() const { return imagePosition_; }
    void setImagePosition(int p) { imagePosition_ = p; }
    // nullptr unless a subclass supplies one; a template image is drawn as is.
    virtual Ref<ui::Image> normalImage() const { return nullptr; }
    bool takesTextAttributes() const override { return false; }

    void redrawNotification();
    bool needsColors() const { return needsColors_; }
    std::optional<ui::Color> bgColor() const { return bgColor_; }
    std::optional<ui::Color> frameColor() const { return frameColor_; }

    void drawWithFrame(const gfx::Rect& frame, ui::View* view, gfx::Context& ctx) override;
    void drawCheckInFrame(const gfx::Rect& frame, ui::View* view, gfx::Context& ctx, bool isRadio);
    gfx::Size cellSize() const override;
    gfx::Rect titleRectForBounds(const gfx::Rect& bounds) const override;
    gfx::Rect imageRectForBounds(const gfx::Rect& bounds) const override;

    // Where the box goes and how its state marks are drawn.
    struct CheckGeometry {
        gfx::Rect box;
        double tickWidth;
        double dotInset;
        double titleX;
    };
    CheckGeometry checkGeometry(const gfx::Rect& frame, bool inTable) const;

protected:
    KXNSButtonCell() = default;
    friend struct ::ObjectFactory;
    void generalInit();

private:
    bool needsColors_ = true;
    std::optional<ui::Color> bgColor_, frameColor_;
    std::optional<gfx::Gradient> fillGradient_;
    std::optional<TextAttribs> titleAttribs_;
    int bezelStyle_ = 2;
    int imagePosition_ = kImageLeft;
    std::vector<NotificationToken> observers_;
};

// A button (check box or radio button) drawn by a KXNSButtonCell: a press flips its state and
// runs its action.
class KXNSButton : public ui::View {
public:
    static Ref<KXNSButton> initWithFrame(const gfx::Rect& frame);
    const Ref<KXNSButtonCell>& cell() const { return cell_; }
    void setAction(ui::Action a) { cell_->setAction(std::move(a)); }
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override { cell_->drawWithFrame(bounds(), this, ctx); }
    void mouseDown(const ui::Event& e) override;

protected:
    using ui::View::View;
    friend struct ::ObjectFactory;

private:
    Ref<KXNSButtonCell> cell_ = KXNSButtonCell::make();
};
