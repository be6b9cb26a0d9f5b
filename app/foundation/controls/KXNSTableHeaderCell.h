#pragma once
// The header cell of a themed column: a flat bezel in the header view's background colour
// (none while it has none) and its title in the theme's label attributes.

#include <optional>

#include "app/foundation/ground/FormatSupplier.h"
#include "platform/foundation/Object.h"
#include "platform/ui/gfx/Context.h"

class KXNSTableHeaderCell : public Object {
public:
    static Ref<KXNSTableHeaderCell> initTextCell(const std::string& title);

    const std::string& stringValue() const { return title_; }
    void setStringValue(const std::string& s) { title_ = s; }
    // The theme: background colour, no background of its own, bezel style and title attributes.
    std::optional<ui::Color> backgroundColor() const { return background_; }
    void setBackgroundColor(const std::optional<ui::Color>& c) { background_ = c; }
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool on) { drawsBackground_ = on; }
    int bezelStyle() const { return bezelStyle_; }
    void setBezelStyle(int style) { bezelStyle_ = style; }
    std::optional<TextAttribs> titleAttribs() const { return titleAttribs_; }
    void setTitleAttribs(const std::optional<TextAttribs>& a) { titleAttribs_ = a; }

    // The bezel: a flat fill in the header's colour when it has one; highlighting changes nothing.
    void drawBezelWithFrame(const gfx::Rect& frame, bool highlighted, const std::optional<ui::Color>& headerColor,
                            gfx::Context& ctx) const;
    // Bezel, then the title.
    void drawWithFrame(const gfx::Rect& frame, const std::optional<ui::Color>& headerColor, gfx::Context& ctx) const;

protected:
    explicit KXNSTableHeaderCell(std::string title) : title_(std::move(title)) {}
    friend struct ::ObjectFactory;

private:
    std::string title_;
    std::optional<ui::Color> background_;
    bool drawsBackground_ = true;
    int bezelStyle_ = 0;
    std::optional<TextAttribs> titleAttribs_;
};
