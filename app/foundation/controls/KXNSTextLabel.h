#pragma once
// The static text label of the panels: its text colour and font come from the nearest format
// supplier's label attributes and follow "KXRedrawLabelsNotification"; it keeps no key press
// (every key goes to the key handler) and shows a nil string as the empty string. Pure black
// is drawn as (0.01, 0, 0), which themes tell apart from "no colour". Main thread.

#include <optional>
#include <string>

#include "app/foundation/ground/FormatSupplier.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"

inline constexpr const char* kRedrawLabelsNotificationName = "KXRedrawLabelsNotification";

class KXNSTextLabel : public ui::View, public FormatSupplierConsumer {
public:
    static Ref<KXNSTextLabel> initWithFrame(const gfx::Rect& frame);
    void prepareToBeDeleted() override;
    void awakeFromNib() { redrawNotification(); }
    std::string description() const override;

    const std::string& stringValue() const { return string_; }
    // nullopt becomes the empty string.
    void setStringValue(const std::optional<std::string>& s);
    void setString(const std::optional<std::string>& s) { setStringValue(s); }
    ui::Color textColor() const { return textColor_; }
    // nullopt is ignored; pure black becomes (0.01, 0, 0, 1).
    virtual void setTextColor(const std::optional<ui::Color>& c);
    const ui::Font& font() const { return font_; }
    void setFont(const ui::Font& f);
    gfx::TextAlignment alignment() const { return alignment_; }
    void setAlignment(gfx::TextAlignment a);

    // The colour pass; also run by a draw while needsColors is set.
    virtual void redrawNotification();
    void viewDidMoveToSuperview() override;
    void formatSupplierMayHaveChanged() override;
    bool needsColors() const { return needsColors_; }
    void setNeedsColors(bool flag) { needsColors_ = flag; }

    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    bool isOpaque() const override { return false; }
    bool acceptsFirstResponder() const override { return true; }
    bool acceptsFirstMouse() const { return true; }
    bool needsPanelToBecomeKey() const { return true; }
    void keyDown(const ui::Event& e) override;
    void keyUp(const ui::Event& e) override;

protected:
    explicit KXNSTextLabel(const gfx::Rect& frame);
    friend struct ::ObjectFactory;
    template <class T>
    static Ref<T> makeLabel(const gfx::Rect& frame) {
        Ref<T> label = makeObject<T>(frame);
        label->generalInit();
        return label;
    }
    void generalInit();
    // The label attributes the colour pass applies, from the supplier.
    virtual std::optional<TextAttribs> themeAttribs(FormatSupplier& supplier) { return supplier.textLabelAttribs(); }
    // Applies attributes found by a colour pass and ends it.
    void applyTheme(const std::optional<TextAttribs>& attribs, const std::optional<ui::Color>& colorOverride);

private:
    std::string string_;
    ui::Color textColor_ = ui::Color::system("controlTextColor");
    ui::Font font_ = ui::Font::systemFont(ui::Font::smallSystemFontSize());
    gfx::TextAlignment alignment_ = gfx::TextAlignment::Left;
    bool needsColors_ = true;
    NotificationToken redrawObserver_;
};

// The same label for the cells of view-based tables: it takes the supplier's table text attributes.
class KXNSTableViewTextLabel : public KXNSTextLabel {
public:
    static Ref<KXNSTableViewTextLabel> initWithFrame(const gfx::Rect& frame);

protected:
    using KXNSTextLabel::KXNSTextLabel;
    friend struct ::ObjectFactory;
    std::optional<TextAttribs> themeAttribs(FormatSupplier& supplier) override;
};
